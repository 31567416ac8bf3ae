/*
 * Runs the sign-in window. It reads the remembered name and password, and on "Giriş" first asks
 * the deployment's echo page for the external address. It then signs in on a clone of the main
 * connection and fetches the user's record by machine id. Both background steps run through
 * korvena::run on a worker that copies what it needs, including shared cancel and attempt
 * counters. GirisBilgisiSonucu then checks version, record, name, active flag and session token in
 * turn, saves the remembered sign-in, and for staff opens the account choice before accepting.
 */
#include "client/signin/girisformu.h"

#include <thread>


#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QPushButton>
#include <QUrl>

#include "client/app/async/async.h"
#include "client/app/async/call.h"
#include "client/app/busyindicator.h"
#include "client/app/theme.h"
#include "client/documents/dosyaindiru.h"
#include "client/documents/formistekyeniu.h"
#include "client/controls/capitalbox.h"
#include "client/platform/sound.h"
#include "client/server/proxim.h"
#include "client/server/utils.h"
#include "client/server/utils_ui.h"
#include "client/signin/girisayarlari.h"
#include "client/app/programcikisi.h"
#include "client/signin/seccariu.h"


namespace {

// Pause in milliseconds between echo-page attempts, shared by every sign-in window; it is atomic
// because DisIpBeklemesiAyarla may change it while workers read it.
std::atomic<long long> g_disIpWaitMs{1000};

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }

const QString kBaglantiKurulamiyorGiris = QStringLiteral("Bağlantı Kurulamıyor Lütfen Tekrar Deneyiniz !");
const QString kBaglantiKurulamadi = QStringLiteral("Bağlantı Kurulamadı !");
const QString kHatali = QStringLiteral("Kullanıcı Adı ve Şifre Hatalı Lütfen Tekrar Deneyiniz !");

// The seller's address lines as the deployment gives them: the address, then
// "Tel: " and the phone.
QString firmaAdresi(const DeploymentSettings& a) {
  // Example: an empty address and phone "123" give "Tel: 123". Both empty give an empty text, and
  // the label is then hidden.
  QStringList satirlar;
  if (!a.sellerAddress.isEmpty()) satirlar << a.sellerAddress;
  if (!a.sellerPhone.isEmpty()) satirlar << QStringLiteral("Tel: ") + a.sellerPhone;
  return satirlar.join(QLatin1Char('\n'));
}

// The look of the application with "*" for each character of a password.
class YildizliSifre : public QProxyStyle {
 public:
  // The proxy wraps a new instance of the application's current style, found by name, and owns it,
  // so only the password character changes.
  YildizliSifre() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }
};

// Waits the configured pause in slices of at most 50 ms, checking the cancel flag before each, so
// a closed window stops a worker within about one slice. A pause of 1000 ms takes up to 20 slices
// and 0 ms none.
void bekle(const std::atomic<bool>& iptal) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_disIpWaitMs.load());
  while (!iptal && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::min(std::chrono::milliseconds(50), std::chrono::milliseconds(g_disIpWaitMs.load())));
}

}  // namespace

// What the background step of the sign-in hands to the user interface.
struct GirisAdimi {
  // False when the connection could not be opened or the server step failed; the other fields then
  // keep their defaults.
  bool dogrusonuc = false;
  baglantiu::TSonucBilgisi kayit;
  std::string oturum;
  QString bilgisayarAdi, kullanici, icip, disip;
};

