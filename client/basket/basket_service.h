// The basket's server calls, without widgets: each clones the session's main
// connection, opens it (with or without the connection message, as each
// command has it), calls and closes. A failed opening gives an empty answer;
// a refusal of the server is thrown as korvena::ServerError for the caller's
// error path.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "protocol/table.h"

namespace korvena {
class Session;
}

namespace korvena::basket {

// The values of a basket line as the change window sends them back.
struct SatirDegisikligi {
  int sirano = 0;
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

class BasketService {
 public:
  explicit BasketService(const korvena::Session& session) : session_(session) {}

  // The basket lines with the decimal display formats; nothing without a connection.
  std::optional<korvena::Table> getir(bool mesajli) const;
  // True when the server took the line.
  bool ekle(const YeniSatir& satir) const;
  bool guncelle(const SatirDegisikligi& d) const;
  // Writes a line's selection; false when it could not be written.
  bool secim(int sirano, int secim, bool mesajli) const;
  bool satirSil(int sirano, const std::string& aciklama) const;
  bool hepsiniSil() const;

  std::optional<korvena::Table> teslimSecenekleri() const;
  std::optional<korvena::Table> kargoTurleri() const;
  std::optional<korvena::Table> kargolar(int kargoTuru) const;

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

// 16 random bytes as 32 hex digits: the idempotency key of one confirmed send.
std::string yeniSiparisAnahtari();

}  // namespace korvena::basket
