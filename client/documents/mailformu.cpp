/*
 * The mail window's code: it builds a subject box and a multi-line message box, checks both on
 * "Gönder", turns the message into comma-text with VirgulluMetin and sends it on a worker over the
 * window's own connection. The worker first fetches the account's record by the computer id, then
 * passes its fields with the subject and body to MailGonserCariNormal. gonderiliyor_ is the shared
 * state: it is set before the call and cleared only in the result callback, and until then it
 * turns away a second send, the close box, Escape and "Kapat".
 */
#include "client/documents/mailformu.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/ui/window_calls.h"
#include "client/ui/async.h"
#include "client/ui/call.h"
#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "client/ui/utils_ui.h"

namespace korvena::documents {

namespace {

// Any character at or below U+0020 (space, tab, newline and other controls), a comma or a double
// quote forces quoting; "abc" needs none, "a b" does.
bool tirnakGerekir(const QString& satir) {
  for (QChar c : satir)
    if (c.unicode() <= 0x20 || c == QLatin1Char(',') || c == QLatin1Char('"')) return true;
  return false;
}

}  // namespace

// Traced: {"abc", "x,y", "say \"hi\""} gives abc,"x,y","say ""hi""". An empty line has nothing to
// quote, so {"a", "", "b"} gives a,,b.
QString VirgulluMetin(const QStringList& satirlar) {
  QStringList parcalar;
  for (const QString& s : satirlar) {
    if (tirnakGerekir(s)) {
      QString t = s;
      t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
      parcalar << QLatin1Char('"') + t + QLatin1Char('"');
    } else {
      parcalar << s;
    }
  }
  return parcalar.join(QLatin1Char(','));
}

Tmailform::Tmailform(const baglantiu::TSonucBilgisi& bilgi, const korvena::Connection& bagc, QWidget* parent)
    : QDialog(parent), con(bagc.clone()) {
  Bilgim.Kopyala(bilgi);
  setObjectName(QStringLiteral("mailform"));
  setWindowTitle(QStringLiteral("Mail Gönder"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  resize(640, 460);
  setMinimumSize(420, 320);

  auto* konuEtiket = new QLabel(QStringLiteral("Konu:"), this);
  baslik = new QLineEdit(this);
  baslik->setObjectName(QStringLiteral("baslik"));
  baslik->setMaxLength(500);
  // The main window's header carries the same name; the theme's rule for it
  // must not reach this box.
  baslik->setStyleSheet(QStringLiteral(
      "QLineEdit#baslik { background: #ffffff; color: #2b1a3a; border: 1px solid #9d7cc4; border-radius: 3px;"
      " padding: 3px 5px; selection-background-color: #7b4cbf; selection-color: #ffffff; }"
      "QLineEdit#baslik:focus { border: 2px solid #7b4cbf; }"));
  auto* mailEtiket = new QLabel(QStringLiteral("Mail:"), this);
  konu = new QPlainTextEdit(this);
  konu->setObjectName(QStringLiteral("konu"));
  konu->setLineWrapMode(QPlainTextEdit::NoWrap);
  konu->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  konu->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab moves focus instead of typing a tab, which would land in the body and make its line
  // quoted.
  konu->setTabChangesFocus(true);

  Button1 = new QPushButton(QStringLiteral("Gönder"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button2 = new QPushButton(QStringLiteral("Kapat"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  for (QPushButton* b : {Button1, Button2}) {
    b->setMinimumSize(110, 34);
    // No button is auto-default, so Enter in the subject box neither sends nor closes the window.
    b->setAutoDefault(false);
  }
  connect(Button1, &QPushButton::clicked, this, [this] { korvena::reportErrors([this] { Button1Click(); }); });
  connect(Button2, &QPushButton::clicked, this, &Tmailform::Button2Click);

  auto* alanlar = new QGridLayout;
  alanlar->addWidget(konuEtiket, 0, 0);
  alanlar->addWidget(baslik, 0, 1);
  alanlar->addWidget(mailEtiket, 1, 0, Qt::AlignTop);
  alanlar->addWidget(konu, 1, 1);
  alanlar->setRowStretch(1, 1);
  alanlar->setColumnStretch(1, 1);
  auto* dugmeler = new QHBoxLayout;
  dugmeler->addWidget(Button1);
  dugmeler->addStretch(1);
  dugmeler->addWidget(Button2);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->addLayout(alanlar, 1);
  layout->addLayout(dugmeler);
  baslik->setFocus();
}

Tmailform::~Tmailform() = default;

std::unique_ptr<Tmailform> Tmailform::Ac(QWidget* owner, const baglantiu::TSonucBilgisi& bilgi,
                                         const korvena::Connection& bagc) {
  return std::make_unique<Tmailform>(bilgi, bagc, owner);
}

void Tmailform::Button1Click() {
  // Button1Click is public, so this guard also stops a direct call while a send is in flight.
  if (gonderiliyor_) return;
  // A subject of only blanks counts as empty; each check selects and focuses the box at fault
  // before its warning.
  if (baslik->text().trimmed().isEmpty()) {
    baslik->selectAll();
    baslik->setFocus();
    MesajGoster(QStringLiteral("Lütfen Başlık Giriniz !"), mtUyari, {mbOK}, mbOK);
    return;
  }
  if (konu->toPlainText().trimmed().isEmpty()) {
    konu->selectAll();
    konu->setFocus();
    MesajGoster(QStringLiteral("Lütfen Konu Giriniz !"), mtUyari, {mbOK}, mbOK);
    return;
  }
  // Set before the worker starts, so closeEvent, reject, Button2Click and this method all refuse
  // until the result callback clears it.
  gonderiliyor_ = true;
  Button1->setEnabled(false);

  QString metin = konu->toPlainText();
  // Only one trailing newline is dropped, so "a\nb\n" splits into {"a","b"} and gives a,b rather
  // than a,b followed by an empty field.
  if (metin.endsWith(QLatin1Char('\n'))) metin.chop(1);
  const std::string govde = VirgulluMetin(metin.split(QLatin1Char('\n'))).toStdString();
  const std::string konuSatiri = baslik->text().toStdString();
  // Everything the worker needs is read here on the user interface thread and captured by value;
  // the worker lambda touches no widget.
  const std::string id = Bilgim.BILGISAYARID();
  // On a worker, the window disabled with its indicator meanwhile.
  korvena::WindowCalls::of(this).call(
      *con,
      [govde, konuSatiri, id](korvena::TServerMethods1Client& server) {
        // If the record cannot be fetched, a default-constructed one stands in and the mail still
        // goes out with its fields.
        const mobilstokunit::TMobilCariBilgisi m =
            server.MobilCariBilgisiGetir(0, id).value_or(mobilstokunit::TMobilCariBilgisi());
        // The server answers 1 for a mail it took; anything else was not sent.
        return server.MailGonserCariNormal(id, konuSatiri, m.CARIADI(), m.ADRES1(), m.ADRES2(), m.ILCE(),
                                           m.SEHIR(), m.TEL1(), m.FAX1(), m.VERGIDAIRESI(), m.VERGINO(),
                                           m.YETKILI(), m.KULLANICIADI(), m.SIFRE(), m.MAIL(), std::string(),
                                           govde) == 1;
      },
      [this](korvena::CallResult<bool> sonuc) {
        // A failed call shows its own message (the server's, or the connection
        // message) before the window's.
        sonuc.showMessage();
        // Success needs both a completed call and a reply of 1; a failed call and a refused mail
        // end in the same error message.
        const bool basarili = sonuc.ok() && *sonuc;
        if (basarili)
          MesajGoster(QStringLiteral("Mail Gönderildi !"), mtBilgi, {mbOK}, mbOK);
        else
          MesajGoster(QStringLiteral("Mail Göndermede Hata\r\nLütfen Tekrar Deneyin !"), mtHata, {mbOK}, mbOK);
        // Cleared here whether the send worked or not, so the user can try again with the same
        // text.
        gonderiliyor_ = false;
        Button1->setEnabled(true);
        emit gonderimBitti(basarili);
      });
}

void Tmailform::Button2Click() {
  if (!Button1->isEnabled() || gonderiliyor_) return;
  accept();
}

void Tmailform::closeEvent(QCloseEvent* event) {
  // The title-bar close is ignored during a send; reject below does the same for Escape.
  if (gonderiliyor_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void Tmailform::reject() {
  if (gonderiliyor_) return;
  QDialog::reject();
}

}  // namespace korvena::documents
