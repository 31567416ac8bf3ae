/*
 * Holds the fixed table of the server class's remote methods, with each method's parameters (name,
 * kind, in or out, object type) and its result kind. It also checks JSON values against a
 * parameter's kind. Methods with the same signature share one constexpr parameter array, which
 * kMethods refers to by span. A name index, sorted once on first use, lets findMethod
 * binary-search by name. checkArgument applies each kind's rules and reports a mismatch through
 * refuse as std::invalid_argument with a Turkish message naming the parameter.
 */
#include "protocol/catalogue.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace korvena {

namespace {

using enum Kind;

// These qualified type names serve as object result types and as the `type` value an Object
// argument must carry for checkArgument to accept it.
constexpr std::string_view kSonucBilgisi = "baglantiu.TSonucBilgisi";
constexpr std::string_view kSiparisDipAyrinti = "baglantiu.TSiparisDipAyrinti";
constexpr std::string_view kTusSonuclari = "baglantiu.TTusSonuclari";
constexpr std::string_view kMobilStok = "mobilstokunit.TMobilStok";
constexpr std::string_view kMobilStoklar = "mobilstokunit.TMobilStoklar";
constexpr std::string_view kMobilSepetler = "mobilstokunit.TMobilSepetler";
constexpr std::string_view kMobilCariBilgisi = "mobilstokunit.TMobilCariBilgisi";
constexpr std::string_view kAcilisEkran = "mobilstokunit.TAcilisEkran";
constexpr std::string_view kAcilisEkranlar = "mobilstokunit.TAcilisEkranlar";
constexpr std::string_view kAcilisEkranlariki = "mobilstokunit.TAcilisEkranlariki";
constexpr std::string_view kObject = "System.TObject";

// The fields fill Param in order: name, kind, the out flag and the object type. obj always builds
// an in-parameter of kind Object and defaults to the sign-in record type.
constexpr Param in(std::string_view name, Kind kind) { return {name, kind, false, {}}; }
constexpr Param out(std::string_view name, Kind kind) { return {name, kind, true, {}}; }
constexpr Param obj(std::string_view name, std::string_view type = kSonucBilgisi) {
  return {name, Object, false, type};
}

template <std::size_t N>
using Params = std::array<Param, N>;

// Parameter lists; methods with the same signature share one.
constexpr Params<0> kNone{};
constexpr Params<1> kCarino{{in("carino", Integer)}};
constexpr Params<1> kIdnosu{{in("idnosu", Integer)}};
constexpr Params<1> kStokno{{in("stokno", Integer)}};
constexpr Params<1> kValue{{in("Value", Text)}};
constexpr Params<2> kCarinoIdnosu{{in("carino", Integer), in("idnosu", Integer)}};
constexpr Params<2> kCarioSatici{{in("cario", Integer), in("satici", Integer)}};
constexpr Params<2> kKodBilgi{{in("kod", Text), obj("bilgi")}};
constexpr Params<1> kBilgi{{obj("bilgi")}};
constexpr Params<1> kBil{{obj("bil")}};
constexpr Params<2> kStoknoBoy64{{in("stokno", Integer), out("boy", Int64)}};
constexpr Params<3> kBilgiTarihler{{obj("bilgi"), in("tarih1", Double), in("tarih2", Double)}};

constexpr Params<1> kBuyukGetir{{in("idsi", Text)}};
constexpr Params<2> kSAnalPosPdfVer{{in("sirano", Integer), out("boy", Int64)}};
constexpr Params<1> kKargolarVer{{in("gn", Integer)}};
// The only difference from kSepetGuncelle2 is the eleventh parameter: "k" here and "_sepetsirano"
// there, both Integer.
constexpr Params<14> kSepetEkle2{{
    obj("bilgim"), in("carino", Integer), in("stokno", Integer), in("barkod", Text),
    in("stokadi", Text), in("miktar", Double), in("kdv", Double), in("fiyat", Double),
    in("ind1", Double), in("verenid", Integer), in("k", Integer), in("ind2", Double),
    in("ind3", Double), in("ind4", Double)}};
constexpr Params<14> kSepetGuncelle2{{
    obj("bilgim"), in("carino", Integer), in("stokno", Integer), in("barkod", Text),
    in("stokadi", Text), in("miktar", Double), in("kdv", Double), in("fiyat", Double),
    in("ind1", Double), in("verenid", Integer), in("_sepetsirano", Integer), in("ind2", Double),
    in("ind3", Double), in("ind4", Double)}};
constexpr Params<3> kSepetSatirSil{{obj("bilgi"), in("satirno", Integer), in("aciklamam", Text)}};
constexpr Params<7> kSiparisKaydet{{
    obj("BB"), in("_carino", Integer), in("_teslim", Integer), in("_kargo", Integer),
    in("_aciklama", Text), in("_verenid", Integer), in("_kargoyeni", Integer)}};
constexpr Params<7> kBakiye{{
    obj("k"), in("stokno", Integer), in("sepetsirano", Integer), in("siparissirano", Integer),
    in("Adet", Double), in("Bakiye", Double), in("barkod", Text)}};
constexpr Params<9> kBakiyeFiyatDegistir{{
    obj("k"), in("stokno", Integer), in("sepetsirano", Integer), in("siparissirano", Integer),
    in("Adet", Double), in("Bakiye", Double), in("barkod", Text), in("fiyat", Double),
    in("ind", Double)}};
constexpr Params<2> kSiparisAytintisiDip{{in("carino", Integer), in("siranosu", Integer)}};
constexpr Params<2> kCariAra{{obj("bil"), in("aranan", Text)}};
constexpr Params<2> kCariSepetVer{{obj("bil"), in("n", Integer)}};
constexpr Params<3> kBelgeIndir{{in("sirano", Integer), out("size", Int64), out("adi", Text)}};
// This list has only an out-parameter, so inParamCount gives 0 for the methods that use it.
constexpr Params<1> kSizeOnly{{out("size", Int64)}};
constexpr Params<8> kRaporGetir{{
    in("raporno", Integer), in("bolum", Integer), in("idno", Integer), in("carino", Integer),
    in("saticiadi", Text), in("tarih1", Double), in("tarih2", Double), out("size", Int64)}};
constexpr Params<2> kTumSiparislerVer{{in("carino", Integer), in("stokno", Integer)}};
constexpr Params<2> kSepetSecimGuncelle{{in("sirano", Integer), in("secim", Integer)}};
constexpr Params<16> kMailGonserCari{{
    in("idsi", Text), in("baslik", Text), in("firmaadi", Text), in("adres1", Text),
    in("adres2", Text), in("ilce", Text), in("sehir", Text), in("telefon", Text),
    in("fax", Text), in("vd", Text), in("vn", Text), in("yetkili", Text),
    in("kullaniciadi", Text), in("sifre", Text), in("mail", Text), in("kargoambar", Text)}};
constexpr Params<17> kMailGonserCariNormal{{
    in("idsi", Text), in("baslik", Text), in("firmaadi", Text), in("adres1", Text),
    in("adres2", Text), in("ilce", Text), in("sehir", Text), in("telefon", Text),
    in("fax", Text), in("vd", Text), in("vn", Text), in("yetkili", Text),
    in("kullaniciadi", Text), in("sifre", Text), in("mail", Text), in("kargoambar", Text),
    in("konu", Text)}};
constexpr Params<2> kMobilCariBilgisiGetir{{in("sirano", Integer), in("_idsi", Text)}};
constexpr Params<1> kAcilisREklamVer{{in("sira", Integer)}};

constexpr Params<3> kHizliSiparisEslestir{{obj("bilgi"), in("carino", Integer), in("kodlar", Text)}};
constexpr Params<3> kHizliSiparisEkle{{obj("bilgi"), in("carino", Integer), in("satirlar", Text)}};

// Here the object type is System.TObject, so an argument must be null or carry
// "type":"System.TObject".
constexpr Params<1> kDSServerModuleCreate{{obj("Sender", kObject)}};
// In this list carino is Text, whereas the other lists declare carino as Integer.
constexpr Params<3> kStokAra{{in("kod", Text), in("carino", Text), in("satici", Integer)}};
constexpr Params<3> kCariEkstreVer2{{in("carino", Integer), in("TARIH1", Double), in("TARIH2", Double)}};
constexpr Params<2> kCariEkstreVer2Baslik{{in("carino", Integer), in("tarih1", Double)}};
constexpr Params<11> kSepetEkle{{
    obj("bilgim"), in("carino", Integer), in("stokno", Integer), in("barkod", Text),
    in("stokadi", Text), in("miktar", Double), in("kdv", Double), in("fiyat", Double),
    in("indirim", Double), in("verenid", Integer), in("k", Integer)}};
constexpr Params<11> kSepetGuncelle{{
    obj("bilgim"), in("carino", Integer), in("stokno", Integer), in("barkod", Text),
    in("stokadi", Text), in("miktar", Double), in("kdv", Double), in("fiyat", Double),
    in("indirim", Double), in("verenid", Integer), in("_sepetsirano", Integer)}};
constexpr Params<4> kBelgeIndir2{{
    in("sirano", Integer), out("size", Int64), out("adi", Text), obj("bilgi")}};
constexpr Params<2> kKurlariAl{{out("usd", Double), out("eur", Double)}};
constexpr Params<4> kMobilStokara{{
    in("kod", Text), obj("bilgi"), in("neresi", Integer), in("nekadar", Integer)}};
constexpr Params<2> kMobilStokNoAra{{in("stokno", Integer), obj("bilgi")}};
// checkArgument refuses every value for the Callback kind of "geri", in or out.
constexpr Params<5> kMobilStokaraGeri{{
    in("kod", Text), obj("bilgi"), in("neresi", Integer), in("nekadar", Integer),
    in("geri", Callback)}};
constexpr Params<8> kMobilStokaraAdimli{{
    in("kod", Text), obj("bilgi"), in("neresi", Integer), in("nekadar", Integer),
    in("ilk", Integer), in("Adet", Integer), out("kalan", Boolean), out("toplam", Integer)}};
constexpr Params<1> kOstradeAra{{in("s", Text)}};
// Unlike kStoknoBoy64, "boy" is a 32-bit Integer here, so checkArgument refuses an out value above
// 2147483647.
constexpr Params<2> kBuyukResimVer{{in("stokno", Integer), out("boy", Integer)}};
constexpr Params<2> kSifremiUnuttum{{in("idsi", Text), out("mailvarmi", Integer)}};
// Only carino is an in-parameter; the six others are outs, so inParamCount gives 1.
constexpr Params<7> kBalonGetir2{{
    in("carino", Integer), out("sepet", Integer), out("yenistok", Integer),
    out("kampnayali", Integer), out("duyuru", Integer), out("Bakiye", Integer),
    out("dosya", Integer)}};
constexpr Params<3> kAramaGonderAl{{obj("b"), in("kod", Text), in("Adet", Integer)}};

// The three builders differ only in the called flag and access: signIn sets Access::SignIn, and
// the others leave access at MethodDef's default.
constexpr MethodDef called(std::string_view name, std::span<const Param> params, Kind result,
                           std::string_view resultType = {}) {
  return {name, params, result, resultType, true};
}
constexpr MethodDef signIn(std::string_view name, std::span<const Param> params, Kind result,
                           std::string_view resultType = {}) {
  return {name, params, result, resultType, true, Access::SignIn};
}
constexpr MethodDef uncalled(std::string_view name, std::span<const Param> params, Kind result,
                             std::string_view resultType = {}) {
  return {name, params, result, resultType, false};
}

// Declaration order matters only to methodCatalogue; lookup goes through nameIndex. A duplicate
// name would make findMethod return either entry, unspecified because std::sort is not stable.
constexpr std::array kMethods{
    // The methods the desktop program calls.
    called("SepetVer2", kCarino, TablePacket),
    called("OncekiSiparisler", kCarino, RowReader),
    called("CariEkstreVer", kCarino, RowReader),
    called("KampanyaliVer2", kCarioSatici, TablePacket),
    called("BakiyelerVer2", kCarino, RowReader),
    signIn("BuyukGetir", kBuyukGetir, Object, kSonucBilgisi),
    called("ResimVer5", kStoknoBoy64, Stream),
    called("SAnalPosPdfVer", kSAnalPosPdfVer, Stream),
    called("StokAraGetir", kKodBilgi, TablePacket),
    called("YenilerVer2", kCarino, TablePacket),
    called("TeslimVer", kNone, RowReader),
    called("KargoVer", kNone, RowReader),
    called("KargolarVer", kKargolarVer, RowReader),
    called("SepetEkle2", kSepetEkle2, Integer),
    called("SepetGuncelle2", kSepetGuncelle2, Integer),
    called("SepetHepsiniSil", kBilgi, Integer),
    called("SepetSatirSil", kSepetSatirSil, Integer),
    called("SiparisKaydet", kSiparisKaydet, Boolean),
    called("SiparisAyrintisi2", kCarinoIdnosu, RowReader),
    called("FaturaGetir", kCarinoIdnosu, RowReader),
    called("FaturaAltGetir", kIdnosu, RowReader),
    called("Tahsilat", kIdnosu, RowReader),
    called("SanalposSiranoVer", kIdnosu, Integer),
    called("BakiyeDuzenle", kBakiye, Integer),
    called("BakiyeDegistir", kBakiye, Integer),
    called("BakiyeFiyatDegistir", kBakiyeFiyatDegistir, Integer),
    called("SiparisAytintisiDip", kSiparisAytintisiDip, Object, kSiparisDipAyrinti),
    called("CariAra", kCariAra, RowReader),
    called("SepetSayisi", kBil, Integer),
    called("TusSonuclariVer", kBil, Object, kTusSonuclari),
    called("CariSepetVer", kCariSepetVer, RowReader),
    called("BelgeIndir", kBelgeIndir, Stream),
    called("KayanYaziGetir", kNone, Text),
    called("BannerResimVer", kSizeOnly, Stream),
    called("RaporGetir", kRaporGetir, Stream),
    called("BalonGetir", kBil, RowReader),
    called("TumSiparislerVer", kTumSiparislerVer, RowReader),
    called("SepetSecimGuncelle", kSepetSecimGuncelle, None),
    called("MailGonserCari", kMailGonserCari, Integer),
    called("MailGonserCariNormal", kMailGonserCariNormal, Integer),
    called("MobilCariBilgisiGetir", kMobilCariBilgisiGetir, Object, kMobilCariBilgisi),
    called("AcilisReklamAdet", kNone, Integer),
    called("AcilisREklamVer", kAcilisREklamVer, Object, kAcilisEkran),
    called("AcilisEkranlarVer", kNone, Object, kAcilisEkranlar),
    called("DosyaListesi2", kNone, RowReader),
    called("RaporAlinanSiparisler", kBilgiTarihler, RowReader),
    called("RaporEnCokSatilanStoklar", kBilgiTarihler, RowReader),
    called("CariDurumVer", kCarino, Text),

    // The rest of the server class.
    uncalled("DSServerModuleCreate", kDSServerModuleCreate, None),
    uncalled("EchoString", kValue, Text),
    uncalled("ReverseString", kValue, Text),
    uncalled("StokAra", kStokAra, RowReader),
    uncalled("SepetVer", kCarino, RowReader),
    uncalled("OncekiSiparisler2", kCarino, RowReader),
    uncalled("CariEkstreVer2", kCariEkstreVer2, RowReader),
    uncalled("CariEkstreVer2Baslik", kCariEkstreVer2Baslik, RowReader),
    uncalled("YenilerVer", kCarino, RowReader),
    uncalled("OstraYenilerVer", kCarino, RowReader),
    uncalled("YenilerVerMobile", kCarino, RowReader),
    uncalled("KampanyaliVer", kCarioSatici, RowReader),
    uncalled("OstraKampanyaliVer", kCarioSatici, RowReader),
    uncalled("KampanyaliVermMobil", kCarioSatici, RowReader),
    uncalled("DuyuruVer", kNone, RowReader),
    uncalled("DuyuruVer2", kNone, RowReader),
    uncalled("BakiyelerVer", kCarino, RowReader),
    uncalled("ResimVer6", kStoknoBoy64, JsonArray),
    uncalled("StokAraVendar", kKodBilgi, RowReader),
    uncalled("StokAraMorkel2", kKodBilgi, TablePacket),
    uncalled("Beltrun", kKodBilgi, RowReader),
    uncalled("StokAraOstra", kKodBilgi, RowReader),
    uncalled("StokAraMorkel", kKodBilgi, RowReader),
    uncalled("SepetEkle", kSepetEkle, Integer),
    uncalled("SepetGuncelle", kSepetGuncelle, Integer),
    uncalled("CikisGonder", kBilgi, None),
    uncalled("Oncekiler", kCarino, RowReader),
    uncalled("SiparisAyrintisi", kCarinoIdnosu, RowReader),
    uncalled("DosyaIndir", kSizeOnly, Stream),
    uncalled("BelgeIndir2", kBelgeIndir2, Stream),
    uncalled("KurlariAl", kKurlariAl, Integer),
    uncalled("MobilStokara", kMobilStokara, Object, kMobilStoklar),
    uncalled("MobilStokNoAra", kMobilStokNoAra, Object, kMobilStok),
    uncalled("SepetMobilVer", kCarino, Object, kMobilSepetler),
    uncalled("AcilisEkranlarVer2", kNone, Object, kAcilisEkranlariki),
    uncalled("MobilStokaraGeri", kMobilStokaraGeri, Integer),
    uncalled("MobilStokaraAdimli", kMobilStokaraAdimli, Object, kMobilStoklar),
    uncalled("DepartmanlariGetir", kNone, RowReader),
    uncalled("OstradeAra", kOstradeAra, RowReader),
    uncalled("DosyaListesi", kNone, RowReader),
    uncalled("AcilisEkranlariVerData", kNone, RowReader),
    uncalled("BuyukResimVer", kBuyukResimVer, Text),
    uncalled("HttpResimVer", kStokno, Stream),
    uncalled("KucukResimVer", kStokno, Text),
    uncalled("SifremiUnuttum", kSifremiUnuttum, Boolean),
    uncalled("BalonGetir2", kBalonGetir2, Integer),
    uncalled("MobilSiparisKaydet", kIdnosu, Integer),
    uncalled("KandiroVer", kNone, Stream),
    uncalled("AramaGonderAl", kAramaGonderAl, None),
    uncalled("CarileriVer", kNone, JsonArray),

    // Added to the server class for the quick order window.
    called("HizliSiparisEslestir", kHizliSiparisEslestir, TablePacket),
    called("HizliSiparisEkle", kHizliSiparisEkle, Integer),
    // Added for the cross-reference numbers of the stock detail window.
    called("CaprazNoVer", kStokno, TablePacket),
};
// The count must be updated when a method is added. The uint8_t positions of NameIndex can hold at
// most 256 entries.
static_assert(kMethods.size() == 101);

// Positions of kMethods sorted by name, for binary search.
using NameIndex = std::array<std::uint8_t, kMethods.size()>;

// The index is built once, on the first call, by a thread-safe static initialisation. Names
// compare byte by byte and case-sensitively. For example, "AcilisREklamVer" sorts before
// "AcilisReklamAdet" because 'E' (0x45) is below 'e' (0x65).
const NameIndex& nameIndex() {
  static const NameIndex index = [] {
    NameIndex idx{};
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<std::uint8_t>(i);
    std::sort(idx.begin(), idx.end(),
              [](std::uint8_t a, std::uint8_t b) { return kMethods[a].name < kMethods[b].name; });
    return idx;
  }();
  return index;
}

// The message reads "Geçersiz parametre: <name> (<expected>)". [[noreturn]] lets the cases in
// checkArgument return straight after their checks.
[[noreturn]] void refuse(const Param& p, std::string_view expected) {
  std::string message = "Geçersiz parametre: ";
  message.append(p.name);
  message.append(" (");
  message.append(expected);
  message.append(")");
  throw std::invalid_argument(message);
}

// Besides the "columns" and "rows" arrays, other keys are allowed, and the contents of the rows
// are not inspected.
bool isTableJson(const nlohmann::json& v) {
  return v.is_object() && v.contains("columns") && v["columns"].is_array() && v.contains("rows") &&
         v["rows"].is_array();
}

}  // namespace

