#include "client/ui/xls_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QLocale>

namespace korvena {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Record types.
constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kCodepage = 0x0042;
constexpr std::uint16_t kWindow1 = 0x003D;
constexpr std::uint16_t kDatemode = 0x0022;
constexpr std::uint16_t kFont = 0x0031;
constexpr std::uint16_t kFormat = 0x041E;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kStyle = 0x0293;
constexpr std::uint16_t kBoundsheet = 0x0085;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kExtsst = 0x00FF;
constexpr std::uint16_t kDimensions = 0x0200;
constexpr std::uint16_t kColinfo = 0x007D;
constexpr std::uint16_t kWindow2 = 0x023E;
constexpr std::uint16_t kLabelsst = 0x00FD;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kBoolerr = 0x0205;
constexpr std::uint16_t kPane = 0x0041;
constexpr std::uint16_t kSelection = 0x001D;

constexpr std::size_t kMaxRecordData = 8224;

// Number formats beyond the built-in ones.
constexpr std::uint16_t kFormatDate = 164;
constexpr std::uint16_t kFormatDateTime = 165;
constexpr std::uint16_t kBuiltinMoney = 4;  // #,##0.00

// Cell XF indexes: 0..14 are the style XFs every workbook has, 15 the default cell XF.
constexpr std::uint16_t kXfGeneral = 15;
constexpr std::uint16_t kXfHeading = 16;
constexpr std::uint16_t kXfMoney = 17;
constexpr std::uint16_t kXfDate = 18;
constexpr std::uint16_t kXfDateTime = 19;

void put8(Bytes& b, std::uint8_t v) { b.push_back(v); }
void put16(Bytes& b, std::uint16_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, std::uint16_t(v));
  put16(b, std::uint16_t(v >> 16));
}
void putDouble(Bytes& b, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  put32(b, std::uint32_t(bits));
  put32(b, std::uint32_t(bits >> 32));
}
void set32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

