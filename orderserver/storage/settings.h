// Server settings kept in the database (table ayar: name -> text value).
#pragma once

#include <cstdint>
#include <string>

namespace korvena::server {

class Database;

std::string setting(Database& db, const std::string& name, const std::string& fallback);
std::int64_t settingInt(Database& db, const std::string& name, std::int64_t fallback);
void setSetting(Database& db, const std::string& name, const std::string& value);

// Names of the settings the core methods read.
namespace settings {
inline constexpr const char* kProgramVersion = "program_surumu";     // default 1
inline constexpr const char* kSessionHours = "oturum_suresi_saat";   // default 12
inline constexpr const char* kSignInFailLimit = "giris_hata_siniri"; // default 5
inline constexpr const char* kSignInLockSeconds = "giris_kilit_saniye"; // default 60
inline constexpr const char* kSignInPerAddressMinute = "giris_adres_dakika";           // default 300
inline constexpr const char* kSignInPerUserAddressMinute = "giris_kullanici_dakika";   // default 60
inline constexpr const char* kSessionsPerComputer = "oturum_bilgisayar_siniri";        // default 5
inline constexpr const char* kSearchLimit = "arama_limit";           // default 1000
inline constexpr const char* kOutboxLimit = "mail_kutusu_siniri";    // default 2000 messages waiting
}  // namespace settings

}  // namespace korvena::server
