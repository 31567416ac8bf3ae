#include "client/announcements/acilisreklamu.h"

#include <optional>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/announcements/hex_decode.h"
#include "client/announcements/picture_box.h"
#include "client/ui/async.h"
#include "client/ui/call.h"
#include "client/ui/busy_indicator.h"
#include "client/ui/theme.h"
#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "client/ui/server_call.h"

namespace korvena::announcements {

namespace {

// What the background step of one page brings back.
struct Sayfa {
  int adet = 0;
  std::optional<mobilstokunit::TAcilisEkran> ekran;
  QImage resim;         // null when the screen has no picture or it cannot be read
};

// EkranGetir: the count and screen `i`; the picture is decoded here, off the
// user interface thread.
Sayfa EkranGetir(korvena::TServerMethods1Client& server, int i) {
  Sayfa sayfa;
  sayfa.adet = server.AcilisReklamAdet();
  sayfa.ekran = server.AcilisREklamVer(i - 1);
  if (!sayfa.ekran || sayfa.ekran->Resim().empty()) return sayfa;
  try {
    const QByteArray bytes = HexCoz(sayfa.ekran->Resim());
    sayfa.resim.loadFromData(bytes);
  } catch (const HexHatasi&) {
    // A damaged picture: the page shows its title without one.
  }
  return sayfa;
}

bool sadeceDegistirici(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::unique_ptr<Tacilisreklam> Tacilisreklam::Ac(QWidget* owner, const baglantiu::TSonucBilgisi& bilgi,
                                                 const korvena::Connection& baglanti) {
  std::unique_ptr<Tacilisreklam> w(new Tacilisreklam(owner, bilgi, baglanti));
  w->REsimGoster(1);
  return w;
}

Tacilisreklam::Tacilisreklam(QWidget* owner, const baglantiu::TSonucBilgisi& bilgi,
                             const korvena::Connection& baglanti)
    : QDialog(owner), Bilgim(bilgi), con(baglanti.clone()) {
  setObjectName(QStringLiteral("acilisreklam"));
  // No caption text. An empty title would not do: the window system shows
  // the program's name in its place.
  setWindowTitle(QStringLiteral(" "));
  setFixedSize(606, 480);
  setFocusPolicy(Qt::StrongFocus);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(3, 0, 3, 0);
  layout->setSpacing(0);

  baslik = new QLabel(this);
  baslik->setObjectName(QStringLiteral("baslik"));
  QFont f = baslik->font();
  f.setBold(true);
  f.setPixelSize(17);
  baslik->setFont(f);
  baslik->setAlignment(Qt::AlignCenter);
  baslik->setContentsMargins(10, 10, 10, 10);
  baslik->setFixedHeight(42);
  layout->addWidget(baslik);

  cxImage1 = new ResimKutusu(this);
  cxImage1->setObjectName(QStringLiteral("cxImage1"));
  cxImage1->setFixedSize(600, 400);
  layout->addWidget(cxImage1, 0, Qt::AlignHCenter);

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(6, 3, 6, 3);
  bar->setSpacing(6);
  Button1 = new QToolButton(this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setIcon(korvena::themeIcon(QStringLiteral("onceki")));
  Button1->setToolTip(QStringLiteral("Önceki"));
  Button2 = new QToolButton(this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setIcon(korvena::themeIcon(QStringLiteral("sonraki")));
  Button2->setToolTip(QStringLiteral("Sonraki"));
  for (QToolButton* b : {Button1, Button2}) {
    b->setIconSize(QSize(24, 24));
    b->setAutoRaise(true);
  }
  gif = new korvena::BusyIndicator(this);
  gif->setObjectName(QStringLiteral("gif"));
  gif->setFixedSize(24, 24);
  QSizePolicy keep = gif->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  gif->setSizePolicy(keep);
  gif->hide();
  sayfa = new QLabel(this);
  sayfa->setObjectName(QStringLiteral("sayfa"));
  sayfa->setMinimumWidth(60);
  zoom = new QSlider(Qt::Horizontal, this);
  zoom->setObjectName(QStringLiteral("zoom"));
  zoom->setRange(ResimKutusu::kEnAz, ResimKutusu::kEnCok);
  zoom->setValue(ResimKutusu::kEnAz);
  zoom->setFixedWidth(140);
  zoom->setToolTip(QStringLiteral("Yakınlaştır"));
  Button1xxx = new QPushButton(QStringLiteral("Kapat"), this);
  Button1xxx->setObjectName(QStringLiteral("Button1xxx"));
  bar->addWidget(Button1);
  bar->addWidget(Button2);
  bar->addWidget(gif);
  bar->addWidget(sayfa);
  bar->addStretch(1);
  bar->addWidget(zoom);
  bar->addWidget(Button1xxx);
  layout->addLayout(bar, 1);

  connect(Button1, &QToolButton::clicked, this, &Tacilisreklam::Button1Click);
  connect(Button2, &QToolButton::clicked, this, &Tacilisreklam::Button2Click);
  connect(cxImage1, &ResimKutusu::clicked, this, &Tacilisreklam::cxImage1Click);
  connect(Button1xxx, &QPushButton::clicked, this, &Tacilisreklam::Button1xxxClick);
  connect(zoom, &QSlider::valueChanged, cxImage1, &ResimKutusu::setZoom);

  // Keys go to the window first, whichever part has the focus.
  installEventFilter(this);
  for (QWidget* w : findChildren<QWidget*>()) {
    w->setFocusPolicy(Qt::NoFocus);
    w->installEventFilter(this);
  }
}

Tacilisreklam::~Tacilisreklam() = default;

void Tacilisreklam::REsimGoster(int i) {
  if (yukleniyor_) return;
  yukleniyor_ = true;
  Button1->setEnabled(false);
  Button2->setEnabled(false);
  gif->show();
  korvena::call(
      this, *con, [i](korvena::TServerMethods1Client& server) { return EkranGetir(server, i); },
      [this, i](korvena::CallResult<Sayfa> sonuc) {
        // Not reached: the connection message first; a failing call: the error
        // report last. Either way the previous page stays.
        const bool baglantiHatasi = korvena::isConnectionError(sonuc.error());
        if (baglantiHatasi) sonuc.showMessage();
        if (sonuc.ok()) {
          adet = sonuc->adet;
          // The page number moves only with a page shown: a failed load leaves
          // the previous page and its number.
          if (sonuc->ekran) {
            sirasi = i;
            baslik->setText(QString::fromStdString(sonuc->ekran->Baslik()));
            arama = QString::fromStdString(sonuc->ekran->Arama());
            zoom->setValue(ResimKutusu::kEnAz);
            cxImage1->setImage(sonuc->resim);
          }
          sayfa->setText(QStringLiteral("%1 / %2").arg(sirasi).arg(adet));
        }
        Button1->setEnabled(true);
        Button2->setEnabled(true);
        gif->hide();
        yukleniyor_ = false;
        emit sayfaYuklendi();
        if (!baglantiHatasi) sonuc.showError();
      });
}

void Tacilisreklam::Button1Click() {
  if (yukleniyor_ || sirasi <= 1) return;
  REsimGoster(sirasi - 1);
}

void Tacilisreklam::Button2Click() {
  if (yukleniyor_ || sirasi >= adet) return;
  REsimGoster(sirasi + 1);
}

void Tacilisreklam::cxImage1Click() {
  if (arama.trimmed().isEmpty())
    reject();
  else
    accept();
}

void Tacilisreklam::Button1xxxClick() { reject(); }

bool Tacilisreklam::FormKeyDown(int key) {
  if (key == Qt::Key_Left) {
    Button1Click();
  } else if (key == Qt::Key_Right) {
    Button2Click();
  } else if (sadeceDegistirici(key)) {
    // A modifier alone is not a key press of its own (Alt+Tab, Ctrl+...).
    return false;
  } else {
    reject();
  }
  return true;
}

bool Tacilisreklam::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (FormKeyDown(key->key())) return true;
  } else if (event->type() == QEvent::ShortcutOverride) {
    // Keys are the window's: no shortcut of a child takes them first.
    auto* key = static_cast<QKeyEvent*>(event);
    if (!sadeceDegistirici(key->key())) {
      event->accept();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace korvena::announcements
