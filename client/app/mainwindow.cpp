/*
 * Builds the main window from fixed-height rows (header, search bar, legend, marquee) around a tab
 * widget that takes the remaining height, and runs the start-up and sign-in order. FormCreate
 * fills the sign-in record with the computer's facts, points the connection at the deployment's
 * public server, hands both to the installed sign-in window, and ends the program with 0 when
 * sign-in fails. Every tab lookup goes through tabDefs_, indexed by int(TabId), which keeps each
 * page with its caption and icon. This lets the campaign tab be removed and later reinserted at
 * its ordered place. Page switches become tabHidden/tabShown signals by comparing the new page
 * with lastShown_.
 */
#include "client/app/mainwindow.h"

#include <QAction>
#include <QBuffer>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMovie>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "client/app/busyindicator.h"
#include "client/app/marquee.h"
#include "client/app/theme.h"
#include "client/controls/cellicons.h"
#include "client/controls/parcalitus.h"
#include "client/controls/tabcaption.h"
#include "client/server/deployment.h"
#include "client/signin/programcikisi.h"
#include "client/server/utils.h"
#include "client/server/utils_ui.h"

namespace {

// Converters between std::string and QString, used for the sign-in record and connection fields,
// which hold std::string.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }

// Heights in pixels of the fixed rows; only the tab widget grows with the window, since it is
// added with stretch 1.
constexpr int kHeaderHeight = 100;
constexpr int kSearchBarHeight = 35;
constexpr int kLegendHeight = 27;
constexpr int kMarqueeHeight = 40;
// Every caption cell in the tab strip has this fixed size, whatever its text.
const QSize kTabSize(120, 45);

const QString kExitQuestion = QStringLiteral("Programdan Çıkmak İstiyor musunuz ?");

// One of the search bar's segmented buttons, 100 × 33, caption Tahoma-like
// 13 px bold white.
korvena::TParcaliTus* segmented(const QString& caption, const QColor& renk, const QColor& zemin,
                                const QColor& uzeri, double normalBlend, double uzeriBlend, QWidget* parent) {
  auto* b = new korvena::TParcaliTus(parent);
  b->setCaption(caption);
  b->setRenk(renk);
  b->setZeminRenk(zemin);
  b->setUzeriRenk(uzeri);
  b->setNormalBlend(normalBlend);
  b->setUzeriBlend(uzeriBlend);
  b->setFontRenk(Qt::white);
  b->setFont(korvena::mainWindowFont());
  b->setFixedSize(100, 33);
  return b;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Korvena B2B Programı"));
  setFont(korvena::mainWindowFont());
  resize(1350, 652);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(buildHeader());
  layout->addWidget(buildSearchBar());

  // buildTabs stores the tab widget in sayfalar instead of returning it, so it must run before
  // sayfalar is added to the layout on the next line.
  buildTabs();
  layout->addWidget(sayfalar, 1);
  layout->addWidget(buildLegend());

  kayanyazi = new korvena::Marquee(central);
  kayanyazi->setObjectName(QStringLiteral("kayanyazi"));
  kayanyazi->setAttribute(Qt::WA_StyledBackground);
  QFont marqueeFont(QStringLiteral("Arial"));
  marqueeFont.setPixelSize(24);
  kayanyazi->setFont(marqueeFont);
  kayanyazi->setSpacing(5);
  kayanyazi->setFixedHeight(kMarqueeHeight);
  layout->addWidget(kayanyazi);

  setCentralWidget(central);
  // araedit was created by buildSearchBar above, so the window opens with the cursor in the search
  // box.
  araedit->setFocus();
}

TForm1::~TForm1() = default;

QWidget* TForm1::buildHeader() {
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("baslik"));
  header->setAttribute(Qt::WA_StyledBackground);
  header->setFixedHeight(kHeaderHeight);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 8, 0);
  row->setSpacing(12);

  auto* logo = new QLabel(header);
  logo->setObjectName(QStringLiteral("logo"));
  logo->setFixedSize(473, kHeaderHeight);
  // The logo picture is rendered at the label's fixed 473 × 100 size.
  logo->setPixmap(korvena::themePicture(QStringLiteral("logo.svg"), logo->size()));
  row->addWidget(logo);

  auto* labels = new QGridLayout;
  labels->setVerticalSpacing(2);
  labels->setHorizontalSpacing(4);
  const QString captions[] = {QStringLiteral("Kullanıcı: "), QStringLiteral("Firma: "), QStringLiteral("Temsilci: ")};
  // The three arrays are paired by index with the loop bound 3. Each created value label is
  // written back through its pointer into kullaniciDeger, firmaDeger or temsilciDeger, which
  // AnaBilgiAl fills later.
  QLabel** values[] = {&kullaniciDeger, &firmaDeger, &temsilciDeger};
  const char* names[] = {"kullanici", "firma", "temsilci"};
  for (int i = 0; i < 3; ++i) {
    auto* caption = new QLabel(captions[i], header);
    caption->setProperty("rol", QStringLiteral("etiket"));
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* value = new QLabel(header);
    value->setObjectName(QString::fromLatin1(names[i]));
    // Plain text, so names coming from the sign-in record are never interpreted as rich text.
    value->setTextFormat(Qt::PlainText);
    value->setMinimumWidth(120);
    labels->addWidget(caption, i, 0);
    labels->addWidget(value, i, 1);
    *values[i] = value;
  }
  // Only the value column stretches, so long names take the free width between the logo and the
  // banner.
  labels->setColumnStretch(1, 1);
  row->addLayout(labels, 1);

  RxGIFAnimator1 = new QLabel(header);
  RxGIFAnimator1->setObjectName(QStringLiteral("banner"));
  // The banner is 409 × 96 (header height minus 4). Scaled contents stretch both the design
  // picture and a later GIF from bannerYukle to that size.
  RxGIFAnimator1->setFixedSize(409, kHeaderHeight - 4);
  RxGIFAnimator1->setAlignment(Qt::AlignCenter);
  RxGIFAnimator1->setScaledContents(true);
  RxGIFAnimator1->setPixmap(korvena::themePicture(QStringLiteral("banner.svg"), RxGIFAnimator1->size()));
  row->addWidget(RxGIFAnimator1);

  genelMenu = new QMenu(this);
  genelMenu->setFont(font());
  mailGonder1 = genelMenu->addAction(korvena::themeIcon(QStringLiteral("mail")), QStringLiteral("Mail Gönder"));
  genelMenu->addSeparator();
  sifreDegistirme1 =
      genelMenu->addAction(korvena::themeIcon(QStringLiteral("sifre")), QStringLiteral("Şifre Değiştirme İsteği"));
  genelMenu->addSeparator();
  // The web site item starts empty and hidden; setWebSitesi gives it a caption and shows it only
  // for a non-empty address.
  webSitesi1 = genelMenu->addAction(korvena::themeIcon(QStringLiteral("web")), QString());
  webSitesi1->setVisible(false);
  genelMenu->addSeparator();
  G1 = genelMenu->addAction(korvena::themeIcon(QStringLiteral("cikis")), QStringLiteral("Çıkış"));
  genelMenu->addSeparator();
  raporlar1 = genelMenu->addAction(korvena::themeIcon(QStringLiteral("rapor")), QStringLiteral("Raporlar"));
  // "Raporlar" stays hidden until MusteriTipiUygula shows it for customer types 1 and 2.
  raporlar1->setVisible(false);
  connect(mailGonder1, &QAction::triggered, this, &TForm1::mailGonderIstendi);
  connect(sifreDegistirme1, &QAction::triggered, this, &TForm1::sifreDegistirmeIstendi);
  connect(webSitesi1, &QAction::triggered, this, &TForm1::webSitesi1Click);
  // "Çıkış" goes through close(), so closeEvent asks the exit question just as the title bar's
  // close button does.
  connect(G1, &QAction::triggered, this, &TForm1::close);
  connect(raporlar1, &QAction::triggered, this, &TForm1::raporlarIstendi);

  menutus = new QToolButton(header);
  menutus->setObjectName(QStringLiteral("menutus"));
  menutus->setFixedSize(84, 94);
  menutus->setIcon(korvena::themeIcon(QStringLiteral("menu")));
  menutus->setIconSize(QSize(56, 56));
  menutus->setText(QStringLiteral("Menü"));
  menutus->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  menutus->setPopupMode(QToolButton::MenuButtonPopup);
  menutus->setMenu(genelMenu);
  // In MenuButtonPopup mode only the arrow opens the menu; connecting clicked to showMenu makes
  // the main part open it too.
  connect(menutus, &QToolButton::clicked, menutus, &QToolButton::showMenu);
  row->addWidget(menutus);
  return header;
}

