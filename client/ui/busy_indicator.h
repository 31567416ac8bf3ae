// A small animated "working" sign: a ring of dots turning while the widget is
// visible. Hidden at rest; the tab loads show it while they run.
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace korvena {

class BusyIndicator : public QWidget {
  Q_OBJECT
 public:
  explicit BusyIndicator(QWidget* parent = nullptr);

  void setColor(const QColor& color);
  QSize sizeHint() const override { return {24, 24}; }
  // True while the animation runs (exactly while the widget is visible).
  bool isAnimating() const { return timer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  QTimer timer_;
  int step_ = 0;
  QColor color_{110, 60, 160};
};

}  // namespace korvena
