/*
 * Reads a basket table's amounts into whole kuruş, sums them per VAT rate with OrderTotalsBuilder
 * and turns the five results back into lira.
 */
#include "client/domain/basket_totals.h"

#include "protocol/money.h"
#include "protocol/table.h"

namespace korvena {

SepetToplamlari SepetHesapla(const korvena::Table& t, const korvena::NumberSeparators&, bool yalnizSecili) {
  SepetToplamlari s;
  if (!t.active()) return s;
  const int tutar = t.columnIndex("TUTAR");
  const int indirim = t.columnIndex("INDIRIMTUTAR");
  const int kdv = t.columnIndex("KDV");
  const int sec = t.columnIndex("SEC");
  // Missing TUTAR or INDIRIMTUTAR, or SEC when only selected lines count, gives zeros; a missing
  // KDV column puts every line at rate 0.
  if (tutar < 0 || indirim < 0 || (yalnizSecili && sec < 0)) return s;

  korvena::OrderTotalsBuilder sums;
  for (int row = 0; row < t.rowCount(); ++row) {
    // Only a SEC of exactly 1 counts; 0 or any other value skips the line.
    if (yalnizSecili && korvena::toInt(t.value(row, sec)) != 1) continue;
    sums.add(korvena::toKurus(korvena::toDouble(t.value(row, tutar))),
             korvena::toKurus(korvena::toDouble(t.value(row, indirim))),
             kdv >= 0 ? static_cast<int>(korvena::toInt(t.value(row, kdv))) : 0);
  }
  const korvena::OrderTotals o = sums.totals();
  s.toplam = korvena::kurusToLira(o.gross);
  s.indirim = korvena::kurusToLira(o.discount);
  s.ara = korvena::kurusToLira(o.net);
  s.vergi = korvena::kurusToLira(o.vat);
  s.genel = korvena::kurusToLira(o.total);
  return s;
}

}  // namespace korvena
