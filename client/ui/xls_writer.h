// Builds the "Workbook" stream of an Excel 97–2003 file (BIFF8): workbook
// globals (code page 1200, fonts, number formats, XF records, the shared
// string table with its index), then one worksheet substream per sheet with
// its dimensions, column widths, cells and window settings (heading rows
// may be frozen). Every column is made at least as wide as its widest
// cell shown in its format, so no value appears cut or as "###". Strings are
// kept as UTF-16. The stream still has to be put into an OLE2 compound document.
#pragma once

#include <cstdint>
#include <vector>

#include <QHash>
#include <QString>

namespace korvena {

class XlsWriter {
 public:
  enum class Style { General, Heading, Money, Date, DateTime };

  static constexpr int kMaxRows = 65536;
  static constexpr int kMaxColumns = 256;

  // Sheets are written one after the other; cells of a sheet in any order.
  // Rows and columns outside the BIFF8 limits are ignored.
  void beginSheet(const QString& name);
  // The least width of a column; the content may widen it.
  void setColumnWidth(int column, int pixels);
  // Keeps the sheet's first `rows` rows in view while scrolling (headings).
  void freezeTopRows(int rows);
  // A text that may run over empty neighbours (a group heading) passes
  // fitColumn false and leaves the column's width alone.
  void text(int row, int column, const QString& value, Style style = Style::General, bool fitColumn = true);
  void number(int row, int column, double value, Style style = Style::General);
  void boolean(int row, int column, bool value);
  void endSheet();

  // The complete stream. The writer is spent afterwards.
  std::vector<std::uint8_t> finish();

  // The shown text of a number in a style (General as a spreadsheet shows it
  // in a default cell, Money as #,##0.00, dates as dd.mm.yyyy[ hh:mm:ss]).
  static QString shownNumber(double value, Style style);
  // The width a text needs in 1/256 of the width of a digit ("0").
  static int textWidthUnits(const QString& text, bool bold);

 private:
  struct Sheet {
    QString name;
    std::vector<std::uint8_t> cells;
    std::vector<std::pair<int, int>> widths;  // column, pixels
    std::vector<int> contentWidth;            // per column, in 1/256 of a digit's width
    int lastRow = -1;
    int lastColumn = -1;
    int frozenRows = 0;
  };

  bool cellHeader(std::uint16_t type, std::uint16_t size, int row, int column, Style style);
  void widen(int column, int units);
  static std::uint16_t xfOf(Style style);
  std::uint32_t sstIndex(const QString& s);

  std::vector<Sheet> sheets_;
  bool open_ = false;
  std::vector<QString> strings_;
  QHash<QString, std::uint32_t> stringIndex_;
  std::uint32_t stringRefs_ = 0;
};

}  // namespace korvena
