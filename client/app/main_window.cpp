/*
 * Builds the main window from top to bottom: a header with logo, user labels, banner and menu
 * button, then a search bar, the tab widget, a status legend and a scrolling text. Tabs are
 * registered by id in tabs_. Only the tabs offered to the session's customer type sit in the bar,
 * in id order, and captions_ keeps the captions of removed tabs. FormCreate fills the sign-in
 * record and connection from the deployment settings. The sign-in dialog must succeed before the
 * start-up sequence runs.
 */
#include "client/app/main_window.h"

#include <algorithm>

#include <QAction>
#include <QBuffer>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStackedLayout>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QMenu>
#include <QMovie>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "client/ui/busy_indicator.h"
#include "client/controls/elided_label.h"
#include "client/platform/opener.h"
#include "client/server/connection.h"
#include "client/session/session.h"
#include "client/app/marquee.h"
#include "client/ui/theme.h"
#include "client/controls/cell_icons.h"
#include "client/controls/status_legend.h"
#include "client/controls/tab_caption.h"
#include "client/server/deployment.h"
#include "client/ui/program_exit.h"
#include "client/server/utils.h"
#include "client/ui/utils_ui.h"

namespace {

// Conversions between QString and the std::string fields of the protocol records.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }

constexpr int kHeaderHeight = 100;
constexpr int kSearchBarHeight = 35;
constexpr int kLegendHeight = 27;
constexpr int kMarqueeHeight = 40;
const QSize kTabSize(120, 45);
constexpr int kLogoWidth = 473;
constexpr int kBannerWidth = 409;
constexpr int kMenuWidth = 84;
constexpr int kLabelsWidth = 360;  // header labels at their comfortable width

const QString kExitQuestion = QStringLiteral("Programdan Çıkmak İstiyor musunuz ?");

}  // namespace

