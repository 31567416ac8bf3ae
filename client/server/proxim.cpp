/*
 * Client proxy for the order server's methods. Each public operation looks up its catalogue entry
 * by name once, packs its in parameters into a JSON array in the server's order, and passes it to
 * invoke. invoke checks the arguments against the entry, sends the call through the shared
 * Connection, and checks the reply's out values and result kind. Anonymous-namespace helpers then
 * turn the checked result into a table, an optional object or an int. Stream methods go through
 * invokeStream, which gathers the bytes through a StreamSink and reads the byte count from the out
 * values. Decoding and checking failures surface as ServerError of type Protocol.
 */
#include "client/server/proxim.h"

#include <algorithm>
#include <stdexcept>

#include "client/server/call_reply.h"
#include "protocol/catalogue.h"
#include "protocol/objects_json.h"
#include "protocol/wire.h"

namespace korvena {

namespace {

using json = nlohmann::json;
using Bilgi = TServerMethods1Client::Bilgi;

// Size of the pieces handed to the caller's progress sink, whatever size of block the connection
// delivers.
constexpr std::size_t kBlock = 1024;
// Cap of 64 MiB (67,108,864 bytes) on the up-front reservation, so a huge announced size is not
// allocated at once; the buffer still grows past it as bytes arrive.
constexpr std::size_t kMaxReserve = 64u << 20;

// A name absent from the catalogue is a programming error, hence logic_error rather than
// ServerError. Callers keep the returned reference in function statics, so catalogue entries must
// stay at fixed addresses for the program's life.
const MethodDef& method(std::string_view name) {
  const MethodDef* m = findMethod(name);
  if (!m) throw std::logic_error("method missing from the catalogue: " + std::string(name));
  return *m;
}

// The message names the method, so a decoding failure can be traced to the call that produced it.
ServerError badAnswer(const MethodDef& m, const std::string& what) {
  return ServerError(ServerError::Type::Protocol,
                     "Sunucu yanıtı çözülemedi (" + std::string(m.name) + "): " + what);
}

// An empty optional becomes JSON null, which is how the server receives no object.
json objectArg(const Bilgi& b) { return b ? objectToJson(*b) : json(nullptr); }

// A table that fails to parse is rethrown as a Protocol ServerError carrying the parser's message.
Table tableOf(const MethodDef& m, const CallReply& r) {
  try {
    return tableFromJson(r.result);
  } catch (const std::exception& e) {
    throw badAnswer(m, e.what());
  }
}

template <class T>
std::optional<T> objectOf(const MethodDef& m, const CallReply& r) {
  // A null result is a valid answer meaning no object; only a non-null value that fails to parse
  // throws.
  if (r.result.is_null()) return std::nullopt;
  try {
    return objectFromJson<T>(r.result);
  } catch (const std::exception& e) {
    throw badAnswer(m, e.what());
  }
}

// Not rewrapped like tableOf: it relies on invoke having already checked the result against the
// catalogue's kind.
int intOf(const CallReply& r) { return r.result.get<int>(); }

}  // namespace

// Keeps only a reference, so the Connection must outlive this client.
TServerMethods1Client::TServerMethods1Client(Connection& connection) : connection_(connection) {}

CallReply TServerMethods1Client::invoke(const MethodDef& m, const json& args, StreamSink* sink,
                                        const std::string& idempotencyKey) {
  // args holds only the in parameters; out parameters come back in the reply and are never sent.
  if (!args.is_array() || static_cast<int>(args.size()) != inParamCount(m)) {
    throw ServerError(ServerError::Type::Protocol,
                      "Parametre sayısı hatalı: " + std::string(m.name) + " " + std::to_string(inParamCount(m)) +
                          " parametre bekliyor.");
  }
  // i advances only on in parameters, pairing args with them in catalogue order. For params (in
  // int, out int64, in string), args[0] is checked against the first and args[1] against the
  // third.
  std::size_t i = 0;
  for (const Param& p : m.params) {
    if (p.out) continue;
    try {
      checkArgument(p, args[i++]);
    } catch (const std::invalid_argument& e) {
      // Argument errors are raised before connection_.call, so a malformed call is never sent.
      throw ServerError(ServerError::Type::Protocol, e.what());
    }
  }

  // Exceptions from the connection pass out unchanged; only the reply checks below are rewrapped
  // as badAnswer.
  CallReply reply = connection_.call(m, args, sink, idempotencyKey);

  std::size_t outs = 0;
  try {
    for (const Param& p : m.params) {
      if (!p.out) continue;
      // Out values must match the catalogue's out parameters one for one and in order. Too few is
      // caught here, too many after the loop.
      if (outs >= reply.outs.size()) throw std::invalid_argument("çıkış parametresi eksik: " + std::string(p.name));
      checkArgument(p, reply.outs[outs++]);
    }
    if (outs != reply.outs.size()) throw std::invalid_argument("fazla çıkış parametresi");
    // Stream and table kinds are skipped: stream bytes arrive through the sink, and tables are
    // parsed later by tableOf.
    if (m.result != Kind::None && m.result != Kind::Stream && m.result != Kind::RowReader &&
        m.result != Kind::TablePacket) {
      // The result is checked as though it were an out parameter, carrying the entry's object type
      // for object results.
      checkArgument(Param{"sonuç", m.result, true, m.resultObjectType}, reply.result);
    }
  } catch (const std::invalid_argument& e) {
    throw badAnswer(m, e.what());
  }
  return reply;
}

Bytes TServerMethods1Client::invokeStream(const MethodDef& m, const json& args, CallReply& reply,
                                          StreamSink* progress) {
  Bytes data;
  StreamSink sink;
  // Runs once with the announced size before any block, and passes that same size on to progress.
  sink.begin = [&](std::int64_t size) {
    data.reserve(static_cast<std::size_t>(std::min<std::int64_t>(size, kMaxReserve)));
    if (progress && progress->begin) progress->begin(size);
  };
  // Copied in blocks of 1024 bytes, each reported as it is taken.
  sink.block = [&](const char* bytes, std::size_t length) {
    for (std::size_t done = 0; done < length;) {
      const std::size_t n = std::min(kBlock, length - done);
      data.insert(data.end(), bytes + done, bytes + done + n);
      // A 2500-byte block is copied as 1024, 1024 and 452. A false from progress stops at once and
      // returns false to the connection, with that piece already stored in data.
      if (progress && progress->block && !progress->block(bytes + done, n)) return false;
      done += n;
    }
    return true;
  };
  // reply is filled even when the bytes are later dropped, so callers can still read the out
  // values.
  reply = invoke(m, args, &sink);

  std::int64_t count = 0;
  // p walks every parameter while o counts only out values, so o ends as the index of the first
  // Int64 out parameter within reply.outs.
  for (std::size_t p = 0, o = 0; p < m.params.size(); ++p) {
    if (!m.params[p].out) continue;
    if (m.params[p].kind == Kind::Int64) {
      count = reply.outs[o].get<std::int64_t>();
      break;
    }
    ++o;
  }
  // A count of 0 reads nothing; bytes that do not match the count are dropped.
  if (count <= 0 || static_cast<std::int64_t>(data.size()) != count) return {};
  return data;
}

Table TServerMethods1Client::SepetVer2(int carino) {
  // Function-local static: the lookup runs on the first call only, and a lookup that throws is
  // retried on the next call.
  static const MethodDef& m = method("SepetVer2");
  return tableOf(m, invoke(m, json::array({carino})));
}

Table TServerMethods1Client::OncekiSiparisler(int carino) {
  static const MethodDef& m = method("OncekiSiparisler");
  return tableOf(m, invoke(m, json::array({carino})));
}

Table TServerMethods1Client::CariEkstreVer(int carino) {
  static const MethodDef& m = method("CariEkstreVer");
  return tableOf(m, invoke(m, json::array({carino})));
}

Table TServerMethods1Client::KampanyaliVer2(int cario, int satici) {
  static const MethodDef& m = method("KampanyaliVer2");
  return tableOf(m, invoke(m, json::array({cario, satici})));
}

Table TServerMethods1Client::BakiyelerVer2(int carino) {
  static const MethodDef& m = method("BakiyelerVer2");
  return tableOf(m, invoke(m, json::array({carino})));
}

std::optional<baglantiu::TSonucBilgisi> TServerMethods1Client::BuyukGetir(const std::string& idsi) {
  static const MethodDef& m = method("BuyukGetir");
  return objectOf<baglantiu::TSonucBilgisi>(m, invoke(m, json::array({idsi})));
}

Bytes TServerMethods1Client::ResimVer5(int stokno, std::int64_t& boy) {
  static const MethodDef& m = method("ResimVer5");
  // Zeroed first so a thrown call leaves it 0. After a return it holds the first out value, set
  // even when the bytes were dropped as incomplete.
  boy = 0;
  CallReply r;
  Bytes data = invokeStream(m, json::array({stokno}), r);
  boy = r.outs[0].get<std::int64_t>();
  return data;
}

Bytes TServerMethods1Client::SAnalPosPdfVer(int sirano, std::int64_t& boy) {
  static const MethodDef& m = method("SAnalPosPdfVer");
  // Same size handling as ResimVer5.
  boy = 0;
  CallReply r;
  Bytes data = invokeStream(m, json::array({sirano}), r);
  boy = r.outs[0].get<std::int64_t>();
  return data;
}

Table TServerMethods1Client::StokAraGetir(const std::string& kod, const Bilgi& bilgi) {
  static const MethodDef& m = method("StokAraGetir");
  return tableOf(m, invoke(m, json::array({kod, objectArg(bilgi)})));
}

Table TServerMethods1Client::YenilerVer2(int carino) {
  static const MethodDef& m = method("YenilerVer2");
  return tableOf(m, invoke(m, json::array({carino})));
}

Table TServerMethods1Client::TeslimVer() {
  static const MethodDef& m = method("TeslimVer");
  // The empty array must match an entry with zero in parameters, or invoke throws.
  return tableOf(m, invoke(m, json::array()));
}

Table TServerMethods1Client::KargoVer() {
  static const MethodDef& m = method("KargoVer");
  return tableOf(m, invoke(m, json::array()));
}

Table TServerMethods1Client::KargolarVer(int gn) {
  static const MethodDef& m = method("KargolarVer");
  return tableOf(m, invoke(m, json::array({gn})));
}

int TServerMethods1Client::SepetEkle2(const Bilgi& bilgim, int carino, int stokno, const std::string& barkod,
                                      const std::string& stokadi, double miktar, double kdv, double fiyat,
                                      double ind1, int verenid, int k, double ind2, double ind3, double ind4) {
  static const MethodDef& m = method("SepetEkle2");
  // The array order must follow the catalogue's in parameters; invoke rejects a wrong count before
  // sending.
  return intOf(invoke(m, json::array({objectArg(bilgim), carino, stokno, barkod, stokadi, miktar, kdv, fiyat, ind1,
                                      verenid, k, ind2, ind3, ind4})));
}

int TServerMethods1Client::SepetGuncelle2(const Bilgi& bilgim, int carino, int stokno, const std::string& barkod,
                                          const std::string& stokadi, double miktar, double kdv, double fiyat,
                                          double ind1, int verenid, int _sepetsirano, double ind2, double ind3,
                                          double ind4) {
  static const MethodDef& m = method("SepetGuncelle2");
  return intOf(invoke(m, json::array({objectArg(bilgim), carino, stokno, barkod, stokadi, miktar, kdv, fiyat, ind1,
                                      verenid, _sepetsirano, ind2, ind3, ind4})));
}

int TServerMethods1Client::SepetHepsiniSil(const Bilgi& bilgi) {
  static const MethodDef& m = method("SepetHepsiniSil");
  return intOf(invoke(m, json::array({objectArg(bilgi)})));
}

int TServerMethods1Client::SepetSatirSil(const Bilgi& bilgi, int satirno, const std::string& aciklamam) {
  static const MethodDef& m = method("SepetSatirSil");
  return intOf(invoke(m, json::array({objectArg(bilgi), satirno, aciklamam})));
}

bool TServerMethods1Client::SiparisKaydet(const Bilgi& BB, int _carino, int _teslim, int _kargo,
                                          const std::string& _aciklama, int _verenid, int _kargoyeni,
                                          const std::string& idempotencyKey) {
  static const MethodDef& m = method("SiparisKaydet");
  // The key goes to the connection alongside the arguments, not inside them, so it does not count
  // toward the in parameters.
  return invoke(m, json::array({objectArg(BB), _carino, _teslim, _kargo, _aciklama, _verenid, _kargoyeni}), nullptr,
                idempotencyKey)
      .result.get<bool>();
}

Table TServerMethods1Client::SiparisAyrintisi2(int carino, int idnosu) {
  static const MethodDef& m = method("SiparisAyrintisi2");
  return tableOf(m, invoke(m, json::array({carino, idnosu})));
}

Table TServerMethods1Client::FaturaGetir(int carino, int idnosu) {
  static const MethodDef& m = method("FaturaGetir");
  return tableOf(m, invoke(m, json::array({carino, idnosu})));
}

Table TServerMethods1Client::FaturaAltGetir(int idnosu) {
  static const MethodDef& m = method("FaturaAltGetir");
  return tableOf(m, invoke(m, json::array({idnosu})));
}

Table TServerMethods1Client::Tahsilat(int idnosu) {
  static const MethodDef& m = method("Tahsilat");
  return tableOf(m, invoke(m, json::array({idnosu})));
}

int TServerMethods1Client::SanalposSiranoVer(int idnosu) {
  static const MethodDef& m = method("SanalposSiranoVer");
  return intOf(invoke(m, json::array({idnosu})));
}

int TServerMethods1Client::BakiyeDuzenle(const Bilgi& k, int stokno, int sepetsirano, int siparissirano,
                                         double Adet, double Bakiye, const std::string& barkod) {
  static const MethodDef& m = method("BakiyeDuzenle");
  return intOf(invoke(m, json::array({objectArg(k), stokno, sepetsirano, siparissirano, Adet, Bakiye, barkod})));
}

int TServerMethods1Client::BakiyeDegistir(const Bilgi& k, int stokno, int sepetsirano, int siparissirano,
                                          double Adet, double Bakiye, const std::string& barkod) {
  static const MethodDef& m = method("BakiyeDegistir");
  return intOf(invoke(m, json::array({objectArg(k), stokno, sepetsirano, siparissirano, Adet, Bakiye, barkod})));
}

int TServerMethods1Client::BakiyeFiyatDegistir(const Bilgi& k, int stokno, int sepetsirano, int siparissirano,
                                               double Adet, double Bakiye, const std::string& barkod, double fiyat,
                                               double ind) {
  static const MethodDef& m = method("BakiyeFiyatDegistir");
  return intOf(invoke(
      m, json::array({objectArg(k), stokno, sepetsirano, siparissirano, Adet, Bakiye, barkod, fiyat, ind})));
}

std::optional<baglantiu::TSiparisDipAyrinti> TServerMethods1Client::SiparisAytintisiDip(int carino, int siranosu) {
  static const MethodDef& m = method("SiparisAytintisiDip");
  return objectOf<baglantiu::TSiparisDipAyrinti>(m, invoke(m, json::array({carino, siranosu})));
}

Table TServerMethods1Client::CariAra(const Bilgi& bil, const std::string& aranan) {
  static const MethodDef& m = method("CariAra");
  return tableOf(m, invoke(m, json::array({objectArg(bil), aranan})));
}

int TServerMethods1Client::SepetSayisi(const Bilgi& bil) {
  static const MethodDef& m = method("SepetSayisi");
  return intOf(invoke(m, json::array({objectArg(bil)})));
}

std::optional<baglantiu::TTusSonuclari> TServerMethods1Client::TusSonuclariVer(const Bilgi& bil) {
  static const MethodDef& m = method("TusSonuclariVer");
  return objectOf<baglantiu::TTusSonuclari>(m, invoke(m, json::array({objectArg(bil)})));
}

Table TServerMethods1Client::CariSepetVer(const Bilgi& bil, int n) {
  static const MethodDef& m = method("CariSepetVer");
  return tableOf(m, invoke(m, json::array({objectArg(bil), n})));
}

Bytes TServerMethods1Client::BelgeIndir(int sirano, std::int64_t& size, std::string& adi) {
  // A default sink has begin and block unset, so invokeStream's checks skip every progress call.
  StreamSink none;
  return BelgeIndir(sirano, size, adi, none);
}

Bytes TServerMethods1Client::BelgeIndir(int sirano, std::int64_t& size, std::string& adi, StreamSink& progress) {
  static const MethodDef& m = method("BelgeIndir");
  size = 0;
  adi.clear();
  CallReply r;
  // &progress is never null here; the unset-callback checks decide whether it is told anything.
  Bytes data = invokeStream(m, json::array({sirano}), r, &progress);
  // outs[0] is taken as the size and outs[1] as the name. Both are set even when data comes back
  // empty.
  size = r.outs[0].get<std::int64_t>();
  adi = r.outs[1].get<std::string>();
  return data;
}

std::string TServerMethods1Client::KayanYaziGetir() {
  static const MethodDef& m = method("KayanYaziGetir");
  // A text result read straight from the reply, relying on invoke's kind check.
  return invoke(m, json::array()).result.get<std::string>();
}

Bytes TServerMethods1Client::BannerResimVer(std::int64_t& size) {
  static const MethodDef& m = method("BannerResimVer");
  size = 0;
  CallReply r;
  Bytes data = invokeStream(m, json::array(), r);
  size = r.outs[0].get<std::int64_t>();
  return data;
}

Bytes TServerMethods1Client::RaporGetir(int raporno, int bolum, int idno, int carino, const std::string& saticiadi,
                                        double tarih1, double tarih2, std::int64_t& size) {
  static const MethodDef& m = method("RaporGetir");
  size = 0;
  CallReply r;
  // size is zeroed before the call and read from the first out value after it, as in ResimVer5.
  Bytes data = invokeStream(m, json::array({raporno, bolum, idno, carino, saticiadi, tarih1, tarih2}), r);
  size = r.outs[0].get<std::int64_t>();
  return data;
}

Table TServerMethods1Client::BalonGetir(const Bilgi& bil) {
  static const MethodDef& m = method("BalonGetir");
  return tableOf(m, invoke(m, json::array({objectArg(bil)})));
}

Table TServerMethods1Client::TumSiparislerVer(int carino, int stokno) {
  static const MethodDef& m = method("TumSiparislerVer");
  return tableOf(m, invoke(m, json::array({carino, stokno})));
}

void TServerMethods1Client::SepetSecimGuncelle(int sirano, int secim) {
  static const MethodDef& m = method("SepetSecimGuncelle");
  // The result is discarded, but invoke still checks the reply and throws on a bad answer.
  invoke(m, json::array({sirano, secim}));
}

int TServerMethods1Client::MailGonserCari(const std::string& idsi, const std::string& baslik,
                                          const std::string& firmaadi, const std::string& adres1,
                                          const std::string& adres2, const std::string& ilce,
                                          const std::string& sehir, const std::string& telefon,
                                          const std::string& fax, const std::string& vd, const std::string& vn,
                                          const std::string& yetkili, const std::string& kullaniciadi,
                                          const std::string& sifre, const std::string& mail,
                                          const std::string& kargoambar) {
  static const MethodDef& m = method("MailGonserCari");
  // Sixteen texts in catalogue order; MailGonserCariNormal below sends the same plus konu last.
  return intOf(invoke(m, json::array({idsi, baslik, firmaadi, adres1, adres2, ilce, sehir, telefon, fax, vd, vn,
                                      yetkili, kullaniciadi, sifre, mail, kargoambar})));
}

int TServerMethods1Client::MailGonserCariNormal(const std::string& idsi, const std::string& baslik,
                                                const std::string& firmaadi, const std::string& adres1,
                                                const std::string& adres2, const std::string& ilce,
                                                const std::string& sehir, const std::string& telefon,
                                                const std::string& fax, const std::string& vd,
                                                const std::string& vn, const std::string& yetkili,
                                                const std::string& kullaniciadi, const std::string& sifre,
                                                const std::string& mail, const std::string& kargoambar,
                                                const std::string& konu) {
  static const MethodDef& m = method("MailGonserCariNormal");
  return intOf(invoke(m, json::array({idsi, baslik, firmaadi, adres1, adres2, ilce, sehir, telefon, fax, vd, vn,
                                      yetkili, kullaniciadi, sifre, mail, kargoambar, konu})));
}

std::optional<mobilstokunit::TMobilCariBilgisi> TServerMethods1Client::MobilCariBilgisiGetir(
    int sirano, const std::string& _idsi) {
  static const MethodDef& m = method("MobilCariBilgisiGetir");
  return objectOf<mobilstokunit::TMobilCariBilgisi>(m, invoke(m, json::array({sirano, _idsi})));
}

int TServerMethods1Client::AcilisReklamAdet() {
  static const MethodDef& m = method("AcilisReklamAdet");
  return intOf(invoke(m, json::array()));
}

std::optional<mobilstokunit::TAcilisEkran> TServerMethods1Client::AcilisREklamVer(int sira) {
  static const MethodDef& m = method("AcilisREklamVer");
  return objectOf<mobilstokunit::TAcilisEkran>(m, invoke(m, json::array({sira})));
}

std::optional<mobilstokunit::TAcilisEkranlar> TServerMethods1Client::AcilisEkranlarVer() {
  static const MethodDef& m = method("AcilisEkranlarVer");
  // A null answer yields std::nullopt rather than an empty object.
  return objectOf<mobilstokunit::TAcilisEkranlar>(m, invoke(m, json::array()));
}

Table TServerMethods1Client::DosyaListesi2() {
  static const MethodDef& m = method("DosyaListesi2");
  return tableOf(m, invoke(m, json::array()));
}

Table TServerMethods1Client::RaporAlinanSiparisler(const Bilgi& bilgi, double tarih1, double tarih2) {
  static const MethodDef& m = method("RaporAlinanSiparisler");
  return tableOf(m, invoke(m, json::array({objectArg(bilgi), tarih1, tarih2})));
}

Table TServerMethods1Client::RaporEnCokSatilanStoklar(const Bilgi& bilgi, double tarih1, double tarih2) {
  static const MethodDef& m = method("RaporEnCokSatilanStoklar");
  return tableOf(m, invoke(m, json::array({objectArg(bilgi), tarih1, tarih2})));
}

std::string TServerMethods1Client::CariDurumVer(int carino) {
  static const MethodDef& m = method("CariDurumVer");
  return invoke(m, json::array({carino})).result.get<std::string>();
}

Table TServerMethods1Client::HizliSiparisEslestir(const Bilgi& bilgi, int carino, const std::string& kodlar) {
  static const MethodDef& m = method("HizliSiparisEslestir");
  return tableOf(m, invoke(m, json::array({objectArg(bilgi), carino, kodlar})));
}

int TServerMethods1Client::HizliSiparisEkle(const Bilgi& bilgi, int carino, const std::string& satirlar,
                                            const std::string& idempotencyKey) {
  static const MethodDef& m = method("HizliSiparisEkle");
  // Reads the int directly, as intOf does, and passes the key as SiparisKaydet does.
  return invoke(m, json::array({objectArg(bilgi), carino, satirlar}), nullptr, idempotencyKey).result.get<int>();
}

Table TServerMethods1Client::CaprazNoVer(int stokno) {
  static const MethodDef& m = method("CaprazNoVer");
  return tableOf(m, invoke(m, json::array({stokno})));
}

}  // namespace korvena
