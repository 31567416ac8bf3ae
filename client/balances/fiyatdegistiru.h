// "Fiyat Değiştir": a new unit price and discount for one order line, with
// the net and VAT-inclusive prices they give.
#pragma once

#include <QDialog>

class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace korvena::balances {

// The net of price `p` less discount `d` percent; a discount of 0 or less
// leaves the price.
double NetFiyat(double p, double d);

class Tfiyatdegistir : public QDialog {
  Q_OBJECT
 public:
  // `kdv`: the line's VAT rate in percent, for the VAT-inclusive preview.
  explicit Tfiyatdegistir(double kdv, QWidget* parent = nullptr);

  QDoubleSpinBox* fiyat = nullptr;     // "Fiyat:"
  QDoubleSpinBox* indirim = nullptr;   // "İndirim Oranı %:", at most 100
  QLabel* netfiyat = nullptr;          // "Net Fiyat:" preview
  QLabel* kdvdahil = nullptr;          // "KDV Dahil Fiyat:" preview
  QPushButton* Degistir = nullptr;
  QPushButton* Vazgec = nullptr;

  // Recomputes the previews from the boxes' text (unreadable text counts as 0).
  void onizle();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  double kdv_;
};

}  // namespace korvena::balances