TForm1::TForm1(korvena::Session& session, QWidget* parent) : QMainWindow(parent), session_(session) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Korvena B2B Programı"));
  setFont(korvena::mainWindowFont());
  // Only a starting size; main then sets the screen's available geometry and maximises.
  resize(1350, 652);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(buildHeader());
  layout->addWidget(buildSearchBar());

  sayfalar_ = new korvena::TabWidget(this);
  sayfalar_->setObjectName(QStringLiteral("sayfalar"));
  sayfalar_->setIconSize(QSize(32, 32));
  sayfalar_->setDocumentMode(false);
  korvena::TabBar* bar = sayfalar_->captionBar();
  bar->setFixedTabSize(kTabSize);
  bar->setTextColors(Qt::white, Qt::white, Qt::white);
  // Condensed, so that the longer titles ("Kampanyalı Stoklar") fit beside the icon.
  QFont tabFont(QStringLiteral("DejaVu Sans Condensed"));
  tabFont.setPixelSize(13);
  tabFont.setBold(true);
  bar->setFont(tabFont);
  // Each page change runs the tabs' hidden and shown hooks through onCurrentChanged.
  connect(sayfalar_, &QTabWidget::currentChanged, this, &TForm1::onCurrentChanged);
  layout->addWidget(sayfalar_, 1);
  layout->addWidget(buildLegend());

  kayanyazi_ = new korvena::Marquee(central);
  kayanyazi_->setObjectName(QStringLiteral("kayanyazi"));
  kayanyazi_->setAttribute(Qt::WA_StyledBackground);
  QFont marqueeFont(QStringLiteral("Arial"));
  marqueeFont.setPixelSize(24);
  kayanyazi_->setFont(marqueeFont);
  kayanyazi_->setSpacing(5);
  kayanyazi_->setFixedHeight(kMarqueeHeight);
  layout->addWidget(kayanyazi_);

  setCentralWidget(central);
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

  // Logo and banner give up width on a small screen (fitHeader); the labels elide.
  logo_ = new QLabel(header);
  logo_->setObjectName(QStringLiteral("logo"));
  // Neither sets the window's minimum width: a 1024-px screen holds the window.
  logo_->setMinimumSize(1, kHeaderHeight);
  logo_->setMaximumSize(kLogoWidth, kHeaderHeight);
  logo_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // fitHeader redraws this picture at a narrower size when the window shrinks.
  logo_->setPixmap(korvena::themePicture(QStringLiteral("logo.svg"), QSize(kLogoWidth, kHeaderHeight)));
  row->addWidget(logo_);

  auto* labels = new QGridLayout;
  labels->setVerticalSpacing(2);
  labels->setHorizontalSpacing(4);
  const QString captions[] = {QStringLiteral("Kullanıcı: "), QStringLiteral("Firma: "), QStringLiteral("Temsilci: ")};
  // Pointers to the members, so the loop stores each new label in its field.
  korvena::ElidedLabel** values[] = {&kullaniciDeger_, &firmaDeger_, &temsilciDeger_};
  const char* names[] = {"kullanici", "firma", "temsilci"};
  for (int i = 0; i < 3; ++i) {
    auto* caption = new QLabel(captions[i], header);
    caption->setProperty("rol", QStringLiteral("etiket"));
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* value = new korvena::ElidedLabel(header);
    value->setObjectName(QString::fromLatin1(names[i]));
    labels->addWidget(caption, i, 0);
    labels->addWidget(value, i, 1);
    *values[i] = value;
  }
  labels->setColumnStretch(1, 1);
  row->addLayout(labels, 1);

  banner_ = new QLabel(header);
  banner_->setObjectName(QStringLiteral("banner"));
  // Four pixels shorter than the header and scaled to the label; bannerYukle can replace it with
  // an animated picture.
  banner_->setMinimumSize(1, kHeaderHeight - 4);
  banner_->setMaximumSize(kBannerWidth, kHeaderHeight - 4);
  banner_->setAlignment(Qt::AlignCenter);
  banner_->setScaledContents(true);
  banner_->setPixmap(korvena::themePicture(QStringLiteral("banner.svg"), banner_->size()));
  row->addWidget(banner_);

  genelMenu_ = new QMenu(this);
  genelMenu_->setObjectName(QStringLiteral("genelMenu"));
  genelMenu_->setFont(font());
  QAction* hizli =
      genelMenu_->addAction(korvena::themeIcon(QStringLiteral("hizlisiparis")), QStringLiteral("Hızlı Sipariş"));
  hizli->setObjectName(QStringLiteral("hizliSiparis1"));
  genelMenu_->addSeparator();
  QAction* mail = genelMenu_->addAction(korvena::themeIcon(QStringLiteral("mail")), QStringLiteral("Mail Gönder"));
  mail->setObjectName(QStringLiteral("mailGonder1"));
  genelMenu_->addSeparator();
  QAction* sifre =
      genelMenu_->addAction(korvena::themeIcon(QStringLiteral("sifre")), QStringLiteral("Şifre Değiştirme İsteği"));
  sifre->setObjectName(QStringLiteral("sifreDegistirme1"));
  genelMenu_->addSeparator();
  // Empty and hidden until setWebSitesi gives it an address.
  webSitesi1_ = genelMenu_->addAction(korvena::themeIcon(QStringLiteral("web")), QString());
  webSitesi1_->setObjectName(QStringLiteral("webSitesi1"));
  webSitesi1_->setVisible(false);
  genelMenu_->addSeparator();
  QAction* cikis = genelMenu_->addAction(korvena::themeIcon(QStringLiteral("cikis")), QStringLiteral("Çıkış"));
  cikis->setObjectName(QStringLiteral("G1"));
  genelMenu_->addSeparator();
  // Hidden until MusteriTipiUygula finds a personel session.
  raporlar1_ = genelMenu_->addAction(korvena::themeIcon(QStringLiteral("rapor")), QStringLiteral("Raporlar"));
  raporlar1_->setObjectName(QStringLiteral("raporlar1"));
  raporlar1_->setVisible(false);
  connect(mail, &QAction::triggered, this, &TForm1::mailGonderIstendi);
  connect(sifre, &QAction::triggered, this, &TForm1::sifreDegistirmeIstendi);
  connect(webSitesi1_, &QAction::triggered, this, &TForm1::webSitesi1Click);
  // Çıkış goes through close, so it asks the same exit question as the window's close button.
  connect(cikis, &QAction::triggered, this, &TForm1::close);
  connect(raporlar1_, &QAction::triggered, this, &TForm1::raporlarIstendi);
  connect(hizli, &QAction::triggered, this, &TForm1::hizliSiparisIstendi);

  menutus_ = new QToolButton(header);
  menutus_->setObjectName(QStringLiteral("menutus"));
  menutus_->setFixedSize(84, 94);
  menutus_->setIcon(korvena::themeIcon(QStringLiteral("menu")));
  menutus_->setIconSize(QSize(56, 56));
  menutus_->setText(QStringLiteral("Menü"));
  menutus_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  menutus_->setPopupMode(QToolButton::MenuButtonPopup);
  menutus_->setMenu(genelMenu_);
  // With MenuButtonPopup only the arrow opens the menu; this connection makes the main part open
  // it too.
  connect(menutus_, &QToolButton::clicked, menutus_, &QToolButton::showMenu);
  row->addWidget(menutus_);
  return header;
}

