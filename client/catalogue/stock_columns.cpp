/*
 * Holds the column tables of the three stock lists (search results, new stock and campaign stock)
 * and turns them into grid columns for a customer type. kolonlar takes each table through
 * gridColumns and then adds behaviour by field: code columns are kept whole, yes/no columns get
 * their mark, and Custom columns get text and paint functions. The stacked staff order column uses
 * stokSiparisSatirlari and stokSiparisMetni. The narrow price column uses fiyatBilgisiMetni, laid
 * out in side-by-side line columns. The same file provides the search-note text for the code cell,
 * the fixed lists of wide-price and staff fields, and harfDonustur, which maps Turkish letters to
 * plain upper-case ASCII.
 */
#include "client/catalogue/stock_columns.h"

#include <algorithm>

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <QStyleOptionViewItem>

#include "client/ui/utils_ui.h"
#include "protocol/table.h"

using korvena::CellKind;
using korvena::GridColumn;

namespace korvena::catalogue {
namespace {

using korvena::ColumnDef;
using korvena::Shown;

// These masks fill the sixth and seventh fields of a ColumnDef entry below.
constexpr unsigned kPersonel = korvena::forCustomerTypes({1, 2});  // seller staff
constexpr unsigned kKampanyasiz = korvena::forCustomerTypes({4});  // offered no campaign

// Search results, in column order.
const ColumnDef kStokListesi[] = {
    {"DURUM", "Durum", Shown::Yes, 1, CellKind::Status},
    {"FINISHKOD", "Kod", Shown::Yes, 2},
    {"OEM1", "Oem1", Shown::Hidden, 2},
    {"OEM2", "Oem2", Shown::Hidden, 2},
    {"OEM3", "Oem3", Shown::Hidden, 2},
    {"BARKOD", "Barkod", Shown::Hidden, 2},
    {"ADI", "Açıklama", Shown::Yes, 3},
    {"OEM4", "Oem4", Shown::Hidden, 2},
    {"STOK_STOKNO", "", Shown::Never, 1},
    {"URETICIKODU", "Üretici Kod", Shown::Hidden, 2},
    {"RESIM", "Resim", Shown::Yes, 1, CellKind::Picture},
    {"BARKOD_BARKODNO", "", Shown::Never, 1},
    {"DIGERADI", "Diğer Adı", Shown::Hidden, 3},
    {"DPKOD", "", Shown::Never, 2},
    {"OEMNO", "Oem No", Shown::Hidden, 2},
    {"BIRIM", "Birim", Shown::Hidden, 1},
    {"MARKA", "Marka", Shown::Yes, 2},
    {"MODEL", "Model", Shown::Yes, 2},
    {"ANAGRUP", "Ana Grup", Shown::Hidden, 2},
    {"OZELKOD", "Özel Kod", Shown::Hidden, 2},
    {"KALAN", "", Shown::Never, 1, CellKind::Text, kPersonel},
    {"PKOD", "", Shown::Never, 1},
    {"KDV", "", Shown::Hidden, 1},
    {"ALINANSIPARIS", "", Shown::Never, 1, CellKind::Text, kPersonel},
    {"VERILENSIPARIS", "", Shown::Never, 1, CellKind::Text, kPersonel},
    // Staff, narrow layout: the three columns above stacked in one cell.
    {"STOKSIPARIS", "Kalan\nAlınan / Verilen", Shown::NarrowOnly, 2, CellKind::Custom, kPersonel},
    {"LISTEFIYAT1", "Liste Fiyatı", Shown::WideOnly, 2},
    {"KAMPFIYAT", "Kampanyalı Fiyat", Shown::WideOnly, 2, CellKind::Text, 0, kKampanyasiz},
    {"FIYAT", "Liste Fiyatı", Shown::Hidden, 2},
    {"Y", "Yeni", Shown::Hidden, 1, CellKind::YesNo},
    {"K", "Kampanyalı", Shown::Hidden, 1, CellKind::YesNo, 0, kKampanyasiz},
    {"INDIRIMYAZI", "İndirim Oran", Shown::Yes, 2},
    {"NETFIYAT", "Net Fiyatı", Shown::WideOnly, 2},
    {"KDVDAHIL", "KDV Dahil Fiyat", Shown::WideOnly, 3},
    {"FIYATBILGISI", "Fiyat Bilgisi", Shown::NarrowOnly, 2, CellKind::Custom},
};

// The internal fields are Hidden here rather than Never as in the search list, and INDIRIM is
// added. No column is Custom, so kolonlar gives these columns no painter.
const ColumnDef kYeniStoklar[] = {
    {"FINISHKOD", "Kod", Shown::Yes, 2},
    {"ADI", "Açıklama", Shown::Yes, 3},
    {"BIRIM", "Birim", Shown::Yes, 1},
    {"MARKA", "Marka", Shown::Yes, 2},
    {"MODEL", "Model", Shown::Yes, 2},
    {"K", "Kampanyalı", Shown::Yes, 1, CellKind::YesNo, 0, kKampanyasiz},
    {"LISTEFIYAT1", "Liste Fiyatı", Shown::Yes, 2},
    {"KAMPFIYAT", "Kampanyalı Fiyatı", Shown::Yes, 2, CellKind::Text, 0, kKampanyasiz},
    {"INDIRIMYAZI", "Indirim Oran", Shown::Yes, 2},
    {"NETFIYAT", "Net Fiyatı", Shown::Yes, 2},
    {"KDVDAHIL", "KDV Dahil Fiyat", Shown::Yes, 2},
    {"OEM1", "Oem1", Shown::Hidden, 2},
    {"OEM2", "Oem2", Shown::Hidden, 2},
    {"OEM3", "Oem3", Shown::Hidden, 2},
    {"BARKOD", "Barkod", Shown::Hidden, 2},
    {"OEM4", "Oem4", Shown::Hidden, 2},
    {"URETICIKODU", "Üretici Kod", Shown::Hidden, 2},
    {"DPKOD", "", Shown::Hidden, 2},
    {"OEMNO", "Oem No", Shown::Hidden, 2},
    {"ANAGRUP", "Ana Grup", Shown::Hidden, 2},
    {"OZELKOD", "Özel Kod", Shown::Hidden, 2},
    {"FIYAT", "Liste Fiyatı2", Shown::Hidden, 2},
    {"DIGERADI", "Diğer Adı", Shown::Hidden, 3},
    {"STOK_STOKNO", "", Shown::Hidden, 1},
    {"BARKOD_BARKODNO", "", Shown::Hidden, 1},
    {"KALAN", "", Shown::Hidden, 1, CellKind::Text, kPersonel},
    {"PKOD", "", Shown::Hidden, 1},
    {"KDV", "", Shown::Hidden, 1},
    {"ALINANSIPARIS", "", Shown::Hidden, 1, CellKind::Text, kPersonel},
    {"VERILENSIPARIS", "", Shown::Hidden, 1, CellKind::Text, kPersonel},
    {"INDIRIM", "", Shown::Hidden, 1},
};

// In this list, ESKIFIYAT carries the list price and FIYAT the campaign price. It has no Custom
// column.
const ColumnDef kKampanyali[] = {
    {"BARKOD", "Barkod", Shown::Yes, 2},
    {"ADI", "Açıklama", Shown::Yes, 3},
    {"RESIM", "Resim", Shown::Yes, 1, CellKind::Picture},
    {"FINISHKOD", "Finish Kod", Shown::Yes, 2},
    {"BIRIM", "Birim", Shown::Yes, 1},
    {"MARKA", "Marka", Shown::Yes, 2},
    {"MODEL", "Model", Shown::Yes, 2},
    {"ESKIFIYAT", "Liste Fiyatı", Shown::Yes, 2},
    {"FIYAT", "Kampanyalı Fiyatı", Shown::Yes, 2},
    {"Y", "Yeni", Shown::Yes, 1, CellKind::YesNo},
    {"K", "Kampanyalı", Shown::Yes, 1, CellKind::YesNo, 0, kKampanyasiz},
    {"INDIRIMYAZI", "İndirim Oran", Shown::Yes, 2},
    {"NETFIYAT", "Net Fiyatı", Shown::Yes, 2},
    {"KDVDAHIL", "KDV Dahil Fiyat", Shown::Yes, 2},
    {"DURUM", "Durum", Shown::Yes, 1, CellKind::Status},
    {"OEM1", "Oem1", Shown::Hidden, 2},
    {"OEM2", "Oem2", Shown::Hidden, 2},
    {"OEM3", "Oem3", Shown::Hidden, 2},
    {"OEM4", "Oem4", Shown::Hidden, 2},
    {"URETICIKODU", "Üretici Kod", Shown::Hidden, 2},
    {"DPKOD", "", Shown::Hidden, 2},
    {"OEMNO", "Oem No", Shown::Hidden, 2},
    {"ANAGRUP", "Ana Grup", Shown::Hidden, 2},
    {"OZELKOD", "Özel Kod", Shown::Hidden, 2},
    {"DIGERADI", "Diğer Adı", Shown::Hidden, 3},
    {"STOK_STOKNO", "", Shown::Hidden, 1},
    {"BARKOD_BARKODNO", "", Shown::Hidden, 1},
    {"KALAN", "", Shown::Hidden, 1, CellKind::Text, kPersonel},
    {"PKOD", "", Shown::Hidden, 1},
    {"KDV", "", Shown::Hidden, 1},
    {"ALINANSIPARIS", "", Shown::Hidden, 1, CellKind::Text, kPersonel},
    {"VERILENSIPARIS", "", Shown::Hidden, 1, CellKind::Text, kPersonel},
    {"INDIRIM", "", Shown::Hidden, 1},
};

// An amount of the row as "#,###,##0.00"; empty when the table has no such column.
QString tutarMetni(const korvena::Table& t, int row, const char* alan) {
  // A missing column gives an empty string rather than a formatted zero, unlike fiyatBilgisiMetni.
  const int c = t.columnIndex(alan);
  return c < 0 ? QString() : formatForUser(korvena::toDouble(t.value(row, c)));
}

// Code columns and the discount text ("15+5+3+2"): never cut by the weight
// layout (amounts are kept whole by their type).
bool kodKolonu(const QString& f) {
  // Built once on first use and matched on the exact field name, so case matters.
  static const QStringList kodlar = {QStringLiteral("FINISHKOD"), QStringLiteral("BARKOD"), QStringLiteral("OEM1"),
                                     QStringLiteral("OEM2"),      QStringLiteral("OEM3"),   QStringLiteral("OEM4"),
                                     QStringLiteral("OEMNO"),     QStringLiteral("URETICIKODU"),
                                     QStringLiteral("INDIRIMYAZI")};
  return kodlar.contains(f);
}

// Takes the array by reference so that N comes from the table itself.
template <std::size_t N>
std::vector<GridColumn> kolonlar(const ColumnDef (&tablo)[N], int musteriTipi) {
  std::vector<GridColumn> out = korvena::gridColumns(tablo, musteriTipi);
  for (GridColumn& c : out) {
    c.whole = kodKolonu(c.field);
    if (c.kind == CellKind::YesNo)
      c.yesMark = c.field == QLatin1String("Y") ? korvena::YesMark::New : korvena::YesMark::Campaign;
    if (c.field == kStokSiparis) {
      c.offered = false;  // the layout shows it, not the user
      c.filterable = false;
      c.multiLine = true;
      c.text = stokSiparisMetni;
      // Draws the two lines from stokSiparisSatirlari right-aligned inside 6 px side margins. save
      // and restore keep this cell's font and pen from reaching the next cell.
      c.paint = [](QPainter& p, const QRect& rect, const QStyleOptionViewItem& option, const korvena::Table& t,
                   int row) {
        p.save();
        p.setFont(option.font);
        p.setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                              : QPalette::Text));
        p.drawText(rect.adjusted(6, 0, -6, 0), Qt::AlignRight | Qt::AlignVCenter,
                   stokSiparisSatirlari(t, row).join(QLatin1Char('\n')));
        p.restore();
      };
      // The staff column is also Custom, so without this continue the price-info branch below
      // would replace its text and painter.
      continue;
    }
    if (c.kind == CellKind::Custom) {
      // Customer type 4 gets no campaign-price line, matching kKampanyasiz on the campaign
      // columns.
      const bool kampanya = musteriTipi != 4;
      c.multiLine = true;
      c.filterable = false;
      c.text = [kampanya](const korvena::Table& t, int row) { return fiyatBilgisiMetni(t, row, kampanya); };
      c.paint = [kampanya](QPainter& p, const QRect& rect, const QStyleOptionViewItem& option,
                           const korvena::Table& t, int row) {
        QString text = fiyatBilgisiMetni(t, row, kampanya);
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        // fiyatBilgisiMetni ends every line with CRLF. Without the chop, the split would add an
        // empty last line, and that line could force one more column.
        if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
        p.save();
        // Never smaller than the grid's font and never cut: the lines go
        // side by side in as many columns as the row's height asks for.
        const QRect area = rect.adjusted(6, 0, -6, 0);
        const QStringList lines = text.split(QLatin1Char('\n'));
        // A cell 40 px high with 15 px line spacing holds 2 lines per column. The std::max calls
        // keep this at least 1 even when the rect is shorter than one line.
        const int perColumn = std::max(1, area.height() / std::max(1, option.fontMetrics.lineSpacing()));
        // Ceiling division: 3 lines at 2 per column give 2 columns.
        const int columns = static_cast<int>((lines.size() + perColumn - 1) / perColumn);
        p.setFont(option.font);
        p.setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                              : QPalette::Text));
        // Each column of lines as wide as its longest line, the room left
        // shared equally; so a narrow cell still shows every line whole.
        const QFontMetrics fm(option.font);
        std::vector<int> widths(columns, 0);
        int used = 0;
        for (int k = 0; k < columns; ++k) {
          for (const QString& line : lines.mid(k * perColumn, perColumn))
            widths[k] = std::max(widths[k], fm.horizontalAdvance(line));
          used += widths[k];
        }
        // The spare width is shared equally: 200 px wide with widths 80 and 70 gives 25 extra
        // each, so the columns are 105 and 95.
        const int extra = std::max(0, area.width() - used) / std::max(1, columns);
        int x = area.x();
        for (int k = 0; k < columns; ++k) {
          // When the lines need more than the area, each column is scaled down in proportion. At
          // 100 px wide with widths 80 and 70, the columns get 100·80/150 = 53 and 100·70/150 =
          // 46.
          const int w = used > area.width() ? area.width() * widths[k] / std::max(1, used) : widths[k] + extra;
          const QRect part(x, area.y(), w, area.height());
          p.drawText(part, Qt::AlignRight | Qt::AlignVCenter, lines.mid(k * perColumn, perColumn).join(QLatin1Char('\n')));
          x += w;
        }
        p.restore();
      };
    }
  }
  return out;
}

}  // namespace

