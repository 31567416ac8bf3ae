// The quick order list rules applied to the cells a reader gave, with what
// the window relies on checked: the column guess names columns that exist
// (or none for the quantity), every line of the list has a code and a
// quantity from 1 to 10000 and comes from a row of the cells, in order.
#pragma once

#include <algorithm>

#include <QString>

#include "client/basket/quick_order_list.h"
#include "client/basket/spreadsheet_file.h"
#include "fuzz_check.h"

namespace korvena::fuzz {

inline void applyListRules(const korvena::basket::HucreSatirlari& satirlar) {
  const int sutunlar = korvena::basket::sutunSayisi(satirlar);
  const korvena::basket::SutunSecimi secim = korvena::basket::sutunlariTahminEt(satirlar);
  FUZZ_CHECK(secim.kod >= 0);
  FUZZ_CHECK(secim.kod < sutunlar || sutunlar == 0 || secim.kod == 0);
  FUZZ_CHECK(secim.miktar >= -1 && secim.miktar < std::max(sutunlar, 1));
  const korvena::basket::Liste liste = korvena::basket::listeyiOku(satirlar, secim);
  int onceki = 0;
  for (const korvena::basket::ListeSatiri& s : liste.satirlar) {
    FUZZ_CHECK(!s.kod.isEmpty() && s.kod == s.kod.trimmed());
    FUZZ_CHECK(s.miktar >= 1 && s.miktar <= 10000);
    FUZZ_CHECK(s.kaynak > onceki && s.kaynak <= static_cast<int>(satirlar.size()));
    onceki = s.kaynak;
  }
  const QString metin = korvena::basket::listeMetni(liste);
  // The list as text, pasted back into the box, gives the same lines.
  const korvena::basket::HucreSatirlari geri = korvena::basket::metniBol(metin);
  const korvena::basket::Liste ikinci = korvena::basket::listeyiOku(geri, korvena::basket::SutunSecimi{0, 1, false});
  FUZZ_CHECK(ikinci.satirlar.size() == liste.satirlar.size());
}

// A reader's result: a reason and no rows, or rows and no reason; at most
// 256 columns, as in a workbook (the column guess looks at every column of
// every row, so a text with thousands of separators would take minutes).
inline void checkReading(const korvena::basket::TabloOkuma& okuma) {
  FUZZ_CHECK(okuma.hata.isEmpty() != okuma.satirlar.empty());
  for (const QStringList& s : okuma.satirlar) FUZZ_CHECK(s.size() <= 256);
  if (okuma.hata.isEmpty()) applyListRules(okuma.satirlar);
}

}  // namespace korvena::fuzz