QWidget* TForm1::buildSearchBar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("aramacubugu"));
  bar->setAttribute(Qt::WA_StyledBackground);
  bar->setFixedHeight(kSearchBarHeight);
  searchRow_ = new QHBoxLayout(bar);
  searchRow_->setContentsMargins(6, 1, 6, 1);
  searchRow_->setSpacing(6);

  musteritus_ = new QPushButton(QStringLiteral("Başka Cari Seç"), bar);
  musteritus_->setObjectName(QStringLiteral("musteritus"));
  musteritus_->setIcon(korvena::themeIcon(QStringLiteral("musteri")));
  musteritus_->setFixedHeight(31);
  // Hidden until sign-in; MusteriTipiUygula shows it only for personel sessions.
  musteritus_->setVisible(false);
  connect(musteritus_, &QPushButton::clicked, this, &TForm1::BaskaCariSec);
  searchRow_->addWidget(musteritus_);
  searchRow_->addStretch(1);
  // Index for the busy indicator slot: after the button and before the stretch. setSearchStrip
  // moves it one place for each widget it inserts ahead of that index.
  indicatorAt_ = 1;
  return bar;
}

void TForm1::setSearchStrip(QWidget* search, QWidget* filters) {
  if (search) {
    // The search widget goes first, ahead of the customer button.
    searchRow_->insertWidget(0, search);
    ++indicatorAt_;
  }
  if (filters) {
    // Filters go right after the customer button, giving search, button, filters, then the
    // indicator slot and the stretch.
    searchRow_->insertWidget(searchRow_->indexOf(musteritus_) + 1, filters);
    ++indicatorAt_;
  }
}

void TForm1::addTab(korvena::Tab* tab) {
  const int id = int(tab->id());
  // tabs_ and captions_ are indexed by the numeric id, which also sets the tab's place in the bar.
  tabs_[id] = tab;
  captions_[id] = tab->title();
  QWidget* page = tab->page();
  // A page without a name gets "tab" plus its id, e.g. "tab3".
  if (page->objectName().isEmpty()) page->setObjectName(QStringLiteral("tab%1").arg(id));
  connect(tab, &korvena::Tab::captionChanged, this,
          [this, id = tab->id()](const QString& caption) { setTabCaption(id, caption); });
  if (korvena::BusyIndicator* b = tab->busyIndicator()) {
    // Every tab's indicator in one slot of fixed size: a load shows its spinner
    // there, the bar neither jumps nor grows with the number of tabs.
    if (!indicatorSlot_) {
      indicatorSlot_ = new QWidget(searchRow_->parentWidget());
      indicatorSlot_->setObjectName(QStringLiteral("yuklemegostergesi"));
      auto* stack = new QStackedLayout(indicatorSlot_);
      // StackAll keeps every indicator in the same spot, and each one is shown or hidden on its
      // own.
      stack->setStackingMode(QStackedLayout::StackAll);
      stack->setContentsMargins(0, 0, 0, 0);
      searchRow_->insertWidget(indicatorAt_, indicatorSlot_);
    }
    indicatorSlot_->layout()->addWidget(b);
    b->setVisible(false);
    // The slot is fixed at the largest size hint among its indicators, so it keeps its size
    // whichever one is visible.
    QSize slot;
    for (const auto* each : indicatorSlot_->findChildren<korvena::BusyIndicator*>())
      slot = slot.expandedTo(each->sizeHint());
    indicatorSlot_->setFixedSize(slot);
  }
  offerTab(tab->id(), tab->offeredTo(session_.musteriTipi()));
  // Set here because the insert in offerTab blocks currentChanged, so onCurrentChanged never sees
  // the first current page.
  if (!lastShown_ && sayfalar_->currentWidget()) lastShown_ = sayfalar_->currentWidget();
}

void TForm1::offerTab(TabId id, bool offered) {
  korvena::Tab* tab = tabs_[int(id)];
  if (!tab) return;
  QWidget* page = tab->page();
  const int at = sayfalar_->indexOf(page);
  if (!offered && at >= 0) {
    // The caption is saved before removal, so a caption changed while the tab was shown comes back
    // with it.
    captions_[int(id)] = sayfalar_->tabText(at);
    sayfalar_->removeTab(at);
  } else if (offered && at < 0) {
    // The position counts offered tabs with a lower id; e.g. with ids 0 and 2 in the bar, id 1
    // goes to position 1.
    int position = 0;
    for (int i = 0; i < int(id); ++i)
      if (tabs_[i] && sayfalar_->indexOf(tabs_[i]->page()) >= 0) ++position;
    // Blocked because inserting into an empty bar makes the page current, which would run the
    // shown and hidden hooks.
    const QSignalBlocker quiet(sayfalar_);
    sayfalar_->insertTab(position, page, korvena::themeIcon(tab->iconName()), captions_[int(id)]);
  }
}

