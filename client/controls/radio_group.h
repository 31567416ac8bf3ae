// A titled group of radio buttons, each with an integer id; at most one chosen.
#pragma once

#include <vector>

#include <QGroupBox>
#include <QString>

class QButtonGroup;
class QRadioButton;

namespace korvena {

class RadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  explicit RadioGroup(const QString& title, QWidget* parent = nullptr);

  void clear();
  void addItem(const QString& text, int id);
  int count() const { return static_cast<int>(ids_.size()); }
  // Chosen option's position, -1 when none; setItemIndex(-1) chooses none.
  int itemIndex() const;
  void setItemIndex(int index);
  int selectedId() const;       // 0 when none
  QString selectedText() const;
  QRadioButton* button(int index) const;

 signals:
  void itemClicked(int index);

 private:
  QButtonGroup* group_;
  std::vector<int> ids_;
  std::vector<QRadioButton*> buttons_;
};

}  // namespace korvena
