/*
 * Builds the request dialog in which the user of a computer asks the seller for a new B2B user or
 * a password change, and sends the form's fields through the server's MailGonserCari. Ac and Yeni
 * create the window and set durum, which selects the request-kind text sent with the form. Ac also
 * fills the user and company names from the stored result and starts hesaptanDoldur to fill the
 * address and tax boxes from the account. Both server calls go through WindowCalls over con, the
 * window's own connection taken from bagc.clone().
 */
#include "client/documents/kullanicikayitu.h"

#include <array>

#include <optional>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/ui/window_calls.h"
#include "client/ui/async.h"
#include "client/controls/capital_box.h"
#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "client/ui/server_call.h"
#include "client/ui/utils_ui.h"

namespace korvena::documents {

namespace {

// Converters between the server's std::string values and Qt text; s reads a box's current text.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QLineEdit* e) { return e->text().toStdString(); }

QLineEdit* kutu(QWidget* parent, const char* ad) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(ad));
  // Every box accepts at most 500 characters.
  e->setMaxLength(500);
  return e;
}

QLabel* baslikEtiketi(const QString& metin, QWidget* parent) {
  auto* l = new QLabel(metin, parent);
  l->setObjectName(QStringLiteral("bolumBasligi"));
  QFont f = l->font();
  f.setPixelSize(15);
  l->setFont(f);
  l->setStyleSheet(QStringLiteral("color: #3b2a6b; border-bottom: 1px solid #9a8cc4; padding-bottom: 2px;"));
  return l;
}

}  // namespace

