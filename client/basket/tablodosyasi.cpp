/*
 * Reads the first sheet of an .xls or .xlsx workbook, or a whole .csv/.txt file, into rows of
 * trimmed text cells. tabloDosyasiOku checks that the file exists and is not too large, then picks
 * a reader from the lower-cased extension and turns an empty result into an error. Every reader
 * returns either rows or, through hatali, a reason with no rows. The two workbook readers store
 * each non-empty cell through hucreKoy, which bounds rows and columns and pads skipped cells;
 * numbers become text through sayiMetni. The .xlsx reader first loads the shared-string table,
 * then finds the first sheet through the workbook and its relationships, then streams that sheet's
 * XML.
 */
#include "client/basket/tablodosyasi.h"

#include <cmath>
#include <memory>

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <freexl.h>
#include <zip.h>

namespace sepetler {

namespace {

// Rows and columns read at most: far beyond a list's 1,000 lines, well short
// of what would exhaust memory.
constexpr int kEnCokSatir = 100000;
// Cells at or past this column are dropped by hucreKoy, and xlsOku stops its column loop here.
constexpr int kEnCokSutun = 256;
// The largest part of an .xlsx unpacked.
constexpr zip_uint64_t kEnBuyukParca = 128ULL * 1024 * 1024;

// Whole values come out with no decimals and others with up to 15 significant digits: 2.0 gives
// "2", 4006633123456.0 gives "4006633123456", 2.5 gives "2.5", and NaN or infinity gives an empty
// string.
QString sayiMetni(double d) {
  if (!std::isfinite(d)) return {};
  // Below 1e15, a whole double converts exactly to qlonglong. From 1e15 upward the value goes to
  // the 'g' format instead, so 1e15 becomes "1e+15".
  if (d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(static_cast<qlonglong>(d));
  return QString::number(d, 'g', 15);
}

// Grows the grid on demand: setting row 3, column 2 on an empty grid makes 4 rows and gives row 3
// three cells. Rows and cells that are skipped stay empty strings. Out-of-range positions are
// ignored silently rather than reported.
void hucreKoy(HucreSatirlari& satirlar, int satir, int sutun, const QString& deger) {
  if (satir < 0 || sutun < 0 || satir >= kEnCokSatir || sutun >= kEnCokSutun) return;
  if (static_cast<int>(satirlar.size()) <= satir) satirlar.resize(static_cast<std::size_t>(satir) + 1);
  QStringList& s = satirlar[static_cast<std::size_t>(satir)];
  while (s.size() <= sutun) s << QString();
  s[sutun] = deger;
}

// Builds the error result; its rows stay empty, which callers rely on to tell failure from data.
TabloOkuma hatali(const QString& neden) {
  TabloOkuma t;
  t.hata = neden;
  return t;
}

// ---- .xls

TabloOkuma xlsOku(const QString& yol) {
  const void* xls = nullptr;
  const QByteArray ad = QFile::encodeName(yol);
  // freexl_open may leave a handle even when it fails, so that handle is closed before returning.
  if (freexl_open(ad.constData(), &xls) != FREEXL_OK) {
    if (xls) freexl_close(xls);
    return hatali(QStringLiteral("Dosya bir Excel 97–2003 çalışma kitabı olarak okunamadı."));
  }
  // From here on, every return closes the workbook through the deleter.
  std::unique_ptr<const void, int (*)(const void*)> kapat(xls, freexl_close);
  unsigned int satirlar = 0;
  unsigned short sutunlar = 0;
  // Only sheet index 0 is read, whichever sheet the workbook marks as active.
  if (freexl_select_active_worksheet(xls, 0) != FREEXL_OK ||
      freexl_worksheet_dimensions(xls, &satirlar, &sutunlar) != FREEXL_OK)
    return hatali(QStringLiteral("Çalışma kitabının ilk sayfası okunamadı."));
  // Too many rows rejects the whole file, while extra columns are only cut off at kEnCokSutun.
  if (satirlar > static_cast<unsigned>(kEnCokSatir))
    return hatali(QStringLiteral("Dosyada çok fazla satır var."));
  TabloOkuma t;
  const int n = std::min<int>(sutunlar, kEnCokSutun);
  for (unsigned int r = 0; r < satirlar; ++r) {
    for (int c = 0; c < n; ++c) {
      FreeXL_CellValue v;
      // A cell that cannot be read is skipped, and the rest of the row is still read.
      if (freexl_get_cell_value(xls, r, static_cast<unsigned short>(c), &v) != FREEXL_OK) continue;
      QString deger;
      switch (v.type) {
        case FREEXL_CELL_INT: deger = QString::number(v.value.int_value); break;
        case FREEXL_CELL_DOUBLE: deger = sayiMetni(v.value.double_value); break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        // FreeXL returns dates and times as text, so they are kept as written rather than as
        // serial numbers.
        case FREEXL_CELL_TIME: deger = QString::fromUtf8(v.value.text_value).trimmed(); break;
        default: break;
      }
      // Empty cells are never stored, so a row's list ends at its last non-empty cell.
      if (!deger.isEmpty()) hucreKoy(t.satirlar, static_cast<int>(r), c, deger);
    }
  }
  return t;
}

// ---- .xlsx

struct ZipKapat {
  // The archive is opened read-only, so discarding it only frees it and writes nothing.
  void operator()(zip_t* z) const { zip_discard(z); }
};

// A part of the package; none when missing or too large.
std::optional<QByteArray> parca(zip_t* z, const QString& ad) {
  const QByteArray n = ad.toUtf8();
  zip_stat_t st;
  zip_stat_init(&st);
  // A part is refused when it is missing, when its size is unknown, or when it is over
  // kEnBuyukParca.
  if (zip_stat(z, n.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > kEnBuyukParca)
    return std::nullopt;
  zip_file_t* f = zip_fopen(z, n.constData(), 0);
  if (!f) return std::nullopt;
  QByteArray veri(static_cast<qsizetype>(st.size), Qt::Uninitialized);
  const zip_int64_t okunan = zip_fread(f, veri.data(), st.size);
  zip_fclose(f);
  // A short or failed read yields no part rather than a partly filled buffer.
  if (okunan < 0 || static_cast<zip_uint64_t>(okunan) != st.size) return std::nullopt;
  return veri;
}

// The package path of the workbook's first sheet.
QString ilkSayfa(zip_t* z) {
  const QString varsayilan = QStringLiteral("xl/worksheets/sheet1.xml");
  const auto kitap = parca(z, QStringLiteral("xl/workbook.xml"));
  const auto iliskiler = parca(z, QStringLiteral("xl/_rels/workbook.xml.rels"));
  // Without the workbook or its relationships, the usual first-sheet path is tried.
  if (!kitap || !iliskiler) return varsayilan;
  QString kimlik;
  QXmlStreamReader x(*kitap);
  // Stops at the first sheet element that carries an id. The qualified r:id attribute matches
  // through its local name "id", while sheetId does not.
  while (!x.atEnd() && kimlik.isEmpty()) {
    if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("sheet")) {
      for (const QXmlStreamAttribute& a : x.attributes())
        if (a.name() == QLatin1String("id")) kimlik = a.value().toString();
    }
  }
  if (kimlik.isEmpty()) return varsayilan;
  QXmlStreamReader r(*iliskiler);
  while (!r.atEnd()) {
    if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String("Relationship") &&
        r.attributes().value(QLatin1String("Id")) == kimlik) {
      QString hedef = r.attributes().value(QLatin1String("Target")).toString();
      // An absolute target such as "/xl/worksheets/a.xml" loses its leading slash, and a relative
      // one such as "worksheets/a.xml" becomes "xl/worksheets/a.xml".
      if (hedef.startsWith(QLatin1Char('/'))) return hedef.mid(1);
      return QStringLiteral("xl/") + hedef;
    }
  }
  return varsayilan;
}

// The text of the current element (its <t> children, phonetic runs left out).
QString metinOku(QXmlStreamReader& x) {
  QString metin;
  // The reader must be on the element's start tag. Reading ends at the first end tag with the same
  // local name, so a nested element of that name would end it early.
  const QString son = x.name().toString();
  // Counts open phonetic runs, so that <t> text inside them is left out.
  int atla = 0;
  while (!x.atEnd()) {
    const auto tur = x.readNext();
    if (tur == QXmlStreamReader::StartElement) {
      if (x.name() == QLatin1String("rPh")) ++atla;
      else if (x.name() == QLatin1String("t") && atla == 0) metin += x.readElementText();
    } else if (tur == QXmlStreamReader::EndElement) {
      if (x.name() == QLatin1String("rPh")) --atla;
      else if (x.name() == son) break;
    }
  }
  return metin;
}

// "BC12" -> column 54 (from 0); -1 when there are no letters.
int sutunNo(QStringView ref) {
  // Only upper-case A–Z letters count, and reading stops at the first other character. "BC12"
  // gives 2·26+3−1 = 54, while "AAAA1", "bc12" and "12" give −1.
  int c = 0, harf = 0;
  for (QChar ch : ref) {
    if (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) {
      c = c * 26 + (ch.unicode() - 'A' + 1);
      if (++harf > 3) return -1;
    } else {
      break;
    }
  }
  return harf == 0 ? -1 : c - 1;
}

TabloOkuma xlsxOku(const QString& yol) {
  int hata = 0;
  const QByteArray ad = QFile::encodeName(yol);
  std::unique_ptr<zip_t, ZipKapat> z(zip_open(ad.constData(), ZIP_RDONLY, &hata));
  if (!z) return hatali(QStringLiteral("Dosya bir Excel (xlsx) çalışma kitabı olarak açılamadı."));

  // Indexed by the number in an "s" cell's value, in the order the si elements appear.
  QStringList ortak;
  if (const auto dizgiler = parca(z.get(), QStringLiteral("xl/sharedStrings.xml"))) {
    QXmlStreamReader x(*dizgiler);
    while (!x.atEnd()) {
      if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("si")) ortak << metinOku(x);
    }
    // A broken shared-string part fails the whole read, because every text cell would resolve
    // wrongly.
    if (x.hasError()) return hatali(QStringLiteral("Çalışma kitabının metinleri okunamadı."));
  }
  const auto sayfa = parca(z.get(), ilkSayfa(z.get()));
  if (!sayfa) return hatali(QStringLiteral("Çalışma kitabının ilk sayfası bulunamadı."));

