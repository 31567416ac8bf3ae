/*
 * Builds the stock detail dialog and its two input widgets, and fetches the picture and
 * cross-reference numbers that fill it. TParaAlani keeps its amount in value_ and re-renders its
 * text only from it. TAdetKutusu leaves unacceptable quantity text in place, so adet() and
 * gecerli() can report it. Every text change of the quantity box reaches adetChange, which
 * recomputes geneltutar. Enter in the quantity box goes through accept, which refuses an
 * unacceptable quantity; Enter in the money fields is swallowed. StokResmiGetir and
 * CaprazNumaralariGetir run server calls whose callbacks call setResim, setCaprazNumaralar or
 * baglantiHatasiBildir on the window.
 */
#include "client/catalogue/stokayarintiu.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>

#include "client/ui/call.h"
#include "client/controls/parcalitus.h"
#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "client/ui/utils_ui.h"
#include "client/ui/window_calls.h"

namespace korvena::catalogue {

namespace {

// Read size used by resimKopyala; a read shorter than this ends the copy, so a 2500-byte stream is
// read as 1024, 1024, then 452.
constexpr int kBlok = 1024;

// Rounding goes through korvena::Yuvarla with the user's separators; every total computed below
// uses it.
double yuvarla(double x) { return korvena::Yuvarla(x, userSeparators()); }

// The warning text is built from the box's current range, so with the dialog's 1..10000 it names 1
// and 10000. The same text serves the inline label and the accept message.
QString adetUyarisi(const QSpinBox& kutu) {
  return QStringLiteral("Adet %1 ile %2 arasında bir tam sayı olmalıdır.").arg(kutu.minimum()).arg(kutu.maximum());
}

// Type prefix for the picture error message: a korvena::ServerError is named as such, and any
// other std::exception as Exception.
QString turAdi(const std::exception& e) {
  if (dynamic_cast<const korvena::ServerError*>(&e)) return QStringLiteral("ServerError");
  return QStringLiteral("Exception");
}

}  // namespace

// Starts read-only, showing a formatted 0. textEdited fires only for user typing, not for setText;
// it parses the text with the user's separators into value_, and text that does not parse leaves
// value_ unchanged.
TParaAlani::TParaAlani(QWidget* parent) : QLineEdit(parent) {
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setReadOnly(true);
  setValue(0);
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (auto v = korvena::parseGroupedNumber(text.toStdString(), userSeparators())) value_ = *v;
  });
}

// Clears the empty flag, so the next focus-out shows the formatted value again.
void TParaAlani::setValue(double v) {
  value_ = v;
  bos_ = false;
  setText(formatForUser(v));
}

// Sets the value to 0 with bos_ set, so focusOutEvent keeps the field blank instead of writing a
// formatted zero back.
void TParaAlani::bosalt() {
  value_ = 0;
  bos_ = true;
  clear();
}

// Rewrites the text from value_ on leaving, so typed text that did not parse reverts to the last
// parsed amount.
void TParaAlani::focusOutEvent(QFocusEvent* event) {
  setText(bos_ ? QString() : formatForUser(value_));
  QLineEdit::focusOutEvent(event);
}

TAdetKutusu::TAdetKutusu(QWidget* parent) : QSpinBox(parent) {
  // Typed text reaches the line edit's signal; a value set or stepped comes
  // through the spin box's own (the line edit is silent then).
  connect(lineEdit(), &QLineEdit::textChanged, this, &TAdetKutusu::metinDegisti);
  connect(this, &QSpinBox::textChanged, this, &TAdetKutusu::metinDegisti);
}

// Parses the visible text rather than value(). After the user types 0 or 20000 this gives nullopt,
// even though value() still holds the last good number.
std::optional<int> TAdetKutusu::adet() const {
  bool ok = false;
  const int n = text().trimmed().toInt(&ok);
  if (!ok || n < minimum() || n > maximum()) return std::nullopt;
  return n;
}

bool TAdetKutusu::gecerli() const { return adet().has_value(); }

