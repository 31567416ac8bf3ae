#include "orderserver/methods/requests.h"

#include <cctype>
#include <stdexcept>

#include "orderserver/methods/auth.h"
#include "orderserver/methods/catalogue_internal.h"
#include "orderserver/storage/database.h"

namespace korvena::server {

namespace {

// Sign-in names are kept in capitals; letters outside ASCII stay as typed.
std::string signInName(const std::string& typed) {
  const auto first = typed.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = typed.find_last_not_of(" \t");
  std::string name = typed.substr(first, last - first + 1);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

std::vector<OutboxEntry> outboxEntries(Database& db, bool onlyOpen) {
  Statement st = db.prepare(
      "SELECT SIRANO, TUR, TARIH, DURUM, KARAR, BASLIK, KULLANICIADI, FIRMAADI, MAIL, DENEME, SON_HATA"
      " FROM mail_kutusu WHERE ?1 = 0 OR DURUM <> 'gonderildi' OR (TUR = 'istek' AND KARAR = '')"
      " ORDER BY SIRANO");
  st.bind(1, onlyOpen ? 1 : 0);
  std::vector<OutboxEntry> out;
  while (st.step()) {
    OutboxEntry e;
    e.sirano = static_cast<int>(st.getInt(0));
    e.tur = st.getText(1);
    e.tarih = st.getText(2);
    e.durum = st.getText(3);
    e.karar = st.getText(4);
    e.baslik = st.getText(5);
    e.kullaniciadi = st.getText(6);
    e.firmaadi = st.getText(7);
    e.mail = st.getText(8);
    e.deneme = static_cast<int>(st.getInt(9));
    e.sonHata = st.getText(10);
    out.push_back(std::move(e));
  }
  return out;
}

std::string outboxText(Database& db, int sirano) {
  Statement st = db.prepare("SELECT GOVDE FROM mail_kutusu WHERE SIRANO = ?");
  st.bind(1, sirano);
  if (!st.step()) throw std::runtime_error("Kayıt bulunamadı: " + std::to_string(sirano));
  return st.getText(0);
}

void markOutboxDelivered(Database& db, int sirano) {
  Statement st = db.prepare(
      "UPDATE mail_kutusu SET DURUM = 'gonderildi', GONDERIM = ?, SON_HATA = 'personel tarafından okundu'"
      " WHERE SIRANO = ? AND DURUM <> 'gonderildi'");
  st.bind(1, nowIso()).bind(2, sirano);
  if (st.run() == 0) throw std::runtime_error("Bekleyen kayıt bulunamadı: " + std::to_string(sirano));
}

AcceptedRequest acceptRequest(Database& db, int sirano, std::optional<int> carino, std::optional<std::string> user) {
  AcceptedRequest done;
  db.transaction([&] {
    std::optional<std::int64_t> sender;
    std::string machineId, name, hash, mail, contact;
    {
      Statement st = db.prepare(
          "SELECT TUR, KULLANICI, BILGISAYARID, KULLANICIADI, SIFRE_HASH, MAIL, YETKILI, KARAR"
          " FROM mail_kutusu WHERE SIRANO = ?");
      st.bind(1, sirano);
      if (!st.step()) throw std::runtime_error("İstek bulunamadı: " + std::to_string(sirano));
      if (st.getText(0) != "istek") throw std::runtime_error(std::to_string(sirano) + " numaralı kayıt bir istek değil.");
      if (!st.getText(7).empty()) throw std::runtime_error("İstek zaten sonuçlandı (" + st.getText(7) + ").");
      if (!st.isNull(1)) sender = st.getInt(1);
      machineId = st.getText(2);
      name = signInName(st.getText(3));
      hash = st.getText(4);
      mail = st.getText(5);
      contact = st.getText(6);
    }
    // A request of the web form has no sender: anyone may send one.
    const bool webForm = !sender;
    if (user) {
      if (!webForm) throw std::runtime_error("Kullanıcı adı yalnızca web formundan gelen isteklerde verilebilir.");
      name = signInName(*user);
    }
    if (name.empty()) {
      throw std::runtime_error(webForm ? "İstekte kullanıcı adı yok; --user ile verilmelidir."
                                       : "İstekte kullanıcı adı yok.");
    }
    if (!webForm && hash.empty()) throw std::runtime_error("İstekte şifre yok.");
    if (webForm && machineId.empty()) throw std::runtime_error("İstekte bilgisayar kimliği yok.");
    done.user = name;

    int userId = 0;
    {
      Statement find = db.prepare("SELECT SIRANO FROM kullanici WHERE ADI = ?");
      find.bind(1, name);
      if (find.step()) userId = static_cast<int>(find.getInt(0));
    }
    if (userId != 0 && !webForm) {
      // Only the user may ask for their own password to change.
      if (*sender != userId) {
        throw std::runtime_error("İstek " + name +
                                 " kullanıcısının kendi oturumundan gönderilmemiş; şifre değiştirilmedi.");
      }
      Statement up = db.prepare("UPDATE kullanici SET SIFRE_HASH = ? WHERE SIRANO = ?");
      up.bind(1, hash).bind(2, userId);
      up.run();
      endSessionsOf(db, userId);
      done.passwordChanged = true;
    } else if (userId == 0) {
      if (!carino) throw std::runtime_error(name + " adlı kullanıcı yok; yeni kullanıcı için --carino gerekli.");
      {
        Statement account = db.prepare("SELECT 1 FROM cari WHERE CARINO = ?");
        account.bind(1, *carino);
        if (!account.step()) throw std::runtime_error("Cari bulunamadı: " + std::to_string(*carino));
      }
      Statement add = db.prepare(
          "INSERT INTO kullanici (ADI, ADSOYAD, SIFRE_HASH, AKTIF, MUSTERITIPI, CARINO, EMAIL)"
          " VALUES (?, ?, ?, 1, 3, ?, ?)");
      add.bind(1, name).bind(2, contact).bind(3, hash).bind(4, *carino).bind(5, mail);
      add.run();
      Statement id = db.prepare("SELECT SIRANO FROM kullanici WHERE ADI = ?");
      id.bind(1, name);
      id.step();
      userId = static_cast<int>(id.getInt(0));
      id.reset();
      done.created = true;
      done.passwordChanged = !hash.empty();
    }
    if (!machineId.empty()) {
      Statement m = db.prepare(
          "INSERT INTO kullanici_makine (BILGISAYARID, SIRANO) VALUES (?, ?) ON CONFLICT (BILGISAYARID, SIRANO) DO NOTHING");
      m.bind(1, machineId).bind(2, userId);
      m.run();
      done.machineRegistered = true;
    }
    Statement mark = db.prepare("UPDATE mail_kutusu SET KARAR = 'kabul', KARARTARIHI = ? WHERE SIRANO = ?");
    mark.bind(1, nowIso()).bind(2, sirano);
    mark.run();
  });
  return done;
}

}  // namespace korvena::server
