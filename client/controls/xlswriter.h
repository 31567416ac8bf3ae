// Builds the "Workbook" stream of an Excel 97–2003 file (BIFF8): workbook
// globals (code page 1200, fonts, number formats, XF records, the shared
// string table with its index), then one worksheet substream per sheet with
// its dimensions, column widths, cells and window settings. Strings are kept
// as UTF-16. The stream still has to be put into an OLE2 compound document.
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
  void setColumnWidth(int column, int pixels);
  void text(int row, int column, const QString& value, Style style = Style::General);
  void number(int row, int column, double value, Style style = Style::General);
  void boolean(int row, int column, bool value);
  void endSheet();

  // The complete stream. The writer is spent afterwards.
  std::vector<std::uint8_t> finish();

 private:
  struct Sheet {
    QString name;
    std::vector<std::uint8_t> cells;
    std::vector<std::pair<int, int>> widths;  // column, pixels
    int lastRow = -1;
    int lastColumn = -1;
  };

  bool cellHeader(std::uint16_t type, std::uint16_t size, int row, int column, Style style);
  static std::uint16_t xfOf(Style style);
  std::uint32_t sstIndex(const QString& s);

  std::vector<Sheet> sheets_;
  bool open_ = false;
  std::vector<QString> strings_;
  QHash<QString, std::uint32_t> stringIndex_;
  std::uint32_t stringRefs_ = 0;
};

}  // namespace korvena
