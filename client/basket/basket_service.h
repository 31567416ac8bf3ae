// The basket's server calls, without widgets: each clones the session's main
// connection, opens it (with or without the connection message, as each
// command has it), calls and closes. A failed opening gives an empty answer;
// a refusal of the server is thrown as korvena::ServerError for the caller's
// error path.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <QStringList>

#include "protocol/table.h"

namespace baglantiu {
class TSonucBilgisi;
}

namespace korvena {
class Connection;
class Session;
class TServerMethods1Client;
}

namespace korvena::basket {

// The values of a basket line as the change window sends them back.
struct SatirDegisikligi {
  int sirano = 0;
  int stokno = 0;  // the line's stock: added again when the line is gone
  double kampanya = 0;
  std::string barkod;
  std::string stokadi;
  double miktar = 0;
  double kdv = 0;
  double birimfiyat = 0;
  double oranlar[4] = {0, 0, 0, 0};
};

// A row of a stock list to add, with the confirmed quantity.
struct YeniSatir {
  int stokno = 0;
  std::string barkod;
  std::string adi;
  double miktar = 0;
  double kdv = 0;
  double fiyat = 0;
  double ind[4] = {0, 0, 0, 0};
  int kampanya = 0;
};

// The choices of one order.
struct SiparisBilgisi {
  int teslim = 0;
  int kargoTuru = 0;
  int kargoFirmasi = 0;
  std::string aciklama;
};

// What became of a change of a basket line.
enum class DegisiklikSonucu {
  Kabul,           // the line has the new quantity
  Red,             // the server refused it (quantity, an item no longer sold)
  YenidenEklendi,  // the line was gone (deleted in another session): added again
};

// Adds `satir` to the account's basket on an open client; true when the server took it.
bool satirEkle(korvena::TServerMethods1Client& c, const baglantiu::TSonucBilgisi& b, const YeniSatir& satir);

// A change of line `d.sirano` on an open client. A line that is no longer in
// the basket (the server answers 404) is added again with the quantity, so
// the change is never lost. Other refusals of the server are thrown.
DegisiklikSonucu satirDegistir(korvena::TServerMethods1Client& s, const baglantiu::TSonucBilgisi& b,
                               const SatirDegisikligi& d);

// The differences between the basket as shown (`gosterilen`) and as the
// server holds it now (`guncel`), one text a line, in the shown order and then
// the new lines: lines gone, added, with another quantity, selection or
// amount. Empty when they hold the same lines.
QStringList sepetFarklari(const korvena::Table& gosterilen, const korvena::Table& guncel);
// The message of a send stopped because the basket changed elsewhere.
QString farkMesaji(const QStringList& farklar);

class BasketService {
 public:
  explicit BasketService(const korvena::Session& session) : session_(session) {}

  // The basket lines with the decimal display formats; nothing without a connection.
  std::optional<korvena::Table> getir(bool mesajli) const;
  bool hepsiniSil() const;

  // Saves the order; repeats the call with the same key when the answer was
  // lost on the way, so one confirmation makes at most one order. False when
  // the server said no or no answer came.
  bool siparisKaydet(const SiparisBilgisi& siparis, const std::string& anahtar) const;

  // Quick order: the server's rows for the codes (one row or more a code, see
  // HizliSiparisEslestir), with the decimal display formats; nothing without a
  // connection.
  std::optional<korvena::Table> hizliEslestir(const std::vector<std::string>& kodlar) const;
  // Adds the (stock number, quantity) pairs in one call, repeated with the same
  // key when the answer was lost; the number of lines the server took, or
  // nothing when no answer came.
  std::optional<int> hizliEkle(const std::vector<std::pair<int, int>>& satirlar, const std::string& anahtar) const;

 private:
  const korvena::Session& session_;
};

// Saves the order on clones of `ana` (BaglantiAc's retries, ended by `stop`),
// repeating the call with the same key when its answer was lost, so one
// confirmation makes at most one order. False when the server said no or no
// answer came; ServerError (Type::Connection) when the server was not reached.
// Any thread.
bool siparisKaydet(const korvena::Connection& ana, const baglantiu::TSonucBilgisi& b, const SiparisBilgisi& s,
                   const std::string& anahtar, std::stop_token stop = {});

// Quick order on a worker: the codes as HizliSiparisEslestir takes them (one a line).
std::string hizliKodlar(const std::vector<std::string>& kodlar);
// Adds the (stock number, quantity) pairs in one call on clones of `ana`
// (BaglantiAc's retries, ended by `stop`), repeated with the same key when the
// answer was lost; the number of lines the server took, or nothing when no
// answer came. ServerError (Type::Connection) when the server was not reached.
// Any thread.
std::optional<int> hizliEkle(const korvena::Connection& ana, const baglantiu::TSonucBilgisi& bilgi, int carino,
                             const std::vector<std::pair<int, int>>& satirlar, const std::string& anahtar,
                             std::stop_token stop = {});

// 16 random bytes as 32 hex digits: the idempotency key of one confirmed send.
std::string yeniSiparisAnahtari();

}  // namespace korvena::basket