QValidator::State TAdetKutusu::validate(QString& input, int&) const {
  // Anything short is kept as typed (Intermediate); only a quantity is Acceptable.
  if (input.size() > 12) return QValidator::Invalid;
  bool ok = false;
  const int n = input.trimmed().toInt(&ok);
  // Example with range 1..10000: "500" is Acceptable, while "0", "12000" or "ab" are Intermediate
  // and stay visible; only text over 12 characters is refused.
  return ok && n >= minimum() && n <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

// Left empty so the spin box never rewrites Intermediate text into a valid number.
void TAdetKutusu::fixup(QString&) const {}

// Acceptable text steps normally through QSpinBox.
void TAdetKutusu::stepBy(int steps) {
  if (gecerli()) {
    QSpinBox::stepBy(steps);
    return;
  }
  // Steps from the typed number when there is one, brought into the range.
  bool ok = false;
  const int n = text().trimmed().toInt(&ok);
  // Example with range 1..10000: typed 20000 stepped up gives 10000, typed 0 stepped down gives 1,
  // and non-numeric text gives the minimum 1.
  setValue(ok ? std::clamp(n + steps, minimum(), maximum()) : minimum());
  selectAll();
  emit metinDegisti(text());  // also when the value itself did not change
}

void TAdetKutusu::focusOutEvent(QFocusEvent* event) {
  if (gecerli()) {
    QSpinBox::focusOutEvent(event);
    return;
  }
  // The base class would write the last good value back into the box.
  QCoreApplication::sendEvent(lineEdit(), event);
  // The line edit still receives the focus-out and QWidget's handler runs; only the spin box's own
  // focus-out handling is bypassed.
  QWidget::focusOutEvent(event);
}

// A fixed 550x631 dialog laid out top to bottom: the identification form, the picture, then the
// quantity and price grid beside the two buttons.
Tstokayarinti::Tstokayarinti(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("stokayarinti"));
  setWindowTitle(QStringLiteral("Sepete Ekle"));
  setFixedSize(550, 631);

  auto* root = new QVBoxLayout(this);

  auto* ust = new QFormLayout;
  ust->setLabelAlignment(Qt::AlignRight);
  // Makes a bold, mouse-selectable value label with the given object name and appends it as a form
  // row.
  auto etiket = [this, ust](const QString& baslik, const char* ad) {
    auto* l = new QLabel(this);
    l->setObjectName(QLatin1String(ad));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    ust->addRow(baslik, l);
    return l;
  };
  barkod = etiket(QStringLiteral("Barkod:"), "barkod");
  adi = etiket(QStringLiteral("Açıklama:"), "adi");
  finishkod = etiket(QStringLiteral("Finish Kod:"), "finishkod");
  marka = etiket(QStringLiteral("Marka:"), "marka");
  model = etiket(QStringLiteral("Model:"), "model");
  adi->setWordWrap(true);
  caprazlar = new QLabel(this);
  caprazlar->setObjectName(QStringLiteral("caprazlar"));
  caprazlar->setTextInteractionFlags(Qt::TextSelectableByMouse);
  caprazlar->setWordWrap(true);
  ust->addRow(QStringLiteral("Diğer Numaralar:"), caprazlar);
  // The cross-number row starts hidden; setCaprazNumaralar shows it only when there is at least
  // one line.
  ust->setRowVisible(caprazlar, false);
  // Kept so setCaprazNumaralar can toggle that row's visibility later.
  ust_ = ust;
  root->addLayout(ust);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setMinimumSize(1, 1);
  // The Ignored size policy and 1x1 minimum keep the scaled pixmap from driving the layout. The
  // label takes the space left (stretch 1), and olcekle fits the picture to it.
  Image1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  root->addWidget(Image1, 1);

  auto* alt = new QHBoxLayout;
  auto* satirlar = new QGridLayout;
  adet = new TAdetKutusu(this);
  adet->setObjectName(QStringLiteral("adet"));
  // The range 1..10000 also supplies the numbers in the warning text built just below.
  adet->setRange(1, 10000);
  adet->setSingleStep(1);
  adet->setValue(1);
  adet->setAlignment(Qt::AlignRight);
  Label2 = new QLabel(QStringLiteral("Fiyat:"), this);
  indirimoran = new QLabel(QStringLiteral("İndirim:"), this);
  birimfiyat = new TParaAlani(this);
  birimfiyat->setObjectName(QStringLiteral("birimfiyat"));
  indtutar = new TParaAlani(this);
  indtutar->setObjectName(QStringLiteral("indtutar"));
  kdvdahiltutar = new TParaAlani(this);
  kdvdahiltutar->setObjectName(QStringLiteral("kdvdahiltutar"));
  geneltutar = new TParaAlani(this);
  geneltutar->setObjectName(QStringLiteral("geneltutar"));
  QFont kalin = geneltutar->font();
  kalin.setBold(true);
  geneltutar->setFont(kalin);
  adetUyari = new QLabel(adetUyarisi(*adet), this);
  adetUyari->setObjectName(QStringLiteral("adetUyari"));
  adetUyari->setStyleSheet(QStringLiteral("color: #c0392b;"));
  adetUyari->setWordWrap(true);
  adetUyari->hide();
  // Label and field pairs for the grid, in display order.
  const std::pair<QLabel*, QWidget*> sira[] = {
      {new QLabel(QStringLiteral("Adet:"), this), adet},
      {Label2, birimfiyat},
      {indirimoran, indtutar},
      {new QLabel(QStringLiteral("KDV Dahil:"), this), kdvdahiltutar},
      {new QLabel(QStringLiteral("Tutar:"), this), geneltutar},
  };
  int r = 0;
  for (const auto& [l, w] : sira) {
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    satirlar->addWidget(l, r, 0);
    satirlar->addWidget(w, r, 1);
    ++r;
    // The warning takes its own row straight under the quantity, so the rows run: Adet 0, warning
    // 1, Fiyat 2, İndirim 3, KDV Dahil 4, Tutar 5.
    if (w == adet) satirlar->addWidget(adetUyari, r++, 1);
  }
  alt->addLayout(satirlar, 1);

  // Builds a fixed 140x40 button in one colour, with a 20% lighter hover colour and white text.
  auto tus = [this](const QString& baslik, const QColor& renk) {
    auto* b = new korvena::TParcaliTus(this);
    b->setCaption(baslik);
    b->setRenk(renk);
    b->setZeminRenk(renk);
    b->setUzeriRenk(renk.lighter(120));
    b->setFontRenk(Qt::white);
    b->setFixedSize(140, 40);
    return b;
  };
  ParcaliTus1 = tus(QStringLiteral("Sipariş ekle"), QColor(0, 140, 60));
  ParcaliTus1->setObjectName(QStringLiteral("ParcaliTus1"));
  ParcaliTus2 = tus(QStringLiteral("Vazgeç"), QColor(237, 27, 38));
  ParcaliTus2->setObjectName(QStringLiteral("ParcaliTus2"));
  auto* tuslar = new QVBoxLayout;
  tuslar->addStretch(1);
  tuslar->addWidget(ParcaliTus1);
  tuslar->addWidget(ParcaliTus2);
  alt->addLayout(tuslar);
  root->addLayout(alt);

  // Both buttons go through the overridden accept and reject, so "Sipariş ekle" is refused while
  // the quantity is unacceptable.
  connect(ParcaliTus1, &korvena::TParcaliTus::clicked, this, &QDialog::accept);
  connect(ParcaliTus2, &korvena::TParcaliTus::clicked, this, &QDialog::reject);
  // Every text change of the quantity box, whether typed, set or stepped, recomputes the total.
  connect(adet, &TAdetKutusu::metinDegisti, this, &Tstokayarinti::adetChange);
  // These filters route Enter and key releases of the quantity box and money fields to
  // eventFilter.
  adet->installEventFilter(this);
  for (TParaAlani* f : {birimfiyat, indtutar, kdvdahiltutar, geneltutar}) f->installEventFilter(this);
  // When the window's calls finish, cagrilarBitti gives the focus back to the quantity box if no
  // widget holds it.
  connect(&korvena::WindowCalls::of(this), &korvena::WindowCalls::finished, this, &Tstokayarinti::cagrilarBitti);
}

