/*
 * Builds one styled row: a heading label, then an icon label and a text label for each status code
 * in the listed order, then a stretch that keeps the row packed to the left.
 */
#include "client/controls/status_legend.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

#include "client/controls/cell_icons.h"

namespace korvena {

QWidget* statusLegend(QWidget* parent) {
  auto* legend = new QWidget(parent);
  legend->setObjectName(QStringLiteral("durumaciklamasi"));
  // Lets a style sheet aimed at the object name paint a background on this plain QWidget.
  legend->setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(legend);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(0);
  row->addWidget(new QLabel(QStringLiteral("Durum Açıklaması:    "), legend));
  // Legend order; the codes are those of the availability column.
  const std::pair<int, QString> items[] = {
      {1, QStringLiteral(" Stok mevcut  ")},       {2, QStringLiteral(" Telefon Açınız  ")},
      {3, QStringLiteral(" Yolda  ")},             {5, QStringLiteral(" Tedarik Sürecinde ")},
      {4, QStringLiteral(" Özel Sipariş  ")},      {0, QStringLiteral(" Yok  ")},
  };
  for (const auto& [code, text] : items) {
    auto* icon = new QLabel(legend);
    // Each icon gets its own object name from its code, e.g. code 3 gives "durum3", so a style
    // sheet can address it.
    icon->setObjectName(QStringLiteral("durum%1").arg(code));
    icon->setFixedSize(24, 24);
    // The icon is asked for at the label's fixed 24 px size.
    icon->setPixmap(durumIcon(code, 24));
    row->addWidget(icon);
    row->addWidget(new QLabel(text, legend));
  }
  row->addStretch(1);
  return legend;
}

}  // namespace korvena
