/*
 * Turns a grid's shown columns and rows into an XLS workbook and saves it. writeXls starts a sheet
 * with a frozen heading row and writes each data row through writeRow, or each group's caption row
 * followed by its rows. It opens a new sheet whenever the current one reaches XlsWriter::kMaxRows.
 * The finished Workbook stream is wrapped in a compound file and written through QSaveFile.
 * exportGridToExcel asks for a name (the dialog, or a prompt installed by setExcelSaveNamePrompt),
 * forces the .xls extension, writes the file and reports a failure in a message.
 */
#include "client/ui/excel_export.h"

#include <cmath>

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QTableView>

#include "client/controls/compound_file.h"
#include "client/controls/grid.h"
#include "client/controls/grid_model.h"
#include "client/ui/xls_writer.h"
#include "client/platform/folders.h"
#include "client/ui/utils_ui.h"
#include "protocol/table.h"

namespace korvena {

namespace {

// A display format counts as money when it holds a decimal point: "#,##0.00" gives true, "#,##0"
// gives false.
bool isMoneyFormat(const std::string& format) { return format.find('.') != std::string::npos; }

// Writes one data row's shown cells.
void writeRow(XlsWriter& xls, const GridModel& model, const std::vector<int>& columns, int tableRow, int sheetRow) {
  // Sheet column i is the i-th shown column, so a skipped Image or Button cell leaves its sheet
  // column empty instead of shifting later columns left.
  for (int i = 0; i < int(columns.size()); ++i) {
    const int c = columns[i];
    const GridColumn& col = model.columns()[c];
    switch (col.kind) {
      case CellKind::Image:
      case CellKind::Button:
        continue;
      case CellKind::Status:
      case CellKind::YesNo:
      case CellKind::Picture:
      case CellKind::Custom: {
        // These kinds write the model's display text, not the raw value; an empty text writes no
        // cell.
        const QString text = model.cellText(tableRow, c);
        if (!text.isEmpty()) xls.text(sheetRow, i, text);
        continue;
      }
      case CellKind::Check:
      case CellKind::Progress: {
        // The raw value is written as a number; a missing or null value leaves the cell empty.
        const Value* v = model.cellValue(tableRow, c);
        if (v && !isNull(*v)) xls.number(sheetRow, i, toDouble(*v));
        continue;
      }
      case CellKind::Text:
      case CellKind::Number:
        break;
    }
    // Only Text and Number kinds get here, and from this point the field type, not the column
    // kind, decides how the value is written.
    const Value* v = model.cellValue(tableRow, c);
    if (!v || isNull(*v)) continue;
    switch (model.cellType(c)) {
      case FieldType::Integer:
      case FieldType::Int64:
      case FieldType::Double:
      case FieldType::Currency: {
        const double d = toDouble(*v);
        // An infinite or NaN value is written as the model's text, because a number cell cannot
        // hold it.
        if (!std::isfinite(d)) {
          xls.text(sheetRow, i, model.cellText(tableRow, c));
          break;
        }
        const std::string format = model.displayFormat(c);
        // Money style needs a non-empty format with a decimal point; any other format, an empty
        // one included, writes General.
        xls.number(sheetRow, i, d,
                   !format.empty() && isMoneyFormat(format) ? XlsWriter::Style::Money : XlsWriter::Style::General);
        break;
      }
      case FieldType::Date:
        xls.number(sheetRow, i, toDouble(*v), XlsWriter::Style::Date);
        break;
      case FieldType::DateTime:
        xls.number(sheetRow, i, toDouble(*v), XlsWriter::Style::DateTime);
        break;
      case FieldType::Boolean:
        xls.boolean(sheetRow, i, toBool(*v));
        break;
      case FieldType::Text: {
        const QString text = model.cellText(tableRow, c);
        if (!text.isEmpty()) xls.text(sheetRow, i, text);
        break;
      }
      // Blob fields write no cell.
      case FieldType::Blob:
        break;
    }
  }
}

}  // namespace

bool writeXls(const Grid& grid, const QString& path) {
  // The static_cast requires the grid's view to hold a GridModel.
  const auto* model = static_cast<const GridModel*>(grid.view()->model());
  const std::vector<int> columns = grid.shownColumns();
  // With no shown columns, or more than one sheet can hold, nothing is written and the result is
  // false.
  if (columns.empty() || int(columns.size()) > XlsWriter::kMaxColumns) return false;

  XlsWriter xls;
  int sheetNo = 0;
  int sheetRow = 0;
  // Each sheet is numbered from 1. It gets every shown column's width and heading in row 0, using
  // the field name when the caption is empty, and sets sheetRow to 1 for the first data row.
  auto startSheet = [&] {
    xls.beginSheet(QStringLiteral("Sayfa%1").arg(++sheetNo));
    for (int i = 0; i < int(columns.size()); ++i) {
      const GridColumn& c = model->columns()[columns[i]];
      xls.setColumnWidth(i, grid.columnWidth(c.field));
      xls.text(0, i, c.caption.isEmpty() ? c.field : c.caption, XlsWriter::Style::Heading);
    }
    xls.freezeTopRows(1);
    sheetRow = 1;
  };
  // Hands out the next sheet row. When the sheet is full (sheetRow has reached kMaxRows), a new
  // sheet is started first, so each sheet holds its heading plus kMaxRows - 1 data or group rows.
  auto nextRow = [&] {
    if (sheetRow >= XlsWriter::kMaxRows) startSheet();
    return sheetRow++;
  };

  startSheet();
  // With a group column, each group writes a heading-styled caption in column 0 and then its rows.
  // Otherwise the model's data rows are written in order.
  if (model->groupColumn() >= 0) {
    for (int g = 0; g < int(model->groups().size()); ++g) {
      xls.text(nextRow(), 0, model->groupCaption(g), XlsWriter::Style::Heading, false);
      for (int r : model->groups()[g].rows) writeRow(xls, *model, columns, r, nextRow());
    }
  } else {
    for (int r : model->dataRows()) writeRow(xls, *model, columns, r, nextRow());
  }
  xls.endSheet();
  const std::vector<std::uint8_t> workbook = xls.finish();

  // The compound file holding the Workbook stream, written beside the target
  // and renamed over it: never a half-written file.
  const std::vector<std::uint8_t> file = writeCompoundFile({{"Workbook", workbook}});
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return false;
  const auto size = qint64(file.size());
  // A short write cancels the save, so the target keeps its previous content. On success, commit's
  // result becomes the function's result.
  if (out.write(reinterpret_cast<const char*>(file.data()), size) != size) {
    out.cancelWriting();
    return false;
  }
  return out.commit();
}

// Only the extension of the file-name part is replaced, so a dot in a folder name is kept: for
// "/a.b/c.xlsx", name is "c.xlsx" and dot is 1, giving "/a.b/" + "c" + ".xls".
QString xlsFileName(const QString& chosen) {
  const QString name = QFileInfo(chosen).fileName();
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  const QString base = dot >= 0 ? name.left(dot) : name;
  return chosen.left(chosen.size() - name.size()) + base + QStringLiteral(".xls");
}

QString suggestedXlsName(const QString& viewName, const QDate& date) {
  QString name = viewName.trimmed();
  for (QChar& c : name) {
    if (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c)) c = QLatin1Char('_');
  }
  if (!name.isEmpty()) name += QLatin1Char(' ');
  return name + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".xls");
}

