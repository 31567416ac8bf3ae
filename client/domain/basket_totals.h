// The five totals of a basket or order: gross, discount, subtotal, VAT and
// grand total, rounded to two decimals by Yuvarla as they accumulate.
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
// `yalnizSecili`, SEC: only lines with SEC = 1 count). Sums are rounded after
// every addition. The VAT is taken per rate from the lines' own KDV: for each
// rate r, Yuvarla(net at r × (1 + r/100)) − net at r, where net at r is the
// rounded subtotal of the lines at r; the shares are added unrounded. A closed
// or empty table gives five zeros. Pure: reads the table only.
SepetToplamlari SepetHesapla(const korvena::Table& t, const korvena::NumberSeparators& sep,
                             bool yalnizSecili = true);

}  // namespace korvena
