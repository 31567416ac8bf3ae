// TParcaliTus: the program's own push button with a two-part face (a flat
// upper half and a vertical gradient lower half), optional rounded corners, a
// frame, an optional picture left of or above the caption, and three looks:
// normal, under the pointer and pressed.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

class QShortcut;

namespace korvena {

class TParcaliTus : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QColor Renk READ renk WRITE setRenk)
  Q_PROPERTY(QColor ZeminRenk READ zeminRenk WRITE setZeminRenk)
  Q_PROPERTY(QColor UzeriRenk READ uzeriRenk WRITE setUzeriRenk)
  Q_PROPERTY(QColor PenRenk READ penRenk WRITE setPenRenk)
  Q_PROPERTY(QColor FontRenk READ fontRenk WRITE setFontRenk)
  Q_PROPERTY(double NormalBlend READ normalBlend WRITE setNormalBlend)
  Q_PROPERTY(double UzeriBlend READ uzeriBlend WRITE setUzeriBlend)
  Q_PROPERTY(int Kose READ kose WRITE setKose)
  Q_PROPERTY(int CerceveKalinligi READ cerceveKalinligi WRITE setCerceveKalinligi)
  Q_PROPERTY(QString Caption READ caption WRITE setCaption)

 public:
  enum TDurum { dNormal, dUzerinde, dBasildi };
  enum TTipi { tDikdortgen, tKoseli };
  enum TResimYeri { rSol, rUst };
  Q_ENUM(TDurum)
  Q_ENUM(TTipi)
  Q_ENUM(TResimYeri)

  explicit TParcaliTus(QWidget* parent = nullptr);
  ~TParcaliTus() override;

  // Every setter redraws the control when the value changes.
  QColor renk() const { return renk_; }
  void setRenk(const QColor& c);
  QColor zeminRenk() const { return zeminRenk_; }
  void setZeminRenk(const QColor& c);
  QColor uzeriRenk() const { return uzeriRenk_; }
  void setUzeriRenk(const QColor& c);
  QColor penRenk() const { return penRenk_; }
  void setPenRenk(const QColor& c);
  // Caption colour (the palette's button text).
  QColor fontRenk() const;
  void setFontRenk(const QColor& c);
  double normalBlend() const { return normalBlend_; }
  void setNormalBlend(double x);
  double uzeriBlend() const { return uzeriBlend_; }
  void setUzeriBlend(double x);
  // Changing the shape or the corner also redraws the parent beneath the control.
  TTipi tipi() const { return tipi_; }
  void setTipi(TTipi t);
  int kose() const { return kose_; }
  void setKose(int diameter);
  int cerceveKalinligi() const { return cerceve_; }
  void setCerceveKalinligi(int width);  // 0: no frame
  // A copy of the picture is kept. A picture without an alpha channel is made
  // transparent where it has the colour of its bottom-left pixel.
  const QPixmap& resim() const { return resim_; }
  void setResim(const QPixmap& picture);
  TResimYeri resimYeri() const { return resimYeri_; }
  void setResimYeri(TResimYeri r);
  // One line; "&" marks the accelerator key (Alt + the letter clicks).
  QString caption() const { return caption_; }
  void setCaption(const QString& text);

  TDurum durum() const { return durum_; }

  // Blend of a towards b by x per channel, rounded to the nearest, halves to even.
  static QColor blend(const QColor& a, const QColor& b, double x);
  // The flat colour and the gradient start of a state.
  QColor flatColor(TDurum state) const;
  QColor gradientStart(TDurum state) const;

  QSize sizeHint() const override;

  // A click as the platform or the accelerator reports it: calls clicked() once
  // if the control is visible and enabled.
  void click();

 signals:
  void clicked();  // OnClick

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void setDurumAndPaint(TDurum d);
  void updateShortcut();
  void paintFace(QPainter& p);

  QColor renk_;
  QColor zeminRenk_ = Qt::white;
  QColor uzeriRenk_ = QColor(192, 220, 192);
  QColor penRenk_ = QColor(128, 128, 128);
  double normalBlend_ = 0.5;
  double uzeriBlend_ = 0.4;
  TTipi tipi_ = tKoseli;
  int kose_ = 5;
  int cerceve_ = 1;
  QPixmap resim_;
  TResimYeri resimYeri_ = rSol;
  QString caption_;

  TDurum durum_ = dNormal;
  bool icinde_ = false;      // Ficinde: the pointer is inside
  bool ciziliyor_ = false;   // fciziliyor: a paint is in progress
  QShortcut* shortcut_ = nullptr;
};

}  // namespace korvena