  TabloOkuma t;
  QXmlStreamReader x(*sayfa);
  // Starts at −1, so the first row without an r attribute becomes row 0.
  int satir = -1;
  while (!x.atEnd()) {
    if (x.readNext() != QXmlStreamReader::StartElement) continue;
    if (x.name() == QLatin1String("row")) {
      bool ok = false;
      const int r = x.attributes().value(QLatin1String("r")).toInt(&ok);
      // An r of "5" gives row 4. A missing or non-positive r continues from the previous row.
      satir = ok && r > 0 ? r - 1 : satir + 1;
      // Unlike the .xls reader, this stops at the first row past the limit, because the row count
      // is not known in advance.
      if (satir >= kEnCokSatir) return hatali(QStringLiteral("Dosyada çok fazla satır var."));
      continue;
    }
    if (x.name() != QLatin1String("c")) continue;
    const QXmlStreamAttributes a = x.attributes();
    const QString tur = a.value(QLatin1String("t")).toString();
    int sutun = sutunNo(a.value(QLatin1String("r")));
    // A cell with no usable reference takes the position after the last stored cell of its row, or
    // position 0 when the row has none yet.
    if (sutun < 0) {
      sutun = satir >= 0 && satir < static_cast<int>(t.satirlar.size())
                  ? static_cast<int>(t.satirlar[static_cast<std::size_t>(satir)].size())
                  : 0;
    }
    QString deger;
    if (tur == QLatin1String("inlineStr")) {
      deger = metinOku(x);
    } else {
      QString v;
      while (!x.atEnd()) {
        const auto k = x.readNext();
        if (k == QXmlStreamReader::StartElement && x.name() == QLatin1String("v")) v = x.readElementText();
        else if (k == QXmlStreamReader::StartElement && x.name() == QLatin1String("is")) v = metinOku(x);
        else if (k == QXmlStreamReader::EndElement && x.name() == QLatin1String("c")) break;
      }
      // An index that is not a number or is out of range gives an empty cell.
      if (tur == QLatin1String("s")) {
        bool ok = false;
        const int i = v.toInt(&ok);
        deger = ok && i >= 0 && i < ortak.size() ? ortak[i] : QString();
      } else if (tur == QLatin1String("str") || tur == QLatin1String("e") || tur == QLatin1String("b") ||
                 tur == QLatin1String("inlineStr")) {
        deger = v;
      } else {
        bool ok = false;
        const double d = v.toDouble(&ok);
        deger = ok ? sayiMetni(d) : v;
      }
    }
    deger = deger.trimmed();
    // Cells that come before any row element are put in row 0.
    if (!deger.isEmpty()) hucreKoy(t.satirlar, std::max(satir, 0), sutun, deger);
  }
  if (x.hasError()) return hatali(QStringLiteral("Çalışma kitabının ilk sayfası okunamadı."));
  return t;
}

// ---- .csv, .txt

TabloOkuma metinOkuDosya(const QString& yol) {
  QFile f(yol);
  if (!f.open(QIODevice::ReadOnly)) return hatali(QStringLiteral("Dosya açılamadı: ") + f.errorString());
  const QByteArray veri = f.readAll();
  // UTF-8 (with or without its mark) when valid, otherwise the Turkish Windows code page.
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString metin = utf8(veri);
  if (utf8.hasError()) {
    QStringDecoder tr("windows-1254");
    // If the windows-1254 codec is not available, Latin-1 is used, which decodes any byte
    // sequence.
    metin = tr.isValid() ? tr(veri) : QString::fromLatin1(veri);
  }
  TabloOkuma t;
  // Splits the text with the same separator rules as pasted text.
  t.satirlar = metniBol(metin);
  // The limit is checked after splitting, so a long text file is decoded whole before it is
  // rejected.
  if (static_cast<int>(t.satirlar.size()) > kEnCokSatir) return hatali(QStringLiteral("Dosyada çok fazla satır var."));
  return t;
}

}  // namespace