Tkullanicikayit::Tkullanicikayit(const baglantiu::TSonucBilgisi& bilgi, const korvena::Connection& bagc,
                                 QWidget* parent)
    : QDialog(parent), con(bagc.clone()) {
  // The result data goes into Bilgim, and the computer identifier is kept in _idsi for the label
  // and the account lookup.
  Bilgim.Kopyala(bilgi);
  _idsi = q(Bilgim.BILGISAYARID());
  setObjectName(QStringLiteral("kullanicikayit"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  QFont yazi(QStringLiteral("Tahoma"));
  yazi.setBold(true);
  yazi.setPixelSize(13);
  setFont(yazi);
  resize(705, 514);

  bilgisayarId = new QLabel(QStringLiteral("Bilgisayar ID: ") + _idsi, this);
  bilgisayarId->setObjectName(QStringLiteral("bilgisayarId"));
  // The identifier can be selected with the mouse, so the user can copy it.
  bilgisayarId->setTextInteractionFlags(Qt::TextSelectableByMouse);

  firmaadi = kutu(this, "firmaadi");
  adres1 = kutu(this, "adres1");
  adres2 = kutu(this, "adres2");
  ilce = kutu(this, "ilce");
  sehir = kutu(this, "sehir");
  telefon = kutu(this, "telefon");
  fax = kutu(this, "fax");
  vd = kutu(this, "vd");
  vn = kutu(this, "vn");
  yetkili = kutu(this, "yetkili");
  kullaniciadi = kutu(this, "kullaniciadi");
  sifre = kutu(this, "sifre");
  mail = kutu(this, "mail");
  kargoambar = kutu(this, "kargoambar");
  // The login types user names and passwords in capitals only: a requested
  // name or password with small letters could never be typed there.
  korvena::makeCapitalBox(kullaniciadi);
  korvena::makeCapitalBox(sifre);
  // A password is not shown on the screen.
  sifre->setEchoMode(QLineEdit::Password);

  auto* g = new QGridLayout;
  g->setHorizontalSpacing(8);
  g->setVerticalSpacing(6);
  int satir = 0;
  // ekle puts the label in column 0 and either two boxes in columns 1 and 2 or one box spanning
  // both, then moves satir down. The headings span all three columns: the first takes row 0,
  // Yetkili lands in row 7 and the second heading in row 8.
  auto ekle = [&](const QString& etiket, QLineEdit* a, QLineEdit* b = nullptr) {
    g->addWidget(new QLabel(etiket, this), satir, 0);
    if (b) {
      g->addWidget(a, satir, 1);
      g->addWidget(b, satir, 2);
    } else {
      g->addWidget(a, satir, 1, 1, 2);
    }
    ++satir;
  };
  g->addWidget(baslikEtiketi(QStringLiteral("Firma Bilgileri"), this), satir++, 0, 1, 3);
  ekle(QStringLiteral("Firma Adı:"), firmaadi);
  ekle(QStringLiteral("Adres:"), adres1);
  ekle(QStringLiteral("Adres2:"), adres2);
  ekle(QStringLiteral("İlçe/Şehir:"), ilce, sehir);
  ekle(QStringLiteral("Telefon/Fax:"), telefon, fax);
  ekle(QStringLiteral("Vergi Dairesi / No:"), vd, vn);
  ekle(QStringLiteral("Yetkili:"), yetkili);
  g->addWidget(baslikEtiketi(QStringLiteral("Kullanıcı Bilgileri"), this), satir++, 0, 1, 3);
  ekle(QStringLiteral("Kullanıcı Adı:"), kullaniciadi);
  ekle(QStringLiteral("Şifre:"), sifre);
  ekle(QStringLiteral("Mail:"), mail);
  ekle(QStringLiteral("Kargo Ambar:"), kargoambar);
  // Columns 1 and 2 share the spare width equally, so paired boxes are the same width.
  g->setColumnStretch(1, 1);
  g->setColumnStretch(2, 1);

  Button2 = new QPushButton(QStringLiteral("Gönder"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button1 = new QPushButton(QStringLiteral("Kapat"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  for (QPushButton* b : {Button1, Button2}) {
    b->setMinimumSize(110, 34);
    b->setAutoDefault(false);
  }
  // Gönder runs inside reportErrors; Kapat only closes the dialog through accept.
  connect(Button2, &QPushButton::clicked, this, [this] { korvena::reportErrors([this] { Button2Click(); }); });
  connect(Button1, &QPushButton::clicked, this, &Tkullanicikayit::Button1Click);

  auto* dugmeler = new QHBoxLayout;
  dugmeler->addWidget(Button2);
  dugmeler->addStretch(1);
  dugmeler->addWidget(Button1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->addWidget(bilgisayarId);
  layout->addSpacing(4);
  layout->addLayout(g);
  layout->addStretch(1);
  layout->addLayout(dugmeler);
}

Tkullanicikayit::~Tkullanicikayit() = default;

std::unique_ptr<Tkullanicikayit> Tkullanicikayit::Ac(QWidget* owner, const baglantiu::TSonucBilgisi& bilgi,
                                                     const korvena::Connection& bagc) {
  // owner becomes the Qt parent, while the caller holds the window through the returned
  // unique_ptr.
  auto w = std::make_unique<Tkullanicikayit>(bilgi, bagc, owner);
  w->kullaniciadi->setText(q(w->Bilgim.ADI()));
  w->firmaadi->setText(q(w->Bilgim.CariAdi()));
  // The lookup finishes asynchronously, so the window can be returned before the address and tax
  // boxes are filled.
  w->hesaptanDoldur();
  w->setWindowTitle(QStringLiteral("Şifre Değiştirme İsteği"));
  // durum selects the request-kind text Button2Click sends; Yeni leaves every box empty and sets
  // tyeni.
  w->durum = TIstek::teski;
  return w;
}

std::unique_ptr<Tkullanicikayit> Tkullanicikayit::Yeni(QWidget* owner, const baglantiu::TSonucBilgisi& bilgi,
                                                       const korvena::Connection& bagc) {
  auto w = std::make_unique<Tkullanicikayit>(bilgi, bagc, owner);
  w->setWindowTitle(QStringLiteral("B2B İstek Formu"));
  w->durum = TIstek::tyeni;
  return w;
}

// The account's details into the boxes; on any failure the boxes stay.
void Tkullanicikayit::hesaptanDoldur() {
  // On a worker, the window disabled with its indicator until the answer is in.
  korvena::WindowCalls::of(this).call(
      *con,
      [id = _idsi.toStdString()](korvena::TServerMethods1Client& s) { return s.MobilCariBilgisiGetir(0, id); },
      [this](korvena::CallResult<std::optional<mobilstokunit::TMobilCariBilgisi>> r) {
        // An empty optional, meaning no account for this identifier, leaves the boxes alone just
        // like a failed call.
        if (korvena::showCallError(r) || !*r) return;
        const mobilstokunit::TMobilCariBilgisi& m = **r;
        adres1->setText(q(m.ADRES1()));
        adres2->setText(q(m.ADRES2()));
        ilce->setText(q(m.ILCE()));
        sehir->setText(q(m.SEHIR()));
        telefon->setText(q(m.TEL1()));
        fax->setText(q(m.FAX1()));
        vd->setText(q(m.VERGIDAIRESI()));
        vn->setText(q(m.VERGINO()));
      });
}

void Tkullanicikayit::Button2Click() {
  // The required boxes in the order they are checked; Adres2, Fax, the two tax boxes and Kargo
  // Ambar may stay empty.
  const std::pair<QLineEdit*, const char*> gerekli[] = {
      {firmaadi, "Firma Adı boş olamaz !"},   {adres1, "Adres boş olamaz !"},
      {ilce, "İlçe Adı boş olamaz !"},        {sehir, "Şehir Adı boş olamaz !"},
      {telefon, "Telefon  boş olamaz !"},     {yetkili, "Yetkili  boş olamaz !"},
      {kullaniciadi, "Kullanıcı  boş olamaz !"}, {sifre, "Şifre  boş olamaz !"},
      {mail, "Mail  boş olamaz !"},
  };
  for (const auto& [kutu, mesaj] : gerekli) {
    // A box holding only spaces counts as empty; the first empty one is selected, focused and
    // named in the warning, and nothing is sent.
    if (!kutu->text().trimmed().isEmpty()) continue;
    kutu->selectAll();
    kutu->setFocus();
    MesajGoster(QString::fromUtf8(mesaj), mtUyari, {mbOK}, mbOK);
    return;
  }
  // On a worker, the window disabled with its indicator while it is waited for.
  const std::string id = Bilgim.BILGISAYARID();
  const std::string tur = durum == TIstek::teski ? "Şifre Değiştirme İsteği" : "B2B Yeni Kullanıcı İstek";
  // The thirteen values are read from the boxes here and captured by value, so the call never
  // touches the widgets; their order is the order of MailGonserCari's parameters after the
  // identifier and kind.
  const std::array<std::string, 13> alan = {s(firmaadi), s(adres1), s(adres2), s(ilce), s(sehir),
                                            s(telefon),  s(fax),    s(vd),     s(vn),   s(yetkili),
                                            s(kullaniciadi), s(sifre), s(mail)};
  const std::string ambar = s(kargoambar);
  korvena::CallResult<int> r =
      korvena::WindowCalls::of(this).wait(*con, [id, tur, alan, ambar](korvena::TServerMethods1Client& c) {
        return c.MailGonserCari(id, tur, alan[0], alan[1], alan[2], alan[3], alan[4], alan[5], alan[6], alan[7],
                                alan[8], alan[9], alan[10], alan[11], alan[12], ambar);
      });
  if (korvena::showCallError(r)) return;  // the connection message, or the server's
  const int sonuc = *r;
  // The server answers 1 for a request it took.
  if (sonuc != 1) {
    // Any other value, 0 included, is a failure; the window stays open with its fields after
    // either message.
    MesajGoster(QStringLiteral("İsteğiniz Gönderilemedi !\r\nLütfen Tekrar Deneyin !"), mtHata, {mbOK}, mbOK);
    return;
  }
  MesajGoster(QStringLiteral("İsteğiniz Gönderildi!"), mtBilgi, {mbOK}, mbOK);
}

void Tkullanicikayit::Button1Click() { accept(); }

}  // namespace korvena::documents
