// A read-only picture that fits its box at zoom 100 and grows up to 400 %;
// dragging pans a zoomed picture, a click without a drag is `clicked`. The
// hand cursor says that the picture leads somewhere.
#pragma once

#include <QImage>
#include <QPoint>
#include <QScrollArea>

class QLabel;

namespace korvena::announcements {

class ResimKutusu : public QScrollArea {
  Q_OBJECT
 public:
  static constexpr int kEnAz = 100;
  static constexpr int kEnCok = 400;

  explicit ResimKutusu(QWidget* parent = nullptr);

  // A null image empties the box.
  void setImage(const QImage& image);
  const QImage& image() const { return image_; }
  bool hasImage() const { return !image_.isNull(); }

  // Percent of the fitted size, kept within kEnAz..kEnCok.
  void setZoom(int percent);
  int zoom() const { return zoom_; }

 signals:
  void clicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();

  QLabel* label_ = nullptr;
  QImage image_;
  int zoom_ = kEnAz;
  QPoint pressAt_;
  QPoint scrollAtPress_;
  bool pressed_ = false;
  bool dragged_ = false;
};

}  // namespace korvena::announcements