// The "unknown" fallback covers a Kind holding a value outside the enumerators.
std::string_view kindName(Kind k) {
  switch (k) {
    case None: return "none";
    case Text: return "text";
    case Integer: return "integer";
    case Int64: return "int64";
    case Double: return "double";
    case Boolean: return "boolean";
    case Object: return "object";
    case RowReader: return "rowreader";
    case TablePacket: return "tablepacket";
    case Stream: return "stream";
    case JsonArray: return "jsonarray";
    case Callback: return "callback";
  }
  return "unknown";
}

// The span refers to the static array, so it stays valid for the whole run; entries come in
// declaration order, not name order.
std::span<const MethodDef> methodCatalogue() { return kMethods; }

// lower_bound returns the first name not below the one sought, which may be a different name, so
// an exact comparison follows. Example: "SepetVer" lands on itself, ahead of "SepetVer2", because
// a prefix sorts first. A miss, including one due to a case difference, gives nullptr.
const MethodDef* findMethod(std::string_view name) {
  const NameIndex& idx = nameIndex();
  auto it = std::lower_bound(idx.begin(), idx.end(), name,
                             [](std::uint8_t i, std::string_view n) { return kMethods[i].name < n; });
  if (it == idx.end() || kMethods[*it].name != name) return nullptr;
  return &kMethods[*it];
}

