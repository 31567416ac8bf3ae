/*
 * Holds the basket's server calls and the helpers around them. BasketService works on the
 * session's main connection, through ServerCall for each call. The free siparisKaydet and
 * hizliEkle do the same on a connection passed in, with a stop token, so they can run on a worker.
 * Orders and quick adds are repeated with one idempotency key when the answer was lost.
 * satirDegistir falls back to adding the line again when the line is gone. sepetFarklari compares
 * two basket snapshots line by line, keyed by line number and stock.
 */
#include "client/basket/basket_service.h"

#include <map>

#include <QByteArray>
#include <QRandomGenerator>

#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "client/ui/server_call.h"
#include "client/ui/utils_ui.h"
#include "client/session/session.h"
#include "protocol/money.h"

namespace korvena::basket {

using korvena::ServerCall;

namespace {

// How often a send whose answer was lost is repeated with the same key.
constexpr int kSiparisTekrari = 3;

// Maps the caller's flag to the ServerCall message mode: Show when true, Silent when false.
ServerCall::Message mesaj(bool mesajli) { return mesajli ? ServerCall::Message::Show : ServerCall::Message::Silent; }

}  // namespace

std::optional<korvena::Table> BasketService::getir(bool mesajli) const {
  // A failed opening makes `call` false; getir then returns nullopt, and the connection message
  // appears only in Show mode.
  ServerCall call(session_.baglanti(), mesaj(mesajli));
  if (!call) return std::nullopt;
  korvena::Table t = call->SepetVer2(session_.carino());
  OndalikBicimAyarla(t);
  return t;
}

// Sends the stock's fields with discount rate 0 in its fixed position, then rates 1 to 3 at the
// end of the argument list. The server's answer counts as accepted only when it is exactly 1.
bool satirEkle(korvena::TServerMethods1Client& c, const baglantiu::TSonucBilgisi& b, const YeniSatir& s) {
  return c.SepetEkle2(b, b.CARINO(), s.stokno, s.barkod, s.adi, s.miktar, s.kdv, s.fiyat, s.ind[0], b.Sirano(),
                      s.kampanya, s.ind[1], s.ind[2], s.ind[3]) == 1;
}

DegisiklikSonucu satirDegistir(korvena::TServerMethods1Client& s, const baglantiu::TSonucBilgisi& b,
                               const SatirDegisikligi& d) {
  try {
    // stokno 0: the server finds the line by its SIRANO alone.
    return s.SepetGuncelle2(b, b.CARINO(), 0, d.barkod, d.stokadi, d.miktar, d.kdv, d.birimfiyat, d.oranlar[0],
                            b.Sirano(), d.sirano, d.oranlar[1], d.oranlar[2], d.oranlar[3]) == 1
               ? DegisiklikSonucu::Kabul
               : DegisiklikSonucu::Red;
  } catch (const korvena::ServerError& e) {
    // The line is gone (deleted in another session): the stock goes back in
    // with the quantity chosen.
    if (e.type != korvena::ServerError::Type::Server || e.httpStatus != 404 || d.stokno <= 0) throw;
  }
  // Reached only after a 404 from the server for a line whose stock number is positive. The same
  // values are sent as a new line, and the campaign value is truncated to int for SepetEkle2.
  return s.SepetEkle2(b, b.CARINO(), d.stokno, d.barkod, d.stokadi, d.miktar, d.kdv, d.birimfiyat, d.oranlar[0],
                      b.Sirano(), static_cast<int>(d.kampanya), d.oranlar[1], d.oranlar[2], d.oranlar[3]) == 1
             ? DegisiklikSonucu::YenidenEklendi
             : DegisiklikSonucu::Red;
}

namespace {

// The per-line values that sepetFarklari compares. The amount is kept in kuruş, so float rounding
// in the table cannot show up as a change.
struct SatirOzeti {
  int stokno = 0;
  QString ad;
  long long miktar = 0;
  long long sec = 0;
  long long netKurus = 0;
};

// A line number may come back for another stock once its line is deleted: a
// line is known by its number and its stock.
using SatirAnahtari = std::pair<long long, int>;

// Returns an empty map for an inactive table or one with no SIRANO column, so every line of the
// other snapshot then counts as added or removed. Missing numeric columns read as 0, and a missing
// name reads as empty. `sira`, when given, records the keys in the table's row order.
std::map<SatirAnahtari, SatirOzeti> satirlar(const korvena::Table& t, std::vector<SatirAnahtari>* sira = nullptr) {
  std::map<SatirAnahtari, SatirOzeti> out;
  if (!t.active() || t.columnIndex("SIRANO") < 0) return out;
  const auto sayi = [&t](int row, const char* alan) {
    return t.columnIndex(alan) >= 0 ? korvena::toInt(t.value(row, alan)) : 0;
  };
  for (int row = 0; row < t.rowCount(); ++row) {
    SatirOzeti o;
    o.stokno = static_cast<int>(sayi(row, "STOKNO"));
    o.ad = t.columnIndex("STOKADI") >= 0 ? QString::fromStdString(korvena::toText(t.value(row, "STOKADI"))) : QString();
    o.miktar = sayi(row, "MIKTAR");
    o.sec = sayi(row, "SEC");
    o.netKurus = t.columnIndex("NETTUTAR") >= 0 ? korvena::toKurus(korvena::toDouble(t.value(row, "NETTUTAR"))) : 0;
    const SatirAnahtari anahtar{sayi(row, "SIRANO"), o.stokno};
    if (sira) sira->push_back(anahtar);
    // emplace keeps the first row for a key; a later row with the same line number and stock does
    // not replace it.
    out.emplace(anahtar, std::move(o));
  }
  return out;
}

}  // namespace

// Walks the shown lines in their shown order, then the current lines in theirs, so the messages
// follow what the user saw. A quantity change hides an amount change on the same line. For
// example, quantity 2 becoming 3 gives only "miktar 2 yerine 3", even though the amount changed
// too. A selection change is reported in addition to either.
QStringList sepetFarklari(const korvena::Table& gosterilen, const korvena::Table& guncel) {
  std::vector<SatirAnahtari> sira, yeniSira;
  const auto once = satirlar(gosterilen, &sira);
  const auto simdi = satirlar(guncel, &yeniSira);
  QStringList farklar;
  for (const SatirAnahtari& anahtar : sira) {
    const SatirOzeti& o = once.at(anahtar);
    const auto it = simdi.find(anahtar);
    if (it == simdi.end()) {
      farklar << QStringLiteral("%1: sepetten silinmiş").arg(o.ad);
      continue;
    }
    const SatirOzeti& n = it->second;
    if (n.miktar != o.miktar)
      farklar << QStringLiteral("%1: miktar %2 yerine %3").arg(o.ad).arg(o.miktar).arg(n.miktar);
    else if (n.netKurus != o.netKurus)
      farklar << QStringLiteral("%1: tutarı değişmiş").arg(o.ad);
    if (n.sec != o.sec)
      farklar << QStringLiteral("%1: %2").arg(o.ad, n.sec == 1 ? QStringLiteral("seçilmiş") : QStringLiteral("seçimi kaldırılmış"));
  }
  for (const SatirAnahtari& anahtar : yeniSira)
    if (!once.count(anahtar)) farklar << QStringLiteral("%1: sepete eklenmiş").arg(simdi.at(anahtar).ad);
  return farklar;
}

QString farkMesaji(const QStringList& farklar) {
  return QStringLiteral("Sepetiniz başka bir oturumda değiştirilmiş; sipariş gönderilmedi ve sepet yeniden "
                        "yüklendi.\n\n") +
         farklar.join(QLatin1Char('\n')) + QStringLiteral("\n\nLütfen sepeti kontrol edip siparişi yeniden gönderiniz.");
}

// Returns true once the delete call has been made; the server's answer to SepetHepsiniSil is not
// inspected.
bool BasketService::hepsiniSil() const {
  ServerCall call(session_.baglanti(), ServerCall::Message::Show);
  if (!call) return false;
  call->SepetHepsiniSil(session_.bilgi());
  return true;
}

namespace {

// No answer came from the order server itself: the connection failed, or a
// proxy in front of it answered in its place (502, 503, 504). The order may
// have been saved all the same; the repeat with the same key tells.
bool cevapGelmedi(const korvena::ServerError& e) {
  if (e.type == korvena::ServerError::Type::Connection) return true;
  return e.type == korvena::ServerError::Type::Server &&
         (e.httpStatus == 502 || e.httpStatus == 503 || e.httpStatus == 504);
}

}  // namespace

bool BasketService::siparisKaydet(const SiparisBilgisi& s, const std::string& anahtar) const {
  try {
    // Delegates to the free siparisKaydet, which also does the repeats. Only a connection failure
    // is turned into the standard message and false; every other ServerError goes on to the
    // caller.
    return korvena::basket::siparisKaydet(session_.baglanti(), session_.bilgi(), s, anahtar);
  } catch (const korvena::ServerError& e) {
    if (e.type != korvena::ServerError::Type::Connection) throw;
    MesajGoster(kConnectionFailedMessage, mtHata, {mbOK}, mbOK);
    return false;
  }
}

bool siparisKaydet(const korvena::Connection& ana, const baglantiu::TSonucBilgisi& b, const SiparisBilgisi& s,
                   const std::string& anahtar, std::stop_token stop) {
  // Each attempt opens a fresh ServerCall with Opening::Retries and `stop`. An opening that fails
  // throws out of the loop, because it is outside the try. With kSiparisTekrari at 3, attempts 0,
  // 1 and 2 are made; if all three lose their answer, the function returns false.
  for (int deneme = 0;; ++deneme) {
    // Not reached at all: the opening raises, nothing was sent.
    ServerCall call(ana, korvena::Opening::Retries, stop);
    try {
      return call->SiparisKaydet(b, b.CARINO(), s.teslim, s.kargoTuru, s.aciklama, b.Sirano(), s.kargoFirmasi,
                                 anahtar);
    } catch (const korvena::ServerError& e) {
      // The answer may be lost after the order was saved: the repeat with the
      // same key gets the first answer.
      if (!cevapGelmedi(e)) throw;
      // Every attempt sends the same `anahtar`, so a repeat after an order that was in fact saved
      // gets that order's answer instead of making a second order.
      if (deneme + 1 >= kSiparisTekrari) return false;
    }
  }
}

// Joins the codes with '\n' and adds no trailing separator. For example, {"A1","B2"} gives
// "A1\nB2", and an empty list gives an empty string.
std::string hizliKodlar(const std::vector<std::string>& kodlar) {
  std::string metin;
  for (std::size_t i = 0; i < kodlar.size(); ++i) {
    if (i) metin += '\n';
    metin += kodlar[i];
  }
  return metin;
}

std::optional<korvena::Table> BasketService::hizliEslestir(const std::vector<std::string>& kodlar) const {
  ServerCall call(session_.baglanti(), ServerCall::Message::Show);
  if (!call) return std::nullopt;
  korvena::Table t = call->HizliSiparisEslestir(session_.bilgi(), session_.carino(), hizliKodlar(kodlar));
  OndalikBicimAyarla(t);
  return t;
}

std::optional<int> BasketService::hizliEkle(const std::vector<std::pair<int, int>>& satirlar,
                                           const std::string& anahtar) const {
  // Writes each (stock number, quantity) pair as "stock;quantity", one per line. For example,
  // {(12,3),(40,1)} gives "12;3\n40;1".
  std::string metin;
  for (std::size_t i = 0; i < satirlar.size(); ++i) {
    if (i) metin += '\n';
    metin += std::to_string(satirlar[i].first) + ';' + std::to_string(satirlar[i].second);
  }
  // Same repeat rule as the order: up to kSiparisTekrari attempts, all with one key. Here a failed
  // opening returns nullopt after ServerCall has shown its message.
  for (int deneme = 0;; ++deneme) {
    ServerCall call(session_.baglanti(), ServerCall::Message::Show);
    if (!call) return std::nullopt;
    try {
      return call->HizliSiparisEkle(session_.bilgi(), session_.carino(), metin, anahtar);
    } catch (const korvena::ServerError& e) {
      // As with the order: the repeat with the same key adds nothing twice.
      if (!cevapGelmedi(e)) throw;
      if (deneme + 1 >= kSiparisTekrari) return std::nullopt;
    }
  }
}

std::optional<int> hizliEkle(const korvena::Connection& ana, const baglantiu::TSonucBilgisi& bilgi, int carino,
                             const std::vector<std::pair<int, int>>& satirlar, const std::string& anahtar,
                             std::stop_token stop) {
  std::string metin;
  for (std::size_t i = 0; i < satirlar.size(); ++i) {
    if (i) metin += '\n';
    metin += std::to_string(satirlar[i].first) + ';' + std::to_string(satirlar[i].second);
  }
  for (int deneme = 0;; ++deneme) {
    // Unlike the member version, the opening here is outside the try, so a server that cannot be
    // reached throws to the caller rather than returning nullopt.
    ServerCall call(ana, Opening::Retries, stop);
    try {
      return call->HizliSiparisEkle(bilgi, carino, metin, anahtar);
    } catch (const korvena::ServerError& e) {
      // As with the order: the repeat with the same key adds nothing twice.
      if (!cevapGelmedi(e)) throw;
      if (deneme + 1 >= kSiparisTekrari) return std::nullopt;
    }
  }
}

// Fills four 32-bit words from the system random generator and writes their 16 bytes as lowercase
// hex.
std::string yeniSiparisAnahtari() {
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words);
  return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex().toStdString();
}

}  // namespace korvena::basket
