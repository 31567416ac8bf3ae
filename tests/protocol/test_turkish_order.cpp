// Turkish alphabetical order of names, as the order server sorts its lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "protocol/turkish_order.h"

namespace korvena {
namespace {

// Each list is in the order a Turkish reader expects.
const std::vector<std::vector<std::string>> kOrdered = {
    {"Akın", "Bora", "Cem", "Çağla", "Deniz", "Gül", "Ğ", "Hale", "Irmak", "İpek", "Jale", "Oya", "Ömer", "Pınar",
     "Selin", "Şule", "Tuna", "Umut", "Ülkü", "Veli", "Zeynep"},
    {"CAN OTO", "ÇAKIR OTO", "ÇELİK YEDEK PARÇA", "DEMİR"},
    {"ıspanak", "ISPARTA", "İSTANBUL", "izmir", "JANT"},
    {"OTOMOTİV", "ÖZ OTO", "ÖZDEMİR", "PARÇA"},
    {"SANAYİ", "SÜRÜCÜ", "ŞAHİN", "ŞİMŞEK", "TAN"},
    {"UĞUR", "UZUN", "ÜNAL", "ÜRÜN", "VAR"},
    {"FREN BALATASI", "FREN DİSKİ", "FRENLER"},
    {"-", "10 Numara", "2 Numara", "A"},
};

TEST(TurkishOrder, NamesSortAsATurkishReaderExpects) {
  std::mt19937 rng(7);
  for (const auto& expected : kOrdered) {
    std::vector<std::string> names = expected;
    std::shuffle(names.begin(), names.end(), rng);
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return compareTurkish(a, b) < 0; });
    EXPECT_EQ(names, expected);
    for (std::size_t i = 1; i < expected.size(); ++i) {
      EXPECT_LT(turkishSortKey(expected[i - 1]), turkishSortKey(expected[i])) << expected[i - 1] << " " << expected[i];
    }
  }
}

TEST(TurkishOrder, CaseAndBrokenBytes) {
  EXPECT_LT(compareTurkish("ayna", "Çay"), 0);
  EXPECT_LT(compareTurkish("çay", "DAL"), 0);
  EXPECT_LT(compareTurkish("ılık", "ilik"), 0);  // ı with I, before i with İ
  EXPECT_EQ(compareTurkish("Şeker", "Şeker"), 0);
  EXPECT_NE(compareTurkish("ŞEKER", "şeker"), 0);  // equal letters, still one order
  EXPECT_LT(compareTurkish("", "A"), 0);
  // A byte that is no UTF-8 still sorts somewhere and does not throw.
  EXPECT_NE(compareTurkish(std::string("A\xff"), "A"), 0);
  EXPECT_NE(compareTurkish(std::string("\xc3"), "C"), 0);
}

}  // namespace
}  // namespace korvena
