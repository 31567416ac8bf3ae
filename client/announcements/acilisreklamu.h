// The opening screens window: the seller's advertisement pages shown once
// after the start-up sequence, one at a time, fetched page by page in the
// background. Left and Right page, any other key closes it; a click on a
// picture that leads somewhere closes it with OK and leaves the page's
// `arama` for the caller to act on.
#pragma once

#include <memory>

#include <QDialog>
#include <QImage>
#include <QString>

#include "protocol/baglantiu.h"

class QLabel;
class QSlider;
class QToolButton;
class QPushButton;

namespace korvena {
class BusyIndicator;
class Connection;
}  // namespace korvena

namespace korvena::announcements {

class ResimKutusu;

class Tacilisreklam : public QDialog {
  Q_OBJECT
 public:
  // Ac: the window over `owner` with its own clone of the connection and a
  // copy of the sign-in record; screen 1 starts loading at once.
  static std::unique_ptr<Tacilisreklam> Ac(QWidget* owner, const baglantiu::TSonucBilgisi& bilgi,
                                           const korvena::Connection& baglanti);
  ~Tacilisreklam() override;

  // Loads screen `i` (1-based) in the background; ignored while a page loads.
  void REsimGoster(int i);
  bool yukleniyor() const { return yukleniyor_; }

  // Handlers.
  void Button1Click();     // previous
  void Button2Click();     // next
  void cxImage1Click();    // the picture: OK when `arama` is not blank, else Cancel
  void Button1xxxClick();  // "Kapat": Cancel

  int adet = 0;            // number of screens, refreshed by every page load
  int sirasi = 1;          // the screen shown, 1-based
  QString arama;           // "Arama" of the screen shown
  baglantiu::TSonucBilgisi Bilgim;

  QLabel* baslik = nullptr;          // the screen's title
  ResimKutusu* cxImage1 = nullptr;   // the picture
  QSlider* zoom = nullptr;           // the picture's zoom
  QToolButton* Button1 = nullptr;    // previous
  QToolButton* Button2 = nullptr;    // next
  korvena::BusyIndicator* gif = nullptr;
  QLabel* sayfa = nullptr;           // "i / n"
  QPushButton* Button1xxx = nullptr; // "Kapat"

 signals:
  // A page load ended (shown or not); for tests and screenshots.
  void sayfaYuklendi();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Tacilisreklam(QWidget* owner, const baglantiu::TSonucBilgisi& bilgi, const korvena::Connection& baglanti);
  bool FormKeyDown(int key);

  std::unique_ptr<korvena::Connection> con;
  bool yukleniyor_ = false;
};

}  // namespace korvena::announcements
