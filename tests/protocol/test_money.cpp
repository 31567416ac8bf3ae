// Money in kuruş: the one rule of an order's totals and the VAT shared out
// over an order's lines.
#include <gtest/gtest.h>

#include <numeric>

#include "protocol/money.h"

namespace korvena {
namespace {

// Expects half-away-from-zero rounding of the amount as written. 1.005 is stored in binary just
// below 1.005, yet it must give 101, and -1234.565 gives -123457.
TEST(Money, ToKurusTakesTheWrittenAmount) {
  struct Case {
    double lira;
    std::int64_t kurus;
  } cases[] = {{0, 0}, {1.005, 101}, {50.555, 5056}, {6613.99, 661399}, {-1234.565, -123457},
               {11555158.18, 1155515818}, {0.1 + 0.2, 30}};
  for (const Case& c : cases) EXPECT_EQ(toKurus(c.lira), c.kurus) << c.lira;
}

// Each Line is a gross amount and a discount in kuruş plus a VAT rate in percent. The expected
// OrderTotals are gross, discount, net, vat and total, in that order.
TEST(Money, TotalsTakeTheVatOncePerRate) {
  struct Line {
    std::int64_t gross, discount;
    int rate;
  };
  struct Case {
    const char* name;
    std::vector<Line> lines;
    OrderTotals expected;
  } cases[] = {
      {"empty", {}, {0, 0, 0, 0, 0}},
      // 135.51 at 18 %: 159.9018 -> 159.90.
      {"one rate", {{10000, 1000, 18}, {5056, 505, 18}}, {15056, 1505, 13551, 2439, 15990}},
      // Line by line the VAT would be 0.01 + 0.01; over the rate's net it is 0.01.
      {"small lines", {{3, 0, 20}, {3, 0, 20}}, {6, 0, 6, 1, 7}},
      {"two rates", {{1001, 0, 18}, {1001, 0, 20}, {5000, 500, 0}}, {7002, 500, 6502, 380, 6882}},
  };
  // In "two rates", 1001 at 18 % gives 180.18 -> 180 and 1001 at 20 % gives 200.2 -> 200. The 0 %
  // line adds nothing, so the VAT is 380 on a net of 1001 + 1001 + 4500 = 6502.
  for (const Case& c : cases) {
    OrderTotalsBuilder b;
    for (const Line& l : c.lines) b.add(l.gross, l.discount, l.rate);
    const OrderTotals t = b.totals();
    EXPECT_EQ(t.gross, c.expected.gross) << c.name;
    EXPECT_EQ(t.discount, c.expected.discount) << c.name;
    EXPECT_EQ(t.net, c.expected.net) << c.name;
    EXPECT_EQ(t.vat, c.expected.vat) << c.name;
    EXPECT_EQ(t.total, c.expected.total) << c.name;
  }
}

// shareVat splits vatOf of the summed nets over the lines. The shares must add up exactly to it,
// none may be negative, and each stays within 1.5 kuruş of its own net times the rate.
TEST(Money, VatSharesAddUpToTheOrdersVat) {
  const std::vector<std::vector<std::int64_t>> cases = {
      {3, 3}, {1, 1, 1}, {0, 0}, {551165, 1, 99999}, {12345, 67890, 5, 5, 5}, {100}};
  // Rate 0 and the all-zero nets check that nothing is handed out when the order's VAT is zero.
  for (int rate : {0, 1, 8, 18, 20}) {
    for (const auto& nets : cases) {
      const std::vector<std::int64_t> shares = shareVat(nets, rate);
      ASSERT_EQ(shares.size(), nets.size());
      const std::int64_t sum = std::accumulate(nets.begin(), nets.end(), std::int64_t{0});
      EXPECT_EQ(std::accumulate(shares.begin(), shares.end(), std::int64_t{0}), vatOf(sum, rate));
      for (std::size_t i = 0; i < nets.size(); ++i) {
        EXPECT_GE(shares[i], 0);
        EXPECT_NEAR(static_cast<double>(shares[i]), static_cast<double>(nets[i]) * rate / 100.0, 1.5);
      }
    }
  }
  // An order with no lines gets no shares.
  EXPECT_TRUE(shareVat({}, 18).empty());
}

}  // namespace
}  // namespace korvena
