// What the login window remembers between runs: the user name and the state of
// "Beni hatırla" in "ayar.ini" (section "kullanici", keys "isim" and "hatırla",
// UTF-8 text as it stands), and the password in the system's credential store.
// The settings file never holds a password.
#pragma once

#include <functional>
#include <optional>

#include <QString>

class QObject;

struct GirisAyarlari {
  bool dosyaVar = false;  // the file exists
  QString isim;
  bool hatirla = true;    // default when the key is missing or unreadable
};

// The settings file in the per-user data folder.
QString GirisAyarDosyasi();

// Reads `path`; defaults (dosyaVar false) when it does not exist.
GirisAyarlari GirisAyarlariOku(const QString& path);

// Writes "isim" and "hatırla" into the section "kullanici" of `path`, keeping
// every other line of the file and dropping any "sifre" key an older version
// left there. The file is replaced as a whole, never left half-written.
// False when it cannot be written.
bool GirisAyarlariYaz(const QString& path, const QString& isim, bool hatirla);

// The password of a user in the system's credential store
// (client/platform/credentials.h; service "Korvena B2B", key the user name).
// Without a store (no D-Bus session, no secret service) nothing is remembered
// and reads find nothing.
namespace SifreDeposu {

// Looks the password up; `done` runs on the thread of `context` (unless the
// context is gone) with the password, or none when nothing is stored or no
// store is available.
void Oku(const QString& kullanici, QObject* context, std::function<void(std::optional<QString>)> done);
// Stores the password; a failure only means it is not remembered.
void Yaz(const QString& kullanici, const QString& sifre);
// Forgets the password of the user.
void Sil(const QString& kullanici);

}  // namespace SifreDeposu
