/*
 * Keeps money as whole kuruş and does VAT and sharing in integers, using __int128 for intermediate
 * products. roundDivKurus underlies vatOf. OrderTotalsBuilder applies vatOf once per rate's net
 * sum, and shareVat splits that VAT back over the lines.
 */
#include "protocol/money.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>

namespace korvena {

std::int64_t roundDivKurus(__int128 num, std::int64_t den) {
  const bool negative = num < 0;
  const __int128 a = negative ? -num : num;
  // Adding den before dividing by 2·den rounds the magnitude half up: 250/100 gives 600/200 = 3,
  // and -250 gives -3.
  const __int128 q = (a * 2 + den) / (static_cast<__int128>(den) * 2);
  return static_cast<std::int64_t>(negative ? -q : q);
}

std::int64_t toKurus(double lira) {
  if (!std::isfinite(lira)) return 0;
  // As the number printer does: 15 significant digits first, so 1.005 (held
  // as 1.00499999...) is the 1.005 it was written as, then half away from zero.
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", lira * 100.0);
  return static_cast<std::int64_t>(std::llround(std::strtod(text, nullptr)));
}

std::int64_t vatOf(std::int64_t netKurus, int rate) {
  // Net 333 at 18%: 333·118 = 39294, which rounds to 393 after dividing by 100, so the VAT is 60.
  return roundDivKurus(static_cast<__int128>(netKurus) * (100 + rate), 100) - netKurus;
}

void OrderTotalsBuilder::add(std::int64_t grossKurus, std::int64_t discountKurus, int vatRate) {
  gross_ += grossKurus;
  discount_ += discountKurus;
  // The per-rate sum matters: two nets of 50 at 1% give a VAT of 1 each line by line, but
  // vatOf(100, 1) is 1 for both together.
  netByRate_[vatRate] += grossKurus - discountKurus;
}

OrderTotals OrderTotalsBuilder::totals() const {
  OrderTotals t;
  t.gross = gross_;
  t.discount = discount_;
  t.net = gross_ - discount_;
  for (const auto& [rate, net] : netByRate_) t.vat += vatOf(net, rate);
  t.total = t.net + t.vat;
  return t;
}

std::vector<std::int64_t> shareVat(const std::vector<std::int64_t>& nets, int rate) {
  std::vector<std::int64_t> shares(nets.size(), 0);
  if (nets.empty()) return shares;
  const std::int64_t sum = std::accumulate(nets.begin(), nets.end(), std::int64_t{0});
  const std::int64_t vat = vatOf(sum, rate);
  if (sum <= 0) {
    shares.front() = vat;
    return shares;
  }
  // Floor of each exact share, then the kuruş left over to the largest remainders.
  std::vector<__int128> remainders(nets.size());
  std::int64_t given = 0;
  for (std::size_t i = 0; i < nets.size(); ++i) {
    const __int128 exact = static_cast<__int128>(vat) * nets[i];
    shares[i] = static_cast<std::int64_t>(exact / sum);
    remainders[i] = exact % sum;
    given += shares[i];
  }
  std::vector<std::size_t> order(nets.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
  std::int64_t left = vat - given;
  // Nets {1,1,1} at 18% have a VAT of 1 and all floors 0 with equal remainders. The stable order
  // keeps the first line first, so the shares are {1,0,0}.
  for (std::size_t k = 0; left > 0; k = (k + 1) % order.size(), --left) shares[order[k]] += 1;
  for (std::size_t k = 0; left < 0; k = (k + 1) % order.size(), ++left) shares[order[k]] -= 1;
  return shares;
}

}  // namespace korvena
