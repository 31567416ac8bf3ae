// The date dialog of the reports: one or two dates, both starting at the
// current date and time; "Seç" confirms, any other way out cancels.
#pragma once

#include <QDialog>

class QDateTimeEdit;
class QLabel;
class QPushButton;

namespace korvena::signin {

class Ttarihsec : public QDialog {
  Q_OBJECT

 public:
  explicit Ttarihsec(QWidget* owner = nullptr);

  // Hides the second label and picker.
  void setTekTarih(bool tek);

  // The chosen values as day counts since 1899-12-30 (time as the fraction).
  double tarih1Degeri() const;
  double tarih2Degeri() const;

  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QDateTimeEdit* tarih1 = nullptr;
  QDateTimeEdit* tarih2 = nullptr;
  QPushButton* Button1 = nullptr;  // "Seç"

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace korvena::signin
