/*
 * Defines the columns of the three stock grids as static tables and turns them into
 * korvena::GridColumn lists for a customer type. Each Kolon row gives a field, caption, visibility
 * class, width weight and cell kind. kolonlar derives visible and offered from the class, then
 * applies overrides for staff (types 1 and 2) and for type 4. It also attaches text and paint
 * functions to the Custom price-summary column, both built on fiyatBilgisiMetni. harfDonustur maps
 * the Turkish letters of typed text to upper-case ASCII.
 */
#include "client/catalogue/stokkolonlari.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <QStyleOptionViewItem>

#include "client/server/utils_ui.h"
#include "protocol/table.h"

using korvena::CellKind;
using korvena::GridColumn;

namespace katalog {
namespace {

// Visibility class of a column, which kolonlar turns into GridColumn::visible and offered.
enum Gorunum {
  Goster,     // shown
  Gizli,      // hidden, offered in the column chooser
  Sunulmaz,   // hidden, not offered
  Genis,      // shown only above kGenisEkranSiniri
  Dar,        // shown only up to kGenisEkranSiniri
};

// One table row: field name, caption (empty for internal fields), visibility class, relative width
// weight, and cell kind (Text unless given).
struct Kolon {
  const char* alan;
  const char* baslik;
  Gorunum gorunum;
  int agirlik;
  CellKind tur = CellKind::Text;
};

// Search results, in column order.
const Kolon kStokListesi[] = {
    {"DURUM", "Durum", Goster, 1, CellKind::Status},
    {"FINISHKOD", "Kod", Goster, 2},
    {"OEM1", "Oem1", Gizli, 2},
    {"OEM2", "Oem2", Gizli, 2},
    {"OEM3", "Oem3", Gizli, 2},
    {"BARKOD", "Barkod", Gizli, 2},
    {"ADI", "Açıklama", Goster, 3},
    {"OEM4", "Oem4", Gizli, 2},
    {"STOK_STOKNO", "", Sunulmaz, 1},
    {"URETICIKODU", "Üretici Kod", Gizli, 2},
    {"RESIM", "Resim", Goster, 1, CellKind::Picture},
    {"BARKOD_BARKODNO", "", Sunulmaz, 1},
    {"DIGERADI", "Diğer Adı", Gizli, 3},
    {"DPKOD", "", Sunulmaz, 2},
    {"OEMNO", "Oem No", Gizli, 2},
    {"BIRIM", "Birim", Gizli, 1},
    {"MARKA", "Marka", Goster, 2},
    {"MODEL", "Model", Goster, 2},
    {"ANAGRUP", "Ana Grup", Gizli, 2},
    {"OZELKOD", "Özel Kod", Gizli, 2},
    {"KALAN", "", Sunulmaz, 1},
    {"PKOD", "", Sunulmaz, 1},
    {"KDV", "", Gizli, 1},
    {"ALINANSIPARIS", "", Sunulmaz, 1},
    {"VERILENSIPARIS", "", Sunulmaz, 1},
    {"LISTEFIYAT1", "Liste Fiyatı", Genis, 2},
    {"KAMPFIYAT", "Kampanyalı Fiyat", Genis, 2},
    {"FIYAT", "Liste Fiyatı", Gizli, 2},
    {"Y", "Yeni", Gizli, 1, CellKind::YesNo},
    {"K", "Kampanyalı", Gizli, 1, CellKind::YesNo},
    {"INDIRIMYAZI", "İndirim Oran", Goster, 2},
    {"NETFIYAT", "Net Fiyatı", Genis, 2},
    {"KDVDAHIL", "KDV Dahil Fiyat", Genis, 3},
    {"FIYATBILGISI", "Fiyat Bilgisi", Dar, 2, CellKind::Custom},
};

// In the new-stock grid every column is Goster or Gizli, so all are offered in the chooser; staff
// types also see KALAN and the order columns.
const Kolon kYeniStoklar[] = {
    {"FINISHKOD", "Kod", Goster, 2},
    {"ADI", "Açıklama", Goster, 3},
    {"BIRIM", "Birim", Goster, 1},
    {"MARKA", "Marka", Goster, 2},
    {"MODEL", "Model", Goster, 2},
    {"K", "Kampanyalı", Goster, 1, CellKind::YesNo},
    {"LISTEFIYAT1", "Liste Fiyatı", Goster, 2},
    {"KAMPFIYAT", "Kampanyalı Fiyatı", Goster, 2},
    {"INDIRIMYAZI", "Indirim Oran", Goster, 2},
    {"NETFIYAT", "Net Fiyatı", Goster, 2},
    {"KDVDAHIL", "KDV Dahil Fiyat", Goster, 2},
    {"OEM1", "Oem1", Gizli, 2},
    {"OEM2", "Oem2", Gizli, 2},
    {"OEM3", "Oem3", Gizli, 2},
    {"BARKOD", "Barkod", Gizli, 2},
    {"OEM4", "Oem4", Gizli, 2},
    {"URETICIKODU", "Üretici Kod", Gizli, 2},
    {"DPKOD", "", Gizli, 2},
    {"OEMNO", "Oem No", Gizli, 2},
    {"ANAGRUP", "Ana Grup", Gizli, 2},
    {"OZELKOD", "Özel Kod", Gizli, 2},
    {"FIYAT", "Liste Fiyatı2", Gizli, 2},
    {"DIGERADI", "Diğer Adı", Gizli, 3},
    {"STOK_STOKNO", "", Gizli, 1},
    {"BARKOD_BARKODNO", "", Gizli, 1},
    {"KALAN", "", Gizli, 1},
    {"PKOD", "", Gizli, 1},
    {"KDV", "", Gizli, 1},
    {"ALINANSIPARIS", "", Gizli, 1},
    {"VERILENSIPARIS", "", Gizli, 1},
    {"INDIRIM", "", Gizli, 1},
};

// The campaign grid is always built for type 3 by kampanyaliKolonlari, so neither the staff nor
// the type-4 overrides apply to it.
const Kolon kKampanyali[] = {
    {"BARKOD", "Barkod", Goster, 2},
    {"ADI", "Açıklama", Goster, 3},
    {"RESIM", "Resim", Goster, 1, CellKind::Picture},
    {"FINISHKOD", "Finish Kod", Goster, 2},
    {"BIRIM", "Birim", Goster, 1},
    {"MARKA", "Marka", Goster, 2},
    {"MODEL", "Model", Goster, 2},
    {"ESKIFIYAT", "Liste Fiyatı", Goster, 2},
    {"FIYAT", "Kampanyalı Fiyatı", Goster, 2},
    {"Y", "Yeni", Goster, 1, CellKind::YesNo},
    {"K", "Kampanyalı", Goster, 1, CellKind::YesNo},
    {"INDIRIMYAZI", "İndirim Oran", Goster, 2},
    {"NETFIYAT", "Net Fiyatı", Goster, 2},
    {"KDVDAHIL", "KDV Dahil Fiyat", Goster, 2},
    {"DURUM", "Durum", Goster, 1, CellKind::Status},
    {"OEM1", "Oem1", Gizli, 2},
    {"OEM2", "Oem2", Gizli, 2},
    {"OEM3", "Oem3", Gizli, 2},
    {"OEM4", "Oem4", Gizli, 2},
    {"URETICIKODU", "Üretici Kod", Gizli, 2},
    {"DPKOD", "", Gizli, 2},
    {"OEMNO", "Oem No", Gizli, 2},
    {"ANAGRUP", "Ana Grup", Gizli, 2},
    {"OZELKOD", "Özel Kod", Gizli, 2},
    {"DIGERADI", "Diğer Adı", Gizli, 3},
    {"STOK_STOKNO", "", Gizli, 1},
    {"BARKOD_BARKODNO", "", Gizli, 1},
    {"KALAN", "", Gizli, 1},
    {"PKOD", "", Gizli, 1},
    {"KDV", "", Gizli, 1},
    {"ALINANSIPARIS", "", Gizli, 1},
    {"VERILENSIPARIS", "", Gizli, 1},
    {"INDIRIM", "", Gizli, 1},
};

// Columns only seller staff see (shown and offered for them).
bool personelKolonu(const QString& f) {
  return f == QLatin1String("KALAN") || f == QLatin1String("ALINANSIPARIS") ||
         f == QLatin1String("VERILENSIPARIS");
}

// Code columns: never cut by the weight layout (amounts are kept whole by their type).
bool kodKolonu(const QString& f) {
  // Built once on first use; membership sets GridColumn::whole.
  static const QStringList kodlar = {QStringLiteral("FINISHKOD"), QStringLiteral("BARKOD"), QStringLiteral("OEM1"),
                                     QStringLiteral("OEM2"),      QStringLiteral("OEM3"),   QStringLiteral("OEM4"),
                                     QStringLiteral("OEMNO"),     QStringLiteral("URETICIKODU")};
  return kodlar.contains(f);
}

bool kampanyaKolonu(const QString& f) {
  // The campaign price and the campaign flag, which are removed entirely for customer type 4.
  return f == QLatin1String("KAMPFIYAT") || f == QLatin1String("K");
}

template <std::size_t N>
std::vector<GridColumn> kolonlar(const Kolon (&tablo)[N], int musteriTipi) {
  // Types 1 and 2 count as staff.
  const bool personel = musteriTipi == 1 || musteriTipi == 2;
  std::vector<GridColumn> out;
  out.reserve(N);
  for (const Kolon& k : tablo) {
    GridColumn c;
    c.field = QString::fromUtf8(k.alan);
    c.caption = QString::fromUtf8(k.baslik);
    c.weight = k.agirlik;
    c.kind = k.tur;
    c.whole = kodKolonu(c.field);
    if (c.kind == CellKind::YesNo)
      c.yesMark = c.field == QLatin1String("Y") ? korvena::YesMark::New : korvena::YesMark::Campaign;
    // Wide columns start visible; the layout rule corrects them on the first resize.
    c.visible = k.gorunum == Goster || k.gorunum == Genis;
    // Only Goster and Gizli columns are offered. For example, LISTEFIYAT1 (Genis) starts visible
    // but not offered, and FIYATBILGISI (Dar) starts hidden and not offered.
    c.offered = k.gorunum != Sunulmaz && k.gorunum != Dar && k.gorunum != Genis;
    // Staff override: KALAN, which is Sunulmaz in the search grid, becomes visible and offered for
    // types 1 and 2.
    if (personel && personelKolonu(c.field)) c.visible = c.offered = true;
    // Applied after the staff rule, so for type 4 KAMPFIYAT and K end up hidden and not offered in
    // every table.
    if (musteriTipi == 4 && kampanyaKolonu(c.field)) c.visible = c.offered = false;
    if (c.kind == CellKind::Custom) {
      // Type 4 omits the campaign line from the price summary, matching its hidden campaign
      // columns.
      const bool kampanya = musteriTipi != 4;
      c.multiLine = true;
      c.filterable = false;
      // The text form keeps the raw \r\n-separated summary; only painting normalises it.
      c.text = [kampanya](const korvena::Table& t, int row) { return fiyatBilgisiMetni(t, row, kampanya); };
      c.paint = [kampanya](QPainter& p, const QRect& rect, const QStyleOptionViewItem& option,
                           const korvena::Table& t, int row) {
        QString text = fiyatBilgisiMetni(t, row, kampanya);
        // Line ends become \n and the last one is dropped, so no empty line is laid out at the
        // bottom.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
        p.save();
        // The lines are never cut: a narrow cell gets a smaller font instead.
        const QRect area = rect.adjusted(10, 0, -10, 0);
        QFont font = option.font;
        // Shrinks from the option font's pixel size (or its resolved size) one pixel at a time
        // until the text fits the padded area. Starting at 13, it tries 13 down to 7 and keeps 7
        // if nothing fits.
        for (int size = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize(); size > 6; --size) {
          font.setPixelSize(size);
          const QRect need = QFontMetrics(font).boundingRect(area, Qt::AlignRight | Qt::AlignVCenter, text);
          if (need.width() <= area.width() && need.height() <= area.height()) break;
        }
        p.setFont(font);
        // Selected rows use the highlighted text colour.
        p.setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                              : QPalette::Text));
        p.drawText(area, Qt::AlignRight | Qt::AlignVCenter, text);
        p.restore();
      };
    }
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

// Each call builds a fresh list, so a change of customer type is applied by calling these again.
std::vector<GridColumn> stokListesiKolonlari(int musteriTipi) { return kolonlar(kStokListesi, musteriTipi); }
std::vector<GridColumn> yeniStoklarKolonlari(int musteriTipi) { return kolonlar(kYeniStoklar, musteriTipi); }
std::vector<GridColumn> kampanyaliKolonlari() { return kolonlar(kKampanyali, 3); }

// The same four price fields that are Genis in kStokListesi, built once.
const std::vector<QString>& genisFiyatKolonlari() {
  static const std::vector<QString> k = {QStringLiteral("LISTEFIYAT1"), QStringLiteral("KAMPFIYAT"),
                                         QStringLiteral("NETFIYAT"), QStringLiteral("KDVDAHIL")};
  return k;
}

// Each character found in kaynak is replaced by the one at the same index in hedef; both strings
// hold 13 characters. For example, "çiğ" becomes "cIg", then "CIG" after toUpper.
QString harfDonustur(const QString& typed) {
  static const QString kaynak = QStringLiteral("ğüşöçĞÜŞİÖÇıi");
  static const QString hedef = QStringLiteral("gusocGUSIOCII");
  QString out;
  out.reserve(typed.size());
  for (QChar ch : typed) {
    const int at = kaynak.indexOf(ch);
    out.append(at >= 0 ? hedef.at(at) : ch);
  }
  // Plain (not Turkish) upper case: the mapped text is ASCII already.
  return out.toUpper();
}

// A column missing from the table counts as 0, so its line is still written with a formatted zero.
QString fiyatBilgisiMetni(const korvena::Table& t, int row, bool kampanyaGoster) {
  auto tutar = [&](const char* alan) {
    const int c = t.columnIndex(alan);
    return c < 0 ? 0.0 : korvena::toDouble(t.value(row, c));
  };
  const QString satirSonu = QStringLiteral("\r\n");
  QString s = QStringLiteral("Liste Fiyatı: ") + SayiBicimle(tutar("LISTEFIYAT1")) + satirSonu;
  const double kamp = tutar("KAMPFIYAT");
  // The campaign line appears only when requested and when the campaign price is positive; every
  // line, including the last, ends in \r\n.
  if (kampanyaGoster && kamp > 0) s += QStringLiteral("Kampanyalı Fiyat: ") + SayiBicimle(kamp) + satirSonu;
  s += QStringLiteral("NetFiyat: ") + SayiBicimle(tutar("NETFIYAT")) + satirSonu;
  s += QStringLiteral("KDV li Fiyat: ") + SayiBicimle(tutar("KDVDAHIL")) + satirSonu;
  return s;
}

}  // namespace katalog