QWidget* TForm1::buildLegend() {
  QWidget* legend = korvena::statusLegend(this);
  legend->setFixedHeight(kLegendHeight);
  return legend;
}

bool TForm1::FormCreate() {
  setWindowTitle(QStringLiteral("Korvena B2B Programı"));
  setMessageFontSize(15);

  const DeploymentSettings settings = DeploymentSettings::load();
  baglantiu::TSonucBilgisi& sbilgi = session_.bilgi();
  // Reset before the machine's name, user, internal address and id are written, so nothing from an
  // earlier sign-in remains.
  sbilgi = baglantiu::TSonucBilgisi();
  sbilgi.SetBilgiSayarAdi(s(BilgisayarAdiAl()));
  sbilgi.SetBilgisayarKullanici(s(KullaniciAdiAl()));
  sbilgi.SetIcip(s(IcIpAl()));
  sbilgi.SetBILGISAYARID(s(BilgisayarIdAl(settings.machineIdReplacement())));

  korvena::Connection& bagc = session_.baglanti();
  bagc.hostName = s(settings.publicServer);
  bagc.port = settings.port;
  bagc.tls.enabled = settings.tls;
  bagc.tls.caCertFile = s(settings.caCertFile);

  setWebSitesi(settings.productWebSite);

  // A refused or cancelled sign-in ends the program, and the false return makes main exit with the
  // program's exit code.
  if (!GirisYap()) {
    korvena::endProgram(0);
    return false;
  }
  // A set start-up sequence replaces the plain fill of the header labels.
  if (baslangicDizisi_)
    baslangicDizisi_();
  else
    AnaBilgiAl();
  return true;
}

bool TForm1::GirisYap() {
  // Fails when no sign-in dialog is set; a blank Disip after a successful dialog also counts as
  // failure.
  if (!girisPenceresi_ || !girisPenceresi_(session_.baglanti(), session_.bilgi())) return false;
  if (q(session_.bilgi().Disip()).trimmed().isEmpty()) return false;
  MusteriTipiUygula();
  return true;
}

void TForm1::AnaBilgiAl() {
  const baglantiu::TSonucBilgisi& sbilgi = session_.bilgi();
  kullaniciDeger_->setText(q(sbilgi.ADI()));
  firmaDeger_->setText(q(sbilgi.CariAdi()));
  temsilciDeger_->setText(q(sbilgi.SaticiAdi()) + QStringLiteral(" Telefonu: ") + q(sbilgi.SaticiTelefon()) +
                         QStringLiteral(" email: ") + q(sbilgi.SaticiMail()));
}

void TForm1::MusteriTipiUygula() {
  const int tipi = session_.musteriTipi();
  musteritus_->setVisible(session_.personel());
  raporlar1_->setVisible(session_.personel());
  // Each tab is removed or reinserted, in id order, for the signed-in type before signedIn is
  // announced.
  for (korvena::Tab* tab : tabs_)
    if (tab) offerTab(tab->id(), tab->offeredTo(tipi));
  session_.signedIn();
}

bool TForm1::FormCloseQuery() {
  // Any answer but Yes keeps the window open; Yes ends the program before the close is accepted.
  if (MesajGoster(kExitQuestion, mtSoru, {mbYes, mbNo}, mbYes) != mrYes) return false;
  korvena::endProgram(0);
  return true;
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (FormCloseQuery())
    event->accept();
  else
    event->ignore();
}

void TForm1::BaskaCariSec() {
  // The account choice runs first; then the labels refresh, the change is announced and the stock
  // list is shown with the search focused.
  if (cariSecimi_) cariSecimi_();
  AnaBilgiAl();
  session_.accountChanged();
  showTab(TabId::StokListesi);
  focusSearch();
}

void TForm1::setWebSitesi(const QString& url) {
  webAddress_ = url.trimmed();
  webSitesi1_->setText(webAddress_);
  webSitesi1_->setVisible(!webAddress_.isEmpty());
}

void TForm1::webSitesi1Click() {
  // Only web addresses are opened; the setting is not a way to start programs.
  const QUrl url = QUrl::fromUserInput(webAddress_);
  // fromUserInput gives a bare host name the http scheme, so such an address passes the check.
  if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
    korvena::platform::openWebAddress(url);
  focusSearch();
}

