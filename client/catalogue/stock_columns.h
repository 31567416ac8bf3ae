// The columns of the three stock grids ("Stok Listesi", "Yeni Stoklar",
// "Kampanyalı Stoklar") as data, the letter mapping of the search box and the
// text of the composite price cell.
#pragma once

#include <vector>

#include <QString>

#include "client/controls/grid.h"

namespace korvena {
class Table;
}

namespace korvena::catalogue {

// Field name of the search grid's composite price cell (bound to no table column).
inline const QString kFiyatBilgisi = QStringLiteral("FIYATBILGISI");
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

// A typed character as the search box takes it: Turkish letters to their
// plain ASCII letter, then upper case ("ş" -> "S", "ı" -> "I", "i" -> "I").
QString harfDonustur(const QString& typed);

// The composite price cell of a row: "Liste Fiyatı: ", the campaign price
// only when above 0 (and campaign prices are offered), "NetFiyat: ",
// "KDV li Fiyat: ", every line ended by CR LF, amounts as "#,###,##0.00".
QString fiyatBilgisiMetni(const korvena::Table& t, int row, bool kampanyaGoster = true);

}  // namespace korvena::catalogue
