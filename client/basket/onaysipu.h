// The order confirmation window "Sipariş Onay": the order's summary in a
// fixed-pitch font and the question, answered by "Evet" (Accepted) or "Hayır"
// (Rejected). It has no logic of its own: the sender fills `ozet` and reads
// the result. The window always fits its screen: a long summary wraps and
// scrolls while the question and the buttons stay in view.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QScrollArea;

namespace korvena::basket {

class TONAYSIP : public QDialog {
  Q_OBJECT
 public:
  explicit TONAYSIP(QWidget* parent = nullptr);

  QLabel* ozet = nullptr;  // the summary, lines separated by "\r\n"
  QScrollArea* ozetAlani = nullptr;
  QLabel* soru = nullptr;
  QPushButton* evet = nullptr;
  QPushButton* hayir = nullptr;

  void setOzet(const QString& text);

 private:
  void yerlestir();
};

}  // namespace korvena::basket