// Joins the non-empty ESLESENNO and YERINEGECEN values of the row with a newline. Fields the table
// lacks are skipped, so the result is empty when neither has text.
QString aramaNotu(const korvena::Table& t, int row) {
  QStringList not_;
  for (const char* kolon : {"ESLESENNO", "YERINEGECEN"}) {
    const int c = t.columnIndex(kolon);
    if (c < 0) continue;
    const QString metin = QString::fromStdString(korvena::toText(t.value(row, c)));
    if (!metin.isEmpty()) not_ << metin;
  }
  return not_.join(QLatin1Char('\n'));
}

std::vector<GridColumn> stokListesiKolonlari(int musteriTipi) {
  std::vector<GridColumn> out = kolonlar(kStokListesi, musteriTipi);
  // The code cell tells which other number a row was found by, and which item
  // replaces it.
  for (GridColumn& c : out)
    if (c.field == QLatin1String("FINISHKOD")) c.note = aramaNotu;
  return out;
}
std::vector<GridColumn> yeniStoklarKolonlari(int musteriTipi) { return kolonlar(kYeniStoklar, musteriTipi); }
// The campaign list is always built for customer type 3, whatever the user's type.
std::vector<GridColumn> kampanyaliKolonlari() { return kolonlar(kKampanyali, 3); }