void record(Bytes& out, std::uint16_t type, const Bytes& data) {
  put16(out, type);
  put16(out, std::uint16_t(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

void bof(Bytes& out, std::uint16_t kind) {
  Bytes d;
  put16(d, 0x0600);  // BIFF8
  put16(d, kind);    // 0x0005 workbook globals, 0x0010 worksheet
  put16(d, 0x0DBB);  // build
  put16(d, 0x07CC);  // year
  put32(d, 0);
  put32(d, 0x00000006);
  record(out, kBof, d);
}

// Latin-1 only (font names and format strings).
void font(Bytes& out, bool bold) {
  Bytes d;
  put16(d, 200);     // 10 pt in twips
  put16(d, 0);       // no italic or strike-out
  put16(d, 0x7FFF);  // automatic colour
  put16(d, bold ? 700 : 400);
  put16(d, 0);  // no super/subscript
  put8(d, 0);   // no underline
  put8(d, 0);   // family
  put8(d, 0);   // character set
  put8(d, 0);
  const char* name = "Arial";
  put8(d, std::uint8_t(std::strlen(name)));
  put8(d, 0);  // 8-bit characters
  for (const char* p = name; *p; ++p) put8(d, std::uint8_t(*p));
  record(out, kFont, d);
}

void format(Bytes& out, std::uint16_t index, const char* text) {
  Bytes d;
  put16(d, index);
  put16(d, std::uint16_t(std::strlen(text)));
  put8(d, 0);
  for (const char* p = text; *p; ++p) put8(d, std::uint8_t(*p));
  record(out, kFormat, d);
}

void xf(Bytes& out, std::uint16_t fontIndex, std::uint16_t formatIndex, bool styleXf) {
  Bytes d;
  put16(d, fontIndex);
  put16(d, formatIndex);
  put16(d, styleXf ? 0xFFF5 : 0x0001);  // locked; a style XF has no parent, a cell XF has style 0
  put8(d, 0x20);                        // general alignment, bottom
  put8(d, 0);                           // no rotation
  put8(d, 0);                           // no indent
  put8(d, styleXf ? 0xF4 : 0xF8);       // attributes the XF sets
  put32(d, 0);                          // no borders
  put32(d, 0);
  put16(d, 0x20C0);  // automatic pattern colours
  record(out, kXf, d);
}

// A record builder that continues into CONTINUE records when the 8224-byte
// limit is reached (the shared string table).
class Continued {
 public:
  Continued(Bytes& out, std::uint16_t type) : out_(out) { begin(type); }
  std::size_t room() const { return kMaxRecordData - length_; }
  std::size_t offsetInRecord() const { return out_.size() - start_; }
  void next() {
    end();
    begin(kContinue);
  }
  void put8(std::uint8_t v) {
    korvena::put8(out_, v);
    length_ += 1;
  }
  void put16(std::uint16_t v) {
    korvena::put16(out_, v);
    length_ += 2;
  }
  void put32(std::uint32_t v) {
    korvena::put32(out_, v);
    length_ += 4;
  }
  void end() {
    out_[start_ + 2] = std::uint8_t(length_);
    out_[start_ + 3] = std::uint8_t(length_ >> 8);
  }

 private:
  void begin(std::uint16_t type) {
    start_ = out_.size();
    korvena::put16(out_, type);
    korvena::put16(out_, 0);
    length_ = 0;
  }

  Bytes& out_;
  std::size_t start_ = 0;
  std::size_t length_ = 0;
};

}  // namespace

void XlsWriter::beginSheet(const QString& name) {
  if (open_) endSheet();
  Sheet s;
  // Sheet names: at most 31 characters, none of : \ / ? * [ ].
  QString clean = name;
  for (QChar& c : clean)
    if (QStringLiteral(":\\/?*[]").contains(c)) c = QLatin1Char('_');
  s.name = clean.left(31);
  if (s.name.isEmpty()) s.name = QStringLiteral("Sayfa%1").arg(sheets_.size() + 1);
  sheets_.push_back(std::move(s));
  open_ = true;
}

void XlsWriter::endSheet() { open_ = false; }

void XlsWriter::setColumnWidth(int column, int pixels) {
  if (!open_ || column < 0 || column >= kMaxColumns) return;
  sheets_.back().widths.emplace_back(column, std::max(0, pixels));
}

void XlsWriter::freezeTopRows(int rows) {
  if (!open_) return;
  sheets_.back().frozenRows = std::clamp(rows, 0, kMaxRows - 1);
}

void XlsWriter::widen(int column, int units) {
  std::vector<int>& w = sheets_.back().contentWidth;
  if (int(w.size()) <= column) w.resize(column + 1, 0);
  w[column] = std::max(w[column], units);
}

int XlsWriter::textWidthUnits(const QString& text, bool bold) {
  // Advance widths of Arial (and its metric twins) relative to a digit, by
  // character class; generous where letters vary, so the text never clips.
  static const QString narrow = QStringLiteral(" .,:;'!|()[]ıiljfrtI-/");
  static const QString wide = QStringLiteral("mwMW@%ŞĞÖÜÇ");
  int widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    double units = 0;
    for (QChar c : line) {
      if (narrow.contains(c))
        units += 0.6;
      else if (wide.contains(c))
        units += 1.7;
      else if (c.isUpper())
        units += 1.3;
      else
        units += 1.0;
    }
    if (bold) units *= 1.12;
    widest = std::max(widest, int(std::ceil(units * 256)));
  }
  return widest;
}

QString XlsWriter::shownNumber(double value, Style style) {
  switch (style) {
    case Style::Money:
      return QLocale(QLocale::English, QLocale::UnitedStates).toString(value, 'f', 2);
    case Style::Date:
      return QStringLiteral("00.00.0000");
    case Style::DateTime:
      return QStringLiteral("00.00.0000 00:00:00");
    case Style::General:
    case Style::Heading:
      break;
  }
  // A default cell shows at most 11 characters, rounding or switching to an exponent.
  QString s = QString::number(value, 'g', 10);
  if (s.size() > 11) s = QString::number(value, 'g', 6);
  return s;
}

std::uint16_t XlsWriter::xfOf(Style style) {
  switch (style) {
    case Style::Heading: return kXfHeading;
    case Style::Money: return kXfMoney;
    case Style::Date: return kXfDate;
    case Style::DateTime: return kXfDateTime;
    case Style::General: break;
  }
  return kXfGeneral;
}

bool XlsWriter::cellHeader(std::uint16_t type, std::uint16_t size, int row, int column, Style style) {
  if (!open_ || row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns) return false;
  Sheet& s = sheets_.back();
  put16(s.cells, type);
  put16(s.cells, size);
  put16(s.cells, std::uint16_t(row));
  put16(s.cells, std::uint16_t(column));
  put16(s.cells, xfOf(style));
  s.lastRow = std::max(s.lastRow, row);
  s.lastColumn = std::max(s.lastColumn, column);
  return true;
}

std::uint32_t XlsWriter::sstIndex(const QString& s) {
  ++stringRefs_;
  auto it = stringIndex_.constFind(s);
  if (it != stringIndex_.constEnd()) return it.value();
  const auto index = std::uint32_t(strings_.size());
  strings_.push_back(s);
  stringIndex_.insert(s, index);
  return index;
}

void XlsWriter::text(int row, int column, const QString& value, Style style, bool fitColumn) {
  if (!cellHeader(kLabelsst, 10, row, column, style)) return;
  const QString kept = value.left(32767);
  if (fitColumn) widen(column, textWidthUnits(kept, style == Style::Heading));
  put32(sheets_.back().cells, sstIndex(kept));
}

void XlsWriter::number(int row, int column, double value, Style style) {
  if (!cellHeader(kNumber, 14, row, column, style)) return;
  widen(column, textWidthUnits(shownNumber(value, style), style == Style::Heading));
  putDouble(sheets_.back().cells, value);
}

void XlsWriter::boolean(int row, int column, bool value) {
  if (!cellHeader(kBoolerr, 8, row, column, Style::General)) return;
  widen(column, textWidthUnits(QStringLiteral("YANLIŞ"), false));
  put8(sheets_.back().cells, value ? 1 : 0);
  put8(sheets_.back().cells, 0);  // a boolean, not an error
}

std::vector<std::uint8_t> XlsWriter::finish() {
  open_ = false;
  if (sheets_.empty()) {
    beginSheet(QStringLiteral("Sayfa1"));
    endSheet();
  }
  Bytes out;
  bof(out, 0x0005);
  {
    Bytes d;
    put16(d, 1200);  // UTF-16
    record(out, kCodepage, d);
  }
  {
    Bytes d;
    put16(d, 0);
    put16(d, 0);
    put16(d, 0x3A5C);
    put16(d, 0x2328);
    put16(d, 0x0038);  // horizontal and vertical scroll bars, sheet tabs
    put16(d, 0);       // first sheet active
    put16(d, 0);
    put16(d, 1);
    put16(d, 0x0258);
    record(out, kWindow1, d);
  }
  {
    Bytes d;
    put16(d, 0);  // dates count from 1900
    record(out, kDatemode, d);
  }
  // Fonts 0..3 (index 4 does not exist in BIFF): regular, bold, regular, regular.
  font(out, false);
  font(out, true);
  font(out, false);
  font(out, false);
  format(out, kFormatDate, "dd.mm.yyyy");
  format(out, kFormatDateTime, "dd.mm.yyyy hh:mm:ss");
  for (int i = 0; i < 15; ++i) xf(out, i == 0 ? 0 : 1, 0, true);
  xf(out, 0, 0, false);                // 15 general
  xf(out, 1, 0, false);                // 16 heading (bold)
  xf(out, 0, kBuiltinMoney, false);    // 17 money
  xf(out, 0, kFormatDate, false);      // 18 date
  xf(out, 0, kFormatDateTime, false);  // 19 date and time
  {
    Bytes d;
    put16(d, 0x8000);  // built-in style on XF 0
    put8(d, 0);        // "Normal"
    put8(d, 0xFF);
    record(out, kStyle, d);
  }
  std::vector<std::size_t> sheetOffsetAt;
  for (const Sheet& s : sheets_) {
    Bytes d;
    sheetOffsetAt.push_back(out.size() + 4);
    put32(d, 0);  // stream offset of the sheet's BOF, set below
    put8(d, 0);   // visible
    put8(d, 0);   // worksheet
    put8(d, std::uint8_t(s.name.size()));
    put8(d, 1);  // UTF-16
    for (QChar c : s.name) put16(d, c.unicode());
    record(out, kBoundsheet, d);
  }

  // Shared strings, with an index entry for every dsst-th string.
  const std::uint32_t unique = std::uint32_t(strings_.size());
  const std::uint32_t dsst = std::max<std::uint32_t>(8, (unique + 127) / 128);
  std::vector<std::pair<std::uint32_t, std::uint16_t>> buckets;
  {
    Continued sst(out, kSst);
    sst.put32(stringRefs_);
    sst.put32(unique);
    for (std::uint32_t i = 0; i < unique; ++i) {
      const QString& s = strings_[i];
      // The 3-byte string header and its first character never split.
      if (sst.room() < 3 + (s.isEmpty() ? 0 : 2)) sst.next();
      if (i % dsst == 0) buckets.emplace_back(std::uint32_t(out.size()), std::uint16_t(sst.offsetInRecord()));
      sst.put16(std::uint16_t(s.size()));
      sst.put8(0x01);  // UTF-16 characters
      int pos = 0;
      while (pos < s.size()) {
        std::size_t fit = sst.room() / 2;
        if (fit == 0) {
          sst.next();
          sst.put8(0x01);  // a continued string restates its character width
          continue;
        }
        const int n = std::min<int>(int(fit), int(s.size()) - pos);
        for (int k = 0; k < n; ++k) sst.put16(s[pos + k].unicode());
        pos += n;
      }
    }
    sst.end();
  }
  {
    Bytes d;
    put16(d, std::uint16_t(dsst));
    for (const auto& [ib, cb] : buckets) {
      put32(d, ib);
      put16(d, cb);
      put16(d, 0);
    }
    record(out, kExtsst, d);
  }
  record(out, kEof, {});

  for (std::size_t i = 0; i < sheets_.size(); ++i) {
    const Sheet& s = sheets_[i];
    set32(out, sheetOffsetAt[i], std::uint32_t(out.size()));
    bof(out, 0x0010);
    // Widths in 1/256 of the width of "0" (7 px in the default font): the
    // wider of the asked width and the content, each with padding.
    std::vector<int> widths(s.contentWidth.size(), 0);
    for (std::size_t c = 0; c < s.contentWidth.size(); ++c)
      if (s.contentWidth[c] > 0) widths[c] = s.contentWidth[c] + 640;
    for (const auto& [column, pixels] : s.widths) {
      if (int(widths.size()) <= column) widths.resize(column + 1, 0);
      widths[column] = std::max(widths[column], (pixels * 256 + 6) / 7 + 128);
    }
    for (int column = 0; column < int(widths.size()); ++column) {
      if (widths[column] <= 0) continue;
      Bytes d;
      put16(d, std::uint16_t(column));
      put16(d, std::uint16_t(column));
      put16(d, std::uint16_t(std::min(255 * 256, widths[column])));
      put16(d, kXfGeneral);
      put16(d, 0);
      put16(d, 0);
      record(out, kColinfo, d);
    }
    {
      Bytes d;
      put32(d, 0);
      put32(d, std::uint32_t(s.lastRow + 1));
      put16(d, 0);
      put16(d, std::uint16_t(s.lastColumn + 1));
      put16(d, 0);
      record(out, kDimensions, d);
    }
    out.insert(out.end(), s.cells.begin(), s.cells.end());
    {
      Bytes d;
      // Grid lines, headers, zeros, automatic grid colour, outline symbols;
      // the first sheet is selected and shown; frozen panes without a split.
      std::uint16_t options = i == 0 ? 0x06B6 : 0x00B6;
      if (s.frozenRows > 0) options |= 0x0108;
      put16(d, options);
      put16(d, 0);
      put16(d, 0);
      put32(d, 64);
      put16(d, 0);
      put16(d, 0);
      put32(d, 0);
      record(out, kWindow2, d);
    }
    if (s.frozenRows > 0) {
      Bytes d;
      put16(d, 0);                             // no columns frozen
      put16(d, std::uint16_t(s.frozenRows));   // rows above the split
      put16(d, std::uint16_t(s.frozenRows));   // first row shown below it
      put16(d, 0);                             // first column shown
      put16(d, 2);                             // the lower pane is active
      record(out, kPane, d);
      Bytes sel;
      put8(sel, 2);  // lower pane
      put16(sel, std::uint16_t(s.frozenRows));
      put16(sel, 0);
      put16(sel, 0);
      put16(sel, 1);  // one range: the active cell
      put16(sel, std::uint16_t(s.frozenRows));
      put16(sel, std::uint16_t(s.frozenRows));
      put8(sel, 0);
      put8(sel, 0);
      record(out, kSelection, sel);
    }
    record(out, kEof, {});
  }
  sheets_.clear();
  strings_.clear();
  stringIndex_.clear();
  stringRefs_ = 0;
  return out;
}

}  // namespace korvena
