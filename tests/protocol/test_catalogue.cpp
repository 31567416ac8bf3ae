/*
 * Checks the protocol's method catalogue: the full list from methodCatalogue, lookup by name with
 * findMethod, each method's parameter list and result kind, inParamCount, and checkArgument's
 * acceptance of JSON values by Kind. Parameters are copied into Sig values, so a whole signature
 * is compared with one EXPECT_EQ, and a mismatch prints through PrintTo. method() throws on an
 * unknown name, so a test fails naming the method instead of dereferencing null.
 */
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "protocol/catalogue.h"

using namespace korvena;
using nlohmann::json;

namespace {

// Sig holds name and objectType as std::string, so signatures compare by text whatever form Param
// stores them in.
struct Sig {
  std::string name;
  Kind kind;
  bool out;
  std::string objectType;
};

std::vector<Sig> signature(const MethodDef& m) {
  std::vector<Sig> s;
  for (const Param& p : m.params)
    s.push_back({std::string(p.name), p.kind, p.out, std::string(p.objectType)});
  return s;
}

// Sig sits in the same anonymous namespace as this operator, so argument-dependent lookup finds it
// when EXPECT_EQ compares two vectors of Sig.
bool operator==(const Sig& a, const Sig& b) {
  return a.name == b.name && a.kind == b.kind && a.out == b.out && a.objectType == b.objectType;
}

// gtest finds PrintTo by argument-dependent lookup and uses it to print each Sig of a failed
// comparison: name, kind name, " out" for out parameters, then the object type.
void PrintTo(const Sig& s, std::ostream* os) {
  *os << s.name << ':' << kindName(s.kind) << (s.out ? " out" : "") << ' ' << s.objectType;
}

const MethodDef& method(std::string_view name) {
  const MethodDef* m = findMethod(name);
  if (!m) throw std::runtime_error("no method " + std::string(name));
  return *m;
}

// The record type that many methods take as their bilgi or BB parameter.
const std::string kSonuc = "baglantiu.TSonucBilgisi";

}  // namespace

// The counts add up by position: indices 0 to 47 are called (48 methods), 48 to 97 are not (50),
// and 98 to 100 are called (3). That gives 48 + 50 + 3 = 101 in all, and 48 + 3 = 51 called.
TEST(Catalogue, HoldsAllMethodsOnceWithTheCalledOnesMarked) {
  auto all = methodCatalogue();
  ASSERT_EQ(all.size(), 101u);
  std::set<std::string_view> names;
  int called = 0;
  for (const MethodDef& m : all) {
    EXPECT_TRUE(names.insert(m.name).second) << "duplicate " << m.name;
    // Comparing addresses holds only if `all` refers to the catalogue's own storage and findMethod
    // points into that same storage, not into a copy.
    EXPECT_EQ(findMethod(m.name), &m) << m.name;
    if (m.called) ++called;
    for (const Param& p : m.params) {
      EXPECT_FALSE(p.name.empty()) << m.name;
      // A parameter carries an object type exactly when its kind is Object. Kind::None never
      // appears as a parameter's kind in the catalogue.
      EXPECT_EQ(p.kind == Kind::Object, !p.objectType.empty()) << m.name << "." << p.name;
      EXPECT_NE(p.kind, Kind::None) << m.name << "." << p.name;
    }
    EXPECT_EQ(m.result == Kind::Object, !m.resultObjectType.empty()) << m.name;
  }
  EXPECT_EQ(called, 51);
  // The called ones come first, in the order the program's table gives; the
  // methods added for the quick order and the cross-references close the list.
  EXPECT_EQ(all.front().name, "SepetVer2");
  EXPECT_EQ(all[47].name, "CariDurumVer");
  EXPECT_TRUE(all[47].called);
  EXPECT_EQ(all[48].name, "DSServerModuleCreate");
  EXPECT_FALSE(all[48].called);
  EXPECT_EQ(all[97].name, "CarileriVer");
  EXPECT_FALSE(all[97].called);
  EXPECT_EQ(all[98].name, "HizliSiparisEslestir");
  EXPECT_EQ(all[99].name, "HizliSiparisEkle");
  EXPECT_EQ(all.back().name, "CaprazNoVer");
  EXPECT_TRUE(all.back().called);
}