// The wide-layout price fields. The reference stays valid for the program's lifetime.
const std::vector<QString>& genisFiyatKolonlari() {
  static const std::vector<QString> k = {QStringLiteral("LISTEFIYAT1"), QStringLiteral("KAMPFIYAT"),
                                         QStringLiteral("NETFIYAT"), QStringLiteral("KDVDAHIL")};
  return k;
}

// The staff-only amount fields, the same three that the stacked column shows.
const std::vector<QString>& personelKolonlari() {
  static const std::vector<QString> k = {QStringLiteral("KALAN"), QStringLiteral("ALINANSIPARIS"),
                                         QStringLiteral("VERILENSIPARIS")};
  return k;
}

// Two lines that match the header "Kalan\nAlınan / Verilen": the remaining amount, then the
// received and given orders joined by " / ".
QStringList stokSiparisSatirlari(const korvena::Table& t, int row) {
  return {tutarMetni(t, row, "KALAN"),
          tutarMetni(t, row, "ALINANSIPARIS") + QStringLiteral(" / ") + tutarMetni(t, row, "VERILENSIPARIS")};
}

// The labelled CRLF form of the same three amounts, given as the stacked column's text function.
QString stokSiparisMetni(const korvena::Table& t, int row) {
  return QStringLiteral("Kalan: ") + tutarMetni(t, row, "KALAN") + QStringLiteral("\r\nAlınan Sipariş: ") +
         tutarMetni(t, row, "ALINANSIPARIS") + QStringLiteral("\r\nVerilen Sipariş: ") +
         tutarMetni(t, row, "VERILENSIPARIS");
}

