/*
 * Gives a table's Double columns the shared decimal format, and formats numbers with the
 * separators of the default QLocale.
 */
#include "client/domain/number_display.h"

#include <QLocale>

#include "protocol/table.h"

void OndalikBicimAyarla(korvena::Table& t) {
  for (int i = 0; i < t.columnCount(); ++i)
    if (t.column(i).type == korvena::FieldType::Double) t.setDisplayFormat(i, std::string(kOndalikBicim));
}

korvena::NumberSeparators userSeparators() {
  const QLocale locale;
  const QString decimal = locale.decimalPoint();
  // An empty decimal point falls back to "."; the grouping separator is passed on unchanged.
  return {locale.groupSeparator().toStdString(),
          (decimal.isEmpty() ? QStringLiteral(".") : decimal).toStdString()};
}

QString formatForUser(double value, std::string_view pattern) {
  return QString::fromStdString(korvena::formatNumber(value, pattern, userSeparators()));
}
