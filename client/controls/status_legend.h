// The stock status legend: "Durum Açıklaması:" with the availability icons of
// the grid's status cells and their meanings, in one row.
#pragma once

class QWidget;

namespace korvena {

QWidget* statusLegend(QWidget* parent);

}  // namespace korvena