TabloOkuma tabloDosyasiOku(const QString& yol) {
  const QFileInfo bilgi(yol);
  // A directory or a missing path fails here, before any reader runs.
  if (!bilgi.isFile()) return hatali(QStringLiteral("Dosya bulunamadı."));
  if (bilgi.size() > kEnBuyukTabloDosyasi) return hatali(QStringLiteral("Dosya çok büyük."));
  // Only the part after the last dot counts: "liste.eski.XLSX" gives "xlsx".
  const QString uzanti = bilgi.suffix().toLower();
  TabloOkuma t;
  if (uzanti == QLatin1String("xls"))
    t = xlsOku(yol);
  else if (uzanti == QLatin1String("xlsx"))
    t = xlsxOku(yol);
  else if (uzanti == QLatin1String("csv") || uzanti == QLatin1String("txt"))
    t = metinOkuDosya(yol);
  else
    return hatali(QStringLiteral("Bu dosya türü okunamaz. Excel (.xls, .xlsx) ya da .csv dosyası seçiniz."));
  // A file that reads without error but has no non-empty cell is still reported as a failure.
  if (t.hata.isEmpty() && t.satirlar.empty()) t.hata = QStringLiteral("Dosyada okunacak satır yok.");
  return t;
}

}  // namespace sepetler
