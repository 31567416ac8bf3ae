// A one-line label that shows as much of its text as fits, ending in "…",
// with the whole text as its tool tip. It never widens its layout.
#pragma once

#include <QFrame>
#include <QString>

namespace korvena {

class ElidedLabel : public QFrame {
  Q_OBJECT
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const { return text_; }
  // The text as painted at the current width.
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

}  // namespace korvena