// The unscaled image is kept, so every resize rescales from the source rather than from an earlier
// scaled copy.
void Tstokayarinti::setResim(const QImage& picture) {
  resim_ = picture;
  olcekle();
}

void Tstokayarinti::olcekle() {
  // A null image, or a label not yet laid out (under 2 px in either direction), shows nothing; the
  // next resize or show rescales.
  if (resim_.isNull() || Image1->width() < 2 || Image1->height() < 2) {
    Image1->clear();
    return;
  }
  Image1->setPixmap(QPixmap::fromImage(
      resim_.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void Tstokayarinti::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  olcekle();
}

void Tstokayarinti::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

// Each activation reselects the quantity, so on returning to the window, typing replaces it.
bool Tstokayarinti::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return QDialog::event(event);
}

void Tstokayarinti::accept() {
  if (!adet->gecerli()) {
    // A modal warning, then the focus goes back to the box with its text selected; the dialog
    // stays open.
    MesajGoster(adetUyarisi(*adet), mtUyari, {mbOK}, mbOK);
    adet->setFocus();
    adet->selectAll();
    return;
  }
  QDialog::accept();
}

void Tstokayarinti::FormShow() {
  // The initial total is quantity times kdvlifiyat, taking 1 when the box text is not acceptable.
  // For example, quantity 3 and kdvlifiyat 12.5 give 37.5.
  geneltutar->setValue(yuvarla(adet->adet().value_or(1) * kdvlifiyat));
  adet->setFocus();
  adet->selectAll();
  // Rescaled here because the label has its real size only once the window is shown.
  olcekle();
}

void Tstokayarinti::FormActivate() { adet->selectAll(); }

// The total follows kdvlifiyat on opening, kdvdahiltutar after every change;
// while the box holds no acceptable quantity it shows no amount.
void Tstokayarinti::adetChange() {
  const std::optional<int> n = adet->adet();
  // The warning label is visible exactly while the quantity is unacceptable.
  adetUyari->setVisible(!n);
  if (!n) {
    geneltutar->bosalt();
    return;
  }
  geneltutar->setValue(yuvarla(*n * kdvlifiyat));
  geneltutar->setValue(yuvarla(kdvdahiltutar->value() * *n));
}

// Recomputes the total from kdvdahiltutar after a key release in a money field; for example, 2
// times 10.00 gives 20.00. An unacceptable quantity blanks the total.
void Tstokayarinti::birimfiyatKeyUp() {
  if (const std::optional<int> n = adet->adet())
    geneltutar->setValue(yuvarla(kdvdahiltutar->value() * *n));
  else
    geneltutar->bosalt();
}

bool Tstokayarinti::eventFilter(QObject* watched, QEvent* event) {
  // Enter arrives first as ShortcutOverride and then as KeyPress; both are recognised so each can
  // be handled below.
  const bool enter = (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
                     (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter);
  if (watched == adet) {
    // Enter in the quantity box confirms through accept, so the quantity check applies.
    if (enter && event->type() == QEvent::KeyPress) {
      accept();
      return true;
    }
    return QDialog::eventFilter(watched, event);
  }
  // Money fields: Enter is consumed (it would press the default button).
  if (enter) {
    // Accepting the ShortcutOverride keeps Enter from acting as a shortcut; returning true for the
    // KeyPress then drops it.
    event->accept();
    return event->type() == QEvent::KeyPress;
  }
  if (event->type() == QEvent::KeyRelease) birimfiyatKeyUp();
  return QDialog::eventFilter(watched, event);
}

// Appends each read. A read of 0 or -1 also ends the loop, so the result is whatever was read
// before it.
QByteArray resimKopyala(QIODevice& kaynak) {
  QByteArray out;
  char blok[kBlok];
  for (;;) {
    const qint64 n = kaynak.read(blok, kBlok);
    if (n > 0) out.append(blok, static_cast<int>(n));
    if (n < kBlok) break;
  }
  return out;
}

// A length of 0 or less, or a copied size different from boy, returns a null image without
// touching hata.
QImage resimCoz(QIODevice& kaynak, std::int64_t boy, QString* hata) {
  if (boy <= 0) return {};
  const QByteArray veri = resimKopyala(kaynak);
  if (veri.size() != boy) return {};
  QBuffer buf;
  buf.setData(veri);
  buf.open(QIODevice::ReadOnly);
  // The reader is forced to the JPEG format, so bytes in another format fail and fill hata with
  // the reader's error text.
  QImageReader okuyucu(&buf, "jpeg");
  QImage img = okuyucu.read();
  if (img.isNull() && hata)
    *hata = QStringLiteral("EJPEGError: ") + QStringLiteral("Resim okunamadı (%1).").arg(okuyucu.errorString());
  return img;
}

void Tstokayarinti::setCaprazNumaralar(const korvena::Table& numaralar) {
  // Kinds in the order of their first row, each with its numbers.
  std::vector<std::pair<QString, QStringList>> turler;
  const int tur = numaralar.columnIndex("TURADI"), no = numaralar.columnIndex("NO");
  // When either column is missing, the loop never runs and the row stays hidden.
  for (int r = 0; tur >= 0 && no >= 0 && r < numaralar.rowCount(); ++r) {
    const QString baslik = QString::fromStdString(korvena::toText(numaralar.value(r, tur)));
    // The linear lookup keeps first-seen order: rows (A,1), (B,2), (A,3) give "A: 1, 3" and then
    // "B: 2".
    auto it = std::find_if(turler.begin(), turler.end(), [&](const auto& t) { return t.first == baslik; });
    if (it == turler.end()) it = turler.insert(turler.end(), {baslik, {}});
    it->second << QString::fromStdString(korvena::toText(numaralar.value(r, no)));
  }
  QStringList satirlar;
  for (const auto& [baslik, nolar] : turler) satirlar << baslik + QStringLiteral(": ") + nolar.join(QStringLiteral(", "));
  caprazlar->setText(satirlar.join(QLatin1Char('\n')));
  ust_->setRowVisible(caprazlar, !satirlar.isEmpty());
}

void Tstokayarinti::baglantiHatasiBildir(const korvena::CallError& hata) {
  // The flag is set before the message, so a second failing call of the same window stays silent.
  if (baglantiHatasiBildirildi_) return;
  baglantiHatasiBildirildi_ = true;
  hata.showMessage();  // BaglantiAc's message
}

void Tstokayarinti::cagrilarBitti() {
  // A call started before the window was shown kept the quantity box from
  // taking the focus (a disabled window takes none): it takes it now.
  if (!isVisible() || focusWidget()) return;
  adet->setFocus();
  adet->selectAll();
}

void CaprazNumaralariGetir(const korvena::Connection& bagc, int stokno, Tstokayarinti& pencere) {
  Tstokayarinti* p = &pencere;
  // Goes through the window's WindowCalls, whose finished signal triggers cagrilarBitti.
  korvena::WindowCalls::of(p).call(
      bagc, [stokno](korvena::TServerMethods1Client& s) { return s.CaprazNoVer(stokno); },
      [p](korvena::CallResult<korvena::Table> r) {
        if (r.ok()) {
          p->setCaprazNumaralar(*r);
        } else if (korvena::isConnectionError(r.error())) {
          p->baglantiHatasiBildir(r);
        }
        // A refusal (an item the server no longer lists) is not reported: the
        // numbers only add to the window, which opens without them.
      });
}

void StokResmiGetir(const korvena::Connection& bagc, int stokno, Tstokayarinti& pencere) {
  struct Resim {
    korvena::Bytes bytes;
    std::int64_t boy = 0;
  };
  // Set before the call starts and cleared first thing in the callback, whatever the outcome.
  pencere.setResimBekleniyor(true);
  Tstokayarinti* p = &pencere;
  korvena::call(
      p, bagc,
      [stokno](korvena::TServerMethods1Client& s) {
        Resim r;
        r.bytes = s.ResimVer5(stokno, r.boy);
        return r;
      },
      [p](korvena::CallResult<Resim> r) {
        p->setResimBekleniyor(false);
        QString hata;
        if (r.ok()) {
          QBuffer akis;
          // The reply bytes are wrapped in a QBuffer, so resimCoz reads them as a stream in
          // 1024-byte blocks.
          akis.setData(reinterpret_cast<const char*>(r->bytes.data()), static_cast<int>(r->bytes.size()));
          akis.open(QIODevice::ReadOnly);
          p->setResim(resimCoz(akis, r->boy, &hata));
        } else if (korvena::isConnectionError(r.error())) {
          p->baglantiHatasiBildir(r);
          // A connection failure gets only the once-per-window message, never the plain box below.
          return;
        } else {
          try {
            // Rethrown to recover the exception text: a std::exception gives "ServerError: ..." or
            // "Exception: ...", and anything else gives the call's own message.
            std::rethrow_exception(r.error());
          } catch (const std::exception& e) {
            hata = turAdi(e) + QStringLiteral(": ") + QString::fromUtf8(e.what());
          } catch (...) {
            hata = r.message();
          }
        }
        // Decoding and call errors share this warning, parented to the window's parent. An empty
        // hata (a good picture, or a length mismatch) shows nothing.
        if (!hata.isEmpty()) showPlainMessage(p->parentWidget(), PlainMessageKind::Warning, QStringLiteral("Hata"), hata);
      });
}

}  // namespace korvena::catalogue