// Maps each letter by its position in the two strings, then upper-cases. Both dotless ı and dotted
// i become I, so "çiğ" becomes "cIg" and then "CIG".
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

// A missing field counts as 0 and is formatted like any other amount. The campaign line appears
// only when kampanyaGoster is set and KAMPFIYAT is above 0. Every line, including the last, ends
// with CRLF.
QString fiyatBilgisiMetni(const korvena::Table& t, int row, bool kampanyaGoster) {
  auto tutar = [&](const char* alan) {
    const int c = t.columnIndex(alan);
    return c < 0 ? 0.0 : korvena::toDouble(t.value(row, c));
  };
  const QString satirSonu = QStringLiteral("\r\n");
  QString s = QStringLiteral("Liste Fiyatı: ") + formatForUser(tutar("LISTEFIYAT1")) + satirSonu;
  const double kamp = tutar("KAMPFIYAT");
  if (kampanyaGoster && kamp > 0) s += QStringLiteral("Kampanyalı Fiyat: ") + formatForUser(kamp) + satirSonu;
  s += QStringLiteral("NetFiyat: ") + formatForUser(tutar("NETFIYAT")) + satirSonu;
  s += QStringLiteral("KDV li Fiyat: ") + formatForUser(tutar("KDVDAHIL")) + satirSonu;
  return s;
}

}  // namespace korvena::catalogue
