// The five totals of a basket or order: gross, discount, subtotal, VAT and
// grand total, made in whole kuruş by the rule the order server stores every
// order with (protocol/money.h), so the basket, its confirmation, the saved
// order, its detail and the balances show the same figures.
#pragma once

#include "protocol/number_format.h"

namespace korvena {
class Table;
}

namespace korvena {

struct SepetToplamlari {
  double toplam = 0;   // sum of TUTAR
  double indirim = 0;  // sum of INDIRIMTUTAR
  double ara = 0;      // toplam - indirim
  double vergi = 0;    // VAT on the subtotal, per VAT rate
  double genel = 0;    // ara + vergi
};

// Totals over the lines of `t` (columns TUTAR, INDIRIMTUTAR, KDV and, when
// `yalnizSecili`, SEC: only lines with SEC = 1 count). Every amount is taken
// as whole kuruş and summed exactly; the VAT is taken per rate from the lines'
// own KDV: for each rate r, the net at r with its VAT rounded to the kuruş,
// less the net at r (korvena::OrderTotalsBuilder). A closed or empty table
// gives five zeros. Pure: reads the table only. `sep` is kept for the callers
// that format with it; the sums do not depend on it.
SepetToplamlari SepetHesapla(const korvena::Table& t, const korvena::NumberSeparators& sep,
                             bool yalnizSecili = true);

}  // namespace korvena