QWidget* TForm1::buildSearchBar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("aramacubugu"));
  bar->setAttribute(Qt::WA_StyledBackground);
  bar->setFixedHeight(kSearchBarHeight);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(6, 1, 6, 1);
  row->setSpacing(6);

  auto* magnifier = new QLabel(bar);
  magnifier->setPixmap(korvena::themeIcon(QStringLiteral("ara")).pixmap(24, 24));
  row->addWidget(magnifier);

  araedit = new QLineEdit(bar);
  araedit->setObjectName(QStringLiteral("araedit"));
  araedit->setPlaceholderText(QStringLiteral("Ürün ara..."));
  QFont editFont = font();
  editFont.setPixelSize(20);
  araedit->setFont(editFont);
  araedit->setFixedSize(360, 31);
  // Upper-case input, with the Turkish letters (i -> İ, ı -> I).
  connect(araedit, &QLineEdit::textEdited, this, [this](const QString& text) {
    const QString upper = QLocale(QLocale::Turkish).toUpper(text);
    // Returning when nothing changes avoids resetting the text. setText does not emit textEdited,
    // so the handler does not call itself.
    if (upper == text) return;
    const int cursor = araedit->cursorPosition();
    araedit->setText(upper);
    // The upper-cased text can differ in length from the input, so the old cursor position is
    // clamped to the new end.
    araedit->setCursorPosition(std::min<int>(cursor, upper.size()));
  });
  row->addWidget(araedit);

  auto* ara = segmented(QStringLiteral("Ara"), QColor(237, 27, 38), Qt::red, Qt::red, 0.4, 0.2, bar);
  ara->setObjectName(QStringLiteral("ParcaliTus1"));
  ParcaliTus1 = ara;
  row->addWidget(ara);

  temizletus = new QToolButton(bar);
  temizletus->setObjectName(QStringLiteral("temizletus"));
  temizletus->setIcon(korvena::themeIcon(QStringLiteral("temizle")));
  temizletus->setIconSize(QSize(20, 20));
  temizletus->setToolTip(QStringLiteral("Temizle"));
  temizletus->setFixedSize(31, 31);
  row->addWidget(temizletus);

  musteritus = new QPushButton(QStringLiteral("Başka Cari Seç"), bar);
  musteritus->setObjectName(QStringLiteral("musteritus"));
  musteritus->setIcon(korvena::themeIcon(QStringLiteral("musteri")));
  musteritus->setFixedHeight(31);
  // Hidden until MusteriTipiUygula finds customer type 1 or 2.
  musteritus->setVisible(false);
  connect(musteritus, &QPushButton::clicked, this, &TForm1::BaskaCariSec);
  row->addWidget(musteritus);

  const QColor silver(192, 192, 192);
  auto* yeni = segmented(QStringLiteral("Yeni"), silver, silver, QColor(0, 255, 0), 0.2, 0.2, bar);
  yeni->setObjectName(QStringLiteral("yenitus"));
  yenitus = yeni;
  row->addWidget(yeni);
  auto* kamp = segmented(QStringLiteral("Kampanyalı"), silver, silver, Qt::red, 0.2, 0.2, bar);
  kamp->setObjectName(QStringLiteral("kamptus"));
  kamptus = kamp;
  row->addWidget(kamp);

  // Seven indicators, created in this order and left hidden, each stored in the field that
  // busyIndicator returns for its tab.
  korvena::BusyIndicator** indicators[] = {&gifstokara, &gifyeniler, &gifkampanyali, &gifduyuru,
                                           &gifoncekiler, &gifdosyalar, &gifekstre};
  const char* names[] = {"gifstokara", "gifyeniler", "gifkampanyali", "gifduyuru",
                         "gifoncekiler", "gifdosyalar", "gifekstre"};
  for (int i = 0; i < 7; ++i) {
    auto* b = new korvena::BusyIndicator(bar);
    b->setObjectName(QString::fromLatin1(names[i]));
    b->setVisible(false);
    // Hidden indicators keep their place, so the bar does not jump.
    QSizePolicy policy = b->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    b->setSizePolicy(policy);
    row->addWidget(b);
    *indicators[i] = b;
  }
  // The stretch keeps every control packed to the left as the window widens.
  row->addStretch(1);
  return bar;
}

