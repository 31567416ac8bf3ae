// Money in whole kuruş, and the one rule by which an order's totals are made
// from its lines. The order server stores every order with it; the client's
// basket, confirmation, order detail and balances windows and the staff
// reports show totals made by it, so the same lines always give the same
// figures wherever they are shown.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace korvena {

// Rounds num / den to the nearest integer, halves away from zero (den > 0).
std::int64_t roundDivKurus(__int128 num, std::int64_t den);

// An amount in lira as whole kuruş: taken to 15 significant digits, then the
// nearest kuruş (halves away from zero), so a value read back from its
// two-decimal wire form gives its kuruş exactly. Not finite: 0.
std::int64_t toKurus(double lira);
inline double kurusToLira(std::int64_t kurus) { return static_cast<double>(kurus) / 100.0; }

// The VAT of a net amount at `rate` percent: the VAT-inclusive amount rounded
// to the kuruş, less the net.
std::int64_t vatOf(std::int64_t netKurus, int rate);

// The five totals of an order (or of the selected lines of a basket), kuruş.
struct OrderTotals {
  std::int64_t gross = 0;     // sum of the lines' TUTAR
  std::int64_t discount = 0;  // sum of the lines' INDIRIMTUTAR
  std::int64_t net = 0;       // gross - discount (the sum of the lines' NETTUTAR)
  std::int64_t vat = 0;       // per VAT rate: vatOf(net at that rate, rate), added
  std::int64_t total = 0;     // net + vat
};

// Sums lines into OrderTotals: exact integer sums; the VAT is taken once per
// rate over the rate's net sum (never line by line), so a total never drifts
// with the order of the lines.
class OrderTotalsBuilder {
 public:
  void add(std::int64_t grossKurus, std::int64_t discountKurus, int vatRate);
  OrderTotals totals() const;
  // The net sum of each rate so far.
  const std::map<int, std::int64_t>& netByRate() const { return netByRate_; }

 private:
  std::int64_t gross_ = 0;
  std::int64_t discount_ = 0;
  std::map<int, std::int64_t> netByRate_;
};

// The order's VAT of one rate shared out over its lines at that rate, in
// proportion to their nets (largest remainders, ties to the earlier line), so
// the shares add up to vatOf(sum of nets, rate) exactly. `nets` in kuruş, none
// negative (with a zero sum the first line holds it all).
std::vector<std::int64_t> shareVat(const std::vector<std::int64_t>& nets, int rate);

}  // namespace korvena