// Both methods share the same first two parameters and differ only in the name of the third, text,
// parameter: kodlar for matching, satirlar for adding.
TEST(Catalogue, QuickOrderMethodsTakeTheRecordTheAccountAndOneText) {
  for (const char* name : {"HizliSiparisEslestir", "HizliSiparisEkle"}) {
    SCOPED_TRACE(name);
    const MethodDef& m = method(name);
    const std::vector<Sig> expected = {{"bilgi", Kind::Object, false, kSonuc},
                                       {"carino", Kind::Integer, false, ""},
                                       {std::string(name) == "HizliSiparisEslestir" ? "kodlar" : "satirlar",
                                        Kind::Text, false, ""}};
    EXPECT_EQ(signature(m), expected);
    EXPECT_TRUE(m.called);
  }
  EXPECT_EQ(method("HizliSiparisEslestir").result, Kind::TablePacket);
  EXPECT_EQ(method("HizliSiparisEkle").result, Kind::Integer);
}

// The catalogue's spelling AcilisREklamVer, with its capital E, is found, but the regular casing
// is not. Lowercase, a trailing space, a class prefix and the empty name all return null.
TEST(Catalogue, LookupIsExactAndCaseSensitive) {
  EXPECT_NE(findMethod("AcilisREklamVer"), nullptr);
  EXPECT_EQ(findMethod("AcilisReklamVer"), nullptr);
  EXPECT_EQ(findMethod("sepetver2"), nullptr);
  EXPECT_EQ(findMethod(""), nullptr);
  EXPECT_EQ(findMethod("SepetVer2 "), nullptr);
  EXPECT_EQ(findMethod("TServerMethods1.SepetVer2"), nullptr);
}

// The order of the parameters is checked along with their kinds. None of them is out, so
// inParamCount equals all 14.
TEST(Catalogue, SepetEkle2TakesFourteenInputsInServerOrder) {
  const MethodDef& m = method("SepetEkle2");
  const std::vector<Sig> expected = {
      {"bilgim", Kind::Object, false, kSonuc}, {"carino", Kind::Integer, false, ""},
      {"stokno", Kind::Integer, false, ""},    {"barkod", Kind::Text, false, ""},
      {"stokadi", Kind::Text, false, ""},      {"miktar", Kind::Double, false, ""},
      {"kdv", Kind::Double, false, ""},        {"fiyat", Kind::Double, false, ""},
      {"ind1", Kind::Double, false, ""},       {"verenid", Kind::Integer, false, ""},
      {"k", Kind::Integer, false, ""},         {"ind2", Kind::Double, false, ""},
      {"ind3", Kind::Double, false, ""},       {"ind4", Kind::Double, false, ""},
  };
  EXPECT_EQ(signature(m), expected);
  EXPECT_EQ(inParamCount(m), 14);
  EXPECT_EQ(m.result, Kind::Integer);
  EXPECT_TRUE(m.called);
}