// iptal_ and denemeler_ live in shared pointers because background steps copy them and may still
// run after the window is destroyed.
Tgirisform::Tgirisform(korvena::Connection& bagim, baglantiu::TSonucBilgisi& Bilgim, DeploymentSettings ayarlar,
                       QWidget* parent)
    : QDialog(parent),
      bagim(bagim),
      Bilgim(Bilgim),
      ayarlar_(std::move(ayarlar)),
      iptal_(std::make_shared<std::atomic<bool>>(false)),
      denemeler_(std::make_shared<std::atomic<int>>(0)) {
  setObjectName(QStringLiteral("girisform"));
  setWindowTitle(QStringLiteral("Giriş"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(368, 550);
  setFont(korvena::mainWindowFont());

  const QString etiketStili = QStringLiteral(
      "QLabel { background: rgb(237, 27, 38); color: white; font-weight: bold; border-radius: 3px; }");
  const QString kutuStili = QStringLiteral(
      "QLineEdit { background: white; color: #2b1a3a; border: 1px solid #9d7cc4; border-radius: 3px;"
      " padding: 0 6px; font-size: 15px; }"
      "QLineEdit:focus { border: 2px solid #ed1b26; }");

  auto* adiEtiket = new QLabel(QStringLiteral(" Kullanıcı Adı:"), this);
  adiEtiket->setStyleSheet(etiketStili);
  adiEtiket->setGeometry(20, 178, 118, 32);
  adi = new QLineEdit(this);
  adi->setObjectName(QStringLiteral("adi"));
  adi->setStyleSheet(kutuStili);
  adi->setGeometry(142, 178, 206, 32);
  korvena::makeCapitalBox(adi);

  auto* sifreEtiket = new QLabel(QStringLiteral(" Şifre:"), this);
  sifreEtiket->setStyleSheet(etiketStili);
  sifreEtiket->setGeometry(20, 220, 118, 32);
  sifre = new QLineEdit(this);
  sifre->setObjectName(QStringLiteral("sifre"));
  sifre->setStyleSheet(kutuStili);
  auto* yildizli = new YildizliSifre;
  yildizli->setParent(sifre);
  // setStyle does not take ownership, so parenting the style to the field deletes it with the
  // field.
  sifre->setStyle(yildizli);
  sifre->setEchoMode(QLineEdit::Password);
  sifre->setGeometry(142, 220, 206, 32);
  korvena::makeCapitalBox(sifre);

  CheckBox1 = new QCheckBox(QStringLiteral("Beni hatırla"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setChecked(true);
  CheckBox1->setStyleSheet(QStringLiteral("QCheckBox { color: white; }"));
  CheckBox1->setGeometry(142, 260, 206, 24);

  Button1 = new QPushButton(QStringLiteral("Giriş"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(142, 296, 118, 36);
  // Neither button is a default button, so Return in the fields goes to the event filter, which
  // checks for empty input first.
  Button1->setDefault(false);
  Button1->setAutoDefault(false);
  Button2 = new QPushButton(QStringLiteral("Vazgeç"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setGeometry(266, 296, 82, 36);
  Button2->setAutoDefault(false);

  gif = new korvena::BusyIndicator(this);
  gif->setObjectName(QStringLiteral("gif"));
  gif->setColor(Qt::white);
  gif->setGeometry(108, 302, 24, 24);
  gif->hide();

  // The seller's lines come from the deployment's settings; none are built in.
  auto* firma = new QLabel(ayarlar_.sellerName, this);
  firma->setObjectName(QStringLiteral("firmaadi"));
  firma->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 14px; font-weight: bold; }"));
  firma->setAlignment(Qt::AlignCenter);
  firma->setGeometry(10, 392, 348, 44);
  auto* adres = new QLabel(firmaAdresi(ayarlar_), this);
  adres->setObjectName(QStringLiteral("firmaadresi"));
  adres->setStyleSheet(QStringLiteral("QLabel { color: #e8dcf5; font-weight: normal; }"));
  adres->setAlignment(Qt::AlignCenter);
  adres->setGeometry(10, 446, 348, 60);
  firma->setWordWrap(true);
  adres->setWordWrap(true);
  if (firma->text().isEmpty()) firma->hide();
  if (adres->text().isEmpty()) adres->hide();

  setTabOrder(adi, sifre);
  setTabOrder(sifre, CheckBox1);
  setTabOrder(CheckBox1, Button1);
  setTabOrder(Button1, Button2);

  adi->installEventFilter(this);
  sifre->installEventFilter(this);
  connect(Button1, &QPushButton::clicked, this, &Tgirisform::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &Tgirisform::Button2Click);

  // FormCreate
  idsi = BilgisayarIdAl(ayarlar_.machineIdReplacement());
  AyarOku();
  adi->setFocus();
}

// Stops the echo-page retries and waits of any worker still running for this window.
Tgirisform::~Tgirisform() { *iptal_ = true; }

// Changes the pause for all windows at once, including a wait already running, since bekle reads
// it on each slice.
void Tgirisform::DisIpBeklemesiAyarla(std::chrono::milliseconds wait) { g_disIpWaitMs = wait.count(); }

QString Tgirisform::DisIpGetir(const QString& url, const std::atomic<bool>& iptal, std::atomic<int>* denemeler) {
  const QUrl u(url);
  const QString scheme = u.scheme().toLower();
  // The same check as in AdresSayfasiIste, made first because a URL it refuses would otherwise be
  // retried until cancelled.
  if (!u.isValid() || u.host().isEmpty() || (scheme != u"http" && scheme != u"https")) return {};
  std::string body;
  // Retries until one request succeeds or the window is closed, and denemeler counts every
  // attempt: two failures then a success give 3. A successful page that is not an IPv4 address is
  // not retried.
  for (;;) {
    if (iptal) return {};
    if (denemeler) ++*denemeler;
    if (AdresSayfasiIste(url, body)) break;
    bekle(iptal);
  }
  // Only an IPv4 address is an answer; anything else counts as none.
  return IpMetniAl(body);
}

void Tgirisform::AyarOku() {
  const GirisAyarlari a = GirisAyarlariOku(GirisAyarDosyasi());
  if (!a.dosyaVar) return;
  CheckBox1->setChecked(a.hatirla);
  // Without "remember", the name and password stay empty even if the file holds a name.
  if (!CheckBox1->isChecked()) return;
  adi->setText(a.isim);
  hatirlananIsim_ = adi->text();
  if (a.isim.isEmpty()) return;
  sifreAraniyor_ = true;
  // The password store answers later through the callback. The password is filled in only if the
  // user has typed none and still wants to be remembered, and sifreOkundu is emitted either way.
  SifreDeposu::Oku(adi->text(), this, [this](std::optional<QString> pw) {
    sifreAraniyor_ = false;
    if (pw && sifre->text().isEmpty() && CheckBox1->isChecked()) sifre->setText(*pw);
    emit sifreOkundu();
  });
}

// Example: remembered "X", signed in as "Y" with the box checked: "X" is deleted and "Y" stored.
// With the box unchecked, both are deleted.
void Tgirisform::AyarYaz() {
  GirisAyarlariYaz(GirisAyarDosyasi(), adi->text(), CheckBox1->isChecked());
  // One remembered password: a name signed in instead takes its place.
  if (!hatirlananIsim_.isEmpty() && hatirlananIsim_ != adi->text()) SifreDeposu::Sil(hatirlananIsim_);
  if (CheckBox1->isChecked())
    SifreDeposu::Yaz(adi->text(), sifre->text());
  else
    SifreDeposu::Sil(adi->text());
}

bool Tgirisform::eventFilter(QObject* watched, QEvent* event) {
  // Returning true consumes Return and Enter in the two fields; other keys go on to
  // QDialog::eventFilter.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (watched == adi) return adiKeyDown();
      if (watched == sifre) return sifreKeyDown();
    }
  }
  return QDialog::eventFilter(watched, event);
}

void Tgirisform::keyPressEvent(QKeyEvent* event) {
  // Esc does not close the window; only "Vazgeç" and the frame do.
  if (event->key() == Qt::Key_Escape) {
    // Accepting here keeps QDialog::keyPressEvent from turning Esc into reject.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void Tgirisform::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient g(0, 0, width() * 0.4, height());
  g.setColorAt(0, QColor(0x3b, 0x1b, 0x5c));
  g.setColorAt(0.55, QColor(0x5a, 0x2f, 0x8a));
  g.setColorAt(1, QColor(0x2a, 0x12, 0x42));
  p.fillRect(rect(), g);
  const QSize logo(340, 72);
  p.drawPixmap((width() - logo.width()) / 2, 40, korvena::themePicture(QStringLiteral("logo.svg"), logo));
  p.setPen(QColor(255, 255, 255, 60));
  p.drawLine(20, 150, width() - 20, 150);
  // The two lines frame the field area between the logo and the seller's lines.
  p.drawLine(20, 372, width() - 20, 372);
}

void Tgirisform::bosAlanUyarisi(QLineEdit* box, const QString& text) {
  korvena::platform::beep();
  DuzMesajGoster(this, DuzMesajTuru::Uyari, QStringLiteral("Uyarı"), text);
  box->selectAll();
  box->setFocus();
}

bool Tgirisform::adiKeyDown() {
  if (adi->text().trimmed().isEmpty()) {
    bosAlanUyarisi(adi, QStringLiteral("Lütfen kullanıcı adını giriniz !"));
    return true;
  }
  sifre->selectAll();
  sifre->setFocus();
  return true;
}

bool Tgirisform::sifreKeyDown() {
  if (sifre->text().trimmed().isEmpty()) {
    bosAlanUyarisi(sifre, QStringLiteral("Lütfen kullanıcı şifresini giriniz !"));
    return true;
  }
  // The button is disabled while a sign-in runs, so Enter in the password field cannot start a
  // second one.
  if (Button1->isEnabled()) Button1Click();
  return true;
}

void Tgirisform::Button1Click() {
  Button1->setText(QStringLiteral("Bağlanıyor..."));
  Button1->setEnabled(false);
  gif->show();

  const QString url = ayarlar_.addressEchoUrl;
  auto iptal = iptal_;
  auto denemeler = denemeler_;
  // The worker copies the URL and the shared pointers but not the window. The reply restores the
  // button text, then either re-enables the button on an error or goes on to Devamet.
  korvena::run(
      this, [url, iptal, denemeler](std::stop_token) { return DisIpGetir(url, *iptal, denemeler.get()); },
      [this](korvena::CallResult<QString> i) {
        Button1->setText(QStringLiteral("Giriş!"));
        gif->hide();
        if (i.showError()) {
          Button1->setEnabled(true);
          return;
        }
        Devamet(*i);
      });
}

void Tgirisform::Devamet(const QString& i) {
  // An empty address means the echo page gave no usable answer.
  if (i.isEmpty()) {
    MesajGoster(kBaglantiKurulamiyorGiris, mtHata, {mbOK}, mbOK);
    Button1->setEnabled(true);
    return;
  }
  Bilgim.SetDisip(s(i));
  // Inside the seller's network the public address is the network's own.
  bagim.hostName = s(i == ayarlar_.publicServer ? ayarlar_.internalServer : ayarlar_.publicServer);

  gif->show();
  // The typed credentials travel only on this sign-in's own clone.
  std::shared_ptr<korvena::Connection> klon = bagim.clone();
  klon->sessionToken.clear();
  klon->signInUser = s(adi->text());
  klon->signInPassword = s(sifre->text());
  const std::string id = s(idsi);
  const QString url = ayarlar_.addressEchoUrl;
  auto iptal = iptal_;
  auto denemeler = denemeler_;
  korvena::run(
      this,
      [klon, id, url, iptal, denemeler](std::stop_token stop) {
        GirisAdimi sonuc;
        // GirisBilgisiAl
        if (!BaglantiAc(*klon, 0, stop)) return sonuc;
        try {
          korvena::TServerMethods1Client client(*klon);
          // The record is looked up by the machine id computed in the constructor.
          auto kayit = client.BuyukGetir(id);
          if (!kayit)
            throw korvena::ServerError(korvena::ServerError::Type::Protocol, "Sunucu giriş bilgisini göndermedi.");
          sonuc.kayit.Kopyala(*kayit);
        } catch (const std::exception& e) {
          klon->close();
          // The sign-in shows the error's own text in a plain box, the worker
          // waiting; then the window's "Bağlantı Kurulamadı !".
          const QString text = QString::fromUtf8(e.what());
          korvena::ArayuzdeCalistir(
              [&] { DuzMesajGoster(nullptr, DuzMesajTuru::Yok, QStringLiteral("Korvena B2B"), text); });
          return sonuc;
        }
        // The token the sign-in produced is taken before the clone is closed.
        sonuc.oturum = klon->sessionToken;
        klon->close();
        klon->signInPassword.clear();
        sonuc.bilgisayarAdi = BilgisayarAdiAl();
        sonuc.kullanici = KullaniciAdiAl();
        sonuc.icip = IcIpAl();
        // A second echo-page lookup; it can still end empty, which does not fail the step.
        sonuc.disip = DisIpGetir(url, *iptal, denemeler.get());
        sonuc.dogrusonuc = true;
        return sonuc;
      },
      [this](korvena::CallResult<GirisAdimi> sonuc) {
        if (sonuc.showError()) return;
        GirisBilgisiSonucu(*sonuc);
      });
}

void Tgirisform::GirisBilgisiSonucu(const GirisAdimi& sonuc) {
  gif->hide();
  if (!sonuc.dogrusonuc) {
    MesajGoster(kBaglantiKurulamadi, mtHata, {mbOK}, mbOK);
    Button1->setEnabled(true);
    adi->selectAll();
    adi->setFocus();
    return;
  }
  Bilgim.Kopyala(sonuc.kayit);
  Bilgim.SetBilgiSayarAdi(s(sonuc.bilgisayarAdi));
  Bilgim.SetBilgisayarKullanici(s(sonuc.kullanici));
  Bilgim.SetIcip(s(sonuc.icip));
  Bilgim.SetBILGISAYARID(s(idsi));
  Bilgim.SetDisip(s(sonuc.disip));

  // Checks run in order. A version other than 1 starts the update, a record that does not exist
  // opens the request form and ends the program, and an empty name counts as wrong credentials.
  if (Bilgim.Version() != 1) {
    GuncellemeAc(Bilgim.Version());
    reject();  // the update window has ended the program
    return;
  }
  if (!Bilgim.Varmi()) {
    IstekFormuAc();
    korvena::ProgramiSonlandir(0);
    reject();
    return;
  }
  // The server answers the user's fields only for the right user name and
  // password (it compares the names with the Turkish letters folded: "bayi"
  // typed as "BAYİ" is the user "BAYI"); the client never sees a stored password.
  const bool eslesti = !Bilgim.ADI().empty();
  if (!eslesti) {
    hataliGiris();
    return;
  }
  // Saving after the name check keeps wrong credentials from being remembered. It runs before the
  // active and token checks, so an inactive account's sign-in is still remembered.
  AyarYaz();
  if (Bilgim.AKTIF() != 1 || sonuc.oturum.empty()) {
    hataliGiris();
    return;
  }
  // The main connection receives the token only here, so later clones of it carry the session.
  bagim.sessionToken = sonuc.oturum;
  if (Bilgim.MusteriTipi() == 1 || Bilgim.MusteriTipi() == 2) {
    if (!CariSecimiAc()) return;
  }
  accept();
}

void Tgirisform::hataliGiris() {
  MesajGoster(kHatali, mtUyari, {mbOK}, mbOK);
  Button1->setEnabled(true);
  adi->selectAll();
  adi->setFocus();
}

// There are three outcomes. If the counts cannot be fetched, the window stays open and false is
// returned; a rejected choice ends the program; an accepted one lets the sign-in finish.
bool Tgirisform::CariSecimiAc() {
  Tseccari secim(bagim, Bilgim, this);
  if (!secim.SayilariGetir()) return false;  // error shown; only "Vazgeç" remains
  if (secim.exec() != QDialog::Accepted) {
    korvena::ProgramiSonlandir(0);
    reject();
    return false;
  }
  return true;
}

void Tgirisform::GuncellemeAc(int version) {
  // The download window gets the deployment settings and the version the server reported.
  Tdosyaindir indir(ayarlar_, this);
  indir.Yeni(version);
  indir.exec();
}

// The request page's address is built from the deployment settings, the external address and the
// machine id.
void Tgirisform::IstekFormuAc() {
  Tformistekyeni form(this);
  form.setWindowTitle(QStringLiteral("Korvena B2B İstek Formu"));
  // Without the web view the page went to the browser: no window.
  if (form.Ac(IstekFormuAdresi(ayarlar_, q(Bilgim.Disip()), idsi))) form.exec();
}

void Tgirisform::Button2Click() {
  korvena::ProgramiSonlandir(0);
  reject();
}

bool GirisYap(QWidget* parent, korvena::Connection& bagc, baglantiu::TSonucBilgisi& sbilgi) {
  // A window of its own (own task-bar button, centred on the desktop): the
  // main window is not shown yet.
  Q_UNUSED(parent);
  // Settings are loaded fresh for each window, and the result is true only when GirisBilgisiSonucu
  // reached accept.
  Tgirisform form(bagc, sbilgi, DeploymentSettings::load());
  return form.exec() == QDialog::Accepted;
}