void TForm1::buildTabs() {
  sayfalar = new korvena::TabWidget(this);
  sayfalar->setObjectName(QStringLiteral("sayfalar"));
  sayfalar->setIconSize(QSize(32, 32));
  sayfalar->setDocumentMode(false);
  korvena::TabBar* bar = sayfalar->captionBar();
  bar->setFixedTabSize(kTabSize);
  bar->setTextColors(Qt::white, Qt::white, Qt::white);
  // Condensed, so that the longer titles ("Kampanyalı Stoklar") fit beside the icon.
  QFont tabFont(QStringLiteral("DejaVu Sans Condensed"));
  tabFont.setPixelSize(13);
  tabFont.setBold(true);
  bar->setFont(tabFont);

  // One row per page: the field that receives the page, its object name, its caption and its icon
  // name under "tabs/".
  struct Def {
    QWidget** field;
    const char* name;
    QString caption;
    const char* icon;
  };
  // Row i becomes tabDefs_[i], and page(), currentTab() and MusteriTipiUygula look it up by
  // int(TabId). The rows must therefore stay in TabId order.
  const Def defs[kTabCount] = {
      {&sstoklistesi, "sstoklistesi", QStringLiteral("Stok Listesi"), "stoklistesi"},
      {&ssepet, "ssepet", QStringLiteral("Sepet"), "sepet"},
      {&sonceki, "sonceki", QStringLiteral("Önceki Siparişler"), "oncekisiparisler"},
      {&sccariekstre, "sccariekstre", QStringLiteral("Cari Ekstre"), "cariekstre"},
      {&syeniler, "syeniler", QStringLiteral("Yeni Stoklar"), "yenistoklar"},
      {&skampanyali, "skampanyali", QStringLiteral("Kampanyalı Stoklar"), "kampanyali"},
      {&sTabSheetduyuru, "sTabSheetduyuru", QStringLiteral("Duyurular"), "duyurular"},
      {&sTabbakiyeler, "sTabbakiyeler", QStringLiteral("Bakiyeler"), "bakiyeler"},
      {&tabdosya, "tabdosya", QStringLiteral("Dosyalar"), "dosyalar"},
  };
  for (int i = 0; i < kTabCount; ++i) {
    // Created without a parent; addTab makes the tab widget its owner.
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(defs[i].name));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    *defs[i].field = page;
    // The caption and icon path are kept here so a tab taken out of the strip can be put back with
    // the same look.
    tabDefs_[i] = {page, defs[i].caption, QStringLiteral("tabs/%1").arg(QLatin1String(defs[i].icon))};
    sayfalar->addTab(page, korvena::themeIcon(tabDefs_[i].icon), defs[i].caption);
  }
  sayfalar->setCurrentWidget(sstoklistesi);
  lastShown_ = sstoklistesi;
  // Connected only after the first page is made current, with lastShown_ already set, so building
  // the strip announces no tabShown.
  connect(sayfalar, &QTabWidget::currentChanged, this, &TForm1::onCurrentChanged);
}

