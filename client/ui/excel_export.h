// Export of a grid to an Excel 97–2003 workbook (the "Excel Kaydet" buttons).
#pragma once

#include <functional>

#include <QString>

class QDate;
class QWidget;

namespace korvena {

class Grid;

// The grid's shown columns in their order with their captions as headings,
// then every row the grid shows (all of them, not only those on screen; groups
// expanded, each headed by its group row). Numbers, check boxes and progress
// values are written as numbers (money columns with a #,##0.00 format), dates
// as dates, icon cells as their descriptions. More rows than a sheet holds
// continue on further sheets under the same headings, the heading row frozen
// on each. Every column is at least as wide as on screen, as its heading and
// as its widest value in its format (a date never shows as "###"). The file appears whole
// or not at all. False when it cannot be written.
bool writeXls(const Grid& grid, const QString& path);

// The name chosen in the save dialog with its extension replaced by "xls"
// ("a.xlsx" -> "a.xls", "a" -> "a.xls").
QString xlsFileName(const QString& chosen);

// The name the save dialog suggests: the view's name, the date (yyyy-MM-dd) and
// ".xls" ("Sepet 2026-12-13.xls"); characters no file name may hold become "_".
QString suggestedXlsName(const QString& viewName, const QDate& date);

// Asks for a file name (filter "Excel" *.xls*; starting in the documents
// folder, or the home folder when that is missing, with suggestedXlsName of
// today) and writes the grid to it with the extension "xls". A failure is
// reported to the user. False when cancelled or failed.
bool exportGridToExcel(const Grid& grid, QWidget* parent, const QString& viewName);

// Replaces the save dialog of exportGridToExcel with a function that gets the
// path the dialog would suggest and returns the chosen name (empty: cancelled);
// an empty function restores the dialog. For tests that must not depend on a
// file dialog's timing.
void setExcelSaveNamePrompt(std::function<QString(QWidget* parent, const QString& suggested)> prompt);

}  // namespace korvena
