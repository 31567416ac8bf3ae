#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orderserver/search/index_snapshot.h"
#include "orderserver/search/text_fold.h"
#include "orderserver/search/trigram_index.h"

using korvena::search::foldText;
using korvena::search::normaliseCode;
using korvena::search::StockTexts;
using korvena::search::TrigramIndex;

namespace {

StockTexts item(int no, std::vector<std::string> codes, std::string name, std::string brand,
                std::string model, std::string group = "", std::string other = "") {
  return StockTexts{no, std::move(codes), {name, other, brand, model, group}, name};
}

// A small catalogue in which every case below has a part to find and parts it
// must not find.
std::vector<StockTexts> fixture() {
  return {
      item(1, {"0 986 452 041", "", "3165143161549"}, "YAĞ FİLTRESİ", "BOSCH", "CLIO II", "FİLTRE"),
      item(2, {"W 712/75", "", "4011558738102"}, "YAĞ FİLTRESİ", "MANN", "MEGANE", "FİLTRE"),
      item(3, {"0 986 494 055"}, "FREN BALATASI ÖN", "BOSCH", "CLIO III", "FREN"),
      item(4, {"GDB1550"}, "FREN BALATASI ARKA", "TRW", "FLUENCE", "FREN"),
      item(5, {"8200-768-913", "8200768913"}, "HAVA FİLTRESİ", "RENAULT", "CLIO III", "FİLTRE"),
      item(6, {"0986452041"}, "YAĞ FİLTRESİ ÜST", "BOSCH", "KANGOO", "FİLTRE"),
      item(7, {"09864520"}, "ŞANZIMAN YAĞI", "ÇAĞDAŞ", "DOĞAN", "YAĞ", "ışık ölçer"),
      item(8, {"A.B.C-123"}, "SİLECEK SÜPÜRGESİ", "VALEO", "PASSAT", "SİLECEK"),
  };
}

std::vector<int> sorted(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

TEST(TextFold, TurkishLettersFoldToAscii) {
  EXPECT_EQ(foldText("ışığı Çöğüş İİ ii"), "ISIGI COGUS II II");
  EXPECT_EQ(foldText("Şanzıman Yağı"), "SANZIMAN YAGI");
  EXPECT_EQ(normaliseCode("w 712/75"), "W71275");
  EXPECT_EQ(normaliseCode(" 0 986-452.041 "), "0986452041");
  EXPECT_EQ(normaliseCode("\t-/. "), "");
}

TEST(TrigramIndex, FindsWhatEachQueryMustFindAndNothingElse) {
  TrigramIndex index(fixture());
  struct Case {
    const char* query;
    std::vector<int> expected;  // as a set
  };
  const std::vector<Case> cases = {
      {"0 986 452 041", {1, 6}},          // typed with its blanks: each word occurs in both codes
      {"0986452041", {1, 6}},             // typed without blanks finds the spaced code
      {"0-986-452-041", {1, 6}},          // dashes removed from the word as from the field
      {"W 712/75", {2}},                  // slash inside the word
      {"W71275", {2}},
      {"712/75", {2}},
      {"8200768913", {5}},
      {"8200 768 913", {5}},
      {"FREN BALATASI ON", {3}},          // folded Ö in the name; "ON" is short but still checked
      {"FREN BALATASI", {3, 4}},
      {"BALATA CLIO", {3}},               // two words in two text fields
      {"balata clio", {3}},               // lower case typed
      {"SANZIMAN", {7}},                  // Ş and I folded
      {"ŞANZIMAN", {7}},                  // the Turkish letter typed as it is
      {"CAGDAS", {7}},                    // brand with Ç, Ğ, Ş
      {"ISIK OLCER", {7}},                // other name, lower-case Turkish letters in the data
      {"BOSCH 494", {3}},                 // a word in a name field and another in a code
      {"FILTRE BOSCH", {1, 6}},
      {"ABC123", {8}},                    // dots and dash inside a code
      {"A.B.C", {8}},
      {"3165143161549", {1}},             // barcode
      {"FILTRE XYZQ", {}},                // every word must match
      {"ZZZZZZ", {}},
      {"   ", {}},                        // a text of blanks
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(sorted(index.find(c.query, 1000)), sorted(c.expected));
  }
}

TEST(TrigramIndex, RanksExactCodeThenPrefixThenByName) {
  TrigramIndex index(fixture());
  // 6 has the exact code and 1 the same code spelled with blanks: both exact, by name.
  std::vector<int> r = index.find("0986452041", 1000);
  EXPECT_EQ(r, (std::vector<int>{1, 6}));

  // "0986452" starts the codes of 1, 6 and 7: one prefix class, ordered by name
  // ("ŞANZIMAN YAĞI" folds to S, before "YAĞ FİLTRESİ" and "YAĞ FİLTRESİ ÜST").
  r = index.find("0986452", 1000);
  EXPECT_EQ(r, (std::vector<int>{7, 1, 6}));

  // "09864520": 7 matches exactly and comes first, 1 and 6 by prefix after it.
  r = index.find("09864520", 1000);
  EXPECT_EQ(r, (std::vector<int>{7, 1, 6}));

  // Text matches come by name: FREN BALATASI ARKA before FREN BALATASI ÖN.
  EXPECT_EQ(index.find("BALATASI", 1000), (std::vector<int>{4, 3}));
}

TEST(TrigramIndex, CommonWordIsCappedAtTheLimitInNameOrder) {
  std::vector<StockTexts> items;
  for (int i = 0; i < 5000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "FİLTRE %05d", 4999 - i);
    items.push_back(item(i + 1, {"F" + std::to_string(i)}, name, "MARKA", "MODEL"));
  }
  TrigramIndex index(std::move(items));
  std::vector<int> r = index.find("FILTRE", 1000);
  ASSERT_EQ(r.size(), 1000u);
  EXPECT_EQ(r.front(), 5000);  // "FİLTRE 00000"
  EXPECT_EQ(r.back(), 4001);   // "FİLTRE 00999"
  EXPECT_EQ(index.find("FILTRE", 10).size(), 10u);
  EXPECT_TRUE(index.find("FILTRE", 0).empty());
}

TEST(TrigramIndex, ShortWordsAloneStillMatch) {
  TrigramIndex index(fixture());
  // No word reaches three characters: every item is checked.
  EXPECT_EQ(sorted(index.find("CL II", 1000)), (std::vector<int>{1, 3, 5}));
}

TEST(TrigramIndex, WordStartsRankBeforeMatchesInsideOtherWords) {
  TrigramIndex index({
      item(1, {"KYB-341"}, "AMORTİSÖR ARKA", "KYB", "CLIO III", "SÜSPANSİYON"),
      item(2, {"KYB-334"}, "AMORTİSÖR ÖN SAĞ", "KYB", "CLIO III", "SÜSPANSİYON"),
      item(3, {"KYB-335"}, "AMORTİSÖR ÖN SOL", "KYB", "CLIO III", "SÜSPANSİYON"),
      item(4, {"SA-0986"}, "AMORTİSÖR TAKOZU", "SACHS", "MEGANE", "SÜSPANSİYON"),
      item(5, {"ON-55"}, "AMORTİSÖR BAĞLANTI", "SACHS", "MEGANE", "SÜSPANSİYON"),
  });
  // "ÖN" starts a word of 2 and 3 and the code of 5; in 1 and 4 it only occurs
  // inside "SÜSPANSİYON", so they come last although 1's name sorts first.
  EXPECT_EQ(index.find("amortisör ön", 1000), (std::vector<int>{5, 2, 3, 1, 4}));
  EXPECT_EQ(index.find("AMORTISOR ON", 2), (std::vector<int>{5, 2}));
  EXPECT_EQ(index.find("AMORTISOR ON", 4), (std::vector<int>{5, 2, 3, 1}));
  // Part numbers keep their infix match, ranked after word starts.
  EXPECT_EQ(index.find("334", 1000), (std::vector<int>{2}));
  EXPECT_EQ(index.find("YB 33", 1000), (std::vector<int>{2, 3}));
  // A word inside every name only: name order as before.
  EXPECT_EQ(index.find("ORTISOR", 1000), (std::vector<int>{1, 5, 2, 3, 4}));
}

// Hundreds of items hold the word only inside another and sort first by name;
// the few where it starts a word sort last. The walk, which stops looking at
// the inside ones once it holds enough of them, still finds those few first.
TEST(TrigramIndex, WordStartsFarDownTheNameOrderStillRankFirst) {
  std::vector<StockTexts> items;
  for (int i = 1; i <= 300; ++i) {
    const std::string n = std::to_string(1000 + i);
    items.push_back(item(i, {"AX-" + n}, "AXFILTRE " + n, "MARKA", "MODEL"));
  }
  for (int i = 301; i <= 303; ++i)
    items.push_back(item(i, {"ZZ-" + std::to_string(i)}, "ZZ FILTRE " + std::to_string(i), "MARKA", "MODEL"));
  const TrigramIndex index(items);
  auto expected = [](std::vector<int> first, int insideFrom, int insideCount) {
    for (int i = 0; i < insideCount; ++i) first.push_back(insideFrom + i);
    return first;
  };
  struct Case {
    const char* query;
    std::size_t limit;
    std::vector<int> want;
  };
  const std::vector<Case> cases = {
      {"FILTRE", 10, expected({301, 302, 303}, 1, 7)},
      {"FILTRE", 3, {301, 302, 303}},
      {"FILTRE", 1000, expected({301, 302, 303}, 1, 300)},
      {"filtre zz", 2, {301, 302}},
      {"FILTRE 3", 5, {301, 302, 303, 3, 13}},  // "3" starts no word of the AX items
      {"XFILTRE", 5, expected({}, 1, 5)},                // starts no word anywhere
      {"LTRE", 4, expected({}, 1, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.query) + " / " + std::to_string(c.limit));
    EXPECT_EQ(index.find(c.query, c.limit), c.want);
  }
}

TEST(TrigramIndex, FindCodeMatchesWholeNormalisedCodesOnly) {
  TrigramIndex index(fixture());
  struct Case {
    const char* code;
    std::vector<int> items;  // in name order
  };
  const Case cases[] = {
      {"0986452041", {1, 6}},      // one spelled with blanks, one without
      {"0 986-452.041", {1, 6}},
      {"09864520", {7}},           // exact only: 1 and 6 merely start with it
      {"0986452", {}},
      {"w 712/75", {2}},           // lower case, blanks and a slash
      {"8200768913", {5}},         // the item holds the code twice: once in the answer
      {"abc123", {8}},
      {"4011558738102", {2}},      // a barcode
      {"FİLTRE", {}},              // text fields are not codes
      {" -./ ", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(index.findCode(c.code, 100), c.items);
  }
  EXPECT_EQ(index.findCode("0986452041", 1), (std::vector<int>{1}));
  EXPECT_TRUE(index.findCode("0986452041", 0).empty());
}

// Built from several sources read in any order on threads of their own, the
// index numbers the items by name all the same and answers alike.
TEST(TrigramIndex, SourcesInAnyOrderBuildTheSameIndex) {
  std::vector<StockTexts> items = fixture();
  // More items than the threads' sort threshold, with names that tie.
  for (int no = 100; no < 30100; ++no) {
    const std::string code = "KOD-" + std::to_string(no * 7919 % 100003);
    items.push_back(item(no, {code, "", std::to_string(no)}, no % 3 ? "FREN DİSKİ" : "YAĞ FİLTRESİ " + std::to_string(no % 97),
                         no % 2 ? "BOSCH" : "TRW", "CLIO", "FREN"));
  }
  const TrigramIndex whole(items);

  std::vector<StockTexts> reversed(items.rbegin(), items.rend());
  std::vector<korvena::search::StockSource> sources;
  for (int part = 0; part < 3; ++part) {
    auto next = std::make_shared<std::size_t>(static_cast<std::size_t>(part));
    sources.push_back([&reversed, next](korvena::search::StockTextViews& v) {
      if (*next >= reversed.size()) return false;
      const StockTexts& s = reversed[*next];
      *next += 3;
      v.stokNo = s.stokNo;
      v.codes.assign(s.codes.begin(), s.codes.end());
      v.texts.assign(s.texts.begin(), s.texts.end());
      v.name = s.name;
      return true;
    });
  }
  const TrigramIndex parts(std::move(sources));
  ASSERT_EQ(parts.size(), whole.size());
  for (const char* q : {"FREN", "FREN DISKI", "YAG FILTRESI 5", "KOD", "KOD-1", "0986452041", "W 712/75", "BOSCH",
                        "TRW FREN", "SANZIMAN", "12345", "ISIK", "CLIO III", "1"}) {
    SCOPED_TRACE(q);
    EXPECT_EQ(parts.find(q, 1000000), whole.find(q, 1000000));
    EXPECT_EQ(parts.find(q, 50), whole.find(q, 50));
    EXPECT_EQ(parts.findCode(q, 1000), whole.findCode(q, 1000));
  }
  const auto a = parts.stats(), b = whole.stats();
  EXPECT_EQ(a.trigrams, b.trigrams);
  EXPECT_EQ(a.codeEntries, b.codeEntries);
  EXPECT_EQ(a.haystackBytes > 0, true);
}

// A fold streamed into a file from a base and an overlay of changed items (some
// renamed, some gone, some new, one without a name) answers as an index built
// anew from the catalogue after the changes, and holds each item's texts as
// that build does.
TEST(IndexFold, AFoldedIndexAnswersAsOneBuiltAnew) {
  std::vector<StockTexts> before = fixture();
  for (int no = 100; no < 3100; ++no)
    before.push_back(item(no, {"KOD-" + std::to_string(no * 7919 % 100003), "", std::to_string(no)},
                          no % 3 ? "FREN DİSKİ" : "YAĞ FİLTRESİ " + std::to_string(no % 97), no % 2 ? "BOSCH" : "TRW",
                          "CLIO", "FREN"));
  const TrigramIndex base(before);

  // The changes: renamed and recoded items, removed ones, new ones, one named by nothing.
  std::set<int> changed;
  std::vector<StockTexts> overlayItems;
  std::vector<StockTexts> after;
  for (const StockTexts& s : before) {
    if (s.stokNo % 10 == 3) {  // renamed, a new code
      changed.insert(s.stokNo);
      StockTexts t = item(s.stokNo, {"YENI-" + std::to_string(s.stokNo)}, "ARKA FREN DİSKİ", "TRW", "EGEA", "FREN");
      overlayItems.push_back(t);
      after.push_back(t);
    } else if (s.stokNo % 10 == 7) {  // gone
      changed.insert(s.stokNo);
    } else {
      after.push_back(s);
    }
  }
  for (int no = 5000; no < 5200; ++no) {
    StockTexts t = item(no, {"EK-" + std::to_string(no)}, no == 5000 ? "" : "AA YENİ FREN " + std::to_string(no),
                        "KORVA", "CLIO", "FREN", "ADSIZ FREN");
    changed.insert(no);
    overlayItems.push_back(t);
    after.push_back(t);
  }
  const TrigramIndex overlay(overlayItems);
  const TrigramIndex anew(after);

  const std::string file = ::testing::TempDir() + "korvena-katlama-test.arama-dizini";
  korvena::search::writeFoldedSnapshot(
      base, [&changed](int stokNo) { return changed.count(stokNo) != 0; }, &overlay, {7, 5199}, file);
  const korvena::search::SnapshotRead read =
      korvena::search::readIndexSnapshot(file, [](const korvena::search::SnapshotStamp&) { return std::string(); });
  std::remove(file.c_str());
  ASSERT_TRUE(read.index) << read.problem;
  const TrigramIndex& folded = *read.index;
  EXPECT_EQ(read.stamp.stockVersion, 7);
  ASSERT_EQ(folded.size(), anew.size());
  for (std::size_t i = 0; i < folded.size(); ++i) ASSERT_EQ(folded.stokNoAt(i), anew.stokNoAt(i)) << i;
  for (const StockTexts& s : after) {
    korvena::search::StockTextViews v;
    v.stokNo = s.stokNo;
    v.codes.assign(s.codes.begin(), s.codes.end());
    v.texts.assign(s.texts.begin(), s.texts.end());
    v.name = s.name;
    std::size_t item = 0;
    while (item < folded.size() && folded.stokNoAt(item) != s.stokNo) ++item;
    ASSERT_TRUE(folded.holds(item, v)) << s.stokNo;
  }
  for (const char* q : {"FREN", "FREN DISKI", "ARKA FREN", "YENI", "YENI-13", "EK-5000", "ADSIZ", "KOD-1", "KOD",
                        "0986452041", "W 712/75", "AA YENI", "TRW", "YAG FILTRESI 5", "1", "EGEA"}) {
    SCOPED_TRACE(q);
    EXPECT_EQ(folded.find(q, 1000000), anew.find(q, 1000000));
    EXPECT_EQ(folded.find(q, 20), anew.find(q, 20));
    EXPECT_EQ(folded.findCode(q, 1000), anew.findCode(q, 1000));
  }
  const auto a = folded.stats(), b = anew.stats();
  EXPECT_EQ(a.trigrams, b.trigrams);
  EXPECT_EQ(a.codeEntries, b.codeEntries);
  EXPECT_EQ(a.postingBytes, b.postingBytes);
  EXPECT_EQ(a.haystackBytes, b.haystackBytes);
}