// Object parameters count as in-parameters too. Example: kBelgeIndir gives 1, and kSepetEkle2
// gives 14.
int inParamCount(const MethodDef& m) {
  return static_cast<int>(std::count_if(m.params.begin(), m.params.end(), [](const Param& p) { return !p.out; }));
}

// In-parameters take scalars and objects only. Out values and results (checked
// with out = true) may also be tables ({"columns":[...],"rows":[...]}), JSON arrays,
// null for "nothing" and null for a stream, whose bytes travel apart.
void checkArgument(const Param& p, const nlohmann::json& value) {
  switch (p.kind) {
    // The unsigned branch comes first because get<std::int64_t> of a large unsigned value would
    // wrap. Example: 2147483648 parses as unsigned and is refused, as is -2147483649; 3.0 is a
    // float, not an integer, so it gets "tam sayı bekleniyor".
    case Integer:
      if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
          refuse(p, "32 bit tam sayı sınırları dışında");
      } else if (value.is_number_integer()) {
        const std::int64_t v = value.get<std::int64_t>();
        if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
          refuse(p, "32 bit tam sayı sınırları dışında");
      } else {
        refuse(p, "tam sayı bekleniyor");
      }
      return;
    // Every signed JSON integer fits in 64 bits, so only unsigned values above INT64_MAX, such as
    // 9223372036854775808, are refused.
    case Int64:
      if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
          refuse(p, "64 bit tam sayı sınırları dışında");
      } else if (!value.is_number_integer()) {
        refuse(p, "tam sayı bekleniyor");
      }
      return;
    // Integer JSON numbers pass as Double as well.
    case Double:
      if (!value.is_number()) refuse(p, "ondalık sayı bekleniyor");
      return;
    case Text:
      if (!value.is_string()) refuse(p, "metin bekleniyor");
      return;
    case Boolean:
      if (!value.is_boolean()) refuse(p, "mantıksal değer bekleniyor");
      return;
    // Null stands for no object and is accepted. Otherwise "type" must match objectType exactly,
    // and the remaining keys are not checked.
    case Object: {
      if (value.is_null()) return;
      const std::string expected = std::string(p.objectType) + " nesnesi bekleniyor";
      if (!value.is_object()) refuse(p, expected);
      auto type = value.find("type");
      if (type == value.end() || !type->is_string() || type->get_ref<const std::string&>() != p.objectType)
        refuse(p, expected);
      return;
    }
    // An in-parameter of kind None is always refused; an out or result is accepted only as null.
    case None:
      if (!p.out || !value.is_null()) refuse(p, "değer beklenmiyor");
      return;
    // Table kinds are accepted only as outs or results, never as inputs.
    case RowReader:
    case TablePacket:
      if (!p.out) refuse(p, "bu türde değer gönderilemez");
      if (!isTableJson(value)) refuse(p, "tablo bekleniyor");
      return;
    case JsonArray:
      if (!p.out) refuse(p, "bu türde değer gönderilemez");
      if (!value.is_array()) refuse(p, "JSON dizisi bekleniyor");
      return;
    // A stream's JSON value must be null, since its bytes travel separately.
    case Stream:
      if (!p.out) refuse(p, "bu türde değer gönderilemez");
      if (!value.is_null()) refuse(p, "akış ayrı gönderilir");
      return;
    case Callback:
      refuse(p, "bu türde değer gönderilemez");
  }
  // Reached only when p.kind holds a value outside the enumerators the switch handles.
  refuse(p, "bilinmeyen tür");
}

}  // namespace korvena
