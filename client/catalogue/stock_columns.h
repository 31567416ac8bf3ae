// The columns of the three stock grids ("Stok Listesi", "Yeni Stoklar",
// "Kampanyalı Stoklar") as data, the letter mapping of the search box and the
// text of the composite price cell.
#pragma once

#include <vector>

#include <QString>
#include <QStringList>

#include "client/controls/grid.h"

namespace korvena {
class Table;
}

namespace korvena::catalogue {

// Field name of the search grid's composite price cell (bound to no table column).
inline const QString kFiyatBilgisi = QStringLiteral("FIYATBILGISI");
// Field name of the staff's cell of the search grid in the narrow layout: the
// remaining stock over the orders received and given (bound to no table column).
inline const QString kStokSiparis = QStringLiteral("STOKSIPARIS");
// Above this main window width the search grid shows the four price columns,
// otherwise the composite price cell.
inline constexpr int kGenisEkranSiniri = 1152;

// Columns of each grid for a customer type: staff (1, 2) see the remaining
// stock and order columns of the search grid; type 4 sees no campaign column.
std::vector<korvena::GridColumn> stokListesiKolonlari(int musteriTipi);
// The note of a search result row: the number it matched through (ESLESENNO)
// and the item replacing it (YERINEGECEN), one a line; empty for none.
QString aramaNotu(const korvena::Table& t, int row);
std::vector<korvena::GridColumn> yeniStoklarKolonlari(int musteriTipi);
std::vector<korvena::GridColumn> kampanyaliKolonlari();

// The wide-only price columns of the search grid.
const std::vector<QString>& genisFiyatKolonlari();

// The staff-only columns of the search grid (KALAN, ALINANSIPARIS,
// VERILENSIPARIS), shown in the wide layout; the narrow one stacks them in
// kStokSiparis: the remaining stock on the first line, the orders received and
// given ("a / b") on the second, under the caption "Kalan" over
// "Alınan / Verilen".
const std::vector<QString>& personelKolonlari();
// The staff cell's two lines as drawn: "KALAN" and "ALINANSIPARIS / VERILENSIPARIS".
QStringList stokSiparisSatirlari(const korvena::Table& t, int row);
// The staff cell as text (export, tooltip): "Kalan: ", "Alınan Sipariş: ",
// "Verilen Sipariş: ", each with its amount, CR LF between the lines.
QString stokSiparisMetni(const korvena::Table& t, int row);

// A typed character as the search box takes it: Turkish letters to their
// plain ASCII letter, then upper case ("ş" -> "S", "ı" -> "I", "i" -> "I").
QString harfDonustur(const QString& typed);

// The composite price cell of a row: "Liste Fiyatı: ", the campaign price
// only when above 0 (and campaign prices are offered), "NetFiyat: ",
// "KDV li Fiyat: ", every line ended by CR LF, amounts as "#,###,##0.00".
QString fiyatBilgisiMetni(const korvena::Table& t, int row, bool kampanyaGoster = true);

}  // namespace korvena::catalogue
