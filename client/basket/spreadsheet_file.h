// Reading the cells of a spreadsheet or text file for the quick order list:
// the first sheet of an Excel 97–2003 workbook (.xls), of an Office Open XML
// workbook (.xlsx), or a .csv / .txt file (separators as pasted text).
#pragma once

#include <QString>

#include "client/basket/quick_order_list.h"

namespace korvena::basket {

struct TabloOkuma {
  HucreSatirlari satirlar;
  QString hata;  // a Turkish reason when the file could not be read; rows are empty then
};

// Numbers come as text: whole numbers without decimals ("2", "4006633123456"),
// others with a point ("2.5"), so that a quantity cell keeps what it held.
// The file's kind is taken from its extension (case ignored).
TabloOkuma tabloDosyasiOku(const QString& yol);

// The largest file read, in bytes.
inline constexpr qint64 kEnBuyukTabloDosyasi = 32LL * 1024 * 1024;

}  // namespace korvena::basket