QWidget* TForm1::buildLegend() {
  auto* legend = new QWidget(this);
  legend->setObjectName(QStringLiteral("durumaciklamasi"));
  legend->setAttribute(Qt::WA_StyledBackground);
  legend->setFixedHeight(kLegendHeight);
  auto* row = new QHBoxLayout(legend);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(0);
  row->addWidget(new QLabel(QStringLiteral("Durum Açıklaması:    "), legend));
  // Legend order; the codes are those of the availability column.
  const std::pair<int, QString> items[] = {
      {1, QStringLiteral(" Stok mevcut  ")},       {2, QStringLiteral(" Telefon Açınız  ")},
      {3, QStringLiteral(" Yolda  ")},             {5, QStringLiteral(" Tedarik Sürecinde ")},
      {4, QStringLiteral(" Özel Sipariş  ")},      {0, QStringLiteral(" Yok  ")},
  };
  for (const auto& [code, text] : items) {
    auto* icon = new QLabel(legend);
    icon->setObjectName(QStringLiteral("durum%1").arg(code));
    icon->setFixedSize(24, 24);
    // The same code drawn by durumIcon gives the legend the same icon as the availability column.
    icon->setPixmap(korvena::durumIcon(code, 24));
    row->addWidget(icon);
    row->addWidget(new QLabel(text, legend));
  }
  row->addStretch(1);
  return legend;
}

