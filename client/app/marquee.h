// The scrolling text strip: items move from right to left one after the other,
// `spacing` pixels apart, and start again from the right once the last has
// left. An item is plain text or simple HTML, on one line: plain formatting
// only (see sadeHtml); HTML never loads resources (no files, no network).
#pragma once

#include <vector>

#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace korvena {

// The formatting the strip renders of an HTML item: b, strong, i, em, u, s,
// strike, del, sub, sup, small, big, font (color, size, face) and span (a
// style of color, background-color, font-weight, font-style, font-size,
// font-family, text-decoration). Other tags are dropped with their text kept
// (script, style, head and title lose their text too; line and block breaks
// become a blank); comments go; attributes other than those, and values
// naming a url, are dropped. Text and entities are kept as they are.
QString sadeHtml(const QString& html);

class Marquee : public QWidget {
  Q_OBJECT
 public:
  explicit Marquee(QWidget* parent = nullptr);

  void start();
  void stop();
  bool isRunning() const { return running_; }

  void clear();
  void addItem(const QString& text, bool html);
  int itemCount() const { return int(items_.size()); }
  QString itemText(int i) const { return items_.at(i).text; }
  bool itemIsHtml(int i) const { return items_.at(i).html; }

  void setSpacing(int pixels);
  int spacing() const { return spacing_; }
  // Pixels moved per tick and the tick interval.
  void setSpeed(int pixelsPerTick, int intervalMs);

  QSize sizeHint() const override { return {400, 40}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  struct Item {
    QString text;
    bool html = false;
    QPixmap picture;
  };
  void render(Item& item) const;
  void tick();
  int totalWidth() const;

  std::vector<Item> items_;
  QTimer timer_;
  bool running_ = false;
  int spacing_ = 5;
  int step_ = 2;
  int offset_ = 0;  // x of the first item
  bool enterOnShow_ = false;
};

}  // namespace korvena
