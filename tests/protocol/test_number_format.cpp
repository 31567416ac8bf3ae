/*
 * Checks formatNumber, which renders a double through a digit pattern using the group and decimal
 * marks of a NumberSeparators. It also covers its rounding, its text for infinities and NaN, the
 * two parsers and Yuvarla. In a pattern, ',' and '.' only mark grouping and the decimal point, and
 * the output uses the separators passed in, so one pattern serves both Turkish and English. The
 * cases group digits in threes even where the pattern's leading group is shorter, as the 1e20 case
 * shows.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/number_format.h"

using namespace korvena;

namespace {

const NumberSeparators kTr = NumberSeparators::turkish();
const NumberSeparators kEn = NumberSeparators::english();
const NumberSeparators kNbsp{"\xC2\xA0", ","};  // no-break space grouping

// The count of '0's before the point sets the minimum number of integer digits. It is one here and
// two in kTwoDigits ("05,00"). kBare has none, so a zero integer part vanishes (",50").
const std::string kMoney = "#,###,##0.00";
const std::string kTwoDigits = "#,###,##00.00";
const std::string kBare = "#,###,##.00";

}  // namespace

TEST(NumberFormat, PatternsUnderTurkishAndEnglishSeparators) {
  struct Case {
    double value;
    std::string pattern;
    std::string tr;
    std::string en;
  };
  const std::vector<Case> cases = {
      {1234567.891, kMoney, "1.234.567,89", "1,234,567.89"},
      {0, kMoney, "0,00", "0.00"},
      {0.5, kMoney, "0,50", "0.50"},
      {-0.5, kMoney, "-0,50", "-0.50"},
      {999.995, kMoney, "1.000,00", "1,000.00"},
      {-1234.5, kMoney, "-1.234,50", "-1,234.50"},
      {100, kMoney, "100,00", "100.00"},
      {1000, kMoney, "1.000,00", "1,000.00"},
      {123456, kMoney, "123.456,00", "123,456.00"},
      {1e15, kMoney, "1.000.000.000.000.000,00", "1,000,000,000,000,000.00"},
      {1e20, kMoney, "100.000.000.000.000.000.000,00", "100,000,000,000,000,000,000.00"},
      {5, kTwoDigits, "05,00", "05.00"},
      {5.5, kTwoDigits, "05,50", "05.50"},
      {0.25, kTwoDigits, "00,25", "00.25"},
      {-5, kTwoDigits, "-05,00", "-05.00"},
      {1234.5, kTwoDigits, "1.234,50", "1,234.50"},
      {0.5, kBare, ",50", ".50"},
      {-0.5, kBare, "-,50", "-.50"},
      {0, kBare, ",00", ".00"},
      {0.004, kBare, ",00", ".00"},
      {1234.567, kBare, "1.234,57", "1,234.57"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " " + std::to_string(c.value));
    EXPECT_EQ(formatNumber(c.value, c.pattern, kTr), c.tr);
    EXPECT_EQ(formatNumber(c.value, c.pattern, kEn), c.en);
  }
}

TEST(NumberFormat, RoundsFifteenSignificantDigitsThenHalfAwayFromZero) {
  struct Case {
    double value;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {150.555, "150.56"},   // binary 150.55499999... is 150.555 at 15 digits
      {1.005, "1.01"},
      {-1.005, "-1.01"},
      {0.118, "0.12"},
      {0.125, "0.13"},
      {-0.125, "-0.13"},
      {2.675, "2.68"},
      {159.9018, "159.90"},
      {354.012, "354.01"},
      {0.0049999, "0.00"},
      {-0.001, "0.00"},     // rounds to zero: no sign
      {-0.0, "0.00"},
      {9.995, "10.00"},
      {99999.995, "100,000.00"},
      {1e-300, "0.00"},
  };
  // -0.001 and -0.0 print without a minus, and 99999.995 carries into a new group. So the sign and
  // the grouping are decided after rounding.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(formatNumber(c.value, kMoney, kEn), c.expected);
  }
}

// An empty group separator prints no grouping at all. A pattern with trailing text throws
// std::invalid_argument instead of copying the text.
TEST(NumberFormat, MultibyteSeparatorsAndSpecialValues) {
  EXPECT_EQ(formatNumber(1234567.891, kMoney, kNbsp), "1\xC2\xA0" "234\xC2\xA0" "567,89");
  EXPECT_EQ(formatNumber(12.5, kMoney, NumberSeparators{"", "."}), "12.50");
  EXPECT_EQ(formatNumber(std::numeric_limits<double>::infinity(), kMoney, kEn), "INF");
  EXPECT_EQ(formatNumber(-std::numeric_limits<double>::infinity(), kMoney, kEn), "-INF");
  EXPECT_EQ(formatNumber(std::nan(""), kMoney, kEn), "NAN");
  EXPECT_THROW(formatNumber(1, "#,##0.00 TL", kEn), std::invalid_argument);
}

// parseNumber takes an optional sign, surrounding spaces and a bare leading decimal mark. It
// refuses any group separator, exponent, hex prefix, inner space or second sign.
// parseGroupedNumber also accepts group separators but still refuses a second decimal mark.
TEST(NumberFormat, ParsesPlainAndGroupedNumbers) {
  EXPECT_EQ(parseNumber("1234,57", kTr), 1234.57);
  EXPECT_EQ(parseNumber(",50", kTr), 0.5);
  EXPECT_EQ(parseNumber("-,50", kTr), -0.5);
  EXPECT_EQ(parseNumber(" 12 ", kTr), 12.0);
  EXPECT_EQ(parseNumber("+3,25", kTr), 3.25);
  EXPECT_EQ(parseNumber("1234.57", kEn), 1234.57);
  EXPECT_EQ(parseNumber("7,5", NumberSeparators{"\xC2\xA0", ","}), 7.5);
  for (const char* bad : {"", "-", ",", "1.234,57", "1,2,3", "12a", "1 2", "--1", "0x10", "1e5"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parseNumber(bad, kTr).has_value());
  }
  EXPECT_EQ(parseGroupedNumber("1.234.567,89", kTr), 1234567.89);
  EXPECT_EQ(parseGroupedNumber("1\xC2\xA0" "234,5", kNbsp), 1234.5);
  EXPECT_FALSE(parseGroupedNumber("1.234.567,89,1", kTr).has_value());
}

// Yuvarla must return exactly the double nearest to the value rounded to two places, since
// EXPECT_EQ compares exactly. The result is the same whichever separators are passed.
TEST(NumberFormat, YuvarlaRoundsToTwoDecimalsUnderEitherSeparators) {
  struct Case {
    double value;
    double expected;
  };
  const std::vector<Case> cases = {
      {1234.567, 1234.57},
      {0.5, 0.5},
      {-0.5, -0.5},
      {150.555, 150.56},
      {0.118, 0.12},
      {159.9018, 159.90},
      {0.059, 0.06},
      {-2.345, -2.35},
      {0, 0},
      {-0.004, 0},
      {1234567.891, 1234567.89},
      {1e12 + 0.125, 1e12 + 0.13},
  };
  for (const NumberSeparators* sep : {&kTr, &kEn, &kNbsp}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.value) + " decimal '" + sep->decimal + "'");
      EXPECT_EQ(Yuvarla(c.value, *sep), c.expected);
    }
  }
  // A small negative that rounds to zero yields +0, not -0.
  EXPECT_FALSE(std::signbit(Yuvarla(-0.004, kTr)));
  // The totals of a basket: VAT on 0.10 is Yuvarla(0.118) - 0.10.
  EXPECT_NEAR(Yuvarla(0.10 * 1.18, kTr) - 0.10, 0.02, 1e-12);
  // Infinity passes through unchanged.
  EXPECT_TRUE(std::isinf(Yuvarla(std::numeric_limits<double>::infinity(), kTr)));
}