bool TForm1::FormCreate() {
  _acilisadet = 0;
  setWindowTitle(QStringLiteral("Korvena B2B Programı"));
  MesajYaziBoyutuAyarla(15);

  const DeploymentSettings settings = DeploymentSettings::load();
  // The record is reset before the computer's facts are written, so nothing from an earlier record
  // is carried into the sign-in.
  sbilgi = baglantiu::TSonucBilgisi();
  sbilgi.SetBilgiSayarAdi(s(BilgisayarAdiAl()));
  sbilgi.SetBilgisayarKullanici(s(KullaniciAdiAl()));
  sbilgi.SetIcip(s(IcIpAl()));
  sbilgi.SetBILGISAYARID(s(BilgisayarIdAl(settings.machineIdReplacement())));

  // The connection's host, port and TLS settings all come from the deployment settings, and are in
  // place before the sign-in window receives bagc.
  bagc.hostName = s(settings.publicServer);
  bagc.port = settings.port;
  bagc.tls.enabled = settings.tls;
  bagc.tls.caCertFile = s(settings.caCertFile);

  setWebSitesi(settings.productWebSite);

  // On failure the program is ended with 0; the false return also tells the caller not to show the
  // window.
  if (!GirisYap()) {
    korvena::ProgramiSonlandir(0);
    return false;
  }
  // An installed start-up sequence takes over the header labels; without one, AnaBilgiAl writes
  // them directly.
  if (baslangicDizisi_)
    baslangicDizisi_();
  else
    AnaBilgiAl();
  return true;
}

bool TForm1::GirisYap() {
  // False when no sign-in window is installed or the user does not sign in.
  if (!girisPenceresi_ || !girisPenceresi_(bagc, sbilgi)) return false;
  // A sign-in that leaves the external address empty or only spaces also counts as failed, and the
  // type rules are then not applied.
  if (q(sbilgi.Disip()).trimmed().isEmpty()) return false;
  MusteriTipiUygula();
  return true;
}

void TForm1::AnaBilgiAl() {
  kullaniciDeger->setText(q(sbilgi.ADI()));
  firmaDeger->setText(q(sbilgi.CariAdi()));
  // The representative line reads, for example, "A Telefonu: B email: C", built from the seller's
  // name, phone and mail.
  temsilciDeger->setText(q(sbilgi.SaticiAdi()) + QStringLiteral(" Telefonu: ") + q(sbilgi.SaticiTelefon()) +
                         QStringLiteral(" email: ") + q(sbilgi.SaticiMail()));
}

void TForm1::MusteriTipiUygula() {
  const int tipi = sbilgi.MusteriTipi();
  // Only types 1 and 2 get "Başka Cari Seç" and the reports item; every other type hides both.
  const bool staff = tipi == 1 || tipi == 2;
  musteritus->setVisible(staff);
  raporlar1->setVisible(staff);

  // The campaign tab is offered to everyone but type 4, at its place in the strip.
  const int campaign = int(TabId::KampanyaliStoklar);
  // at is -1 while the campaign page is out of the strip, so each branch runs only when the state
  // must change, and a repeated call with the same type does nothing.
  const int at = sayfalar->indexOf(skampanyali);
  if (tipi == 4 && at >= 0) {
    // The current caption is saved before removal, so a caption changed while the tab was shown
    // comes back when the tab is reinserted.
    tabDefs_[campaign].caption = sayfalar->tabText(at);
    sayfalar->removeTab(at);
  } else if (tipi != 4 && at < 0) {
    // The insert position counts the pages before the campaign tab in TabId order that are
    // currently in the strip. With all earlier pages present it is 5, the campaign tab's own
    // index.
    int position = 0;
    for (int i = 0; i < campaign; ++i)
      if (sayfalar->indexOf(tabDefs_[i].page) >= 0) ++position;
    sayfalar->insertTab(position, skampanyali, korvena::themeIcon(tabDefs_[campaign].icon),
                        tabDefs_[campaign].caption);
  }
  emit musteriTipiUygulandi(tipi);
}

bool TForm1::FormCloseQuery() {
  // Any answer other than Yes, including closing the message box, keeps the program running.
  if (MesajGoster(kExitQuestion, mtSoru, {mbYes, mbNo}, mbYes) != mrYes) return false;
  korvena::ProgramiSonlandir(0);
  return true;
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The close is accepted only when the user answered Yes.
  if (FormCloseQuery())
    event->accept();
  else
    event->ignore();
}