// Out parameters stay at their places in the list, and inParamCount counts only the others.
// BelgeIndir2 has sirano in, size and adi out, and bilgi in, which gives 2. KurlariAl has both
// out, which gives 0.
TEST(Catalogue, OutParametersKeepTheirPlace) {
  struct Case {
    const char* method;
    std::vector<Sig> params;
    Kind result;
    std::string resultType;
    int inCount;
  };
  const std::vector<Case> cases = {
      {"ResimVer5", {{"stokno", Kind::Integer, false, ""}, {"boy", Kind::Int64, true, ""}}, Kind::Stream, "", 1},
      {"BelgeIndir",
       {{"sirano", Kind::Integer, false, ""}, {"size", Kind::Int64, true, ""}, {"adi", Kind::Text, true, ""}},
       Kind::Stream, "", 1},
      {"BelgeIndir2",
       {{"sirano", Kind::Integer, false, ""}, {"size", Kind::Int64, true, ""}, {"adi", Kind::Text, true, ""},
        {"bilgi", Kind::Object, false, kSonuc}},
       Kind::Stream, "", 2},
      {"MobilStokaraAdimli",
       {{"kod", Kind::Text, false, ""}, {"bilgi", Kind::Object, false, kSonuc},
        {"neresi", Kind::Integer, false, ""}, {"nekadar", Kind::Integer, false, ""},
        {"ilk", Kind::Integer, false, ""}, {"Adet", Kind::Integer, false, ""},
        {"kalan", Kind::Boolean, true, ""}, {"toplam", Kind::Integer, true, ""}},
       Kind::Object, "mobilstokunit.TMobilStoklar", 6},
      {"RaporGetir",
       {{"raporno", Kind::Integer, false, ""}, {"bolum", Kind::Integer, false, ""},
        {"idno", Kind::Integer, false, ""}, {"carino", Kind::Integer, false, ""},
        {"saticiadi", Kind::Text, false, ""}, {"tarih1", Kind::Double, false, ""},
        {"tarih2", Kind::Double, false, ""}, {"size", Kind::Int64, true, ""}},
       Kind::Stream, "", 7},
      {"BuyukResimVer", {{"stokno", Kind::Integer, false, ""}, {"boy", Kind::Integer, true, ""}}, Kind::Text, "", 1},
      {"KurlariAl", {{"usd", Kind::Double, true, ""}, {"eur", Kind::Double, true, ""}}, Kind::Integer, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    const MethodDef& m = method(c.method);
    EXPECT_EQ(signature(m), c.params);
    EXPECT_EQ(m.result, c.result);
    EXPECT_EQ(std::string(m.resultObjectType), c.resultType);
    EXPECT_EQ(inParamCount(m), c.inCount);
  }
}

// SepetSecimGuncelle and CikisGonder have Kind::None as their result. An Object result always
// names its type, as Object parameters do.
TEST(Catalogue, ResultsAndObjectTypes) {
  struct Case {
    const char* method;
    Kind result;
    std::string resultType;
    bool called;
  };
  const std::vector<Case> cases = {
      {"SiparisKaydet", Kind::Boolean, "", true},
      {"SepetSecimGuncelle", Kind::None, "", true},
      {"SepetVer2", Kind::TablePacket, "", true},
      {"OncekiSiparisler", Kind::RowReader, "", true},
      {"BuyukGetir", Kind::Object, kSonuc, true},
      {"SiparisAytintisiDip", Kind::Object, "baglantiu.TSiparisDipAyrinti", true},
      {"TusSonuclariVer", Kind::Object, "baglantiu.TTusSonuclari", true},
      {"MobilCariBilgisiGetir", Kind::Object, "mobilstokunit.TMobilCariBilgisi", true},
      {"AcilisREklamVer", Kind::Object, "mobilstokunit.TAcilisEkran", true},
      {"AcilisEkranlarVer", Kind::Object, "mobilstokunit.TAcilisEkranlar", true},
      {"KayanYaziGetir", Kind::Text, "", true},
      {"CarileriVer", Kind::JsonArray, "", false},
      {"AcilisEkranlarVer2", Kind::Object, "mobilstokunit.TAcilisEkranlariki", false},
      {"CikisGonder", Kind::None, "", false},
      {"KandiroVer", Kind::Stream, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    const MethodDef& m = method(c.method);
    EXPECT_EQ(m.result, c.result);
    EXPECT_EQ(std::string(m.resultObjectType), c.resultType);
    EXPECT_EQ(m.called, c.called);
  }
  const MethodDef& kaydet = method("SiparisKaydet");
  ASSERT_EQ(kaydet.params.size(), 7u);
  EXPECT_EQ(kaydet.params[0].name, "BB");
  EXPECT_EQ(kaydet.params[0].objectType, kSonuc);
  EXPECT_EQ(kaydet.params[6].name, "_kargoyeni");
  // MailGonserCariNormal has one more parameter than MailGonserCari, and it is the last one, konu
  // at index 16.
  EXPECT_EQ(method("MailGonserCari").params.size(), 16u);
  EXPECT_EQ(method("MailGonserCariNormal").params.size(), 17u);
  EXPECT_EQ(method("MailGonserCariNormal").params[16].name, "konu");
  EXPECT_EQ(method("MobilStokaraGeri").params[4].kind, Kind::Callback);
  // StokAra takes its second parameter as Text, where the quick order methods take carino as
  // Integer.
  EXPECT_EQ(method("StokAra").params[1].kind, Kind::Text);  // carino as text in this one
}

// Each Param is built by hand here, so Kind::None can appear as an out parameter, which the
// catalogue itself never holds.
TEST(Catalogue, CheckArgumentAcceptsAndRefusesByKind) {
  const Param integer{"carino", Kind::Integer};
  const Param int64{"boy", Kind::Int64};
  const Param dbl{"miktar", Kind::Double};
  const Param text{"barkod", Kind::Text};
  const Param boolean{"kalan", Kind::Boolean};
  const Param object{"bilgi", Kind::Object, false, "baglantiu.TSonucBilgisi"};
  const Param rows{"sonuc", Kind::RowReader};
  const Param rowsOut{"sonuc", Kind::RowReader, true};
  const Param arrayOut{"sonuc", Kind::JsonArray, true};
  const Param callback{"geri", Kind::Callback};
  const Param noneOut{"sonuc", Kind::None, true};

  // The smallest table value a row reader out parameter accepts: an object with columns and rows
  // arrays.
  const json table = {{"columns", json::array()}, {"rows", json::array()}};
  struct Case {
    const Param* param;
    json value;
    bool accepted;
  };
  // Integer takes only JSON integers in the int32 range: 2147483647 and -2147483648 pass, while
  // one past either end fails. So do 1.0, "1", true and null. Int64 takes 9007199254740993, which
  // a double can't hold exactly, but not 2^64-1. Double also takes integers. Object takes null, or
  // an object whose string type field equals the expected type. Row readers are refused as inputs.
  const std::vector<Case> cases = {
      {&integer, 0, true},
      {&integer, 2147483647, true},
      {&integer, -2147483648LL, true},
      {&integer, 2147483648LL, false},
      {&integer, -2147483649LL, false},
      {&integer, 4294967296ULL, false},
      {&integer, 1.0, false},
      {&integer, "1", false},
      {&integer, true, false},
      {&integer, nullptr, false},
      {&int64, 9007199254740993LL, true},
      {&int64, -1, true},
      {&int64, 18446744073709551615ULL, false},
      {&int64, 0.5, false},
      {&dbl, 1.5, true},
      {&dbl, 3, true},
      {&dbl, -7, true},
      {&dbl, "1,5", false},
      {&dbl, nullptr, false},
      {&text, "", true},
      {&text, "şğü", true},
      {&text, 12, false},
      {&text, nullptr, false},
      {&boolean, false, true},
      {&boolean, 1, false},
      {&object, nullptr, true},
      {&object, {{"type", "baglantiu.TSonucBilgisi"}, {"FCARINO", 5}}, true},
      {&object, {{"type", "baglantiu.TTusSonuclari"}}, false},
      {&object, {{"FCARINO", 5}}, false},
      {&object, {{"type", 5}}, false},
      {&object, json::array(), false},
      {&object, "baglantiu.TSonucBilgisi", false},
      {&rows, table, false},
      {&rowsOut, table, true},
      {&rowsOut, json::object(), false},
      {&arrayOut, json::array({1, 2}), true},
      {&arrayOut, json::object(), false},
      {&callback, nullptr, false},
      {&noneOut, nullptr, true},
      {&noneOut, 0, false},
  };
  for (const Case& c : cases) {
    // The trace names the parameter and dumps the value, so a failed case can be told apart among
    // the rest.
    SCOPED_TRACE(std::string(c.param->name) + " <- " + c.value.dump());
    if (c.accepted)
      EXPECT_NO_THROW(checkArgument(*c.param, c.value));
    else
      EXPECT_THROW(checkArgument(*c.param, c.value), std::invalid_argument);
  }
}

// A refusal is std::invalid_argument with the text "Geçersiz parametre: <name> (<what was
// expected>)". For objects the expected class name goes into the parentheses.
TEST(Catalogue, RefusalNamesTheParameterInTurkish) {
  try {
    checkArgument(Param{"miktar", Kind::Double}, "çok");
    FAIL() << "accepted a text for a double";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Geçersiz parametre: miktar (ondalık sayı bekleniyor)");
  }
  try {
    // Parameter 1 of StokAraGetir is its bilgi record, so the refusal names bilgi and the record
    // type.
    checkArgument(method("StokAraGetir").params[1], json{{"type", "x"}});
    FAIL() << "accepted an object of another class";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Geçersiz parametre: bilgi (baglantiu.TSonucBilgisi nesnesi bekleniyor)");
  }
}
