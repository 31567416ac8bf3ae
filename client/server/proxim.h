// The client side of the order server's method class TServerMethods1: one
// operation per method the program calls, named as the server method, with the
// parameters in the server's order and out parameters by reference in their
// place. Results are plain values the caller owns: tables (row readers and
// table packets alike), objects (none for a null answer), texts, numbers, and
// streams as bytes.
//
// Objects passed in are copied into the call; the caller's record is never
// changed, and none (std::nullopt) is sent as null.
//
// A client runs on an open Connection it does not own, on one thread at a time.
// Every failure of the transport or of the server method is thrown as
// ServerError with the server's message; nothing partial is returned.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "client/server/connection.h"
#include "protocol/baglantiu.h"
#include "protocol/mobilstokunit.h"
#include "protocol/table.h"
#include "protocol/value.h"

namespace korvena {

class TServerMethods1Client {
 public:
  using Bilgi = std::optional<baglantiu::TSonucBilgisi>;

  explicit TServerMethods1Client(Connection& connection);

  Table SepetVer2(int carino);
  Table OncekiSiparisler(int carino);
  Table CariEkstreVer(int carino);
  Table KampanyaliVer2(int cario, int satici);
  Table BakiyelerVer2(int carino);
  // Sends the connection's typed credentials; a successful sign-in leaves the
  // session in connection.sessionToken (cleared when the server made none).
  std::optional<baglantiu::TSonucBilgisi> BuyukGetir(const std::string& idsi);
  Bytes ResimVer5(int stokno, std::int64_t& boy);
  Bytes SAnalPosPdfVer(int sirano, std::int64_t& boy);
  Table StokAraGetir(const std::string& kod, const Bilgi& bilgi);
  Table YenilerVer2(int carino);
  Table TeslimVer();
  Table KargoVer();
  Table KargolarVer(int gn);
  int SepetEkle2(const Bilgi& bilgim, int carino, int stokno, const std::string& barkod, const std::string& stokadi,
                 double miktar, double kdv, double fiyat, double ind1, int verenid, int k, double ind2, double ind3,
                 double ind4);
  int SepetGuncelle2(const Bilgi& bilgim, int carino, int stokno, const std::string& barkod,
                     const std::string& stokadi, double miktar, double kdv, double fiyat, double ind1, int verenid,
                     int _sepetsirano, double ind2, double ind3, double ind4);
  int SepetHepsiniSil(const Bilgi& bilgi);
  int SepetSatirSil(const Bilgi& bilgi, int satirno, const std::string& aciklamam);
  // The idempotency key (one per order attempt, reused when the same attempt is
  // sent again) lets the server answer a repeat without a second order.
  bool SiparisKaydet(const Bilgi& BB, int _carino, int _teslim, int _kargo, const std::string& _aciklama,
                     int _verenid, int _kargoyeni, const std::string& idempotencyKey = {});
  Table SiparisAyrintisi2(int carino, int idnosu);
  Table FaturaGetir(int carino, int idnosu);
  Table FaturaAltGetir(int idnosu);
  Table Tahsilat(int idnosu);
  int SanalposSiranoVer(int idnosu);
  int BakiyeDuzenle(const Bilgi& k, int stokno, int sepetsirano, int siparissirano, double Adet, double Bakiye,
                    const std::string& barkod);
  int BakiyeDegistir(const Bilgi& k, int stokno, int sepetsirano, int siparissirano, double Adet, double Bakiye,
                     const std::string& barkod);
  int BakiyeFiyatDegistir(const Bilgi& k, int stokno, int sepetsirano, int siparissirano, double Adet,
                          double Bakiye, const std::string& barkod, double fiyat, double ind);
  std::optional<baglantiu::TSiparisDipAyrinti> SiparisAytintisiDip(int carino, int siranosu);
  Table CariAra(const Bilgi& bil, const std::string& aranan);
  int SepetSayisi(const Bilgi& bil);
  std::optional<baglantiu::TTusSonuclari> TusSonuclariVer(const Bilgi& bil);
  Table CariSepetVer(const Bilgi& bil, int n);
  Bytes BelgeIndir(int sirano, std::int64_t& size, std::string& adi);
  // The same, reporting the transfer to `progress`: begin(size) once, then each
  // block of at most 1024 bytes as it is copied (returning false cancels the
  // call with a ServerError). The returned bytes are empty unless complete.
  Bytes BelgeIndir(int sirano, std::int64_t& size, std::string& adi, StreamSink& progress);
  std::string KayanYaziGetir();
  Bytes BannerResimVer(std::int64_t& size);
  Bytes RaporGetir(int raporno, int bolum, int idno, int carino, const std::string& saticiadi, double tarih1,
                   double tarih2, std::int64_t& size);
  Table BalonGetir(const Bilgi& bil);
  Table TumSiparislerVer(int carino, int stokno);
  void SepetSecimGuncelle(int sirano, int secim);
  int MailGonserCari(const std::string& idsi, const std::string& baslik, const std::string& firmaadi,
                     const std::string& adres1, const std::string& adres2, const std::string& ilce,
                     const std::string& sehir, const std::string& telefon, const std::string& fax,
                     const std::string& vd, const std::string& vn, const std::string& yetkili,
                     const std::string& kullaniciadi, const std::string& sifre, const std::string& mail,
                     const std::string& kargoambar);
  int MailGonserCariNormal(const std::string& idsi, const std::string& baslik, const std::string& firmaadi,
                           const std::string& adres1, const std::string& adres2, const std::string& ilce,
                           const std::string& sehir, const std::string& telefon, const std::string& fax,
                           const std::string& vd, const std::string& vn, const std::string& yetkili,
                           const std::string& kullaniciadi, const std::string& sifre, const std::string& mail,
                           const std::string& kargoambar, const std::string& konu);
  std::optional<mobilstokunit::TMobilCariBilgisi> MobilCariBilgisiGetir(int sirano, const std::string& _idsi);
  int AcilisReklamAdet();
  std::optional<mobilstokunit::TAcilisEkran> AcilisREklamVer(int sira);
  std::optional<mobilstokunit::TAcilisEkranlar> AcilisEkranlarVer();
  Table DosyaListesi2();
  Table RaporAlinanSiparisler(const Bilgi& bilgi, double tarih1, double tarih2);
  Table RaporEnCokSatilanStoklar(const Bilgi& bilgi, double tarih1, double tarih2);
  std::string CariDurumVer(int carino);
  // Quick order: the rows of the codes of `kodlar` (one a line) and the add of
  // "stokno;miktar" lines in one call (the key as for SiparisKaydet).
  Table HizliSiparisEslestir(const Bilgi& bilgi, int carino, const std::string& kodlar);
  int HizliSiparisEkle(const Bilgi& bilgi, int carino, const std::string& satirlar,
                       const std::string& idempotencyKey = {});
  // The cross-reference numbers of a stock item (TUR, TURADI, NO), for the detail window.
  Table CaprazNoVer(int stokno);

 private:
  // The one path of every operation: checks the arguments against the method's
  // catalogue entry, runs the call, checks the answer's kinds.
  CallReply invoke(const MethodDef& m, const nlohmann::json& args, StreamSink* sink = nullptr,
                   const std::string& idempotencyKey = {});
  // A stream method: the bytes when their length equals the byte count (the
  // first 64-bit out value), otherwise none; `reply` gets the out values.
  Bytes invokeStream(const MethodDef& m, const nlohmann::json& args, CallReply& reply,
                     StreamSink* progress = nullptr);

  Connection& connection_;
};

}  // namespace korvena

namespace proxim {
using korvena::TServerMethods1Client;
}