void TForm1::BaskaCariSec() {
  // The header is re-read from the record whether or not a selection window is installed.
  if (cariSecimi_) cariSecimi_();
  AnaBilgiAl();
  // After the customer changes, the basket is told to reload and the stock list to empty itself,
  // before its caption is reset and its tab shown.
  emit sepetYenilenmeli();
  emit stokListesiBosaltilmali();
  setTabCaption(TabId::StokListesi, QStringLiteral("0=Stok Listesi"));
  showTab(TabId::StokListesi);
  araedit->selectAll();
  araedit->setFocus();
}

void TForm1::setWebSitesi(const QString& url) {
  // The address is trimmed, so a value of only spaces hides the item.
  webAddress_ = url.trimmed();
  webSitesi1->setText(webAddress_);
  webSitesi1->setVisible(!webAddress_.isEmpty());
}

void TForm1::webSitesi1Click() {
  // Only web addresses are opened; the setting is not a way to start programs.
  const QUrl url = QUrl::fromUserInput(webAddress_);
  if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
    QDesktopServices::openUrl(url);
  // Focus returns to the search box whether or not the address was opened.
  araedit->selectAll();
  araedit->setFocus();
}

QWidget* TForm1::page(TabId id) const { return tabDefs_[int(id)].page; }

// -1 for a page not in the strip, for example the campaign page while type 4 is applied.
int TForm1::tabIndex(TabId id) const { return sayfalar->indexOf(page(id)); }

void TForm1::setTabCaption(TabId id, const QString& caption) {
  const int at = tabIndex(id);
  // Ignored for a tab that is not in the strip, so callers need not check first.
  if (at >= 0) sayfalar->setTabText(at, caption);
}

QString TForm1::tabCaption(TabId id) const {
  const int at = tabIndex(id);
  return at >= 0 ? sayfalar->tabText(at) : QString();
}

bool TForm1::showTab(TabId id) {
  const int at = tabIndex(id);
  // False for a tab that is not offered; the current page then stays as it is.
  if (at < 0) return false;
  sayfalar->setCurrentIndex(at);
  return true;
}

TabId TForm1::currentTab() const {
  for (int i = 0; i < kTabCount; ++i)
    if (tabDefs_[i].page == sayfalar->currentWidget()) return TabId(i);
  // Falls back to the stock list when the current widget is none of the registered pages.
  return TabId::StokListesi;
}

korvena::BusyIndicator* TForm1::busyIndicator(TabId id) const {
  switch (id) {
    case TabId::StokListesi: return gifstokara;
    case TabId::YeniStoklar: return gifyeniler;
    case TabId::KampanyaliStoklar: return gifkampanyali;
    case TabId::Duyurular: return gifduyuru;
    case TabId::OncekiSiparisler: return gifoncekiler;
    case TabId::Dosyalar: return gifdosyalar;
    case TabId::CariEkstre: return gifekstre;
    // The pages without a busy indicator, such as Sepet and Bakiyeler, get nullptr.
    default: return nullptr;
  }
}

void TForm1::onCurrentChanged(int index) {
  QWidget* now = sayfalar->widget(index);
  // The new page is compared with the one last announced, so each real switch gives exactly one
  // hidden/shown pair.
  if (now == lastShown_) return;
  auto idOf = [this](QWidget* w) -> int {
    for (int i = 0; i < kTabCount; ++i)
      if (tabDefs_[i].page == w) return i;
    return -1;
  };
  // lastShown_ is a QPointer, so it reads null once its page is deleted; idOf then gives -1 and no
  // tabHidden is sent.
  if (const int old = idOf(lastShown_); old >= 0) emit tabHidden(TabId(old));
  lastShown_ = now;
  if (const int id = idOf(now); id >= 0) emit tabShown(TabId(id));
}

bool TForm1::bannerYukle(const QByteArray& gif) {
  // The buffer is first parented to the window so it is owned while the movie is checked.
  auto* buffer = new QBuffer(this);
  buffer->setData(gif);
  buffer->open(QIODevice::ReadOnly);
  auto* movie = new QMovie(buffer, QByteArrayLiteral("gif"), this);
  // For bytes that are not a valid GIF, both objects are freed and the banner keeps whatever it
  // showed before.
  if (!movie->isValid()) {
    delete movie;
    delete buffer;
    return false;
  }
  // Reparented to the movie, the buffer is freed together with it.
  buffer->setParent(movie);
  // The previous movie is deleted later rather than at once, since the label may still be drawing
  // its frame; its buffer goes with it.
  if (bannerMovie_) bannerMovie_->deleteLater();
  bannerMovie_ = movie;
  RxGIFAnimator1->setMovie(movie);
  movie->start();
  return true;
}