namespace {

using SavePrompt = std::function<QString(QWidget*, const QString&)>;

// A function-local static holds the installed prompt; while it is empty, the file dialog is used.
SavePrompt& savePrompt() {
  static SavePrompt prompt;
  return prompt;
}

QString askSaveName(QWidget* parent, const QString& viewName) {
  const QString folder = platform::saveFolder();
  const QString suggested = QDir(folder).filePath(suggestedXlsName(viewName, QDate::currentDate()));
  // An installed prompt gets the suggested path (the save folder joined with today's suggested
  // name), and its answer is returned unchanged.
  if (savePrompt()) return savePrompt()(parent, suggested);
  QFileDialog dialog(parent, QStringLiteral("Excel Kaydet"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QStringLiteral("Excel (*.xls*)"));
  // No overwrite question is asked; the chosen file is replaced through QSaveFile.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setDirectory(folder);
  dialog.selectFile(suggested);
  // A cancel or an empty selection returns an empty string, which exportGridToExcel treats as
  // cancelled.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

}  // namespace

void setExcelSaveNamePrompt(SavePrompt prompt) { savePrompt() = std::move(prompt); }

bool exportGridToExcel(const Grid& grid, QWidget* parent, const QString& viewName) {
  const QString chosen = askSaveName(parent, viewName);
  if (chosen.isEmpty()) return false;
  // The written path always ends in .xls, whatever extension was chosen, and the error message
  // shows that path with native separators.
  const QString path = xlsFileName(chosen);
  if (!writeXls(grid, path)) {
    MesajGoster(QStringLiteral("Excel dosyası yazılamadı:\n%1").arg(QDir::toNativeSeparators(path)), mtHata, {mbOK},
                mbOK);
    return false;
  }
  return true;
}

}  // namespace korvena
