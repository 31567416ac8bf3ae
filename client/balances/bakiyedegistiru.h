// "Bakiye Değiştir": the new open balance of one order line (1 to 1000).
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QSpinBox;

namespace korvena::balances {

class Tbakiyedegistir : public QDialog {
  Q_OBJECT
 public:
  explicit Tbakiyedegistir(QWidget* parent = nullptr);

  QLabel* barkod = nullptr;      // "Barkod:"
  QLabel* aciklama = nullptr;    // "Açıklama:"
  QLabel* finishkod = nullptr;   // "Finish Kod:"
  QLabel* marka = nullptr;       // "Marka:"
  QLabel* model = nullptr;       // "Model:"
  QLabel* alinan = nullptr;      // "Alınan sipariş:"
  QLabel* teslim = nullptr;      // "Teslim Edilen:"
  QLabel* elimizde = nullptr;    // "Elimizde:"
  QLabel* eskibakiye = nullptr;  // "Eski bakiye:"
  QSpinBox* yenibakiye = nullptr;  // "Yeni bakiye:", 1..1000, starts at 1
  QPushButton* Degistir = nullptr;
  QPushButton* Vazgec = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// A quantity in its shortest form with the user's decimal separator: 3, 2,5.
QString KisaSayi(double value);

}  // namespace korvena::balances
