/*
 * Checks the transfer-object types of baglantiu and mobilstokunit through their static
 * forEachField, which hands each field's name and value to a visitor in declaration order. It also
 * checks Kopyala, operator== and the JSON functions objectToJson and objectFromJson. Describe
 * reads an object into tagged text and Fill writes distinct values, so one typed suite covers all
 * eight types. Expected<T> gives each type's field names in visiting order and its non-zero
 * defaults. An object travels as {"type": kTypeName, "fields": {...}} and a list as {"type",
 * "items": [...]}. objectFromJson throws std::invalid_argument on every mismatch tested here.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "protocol/baglantiu.h"
#include "protocol/mobilstokunit.h"
#include "protocol/objects_json.h"
#include "protocol/value.h"

using namespace baglantiu;
using namespace mobilstokunit;
using korvena::objectToJson;
using korvena::TDate;
using nlohmann::json;

namespace {

// Each field as text, in declaration order, to compare objects field by field.
struct Describe {
  // A borrowed reference, so the vector passed in must outlive the visitor.
  std::vector<std::pair<std::string, std::string>>& out;
  // The tag before the colon keeps values of different kinds from comparing equal, such as "i:0"
  // against "s:0".
  void operator()(const char* name, const std::string& v) { out.emplace_back(name, "s:" + v); }
  void operator()(const char* name, int v) { out.emplace_back(name, "i:" + std::to_string(v)); }
  void operator()(const char* name, double v) { out.emplace_back(name, "d:" + std::to_string(v)); }
  void operator()(const char* name, bool v) { out.emplace_back(name, v ? "b:1" : "b:0"); }
  // A date is described by its day count alone.
  void operator()(const char* name, const TDate& v) { out.emplace_back(name, "t:" + std::to_string(v.days)); }
  // A nested list is described by its length, then each item's field texts joined with '|'. A
  // change in any item therefore changes this one text.
  void operator()(const char* name, const std::vector<TAcilisEkran>& v) {
    std::string text = "v:" + std::to_string(v.size());
    for (const auto& item : v) {
      std::vector<std::pair<std::string, std::string>> inner;
      TAcilisEkran::forEachField(item, Describe{inner});
      for (const auto& f : inner) text += "|" + f.second;
    }
    out.emplace_back(name, text);
  }
};

template <class T>
std::vector<std::pair<std::string, std::string>> describe(const T& object) {
  std::vector<std::pair<std::string, std::string>> out;
  T::forEachField(object, Describe{out});
  return out;
}

// Gives every field a distinct value that differs from any default.
struct Fill {
  // The counter rises on every field, bools included, so no two fields get the same value and a
  // seed shifts the whole set.
  int n = 0;
  bool flag = true;
  // The non-ASCII letters check that text comes back from the JSON round trip unchanged.
  void operator()(const char*, std::string& v) { v = "değer " + std::to_string(++n) + " ğüşİöç"; }
  void operator()(const char*, int& v) { v = 1000 + ++n; }
  void operator()(const char*, double& v) { v = ++n + 0.25; }
  // A bool has only two values, so it takes flag. filled with flag false gives every bool the
  // opposite of the default fill.
  void operator()(const char*, bool& v) { v = flag, ++n; }
  void operator()(const char*, TDate& v) { v.days = 45000 + ++n; }
  // Two items, each filled by this same visitor, so they continue the count and differ from each
  // other.
  void operator()(const char*, std::vector<TAcilisEkran>& v) {
    v.resize(2);
    for (auto& item : v) TAcilisEkran::forEachField(item, *this);
  }
};

template <class T>
T filled(int seed = 0, bool flag = true) {
  T object;
  Fill fill{seed, flag};
  T::forEachField(object, fill);
  return object;
}

// The primary template is only declared, so a type without a specialization fails to compile in
// the typed tests.
template <class T>
struct Expected;

template <>
struct Expected<TSonucBilgisi> {
  // Field names exactly as forEachField reports them, in the same order. The JSON keys use the
  // same names.
  static inline const std::vector<std::string> fields = {
      "FBILGISAYARID", "FSaticiMail", "FSirano", "FCariAdi", "FSIFRE", "FSaticiNo", "FCARINO",
      "FAKTIF", "FKullanicimail", "FADI", "FSaticiTelefon", "Fcarikod", "FVarmi", "FSaticiAdi",
      "FBilgiSayarAdi", "FDisip", "FIcip", "FBilgisayarKullanici", "FMusteriTipi", "FVersion"};
  // Only fields whose default is not zero are listed, with the text Describe gives them.
  static inline const std::map<std::string, std::string> defaults = {{"FMusteriTipi", "i:1"}, {"FVersion", "i:1"}};
};
template <>
struct Expected<TSiparisDipAyrinti> {
  static inline const std::vector<std::string> fields = {"FSizinMesaj", "FDurumu", "FVeren", "FKargo",
                                                         "FBizimMesaj", "FTeslimCinsi", "FKargoCinsi", "FSaticiNotu",
                                                         "FKargoTakipNo"};
  static inline const std::map<std::string, std::string> defaults = {};
};
template <>
struct Expected<TTusSonuclari> {
  static inline const std::vector<std::string> fields = {"FAlindi", "FOnaylandi", "FParcaliHazirlandi",
                                                         "FSevkEdildi", "FHazirlandi", "FGoruldu"};
  static inline const std::map<std::string, std::string> defaults = {};
};
template <>
struct Expected<TMobilStok> {
  static inline const std::vector<std::string> fields = {
      "FStokNo", "FResimVar", "FResim", "FYeni", "FDepartman", "FVerilenSiparis", "FAltGrup", "FDurum", "FRenk",
      "FBirim", "FKDV", "FAlinanSiparis", "FIsk2", "FAnaGrup", "FKod", "FIsk3", "FListeFiyati", "FBeden",
      "FNetFiyat", "FIsk1", "FKDVliFiyat", "FIsk4", "FOzelKod", "FKampnayali", "FBarkod", "FIndirimOran", "FKalan",
      "FUreticiKod", "FKampanyaliFiyat", "FOemNo", "FBarkodNo", "FPKod", "FDpKod", "FAdi", "FFiyat"};
  static inline const std::map<std::string, std::string> defaults = {{"FBirim", "s:ADET"},
                                                                     {"FKDV", "d:" + std::to_string(18.0)}};
};
template <>
struct Expected<TMobilSepet> {
  static inline const std::vector<std::string> fields = {
      "FKARGOID", "FStokNo", "FTARIH", "FSIRANO", "FCARIADI", "FVERILISTARIHI", "FDurum", "FMIKTAR", "FVERENIDNO",
      "FNETTUTAR", "FKDVLITUTAR", "FKDV", "FAKTAR", "FSAAT", "FVERGITUTARI", "FPKod", "FMODEL", "FINDIRIMTUTAR",
      "FSTOK_STOKNO", "FBIRIMFIYAT", "FSEC", "FOEM2", "FOEM3", "FAnaGrup", "FMARKA", "FVEREN", "FSTOKADI", "FOEM1",
      "FCARINO", "FVERENSIRANO", "FACIKLAMA", "FINDIRIMORANI2", "FOEM4", "FKUR", "FINDIRIMORANI3", "FSIPARISNO",
      "FIDNO", "FOzelKod", "FDpKod", "FKURTL", "FINDIRIMORANI1", "FDIGERADI", "FBarkod", "FTUTAR", "FURETICIKODU",
      "FKalan", "FFINISHKOD", "FCARIKOD", "FNETBIRIMFIYAT", "FOemNo", "FTESLIMID", "FResimVar", "FResim"};
  static inline const std::map<std::string, std::string> defaults = {};
};
template <>
struct Expected<TMobilCariBilgisi> {
  static inline const std::vector<std::string> fields = {
      "FBILGISAYARID", "FSEHIR", "FFAX1", "FSATICIMAIL", "FSATICIADI", "FCARIADI", "FEMAIL", "FVERGIDAIRESI",
      "FYETKILI", "FAltGrup", "FTEL2", "FSIFRE", "FGSM", "FTEL1", "FADRES2", "FTLBORC", "FTLALACAK", "FADRES1",
      "FULKE", "FAnaGrup", "FCARINO", "FTLBAKIYE", "FVERGINO", "FMAIL", "FOzelKod", "FKULLANICIADI",
      "FSATICITELEFON", "FCARIKOD", "FFAX2", "FILCE"};
  static inline const std::map<std::string, std::string> defaults = {};
};
template <>
struct Expected<TAcilisEkran> {
  static inline const std::vector<std::string> fields = {"FSiraNo", "FResim", "FBaslik", "FArama"};
  static inline const std::map<std::string, std::string> defaults = {};
};
template <>
struct Expected<TAcilisEkranlariki> {
  static inline const std::vector<std::string> fields = {"FEkranlar"};
  static inline const std::map<std::string, std::string> defaults = {};
};

// Matches the text Describe writes for a zero or empty value of each kind. Doubles and day counts
// go through std::to_string, so zero is compared as std::to_string(0.0).
bool isZeroText(const std::string& text) {
  return text == "s:" || text == "i:0" || text == "d:" + std::to_string(0.0) || text == "b:0" ||
         text == "t:" + std::to_string(0.0) || text == "v:0";
}

template <class T>
class TransferObjectTest : public ::testing::Test {};

using AllObjects = ::testing::Types<TSonucBilgisi, TSiparisDipAyrinti, TTusSonuclari, TMobilStok, TMobilSepet,
                                   TMobilCariBilgisi, TAcilisEkran, TAcilisEkranlariki>;
TYPED_TEST_SUITE(TransferObjectTest, AllObjects);

// A default-constructed object must visit exactly the listed names in order. Each field holds zero
// or its listed default.
TYPED_TEST(TransferObjectTest, FieldsInDeclarationOrderWithTheirDefaults) {
  const auto fields = describe(TypeParam());
  std::vector<std::string> names;
  for (const auto& [name, text] : fields) {
    names.push_back(name);
    const auto& defaults = Expected<TypeParam>::defaults;
    if (auto it = defaults.find(name); it != defaults.end())
      EXPECT_EQ(text, it->second) << name;
    else
      EXPECT_TRUE(isZeroText(text)) << name << " = " << text;
  }
  EXPECT_EQ(names, Expected<TypeParam>::fields);
}

// The first loop proves Fill changes every field, so the later equality holds only if Kopyala
// copies each one. Comparing the descriptions checks the fields one by one, beyond operator==.
TYPED_TEST(TransferObjectTest, KopyalaCopiesEveryField) {
  const TypeParam source = filled<TypeParam>();
  const auto before = describe(TypeParam());
  const auto after = describe(source);
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_NE(before[i].second, after[i].second) << before[i].first;

  TypeParam copy = filled<TypeParam>(500, false);  // every field different from the source's as well
  ASSERT_NE(copy, source);
  copy.Kopyala(source);
  EXPECT_EQ(copy, source);
  EXPECT_EQ(describe(copy), after);
}

// Both a default and a filled object go through dump and parse, so the round trip covers the JSON
// text and not just the json value.
TYPED_TEST(TransferObjectTest, JsonRoundTripKeepsEveryField) {
  for (const TypeParam& original : {TypeParam(), filled<TypeParam>()}) {
    const json j = objectToJson(original);
    EXPECT_EQ(j.at("type"), std::string(TypeParam::kTypeName));
    EXPECT_EQ(j.at("fields").size(), Expected<TypeParam>::fields.size());
    const auto back = korvena::objectFromJson<TypeParam>(json::parse(j.dump()));
    EXPECT_EQ(back, original);
  }
}

// A wrong type name, a JSON array, null and a missing "fields" member must all be refused.
TYPED_TEST(TransferObjectTest, WrongTypeNameIsRejected) {
  json j = objectToJson(filled<TypeParam>());
  j["type"] = "baglantiu.TBaskaSinif";
  EXPECT_THROW(korvena::objectFromJson<TypeParam>(j), std::invalid_argument);
  EXPECT_THROW(korvena::objectFromJson<TypeParam>(json::array()), std::invalid_argument);
  EXPECT_THROW(korvena::objectFromJson<TypeParam>(json(nullptr)), std::invalid_argument);
  j = objectToJson(filled<TypeParam>());
  j.erase("fields");
  EXPECT_THROW(korvena::objectFromJson<TypeParam>(j), std::invalid_argument);
}

// The JSON keys carry the F prefix while the setters drop it. FMusteriTipi appears with its
// default of 1 although it was never set.
TEST(TransferObjects, SonucBilgisiJsonLayout) {
  TSonucBilgisi s;
  s.SetBILGISAYARID("ABC-123");
  s.SetCARINO(42);
  s.SetVarmi(true);
  const json j = objectToJson(s);
  EXPECT_EQ(j.at("type"), "baglantiu.TSonucBilgisi");
  EXPECT_EQ(j.at("fields").at("FBILGISAYARID"), "ABC-123");
  EXPECT_EQ(j.at("fields").at("FCARINO"), 42);
  EXPECT_EQ(j.at("fields").at("FVarmi"), true);
  EXPECT_EQ(j.at("fields").at("FMusteriTipi"), 1);
}

// A TDate is written as ISO date text. An unset date, like FVERILISTARIHI, writes as the day-zero
// text checked here.
TEST(TransferObjects, DatesTravelAsIsoDays) {
  TMobilSepet line;
  line.SetTARIH(TDate{korvena::encodeDate(2026, 12, 12)});
  const json j = objectToJson(line);
  EXPECT_EQ(j.at("fields").at("FTARIH"), "2026-12-12");
  EXPECT_EQ(j.at("fields").at("FVERILISTARIHI"), "1899-12-30");
  EXPECT_EQ(korvena::objectFromJson<TMobilSepet>(j).TARIH(), line.TARIH());
}

// Fields absent from the JSON keep their constructor defaults, ADET and 18 here, and unknown keys
// are skipped without error.
TEST(TransferObjects, MissingFieldsKeepDefaultsAndUnknownFieldsAreIgnored) {
  const json j = {{"type", "mobilstokunit.TMobilStok"},
                  {"fields", {{"FStokNo", 7}, {"FKod", "X-1"}, {"FBilinmeyen", "yok sayılır"}}}};
  const auto stok = korvena::objectFromJson<TMobilStok>(j);
  EXPECT_EQ(stok.StokNo(), 7);
  EXPECT_EQ(stok.Kod(), "X-1");
  EXPECT_EQ(stok.Birim(), "ADET");
  EXPECT_EQ(stok.KDV(), 18.0);
}

// Reading is strict. An int field takes only an integral JSON number within the 32-bit range, a
// text field only a string, and a bool only a JSON boolean; null is refused.
TEST(TransferObjects, FieldOfWrongJsonTypeIsRejected) {
  struct Case {
    const char* field;
    json value;
  };
  const Case cases[] = {
      {"FCARINO", "42"},          {"FCARINO", 4.5},          {"FCARINO", 2147483648LL},
      {"FCARINO", -2147483649LL}, {"FCARINO", nullptr},      {"FADI", 5},
      {"FADI", json::array()},    {"FVarmi", 1},             {"FVarmi", "true"},
      {"FSIFRE", json::object()}, {"FMusteriTipi", true},
  };
  for (const auto& c : cases) {
    json j = objectToJson(TSonucBilgisi());
    j["fields"][c.field] = c.value;
    EXPECT_THROW(korvena::objectFromJson<TSonucBilgisi>(j), std::invalid_argument) << c.field << " " << c.value;
  }
  // A date must be ISO text naming a real day. A month of 13, a bare number or another layout is
  // refused.
  json line = objectToJson(TMobilSepet());
  for (const json& bad : {json("2026-13-01"), json(45000), json("12.12.2026")}) {
    line["fields"]["FTARIH"] = bad;
    EXPECT_THROW(korvena::objectFromJson<TMobilSepet>(line), std::invalid_argument) << bad;
  }
  // A double field refuses a string.
  json stok = objectToJson(TMobilStok());
  stok["fields"]["FKDV"] = "18";
  EXPECT_THROW(korvena::objectFromJson<TMobilStok>(stok), std::invalid_argument);
  stok["fields"]["FKDV"] = 8;  // an integral JSON number is a fine double
  EXPECT_EQ(korvena::objectFromJson<TMobilStok>(stok).KDV(), 8.0);
}

// Both ends of the 32-bit int range survive the round trip.
TEST(TransferObjects, BoundaryIntegersAreAccepted) {
  TTusSonuclari t;
  t.SetAlindi(2147483647);
  t.SetGoruldu(-2147483647 - 1);
  EXPECT_EQ(korvena::objectFromJson<TTusSonuclari>(json::parse(objectToJson(t).dump())), t);
}

// Round-trips an empty list and a list of three items: two filled with different seeds and one
// default. It checks the list's type name and that "items" holds one entry per item.
template <class List>
void expectListRoundTrip(std::string_view typeName) {
  using Item = typename List::value_type;
  for (const List& list : {List{}, List{filled<Item>(1), filled<Item>(300), Item()}}) {
    const json j = objectToJson(list);
    EXPECT_EQ(j.at("type"), std::string(typeName));
    ASSERT_EQ(j.at("items").size(), list.size());
    EXPECT_EQ(korvena::objectFromJson<List>(json::parse(j.dump())), list);
  }
}

TEST(TransferObjects, ListsRoundTrip) {
  expectListRoundTrip<TMobilStoklar>("mobilstokunit.TMobilStoklar");
  expectListRoundTrip<TMobilSepetler>("mobilstokunit.TMobilSepetler");
  expectListRoundTrip<TAcilisEkranlar>("mobilstokunit.TAcilisEkranlar");
}

// A list is checked by its own type name and by each item's. It cannot be read as another list
// type or as a single object, and an item of a foreign type or a non-array "items" is refused. The
// same checks apply to the list held in FEkranlar.
TEST(TransferObjects, ListMismatchesAreRejected) {
  const json stoklar = objectToJson(TMobilStoklar{TMobilStok()});
  EXPECT_THROW(korvena::objectFromJson<TMobilSepetler>(stoklar), std::invalid_argument);
  EXPECT_THROW(korvena::objectFromJson<TMobilStok>(stoklar), std::invalid_argument);

  json wrongItem = stoklar;
  wrongItem["items"].push_back(objectToJson(TMobilSepet()));
  EXPECT_THROW(korvena::objectFromJson<TMobilStoklar>(wrongItem), std::invalid_argument);

  json notArray = stoklar;
  notArray["items"] = json::object();
  EXPECT_THROW(korvena::objectFromJson<TMobilStoklar>(notArray), std::invalid_argument);

  json ekranlar = objectToJson(filled<TAcilisEkranlariki>());
  // Fill gave FEkranlar two items, so index 1 exists to retype.
  ASSERT_EQ(ekranlar["fields"]["FEkranlar"].size(), 2u);
  ekranlar["fields"]["FEkranlar"][1]["type"] = "mobilstokunit.TMobilStok";
  EXPECT_THROW(korvena::objectFromJson<TAcilisEkranlariki>(ekranlar), std::invalid_argument);
  ekranlar["fields"]["FEkranlar"] = "dizi değil";
  EXPECT_THROW(korvena::objectFromJson<TAcilisEkranlariki>(ekranlar), std::invalid_argument);
}

// SetEkranlar stores its own copy. Clearing the caller's vector afterwards leaves the holder's
// item equal to a fresh filled<TAcilisEkran>().
TEST(TransferObjects, ListsOwnTheirItemsByValue) {
  TAcilisEkranlariki holder;
  TAcilisEkranlar screens{filled<TAcilisEkran>()};
  holder.SetEkranlar(screens);
  screens.clear();  // the holder keeps its own items
  ASSERT_EQ(holder.Ekranlar().size(), 1u);
  EXPECT_EQ(holder.Ekranlar()[0], filled<TAcilisEkran>());
}

}  // namespace
