#include "client/domain/basket_totals.h"

#include <map>

#include "protocol/table.h"

namespace korvena {

namespace {

struct OranToplami {
  double toplam = 0;
  double indirim = 0;
};

}  // namespace

SepetToplamlari SepetHesapla(const korvena::Table& t, const korvena::NumberSeparators& sep, bool yalnizSecili) {
  using korvena::Yuvarla;
  SepetToplamlari s;
  if (!t.active()) return s;
  const int tutar = t.columnIndex("TUTAR");
  const int indirim = t.columnIndex("INDIRIMTUTAR");
  const int kdv = t.columnIndex("KDV");
  const int sec = t.columnIndex("SEC");
  if (tutar < 0 || indirim < 0 || (yalnizSecili && sec < 0)) return s;

  std::map<long long, OranToplami> oranlar;  // by VAT rate, ascending
  for (int row = 0; row < t.rowCount(); ++row) {
    if (yalnizSecili && korvena::toInt(t.value(row, sec)) != 1) continue;
    const double satirTutar = korvena::toDouble(t.value(row, tutar));
    const double satirIndirim = korvena::toDouble(t.value(row, indirim));
    s.toplam = Yuvarla(s.toplam + satirTutar, sep);
    s.indirim = Yuvarla(s.indirim + satirIndirim, sep);
    OranToplami& o = oranlar[kdv >= 0 ? korvena::toInt(t.value(row, kdv)) : 0];
    o.toplam = Yuvarla(o.toplam + satirTutar, sep);
    o.indirim = Yuvarla(o.indirim + satirIndirim, sep);
  }
  s.ara = Yuvarla(s.toplam - s.indirim, sep);
  for (const auto& [oran, o] : oranlar) {
    const double net = Yuvarla(o.toplam - o.indirim, sep);
    s.vergi += Yuvarla(net * (1.0 + static_cast<double>(oran) / 100.0), sep) - net;
  }
  s.genel = Yuvarla(s.ara + s.vergi, sep);
  return s;
}

}  // namespace korvena