int TForm1::tabIndex(TabId id) const {
  korvena::Tab* tab = tabs_[int(id)];
  // -1 for an unregistered id or a tab that is not offered now.
  return tab ? sayfalar_->indexOf(tab->page()) : -1;
}

void TForm1::setTabCaption(TabId id, const QString& caption) {
  const int at = tabIndex(id);
  if (at >= 0)
    sayfalar_->setTabText(at, caption);
  else
    captions_[int(id)] = caption;
}

QString TForm1::tabCaption(TabId id) const {
  const int at = tabIndex(id);
  return at >= 0 ? sayfalar_->tabText(at) : QString();
}

bool TForm1::showTab(TabId id) {
  const int at = tabIndex(id);
  // False for a tab that is not in the bar; the current tab stays as it is.
  if (at < 0) return false;
  sayfalar_->setCurrentIndex(at);
  return true;
}

TabId TForm1::currentTab() const {
  for (korvena::Tab* tab : tabs_)
    if (tab && tab->page() == sayfalar_->currentWidget()) return tab->id();
  // Falls back to the stock list id when the current page belongs to no registered tab.
  return TabId::StokListesi;
}

void TForm1::focusSearch() {
  korvena::Tab* catalogue = tabs_[int(TabId::StokListesi)];
  auto* box = catalogue ? qobject_cast<QLineEdit*>(catalogue->defaultFocus()) : nullptr;
  // Only the stock list tab's default focus is used, and only when it is an enabled line edit.
  if (!box || !box->isEnabled()) return;
  box->selectAll();
  box->setFocus();
}

void TForm1::onCurrentChanged(int index) {
  QWidget* now = sayfalar_->widget(index);
  // Selecting the same page again does nothing, so hidden and shown are not repeated.
  if (now == lastShown_) return;
  auto tabOf = [this](QWidget* w) -> korvena::Tab* {
    for (korvena::Tab* tab : tabs_)
      if (tab && w && tab->page() == w) return tab;
    return nullptr;
  };
  // The old tab is told it is hidden before the new one gets focus and its shown call.
  if (korvena::Tab* old = tabOf(lastShown_)) old->hidden();
  lastShown_ = now;
  if (korvena::Tab* tab = tabOf(now)) {
    if (QWidget* focus = tab->defaultFocus()) focus->setFocus();
    tab->shown();
  }
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  fitHeader();
}

// Narrow windows: the banner goes first, then the logo shrinks; the labels
// elide and "Menü" keeps its place at the right.
void TForm1::fitHeader() {
  const int w = width();
  // Shown only at 1326 pixels or wider: 473 + 409 + 84 + 360.
  const bool bannerShown = w >= kLogoWidth + kBannerWidth + kMenuWidth + kLabelsWidth;
  banner_->setVisible(bannerShown);
  // Shown, it takes its whole width; the labels elide first.
  banner_->setMinimumWidth(bannerShown ? kBannerWidth : 1);
  // The space left after the menu, the labels and 40 pixels, kept between 236 and 473. E.g. a
  // 1024-pixel window gives 540, clamped to 473; an 800-pixel window gives 316.
  const int logoWidth = std::clamp(w - kMenuWidth - kLabelsWidth - 40, kLogoWidth / 2, kLogoWidth);
  // The picture is rebuilt only when its width changes.
  if (logo_->pixmap().width() != logoWidth) {
    logo_->setMaximumWidth(logoWidth);
    logo_->setMinimumWidth(std::min(logoWidth, kLogoWidth / 2));
    // Narrower keeps the picture's proportions.
    logo_->setPixmap(korvena::themePicture(QStringLiteral("logo.svg"),
                                           QSize(logoWidth, kHeaderHeight * logoWidth / kLogoWidth)));
  }
}

bool TForm1::bannerYukle(const QByteArray& gif) {
  // The movie reads its frames from this buffer while playing. The window owns the buffer until
  // the movie proves valid.
  auto* buffer = new QBuffer(this);
  buffer->setData(gif);
  buffer->open(QIODevice::ReadOnly);
  auto* movie = new QMovie(buffer, QByteArrayLiteral("gif"), this);
  // An invalid picture leaves the current banner as it was.
  if (!movie->isValid()) {
    delete movie;
    delete buffer;
    return false;
  }
  // Reparented so the buffer is deleted with its movie; the previous movie goes later, along with
  // its buffer.
  buffer->setParent(movie);
  if (bannerMovie_) bannerMovie_->deleteLater();
  bannerMovie_ = movie;
  banner_->setMovie(movie);
  movie->start();
  return true;
}
