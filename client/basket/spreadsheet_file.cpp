/*
 * Reads the first sheet of an .xls, .xlsx, .csv or .txt file into rows of trimmed cell texts.
 * tabloDosyasiOku checks the file's size and picks a reader by suffix. The .xls reader walks the
 * BIFF8 records of the compound file's Workbook stream, the .xlsx reader streams the zip package's
 * XML, and the text reader decodes the file and splits it with metniBol. Every workbook cell goes
 * through hucreKoy, which keeps within the row and column caps, and numbers become text through
 * sayiMetni. A failure returns a TabloOkuma with only its error text set.
 */
#include "client/basket/spreadsheet_file.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <optional>
#include <utility>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <zip.h>

#include "client/controls/compound_file.h"

namespace korvena::basket {

namespace {

// Rows and columns read at most: far beyond a list's 1,000 lines, well short
// of what would exhaust memory.
constexpr int kEnCokSatir = 100000;
constexpr int kEnCokSutun = 256;
// The largest part of an .xlsx unpacked.
constexpr zip_uint64_t kEnBuyukParca = 128ULL * 1024 * 1024;

// Whole numbers below 1e15 are written without a fraction (12.0 gives "12"), others with 15
// significant digits (12.5 gives "12.5"); NaN and infinities give an empty string, which callers
// drop as no cell.
QString sayiMetni(double d) {
  if (!std::isfinite(d)) return {};
  if (d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(static_cast<qlonglong>(d));
  return QString::number(d, 'g', 15);
}

// Cells outside the caps are dropped silently. Missing rows are added empty and the row is padded
// with empty strings, so satir 2, sutun 3 on an empty table gives three rows, the third holding
// four entries with only the last set.
void hucreKoy(HucreSatirlari& satirlar, int satir, int sutun, const QString& deger) {
  if (satir < 0 || sutun < 0 || satir >= kEnCokSatir || sutun >= kEnCokSutun) return;
  if (static_cast<int>(satirlar.size()) <= satir) satirlar.resize(static_cast<std::size_t>(satir) + 1);
  QStringList& s = satirlar[static_cast<std::size_t>(satir)];
  while (s.size() <= sutun) s << QString();
  s[sutun] = deger;
}

// An error result carries no rows, so callers test only `hata`.
TabloOkuma hatali(const QString& neden) {
  TabloOkuma t;
  t.hata = neden;
  return t;
}

// ---- .xls: the Workbook stream (BIFF8) of an OLE2 compound file
// (client/controls/compound_file.h); the first worksheet's text, number, boolean and formula result
// cells. Every length is checked against the record holding it.

quint16 u16(const char* p) { return static_cast<quint16>(static_cast<quint8>(p[0]) | static_cast<quint8>(p[1]) << 8); }
// Little-endian, as every BIFF field is; f64 below joins two of these into the 8 bytes of an IEEE
// double.
quint32 u32(const char* p) { return u16(p) | static_cast<quint32>(u16(p + 2)) << 16; }
double f64(const char* p) {
  const quint64 bits = u32(p) | static_cast<quint64>(u32(p + 4)) << 32;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// An RK number: a 30-bit integer or the top of a double, possibly / 100.
double rkSayi(quint32 rk) {
  // Bit 1 set: the upper 30 bits are a signed integer, taken with an arithmetic shift. Otherwise
  // they are the high 32 bits of a double whose low 32 bits are zero. Bit 0 divides by 100, so rk
  // 0x0B gives 2 / 100 = 0.02.
  double d;
  if (rk & 2) {
    d = static_cast<double>(static_cast<qint32>(rk) >> 2);
  } else {
    const quint64 bits = static_cast<quint64>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&d, &bits, sizeof d);
  }
  return (rk & 1) ? d / 100 : d;
}

// The bytes of a record and of the CONTINUE records after it. A string's
// characters that go on in the next part start there with a new flags byte.
class Parcalar {
 public:
  // Only the pointer and length are kept, so the bytes must outlive the Parcalar.
  void ekle(const char* p, qsizetype n) { parcalar_.push_back({p, n}); }
  // Done past the last part or at the end of the last one; an exhausted earlier part still counts
  // as more to read.
  bool bitti() const { return i_ >= parcalar_.size() || (i_ + 1 == parcalar_.size() && o_ >= parcalar_[i_].second); }

  // Copies across part boundaries, or only skips when `out` is null. On running out it returns
  // false with the position already moved.
  bool oku(char* out, qsizetype n) {
    while (n > 0) {
      if (!sonraki()) return false;
      const qsizetype k = std::min(n, parcalar_[i_].second - o_);
      if (out) {
        std::memcpy(out, parcalar_[i_].first + o_, static_cast<std::size_t>(k));
        out += k;
      }
      o_ += k;
      n -= k;
    }
    return true;
  }
  bool atla(qsizetype n) { return oku(nullptr, n); }

  // An XLUnicodeRichExtendedString (the shared strings) or, with `zengin`
  // false, an XLUnicodeString (no runs or extension).
  bool metin(QString& out, bool zengin = true) {
    // Reads the 2-byte character count and the flags byte. With `zengin` the mask keeps the wide
    // bit 0x01, the extension bit 0x04 and the runs bit 0x08, so the run count and the extension
    // size are read only when flagged.
    char b[4];
    if (!oku(b, 3)) return false;
    qsizetype kalan = u16(b);
    const quint8 bayrak = static_cast<quint8>(b[2]) & (zengin ? 0x0D : 0x01);
    qsizetype runlar = 0, ek = 0;
    if (bayrak & 0x08) {
      if (!oku(b, 2)) return false;
      runlar = u16(b);
    }
    if (bayrak & 0x04) {
      if (!oku(b, 4)) return false;
      ek = u32(b);
    }
    out.clear();
    bool genis = bayrak & 0x01;
    while (kalan > 0) {
      // Only at a part boundary: the continuation's own flags byte can switch between 1-byte and
      // 2-byte characters in mid-string.
      if (o_ >= parcalar_[i_].second) {  // continued: a new flags byte first
        if (i_ + 1 >= parcalar_.size()) return false;
        ++i_;
        o_ = 0;
        char f;
        if (!oku(&f, 1)) return false;
        genis = f & 0x01;
      }
      const qsizetype birim = genis ? 2 : 1;
      const qsizetype n = std::min(kalan, (parcalar_[i_].second - o_) / birim);
      // A part holding one byte while characters are wide cannot give a character, so the string
      // is rejected.
      if (n == 0) return false;  // half a character
      const char* p = parcalar_[i_].first + o_;
      for (qsizetype k = 0; k < n; ++k)
        out += genis ? QChar(u16(p + 2 * k)) : QChar(static_cast<quint8>(p[k]));
      o_ += n * birim;
      kalan -= n;
    }
    // The 4-byte formatting runs and the extension are skipped, leaving the position at the next
    // string.
    return atla(4 * runlar) && atla(ek);
  }

 private:
  // Steps over exhausted parts; false when none are left.
  bool sonraki() {
    while (i_ < parcalar_.size() && o_ >= parcalar_[i_].second) {
      ++i_;
      o_ = 0;
    }
    return i_ < parcalar_.size();
  }
  std::vector<std::pair<const char*, qsizetype>> parcalar_;
  // Index of the current part; o_ is the offset within it.
  std::size_t i_ = 0;
  qsizetype o_ = 0;
};

// The Workbook stream; none when the file is not a compound file holding one.
std::optional<QByteArray> calismaKitabi(const QString& yol) {
  QFile dosya(yol);
  // One byte more than the limit is read, so a file that grew after the size check is still
  // refused.
  if (!dosya.open(QIODevice::ReadOnly) || dosya.size() > kEnBuyukTabloDosyasi) return std::nullopt;
  const QByteArray icerik = dosya.read(kEnBuyukTabloDosyasi + 1);
  if (icerik.size() > kEnBuyukTabloDosyasi) return std::nullopt;
  const auto akis = korvena::readCompoundStream(
      std::span(reinterpret_cast<const std::uint8_t*>(icerik.constData()), std::size_t(icerik.size())), "Workbook",
      std::size_t(kEnBuyukTabloDosyasi));
  // An empty stream is treated as no workbook.
  if (!akis || akis->empty()) return std::nullopt;
  return QByteArray(reinterpret_cast<const char*>(akis->data()), qsizetype(akis->size()));
}

// Works in two passes: the globals before their EOF give the shared strings and the offset of the
// first sheet, then that sheet's substream is walked for cells.
TabloOkuma xlsOku(const QString& yol) {
  const auto kitap = calismaKitabi(yol);
  if (!kitap) return hatali(QStringLiteral("Dosya bir Excel 97–2003 çalışma kitabı olarak okunamadı."));
  const char* const v = kitap->constData();
  const qsizetype boy = kitap->size();
  const auto sayfaHatasi = [] { return hatali(QStringLiteral("Çalışma kitabının ilk sayfası okunamadı.")); };

  // A record at `o`: its type and length, when it lies whole in the stream.
  const auto kayit = [&](qsizetype o, quint16& tur, qsizetype& uzunluk) {
    // False when the 4-byte header or the body would cross the stream's end, which ends either
    // loop.
    if (o < 0 || o + 4 > boy) return false;
    tur = u16(v + o);
    uzunluk = u16(v + o + 2);
    return o + 4 + uzunluk <= boy;
  };

  // Workbook globals: BIFF8, the shared strings and the first worksheet.
  quint16 tur;
  qsizetype uzunluk;
  // The stream must open with a BOF record whose version field is 0x0600, that is BIFF8.
  if (!kayit(0, tur, uzunluk) || tur != 0x0809 || uzunluk < 2 || u16(v + 4) != 0x0600)
    return hatali(QStringLiteral("Dosya bir Excel 97–2003 çalışma kitabı olarak okunamadı."));
  QStringList ortak;
  qsizetype sayfa = -1;
  for (qsizetype o = 4 + uzunluk; kayit(o, tur, uzunluk); o += 4 + uzunluk) {
    const char* r = v + o + 4;
    if (tur == 0x000A) break;  // EOF
    // BOUNDSHEET: the first record whose sheet type byte is 0 gives the stream offset of that
    // sheet's BOF.
    if (tur == 0x0085 && uzunluk >= 6 && sayfa < 0 && static_cast<quint8>(r[5]) == 0) sayfa = u32(r);
    // SST: the unique-string count is at r+4 and strings start at r+8. Following CONTINUE records
    // (0x003C) are added as parts so strings can cross them. Reading stops at the count, at the
    // end of the parts or at a malformed string; LABELSST indexes past what was read are then
    // dropped.
    if (tur == 0x00FC && uzunluk >= 8) {
      Parcalar p;
      p.ekle(r + 8, uzunluk - 8);
      qsizetype d = o + 4 + uzunluk;
      quint16 t2;
      qsizetype u2;
      while (kayit(d, t2, u2) && t2 == 0x003C) {
        p.ekle(v + d + 4, u2);
        d += 4 + u2;
      }
      const quint32 adet = u32(r + 4);
      QString s;
      while (static_cast<quint32>(ortak.size()) < adet && !p.bitti() && p.metin(s)) ortak << s;
    }
  }
  // The offset must point at a BOF inside the stream.
  if (sayfa < 0 || !kayit(sayfa, tur, uzunluk) || tur != 0x0809) return sayfaHatasi();

  TabloOkuma t;
  // Every cell record starts with its row then its column; blank texts store nothing.
  const auto koy = [&](const char* r, const QString& deger) {
    const QString d = deger.trimmed();
    if (!d.isEmpty()) hucreKoy(t.satirlar, u16(r), u16(r + 2), d);
  };
  // An XLUnicodeString confined to this one record, starting `bas` bytes in.
  const auto metinKaydi = [](const char* r, qsizetype n, qsizetype bas, QString& out) {
    Parcalar p;
    p.ekle(r + bas, n - bas);
    return p.metin(out, false);
  };
  bool formulMetni = false;  // a formula with a text result: a STRING record follows
  int formulSatir = 0, formulSutun = 0;
  // BOF records nest, for example charts embedded in the sheet. Only records at depth 1 are read,
  // and the EOF that brings the depth back to 0 ends the sheet.
  int derinlik = 0;
  for (qsizetype o = sayfa; kayit(o, tur, uzunluk); o += 4 + uzunluk) {
    const char* r = v + o + 4;
    if (tur == 0x0809) ++derinlik;  // BOF (charts inside the sheet have their own)
    if (tur == 0x000A && --derinlik == 0) break;
    if (derinlik != 1) continue;
    QString s;
    switch (tur) {
      case 0x00FD:  // LABELSST
        if (uzunluk >= 10) {
          const quint32 i = u32(r + 6);
          if (i < static_cast<quint32>(ortak.size())) koy(r, ortak[static_cast<qsizetype>(i)]);
        }
        break;
      case 0x0204:  // LABEL
      case 0x00D6:  // RSTRING
        if (uzunluk >= 6 && metinKaydi(r, uzunluk, 6, s)) koy(r, s);
        break;
      case 0x0203:  // NUMBER
        if (uzunluk >= 14) koy(r, sayiMetni(f64(r + 6)));
        break;
      case 0x027E:  // RK
        if (uzunluk >= 10) koy(r, sayiMetni(rkSayi(u32(r + 6))));
        break;
      case 0x00BD:  // MULRK: row, first column, (xf, rk)..., last column
        if (uzunluk >= 6) {
          const quint16 satir = u16(r), ilk = u16(r + 2);
          // After row and first column come 6-byte (xf, rk) pairs, then 2 bytes of last column. A
          // record of length 18 gives k = 0 and 1, two cells.
          for (qsizetype k = 0; 4 + 6 * k + 6 <= uzunluk - 2; ++k) {
            const QString d = sayiMetni(rkSayi(u32(r + 4 + 6 * k + 2)));
            if (!d.isEmpty()) hucreKoy(t.satirlar, satir, ilk + static_cast<int>(k), d);
          }
        }
        break;
      case 0x0205:  // BOOLERR: a boolean as 1 or 0, errors left out
        // r[6] is the value and r[7] is 0 for a boolean; nonzero marks an error code, which is
        // skipped.
        if (uzunluk >= 8 && r[7] == 0) koy(r, QString::number(static_cast<quint8>(r[6]) ? 1 : 0));
        break;
      case 0x0006:  // FORMULA: its last result
        if (uzunluk >= 14) {
          // The 8-byte result starts at r+6; 0xFFFF in its last two bytes means it is not a
          // double. Type byte r[6] is 0 for text held in the next STRING record and 1 for a
          // boolean at r[8]; other types are skipped.
          if (static_cast<quint8>(r[12]) == 0xFF && static_cast<quint8>(r[13]) == 0xFF) {
            if (r[6] == 0) {
              formulMetni = true;
              formulSatir = u16(r);
              formulSutun = u16(r + 2);
              // Skips the reset below so the text flag survives to the next record.
              continue;
            }
            if (r[6] == 1) koy(r, QString::number(static_cast<quint8>(r[8]) ? 1 : 0));
          } else {
            koy(r, sayiMetni(f64(r + 6)));
          }
        }
        break;
      case 0x0207:  // STRING: the text result of the formula before it
        // Only directly after a text formula, since any depth-1 record in between clears
        // formulMetni.
        if (formulMetni && metinKaydi(r, uzunluk, 0, s) && !s.trimmed().isEmpty())
          hucreKoy(t.satirlar, formulSatir, formulSutun, s.trimmed());
        break;
      default: break;
    }
    formulMetni = false;
  }
  return t;
}

// ---- .xlsx

struct ZipKapat {
  // The archive is only read, so it is closed with its changes discarded.
  void operator()(zip_t* z) const { zip_discard(z); }
};

// A part of the package; none when missing or too large.
std::optional<QByteArray> parca(zip_t* z, const QString& ad) {
  const QByteArray n = ad.toUtf8();
  zip_stat_t st;
  zip_stat_init(&st);
  // The size must be known and within kEnBuyukParca before a buffer is allocated; a short read
  // gives none as well.
  if (zip_stat(z, n.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > kEnBuyukParca)
    return std::nullopt;
  zip_file_t* f = zip_fopen(z, n.constData(), 0);
  if (!f) return std::nullopt;
  QByteArray veri(static_cast<qsizetype>(st.size), Qt::Uninitialized);
  const zip_int64_t okunan = zip_fread(f, veri.data(), st.size);
  zip_fclose(f);
  if (okunan < 0 || static_cast<zip_uint64_t>(okunan) != st.size) return std::nullopt;
  return veri;
}

// The package path of the workbook's first sheet.
QString ilkSayfa(zip_t* z) {
  // Takes the relationship id of the first <sheet> in workbook.xml and finds its Target in the
  // rels part. A leading slash marks a package-absolute path; otherwise the target is relative to
  // "xl/". Falls back to sheet1.xml when any step finds nothing.
  const QString varsayilan = QStringLiteral("xl/worksheets/sheet1.xml");
  const auto kitap = parca(z, QStringLiteral("xl/workbook.xml"));
  const auto iliskiler = parca(z, QStringLiteral("xl/_rels/workbook.xml.rels"));
  if (!kitap || !iliskiler) return varsayilan;
  QString kimlik;
  QXmlStreamReader x(*kitap);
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
      if (hedef.startsWith(QLatin1Char('/'))) return hedef.mid(1);
      return QStringLiteral("xl/") + hedef;
    }
  }
  return varsayilan;
}

// The text of the current element (its <t> children, phonetic runs left out).
QString metinOku(QXmlStreamReader& x) {
  // Must be called on a start element. It reads up to the end element of the same name, joining
  // every <t> so rich runs merge ("ab" + "c" gives "abc"), and counts rPh nesting so phonetic text
  // is skipped.
  QString metin;
  const QString son = x.name().toString();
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
  int c = 0, harf = 0;
  for (QChar ch : ref) {
    if (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) {
      c = c * 26 + (ch.unicode() - 'A' + 1);
      // Only uppercase letters count, and more than three is no valid column.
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

  // Shared strings are read before the sheet, which refers to them by index.
  QStringList ortak;
  if (const auto dizgiler = parca(z.get(), QStringLiteral("xl/sharedStrings.xml"))) {
    QXmlStreamReader x(*dizgiler);
    while (!x.atEnd()) {
      if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("si")) ortak << metinOku(x);
    }
    if (x.hasError()) return hatali(QStringLiteral("Çalışma kitabının metinleri okunamadı."));
  }
  const auto sayfa = parca(z.get(), ilkSayfa(z.get()));
  if (!sayfa) return hatali(QStringLiteral("Çalışma kitabının ilk sayfası bulunamadı."));

  TabloOkuma t;
  QXmlStreamReader x(*sayfa);
  int satir = -1;
  while (!x.atEnd()) {
    if (x.readNext() != QXmlStreamReader::StartElement) continue;
    if (x.name() == QLatin1String("row")) {
      bool ok = false;
      const int r = x.attributes().value(QLatin1String("r")).toInt(&ok);
      // The r attribute is 1-based; when it is missing or invalid the row follows the previous
      // one, the first being 0.
      satir = ok && r > 0 ? r - 1 : satir + 1;
      if (satir >= kEnCokSatir) return hatali(QStringLiteral("Dosyada çok fazla satır var."));
      continue;
    }
    if (x.name() != QLatin1String("c")) continue;
    const QXmlStreamAttributes a = x.attributes();
    const QString tur = a.value(QLatin1String("t")).toString();
    int sutun = sutunNo(a.value(QLatin1String("r")));
    if (sutun < 0) {
      // A cell without a usable reference goes at the row's current length, that is after the last
      // stored cell.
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
      // A bad shared-string index gives an empty value, so the cell is dropped.
      if (tur == QLatin1String("s")) {
        bool ok = false;
        const int i = v.toInt(&ok);
        deger = ok && i >= 0 && i < ortak.size() ? ortak[i] : QString();
      } else if (tur == QLatin1String("str") || tur == QLatin1String("e") || tur == QLatin1String("b") ||
                 tur == QLatin1String("inlineStr")) {
        deger = v;
      } else {
        bool ok = false;
        // Other cells are numbers, so "3.0" becomes "3"; text that does not parse is kept as is.
        const double d = v.toDouble(&ok);
        deger = ok ? sayiMetni(d) : v;
      }
    }
    deger = deger.trimmed();
    // Cells before any <row> go into row 0.
    if (!deger.isEmpty()) hucreKoy(t.satirlar, std::max(satir, 0), sutun, deger);
  }
  // An XML error anywhere fails the whole read.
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
  // The Windows code page is used when Qt provides it, otherwise Latin-1.
  if (utf8.hasError()) {
    QStringDecoder tr("windows-1254");
    metin = tr.isValid() ? tr(veri) : QString::fromLatin1(veri);
  }
  TabloOkuma t;
  t.satirlar = metniBol(metin);
  // Too many rows reject the whole file, as the .xlsx reader does; the .xls reader instead drops
  // extra rows through hucreKoy.
  if (static_cast<int>(t.satirlar.size()) > kEnCokSatir) return hatali(QStringLiteral("Dosyada çok fazla satır var."));
  // As in a workbook, columns past the last one read are left out: the
  // column guess looks at every column of every row.
  for (QStringList& s : t.satirlar)
    if (s.size() > kEnCokSutun) s.resize(kEnCokSutun);
  return t;
}

}  // namespace

// The suffix is compared in lower case, so "LISTE.XLSX" is read as .xlsx.
TabloOkuma tabloDosyasiOku(const QString& yol) {
  const QFileInfo bilgi(yol);
  if (!bilgi.isFile()) return hatali(QStringLiteral("Dosya bulunamadı."));
  if (bilgi.size() > kEnBuyukTabloDosyasi) return hatali(QStringLiteral("Dosya çok büyük."));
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
  // A readable file without a single non-blank cell also becomes an error, so callers get either
  // rows or an error text.
  if (t.hata.isEmpty() && t.satirlar.empty()) t.hata = QStringLiteral("Dosyada okunacak satır yok.");
  return t;
}

}  // namespace korvena::basket
