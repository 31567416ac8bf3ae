/*
 * Builds the staff's customer selection window and answers its buttons and menu. The constructor
 * lays out eight count buttons over the search line, the account grid bound to CARILER beside a
 * fixed-width details panel, and the choose and cancel buttons. Each search or list request sends
 * a copy of the sign-in record through listeGetir, Doldur swaps the answer into CARILER, and
 * FocusedRecordChanged fills the detail labels by caption. Sec writes the focused account into the
 * record and accepts.
 */
#include "client/signin/seccariu.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/ui/async.h"
#include "client/ui/window_calls.h"
#include "client/ui/theme.h"
#include "client/controls/capital_box.h"
#include "protocol/limits.h"
#include "client/controls/grid.h"
#include "client/server/proxim.h"
#include "client/ui/server_call.h"
#include "client/server/utils.h"
#include "client/ui/utils_ui.h"
#include "client/ui/program_exit.h"
#include "client/signin/tarihsecu.h"

namespace korvena::signin {

using korvena::CellKind;
using korvena::GridColumn;

namespace {


QString q(const std::string& s) { return QString::fromStdString(s); }

// The grid's columns; a column without a caption shows its field name.
std::vector<GridColumn> cariSutunlari() {
  // Each entry is a field, whether the grid shows it at first, and its cell kind, Text unless
  // given; the array's order is the grid's column order.
  struct Def {
    const char* field;
    bool shown;
    CellKind kind = CellKind::Text;
  };
  const Def defs[] = {
      {"CARINO", false, CellKind::Number}, {"CARIKOD", true}, {"CARIADI", true}, {"SATICISI", true},
      {"TLBAKIYE", true, CellKind::Number}, {"DURUM", true}, {"OZELKOD", false}, {"KOD1", false},
      {"KOD2", false}, {"KOD3", false}, {"KOD4", false}, {"KOD5", false}, {"TEL1", false}, {"TEL2", false},
      {"ILCE", false}, {"IL", false}, {"GSM", false}, {"SEPET", true, CellKind::Number}, {"YETKILI", false},
      {"INDIRIM", false, CellKind::Number}, {"VADE", false, CellKind::Number},
      {"VADEKONTROLGUN", false, CellKind::Number}, {"VADEKONTROLAY", false, CellKind::Number},
      {"VERGIDAIRESI", false}, {"VERGINO", false}, {"ADRES1", false}, {"ADRES2", false}, {"ANAGRUP", false},
      {"ALTGRUP", false}, {"FAX1", false}, {"FAX2", false}, {"EMAIL", false},
      {"ALINDI", true, CellKind::Number}, {"ONAYLANDI", true, CellKind::Number},
      {"GORULDU", true, CellKind::Number}, {"HAZIRLANDI", true, CellKind::Number},
      {"PARCALIHAZIRLANDI", true, CellKind::Number},
  };
  std::vector<GridColumn> columns;
  for (const Def& d : defs) {
    GridColumn c;
    c.field = QLatin1String(d.field);
    c.visible = d.shown;
    c.kind = d.kind;
    c.filterable = false;
    columns.push_back(std::move(c));
  }
  return columns;
}

// A button picture: the theme's icon with a coloured corner mark.
QIcon tusResmi(const QString& icon, const QColor& renk) {
  // A 48 × 48 transparent picture: a rounded purple square, the icon in its middle 30 px, and,
  // only when `renk` is valid, a white-rimmed dot in the lower right corner.
  QPixmap pm(48, 48);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x5a, 0x2f, 0x8a));
  p.drawRoundedRect(QRectF(2, 2, 44, 44), 9, 9);
  korvena::themeIcon(icon).paint(&p, QRect(9, 9, 30, 30));
  if (renk.isValid()) {
    p.setBrush(renk);
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(QRectF(30, 30, 16, 16));
  }
  return QIcon(pm);
}

QString sayiMetni(double v) {
  const QLocale locale;
  // Whole values lose their decimals and others keep two, both written with the default locale's
  // separators: 15.0 gives "15", 7.5 gives 7.50 written the locale's way.
  if (v == static_cast<double>(static_cast<long long>(v))) return locale.toString(static_cast<long long>(v));
  return locale.toString(v, 'f', 2);
}

}  // namespace

Tseccari::Tseccari(korvena::Connection& bag, baglantiu::TSonucBilgisi& bilgim, QWidget* parent)
    : QDialog(parent), bag(bag), bilgim(bilgim) {
  setObjectName(QStringLiteral("seccari"));
  setWindowTitle(QStringLiteral("Cari Seçimi"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  setFont(korvena::mainWindowFont());

  cxGrid1 = new korvena::Grid(this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  QFont gridFont(font());
  gridFont.setBold(false);
  gridFont.setPixelSize(15);
  cxGrid1->setFont(gridFont);
  cxGrid1->view()->setFont(gridFont);  // the view may have taken the window's bold font already
  cxGrid1->setColumns(cariSutunlari());
  cxGrid1->setFooter({{.field = QStringLiteral("CARIKOD"), .kind = korvena::Summary::Count}});
  cxGrid1->setGridLineColor(QColor(143, 170, 220));
  cxGrid1->setRowHeight(26);
  cxGrid1->setFilterButtonsVisible(false);
  // The grid reads the member table itself; Doldur and the destructor detach or clear it around
  // any change of CARILER.
  cxGrid1->setTable(&CARILER);

  PopupMenu1 = new QMenu(this);
  C1 = PopupMenu1->addAction(QStringLiteral("Cari Özeti Göster"));
  B1 = PopupMenu1->addAction(QStringLiteral("Bakiyelerini Göster"));
  CariAlSatTablosuSatcl1 = PopupMenu1->addAction(QStringLiteral("Cari Alış Satış Tablosu (Satıcılı)"));
  CariTopluAlacakVadeleri1 = PopupMenu1->addAction(QStringLiteral("Cari Toplu Alacak Vadeleri"));
  B1->setVisible(false);
  cxGrid1->setPopupMenu(PopupMenu1);

  connect(C1, &QAction::triggered, this, korvena::guardedSlot(this, &Tseccari::C1Click));
  connect(B1, &QAction::triggered, this, korvena::guardedSlot(this, &Tseccari::B1Click));
  connect(CariAlSatTablosuSatcl1, &QAction::triggered, this,
          korvena::guardedSlot(this, &Tseccari::CariAlSatTablosuSatcl1Click));
  connect(CariTopluAlacakVadeleri1, &QAction::triggered, this,
          korvena::guardedSlot(this, &Tseccari::CariTopluAlacakVadeleri1Click));

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->addWidget(cxGrid1);
  // The details scroll when the screen is too low for all their lines.
  auto* detayAlani = new QScrollArea(this);
  detayAlani->setObjectName(QStringLiteral("detayAlani"));
  detayAlani->setWidget(detayGrubu());
  detayAlani->setWidgetResizable(true);
  detayAlani->setFrameShape(QFrame::NoFrame);
  detayAlani->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The panel's 380 px plus the scroll bar's width, so a shown vertical bar never covers the
  // details.
  detayAlani->setFixedWidth(380 + detayAlani->verticalScrollBar()->sizeHint().width());
  splitter->addWidget(detayAlani);
  // Extra width goes to the grid; the details keep their width and neither side can be collapsed
  // away.
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  splitter->setChildrenCollapsible(false);

  Button1 = new QPushButton(QStringLiteral("Seç"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setMinimumSize(120, 36);
  // Without auto-default, Enter in the search line runs only the search and does not also press
  // "Seç" or "Vazgeç".
  Button1->setAutoDefault(false);
  Button2 = new QPushButton(QStringLiteral("Vazgeç"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setMinimumSize(120, 36);
  Button2->setAutoDefault(false);
  auto* alt = new QHBoxLayout;
  alt->addWidget(Button1);
  alt->addStretch(1);
  alt->addWidget(Button2);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(tusSatiri());
  layout->addWidget(splitter, 1);
  layout->addLayout(alt);
  // The smallest window is that of the buttons in rows of four; the window
  // arranges them for its width itself (showEvent, resizeEvent).
  tuslariDiz(0);
  // The layout no longer sets the window's minimum; the explicit minimum below, measured with
  // buttons in rows of four, lets the window be narrower than one row of eight.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  setMinimumSize(layout->minimumSize());

  connect(Button1, &QPushButton::clicked, this, &Tseccari::Sec);
  connect(Button2, &QPushButton::clicked, this, &Tseccari::Button2Click);
  connect(cxGrid1, &korvena::Grid::rowDoubleClicked, this, &Tseccari::Sec);
  connect(cxGrid1, &korvena::Grid::currentRowChanged, this, &Tseccari::FocusedRecordChanged);
  connect(NEdit1, &QLineEdit::returnPressed, this, korvena::guardedSlot(this, &Tseccari::Ara));
  connect(sBitBtn2, &QToolButton::clicked, this, korvena::guardedSlot(this, &Tseccari::sBitBtn2Click));
  QToolButton* listeler[] = {sepettus, alinditus, onaylanditus, goruldutus, parcalihazirlandi, hazirlanditus, sevktus};
  // n is a button's place in `listeler`, 1 for the basket up to 7 for shipped, and is what Listele
  // sends to CariSepetVer.
  for (int n = 1; n <= 7; ++n) {
    connect(listeler[n - 1], &QToolButton::clicked, this,
            [this, n] { korvena::reportErrors([this, n] { Listele(n); }); });
  }
  FocusedRecordChanged(-1);
}

// The grid is a child widget and outlives CARILER during destruction, so it must stop pointing at
// the table first.
Tseccari::~Tseccari() { cxGrid1->setTable(nullptr); }

void Tseccari::BakiyePenceresiAyarla(BakiyePenceresi window) {
  bakiyePenceresi_ = std::move(window);
  B1->setVisible(static_cast<bool>(bakiyePenceresi_));
}

QWidget* Tseccari::tusSatiri() {
  auto* box = new QWidget(this);
  auto* rows = new QVBoxLayout(box);
  rows->setContentsMargins(0, 0, 0, 0);
  tusIzgarasi_ = new QGridLayout;
  tusIzgarasi_->setSpacing(6);

  QFont sayiFont(font());
  sayiFont.setPixelSize(27);
  sayiFont.setBold(true);
  // Every picture button is 155 × 60, the width tuslariDiz counts with, and goes into tuslar_ in
  // creation order, which is the grid order.
  auto tus = [&](const char* name, const QString& hint, const QString& icon, const QColor& renk) {
    auto* b = new QToolButton(box);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setFixedSize(155, 60);
    b->setIcon(tusResmi(icon, renk));
    b->setIconSize(QSize(44, 44));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setFont(sayiFont);
    // The caption is the count SayilariGetir writes, shown in large red bold figures.
    b->setStyleSheet(QStringLiteral("QToolButton { color: red; }"));
    b->setFocusPolicy(Qt::StrongFocus);
    tuslar_.push_back(b);
    return b;
  };
  const QString br = QStringLiteral("\n");
  sBitBtn2 = tus("sBitBtn2", QStringLiteral("Tüm Carileri Listeler"), QStringLiteral("musteri"), {});
  sepettus = tus("sepettus", QStringLiteral("Sipariş sepetinde ") + br + QStringLiteral("stok olan carileri listeler."),
                 QStringLiteral("tabs/sepet"), {});
  alinditus = tus("alinditus", QStringLiteral("Yeni Alınan ") + br + QStringLiteral("Siparişleri Listeler"),
                  QStringLiteral("tabs/oncekisiparisler"), QColor(0x2e, 0x86, 0xde));
  onaylanditus = tus("onaylanditus", QStringLiteral("Onaylanan Siparişler"), QStringLiteral("tabs/oncekisiparisler"),
                     QColor(0x27, 0xae, 0x60));
  goruldutus = tus("goruldutus", QStringLiteral("Görülen Siparişler"), QStringLiteral("tabs/oncekisiparisler"),
                   QColor(0x8e, 0x44, 0xad));
  parcalihazirlandi = tus("parcalihazirlandi", QStringLiteral("Eksik Hazırlanan siparişler"),
                          QStringLiteral("tabs/oncekisiparisler"), QColor(0xe6, 0x7e, 0x22));
  hazirlanditus = tus("hazirlanditus", QStringLiteral("Hazırlanan Siparişler"), QStringLiteral("tabs/oncekisiparisler"),
                      QColor(0xf1, 0xc4, 0x0f));
  sevktus = tus("sevktus", QStringLiteral("Sevk Edilen Siparişler"), QStringLiteral("tabs/oncekisiparisler"),
                QColor(0xc0, 0x39, 0x2b));
  rows->addLayout(tusIzgarasi_);

  auto* arama = new QHBoxLayout;
  auto* buyutec = new QLabel(box);
  buyutec->setPixmap(korvena::themeIcon(QStringLiteral("ara")).pixmap(28, 28));
  arama->addWidget(buyutec);
  NEdit1 = new QLineEdit(box);
  NEdit1->setObjectName(QStringLiteral("NEdit1"));
  QFont aramaFont(font());
  aramaFont.setPixelSize(20);
  NEdit1->setFont(aramaFont);
  NEdit1->setFixedSize(620, 34);
  NEdit1->setMaxLength(korvena::kMaxSearchTextLength);
  korvena::makeCapitalBox(NEdit1);
  arama->addWidget(NEdit1);
  arama->addStretch(1);
  rows->addLayout(arama);
  return box;
}

QWidget* Tseccari::detayGrubu() {
  cariBilgileri = new QGroupBox(QStringLiteral("Cari Bilgileri"), this);
  cariBilgileri->setObjectName(QStringLiteral("cariBilgileri"));
  cariBilgileri->setFixedWidth(380);
  auto* grid = new QGridLayout(cariBilgileri);
  grid->setColumnStretch(1, 1);
  grid->setVerticalSpacing(6);
  const char* captions[] = {"CariKod:",  "Cari Adı:",   "Yetkili:", "Özel Kod:", "Ana Grup:",
                            "Alt Grup:", "Adres:",      "Vergi D.:", "Telefon:", "Fax:",
                            "Gsm:",      "E-mail:",     "İndirim %:", "Vade (Gün):", "Bakiye:"};
  int row = 0;
  for (const char* c : captions) {
    const QString caption = QString::fromUtf8(c);
    auto* label = new QLabel(caption, cariBilgileri);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    auto* value = new QLabel(cariBilgileri);
    value->setTextFormat(Qt::PlainText);
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont f = value->font();
    f.setBold(false);
    value->setFont(f);
    if (caption == u"Bakiye:") value->setAlignment(Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(label, row, 0);
    grid->addWidget(value, row, 1);
    detay_.emplace_back(caption, value);
    ++row;
  }
  // An empty stretching row below the last line keeps the lines at the top of the panel.
  grid->setRowStretch(row, 1);
  return cariBilgileri;
}

QLabel* Tseccari::detayDegeri(const QString& caption) const {
  for (const auto& [c, label] : detay_)
    if (c == caption) return label;
  return nullptr;
}

void Tseccari::tuslariDiz(int genislik) {
  constexpr int kTus = 155;
  const int bosluk = tusIzgarasi_->spacing();
  const QMargins kenar = layout() ? layout()->contentsMargins() : QMargins(8, 8, 8, 8);
  // How many 155 px buttons fit between the margins with one spacing between each: with margins 8
  // and spacing 6, 1298 px gives (1298 − 16 + 6) / 161 = 8, 1297 gives 7, and 0 gives 0.
  const int sigan = (genislik - kenar.left() - kenar.right() + bosluk) / (kTus + bosluk);
  // All eight in one row only when all fit; otherwise four per row, so eight buttons take two
  // rows.
  const int sutun = sigan >= static_cast<int>(tuslar_.size()) ? static_cast<int>(tuslar_.size()) : 4;
  // Regridding only on a change keeps every resize event from removing and re-adding the buttons.
  if (sutun == tusSutunu_) return;
  tusSutunu_ = sutun;
  for (QToolButton* b : tuslar_) tusIzgarasi_->removeWidget(b);
  for (int i = 0; i < static_cast<int>(tuslar_.size()); ++i)
    tusIzgarasi_->addWidget(tuslar_[static_cast<std::size_t>(i)], i / sutun, i % sutun);
  // Only the column just past the last button stretches, packing the buttons left; the loop runs
  // one past the count so the stretch of the other arrangement is cleared.
  for (int c = 0; c <= static_cast<int>(tuslar_.size()); ++c) tusIzgarasi_->setColumnStretch(c, c == sutun ? 1 : 0);
}

void Tseccari::showEvent(QShowEvent* event) {
  // The desktop's work area less 50 px on each side, every time it is shown
  // (never less than the window's smallest size).
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    // A 1920 × 1040 work area at the origin gives a 1820 × 940 window at (50, 50), and the buttons
    // are arranged for that width first.
    const QRect alan = screen->availableGeometry().adjusted(50, 50, -50, -50);
    tuslariDiz(alan.width());
    setGeometry(alan);
  }
  QDialog::showEvent(event);
}

void Tseccari::resizeEvent(QResizeEvent* event) {
  tuslariDiz(width());
  QDialog::resizeEvent(event);
}

// The window's calls, each on a clone of `bag` opened once, on a worker with
// the window disabled and its indicator on; a failure reaches the error report.
korvena::WindowCalls& Tseccari::cagrilar() { return korvena::WindowCalls::of(this); }

bool Tseccari::mesgul() { return cagrilar().busy(); }

bool Tseccari::SayilariGetir() {
  // The window opens with its counts: the window that opens it waits for them
  // (disabled, with its indicator), the user interface keeps running.
  QWidget* bekleyen = parentWidget() ? parentWidget()->window() : this;
  // The basket count and the status counts come back together from one worker call.
  struct Sayilar {
    int sepet = 0;
    baglantiu::TTusSonuclari durumlar;
  };
  // The worker gets its own copy of the sign-in record instead of reading `bilgim`.
  baglantiu::TSonucBilgisi b;
  b.Kopyala(bilgim);
  korvena::CallResult<Sayilar> r = korvena::WindowCalls::of(bekleyen).wait(
      bag,
      [b](korvena::TServerMethods1Client& c) {
        Sayilar s;
        s.sepet = c.SepetSayisi(b);
        // A missing status answer gives a default-constructed TTusSonuclari instead of failing the
        // whole call.
        s.durumlar = c.TusSonuclariVer(b).value_or(baglantiu::TTusSonuclari());
        return s;
      },
      korvena::Opening::Once);
  if (!r.ok()) {
    // A cancelled call shows no message but still returns false, so the window is not opened.
    if (!korvena::isCallCancelled(r.error())) r.showError();
    return false;
  }
  // A basket count below 1 leaves the button without text, while the status buttons show their
  // count even when it is 0.
  sepettus->setText(r->sepet < 1 ? QString() : QString::number(r->sepet));
  const baglantiu::TTusSonuclari& d = r->durumlar;
  alinditus->setText(QString::number(d.Alindi()));
  onaylanditus->setText(QString::number(d.Onaylandi()));
  goruldutus->setText(QString::number(d.Goruldu()));
  parcalihazirlandi->setText(QString::number(d.ParcaliHazirlandi()));
  hazirlanditus->setText(QString::number(d.Hazirlandi()));
  sevktus->setText(QString::number(d.SevkEdildi()));
  return true;
}

void Tseccari::Ara() {
  QString aranan = NEdit1->text();
  // Each dotless ı becomes i and surrounding blanks are dropped: " kırmızı " is sent as "kirmizi".
  aranan.replace(QStringLiteral("ı"), QStringLiteral("i"));
  aranan = aranan.trimmed();
  baglantiu::TSonucBilgisi b;
  b.Kopyala(bilgim);
  // The text goes as UTF-8 with the record copy; true puts the focus back in the search line
  // afterwards.
  listeGetir([b, text = aranan.toStdString()](korvena::TServerMethods1Client& c) { return c.CariAra(b, text); },
             true);
}

void Tseccari::sBitBtn2Click() {
  NEdit1->clear();
  Ara();
}

void Tseccari::Listele(int n) {
  baglantiu::TSonucBilgisi b;
  b.Kopyala(bilgim);
  // Only the basket list (n 1) returns the focus to the search line.
  listeGetir([b, n](korvena::TServerMethods1Client& c) { return c.CariSepetVer(b, n); }, n == 1);
}

template <class Work>
void Tseccari::listeGetir(Work work, bool aramayaDon) {
  // The work and its result handler go through the window's WindowCalls with Opening::Once; Doldur
  // takes the table only when the call succeeded.
  cagrilar().call(
      bag, std::move(work),
      [this, aramayaDon](korvena::CallResult<korvena::Table> r) {
        // A failure leaves the list as it was.
        if (r.showError()) return;
        Doldur(std::move(*r), aramayaDon);
      },
      korvena::Opening::Once);
}

void Tseccari::Doldur(korvena::Table&& t, bool aramayaDon) {
  // The grid lets go of CARILER while the new table is moved in, and takes it back once the
  // decimal formats are set.
  cxGrid1->detachTable();
  CARILER = std::move(t);
  OndalikBicimAyarla(CARILER);
  cxGrid1->attachTable();
  cxGrid1->bestFit();
  if (CARILER.rowCount() > 0)
    cxGrid1->setCurrentTableRow(0);
  // Called directly because selecting row 0 may not signal a change and an empty result selects
  // nothing; with no valid row the details are hidden.
  FocusedRecordChanged(cxGrid1->currentTableRow());
  if (aramayaDon) {
    NEdit1->selectAll();
    NEdit1->setFocus();
  }
}

int Tseccari::odakSatiri() const {
  const int row = cxGrid1->currentTableRow();
  // A row outside the current table, such as one left over from the previous list, counts as none.
  return row >= 0 && row < CARILER.rowCount() ? row : -1;
}

int Tseccari::odakCarino() const {
  const int row = odakSatiri();
  // CARINO is read as an integer; 0 stands for no focused row, and Sec and two report items refuse
  // 0 or less.
  return row < 0 ? 0 : static_cast<int>(korvena::toInt(CARILER.value(row, "CARINO")));
}

void Tseccari::FocusedRecordChanged(int) {
  const int row = odakSatiri();
  if (row < 0) {
    cariBilgileri->hide();
    return;
  }
  auto v = [&](const char* field) { return q(korvena::toText(CARILER.value(row, field))); };
  auto set = [&](const char* caption, const QString& text) {
    if (QLabel* l = detayDegeri(QString::fromUtf8(caption))) l->setText(text);
  };
  // Multi-line values are joined with newlines; the address reads ADRES1, ADRES2, then ILCE/IL,
  // and the tax line VERGIDAIRESI/VERGINO.
  const QString nl = QStringLiteral("\n");
  set("CariKod:", v("CARIKOD"));
  set("Cari Adı:", v("CARIADI"));
  set("Yetkili:", v("YETKILI"));
  set("Özel Kod:", v("OZELKOD"));
  set("Ana Grup:", v("ANAGRUP"));
  set("Alt Grup:", v("ALTGRUP"));
  set("Adres:", v("ADRES1") + nl + v("ADRES2") + nl + v("ILCE") + QLatin1Char('/') + v("IL"));
  set("Vergi D.:", v("VERGIDAIRESI") + QLatin1Char('/') + v("VERGINO"));
  set("Telefon:", v("TEL1") + nl + v("TEL2"));
  set("Fax:", v("FAX1") + nl + v("FAX2"));
  set("Gsm:", v("GSM"));
  set("E-mail:", v("EMAIL"));
  set("İndirim %:", sayiMetni(korvena::toDouble(CARILER.value(row, "INDIRIM"))));
  set("Vade (Gün):", v("VADE"));
  set("Bakiye:", formatForUser(korvena::toDouble(CARILER.value(row, "TLBAKIYE"))) + QLatin1Char(' ') + v("DURUM"));
  cariBilgileri->show();
}

void Tseccari::Sec() {
  const int row = odakSatiri();
  if (row < 0) return;
  const int carino = odakCarino();
  // Rows without a positive CARINO cannot be chosen; the window stays open.
  if (carino <= 0) return;
  // The record is written only here, just before accepting.
  bilgim.SetCARINO(carino);
  bilgim.Setcarikod(korvena::toText(CARILER.value(row, "CARIKOD")));
  bilgim.SetCariAdi(korvena::toText(CARILER.value(row, "CARIADI")));
  accept();
}

void Tseccari::Button2Click() {
  // Cancelling calls endProgram(0) before rejecting, so the caller sees a rejected window only if
  // endProgram returns.
  korvena::endProgram(0);
  reject();
}

void Tseccari::C1Click() {
  // Report 6 for the focused account, for one date given as both the start and the end.
  if (odakCarino() <= 0) return;
  const int carino = odakCarino();
  const QString satici = q(korvena::toText(CARILER.value(odakSatiri(), "SATICISI")));
  Ttarihsec tarih(this);
  tarih.setTekTarih(true);
  if (tarih.exec() != QDialog::Accepted) return;
  RaporAl(6, carino, satici, tarih.tarih1Degeri(), tarih.tarih1Degeri());
}

void Tseccari::CariAlSatTablosuSatcl1Click() {
  if (odakCarino() <= 0) return;
  const QString satici = q(korvena::toText(CARILER.value(odakSatiri(), "SATICISI")));
  Ttarihsec tarih(this);
  tarih.setTekTarih(false);
  if (tarih.exec() != QDialog::Accepted) return;
  // Report 7 for a date range, with the record's CARINO and the focused row's seller.
  RaporAl(7, bilgim.CARINO(), satici, tarih.tarih1Degeri(), tarih.tarih2Degeri());
}

void Tseccari::CariTopluAlacakVadeleri1Click() {
  Ttarihsec tarih(this);
  tarih.setTekTarih(true);
  if (tarih.exec() != QDialog::Accepted) return;
  // Needs no focused row: report 6 with CARINO 0, for the signed-in user's name when MusteriTipi
  // is 1, else for ".".
  const QString satici = bilgim.MusteriTipi() == 1 ? q(bilgim.ADI()) : QStringLiteral(".");
  RaporAl(6, 0, satici, tarih.tarih1Degeri(), tarih.tarih1Degeri());
}

void Tseccari::B1Click() {
  const int row = odakSatiri();
  if (row < 0 || !bakiyePenceresi_) return;
  baglantiu::TSonucBilgisi kopya;
  kopya.Kopyala(bilgim);
  // A copy with the focused CARINO, so the balances window cannot change `bilgim` through this
  // record.
  kopya.SetCARINO(odakCarino());
  bakiyePenceresi_(this, bag, kopya);
}

void Tseccari::RaporAl(int raporno, int carino, const QString& saticiadi, double tarih1, double tarih2) {
  const QString klasor = BelgelerKlasoruAl();
  QDir().mkpath(klasor);
  // The name adds the two numbers: report 6 for account 120 is saved as rapor126.pdf.
  const QString dosya = klasor + QStringLiteral("/rapor") + QString::number(raporno + carino) + QStringLiteral(".pdf");
  // An old file is removed first, so the exists check after the call opens only a newly written
  // report.
  QFile::remove(dosya);

  const int sirano = bilgim.Sirano();
  // Opening is not protected: a failure to open reaches the error report.
  cagrilar().run(
      [ana = std::shared_ptr<const korvena::Connection>(bag.clone()), raporno, sirano, carino,
       satici = saticiadi.toStdString(), tarih1, tarih2, dosya](std::stop_token stop) {
        korvena::ServerCall call(*ana, korvena::Opening::Once, stop);
        try {
          std::int64_t size = 0;
          const korvena::Bytes pdf = call->RaporGetir(raporno, raporno, sirano, carino, satici, tarih1, tarih2, size);
          // Saved only when the announced size is non-zero and matches the bytes received.
          if (size != 0 && static_cast<std::int64_t>(pdf.size()) == size) {
            // QSaveFile writes to a temporary file and renames it on commit, so a failed write
            // leaves no partial report under the name.
            QSaveFile f(dosya);
            if (f.open(QIODevice::WriteOnly)) {
              f.write(reinterpret_cast<const char*>(pdf.data()), static_cast<qint64>(pdf.size()));
              f.commit();
            }
          }
        } catch (...) {
          // Silent by the report's rule: a report the server does not deliver
          // opens nothing, without a message.
        }
      },
      [dosya](korvena::CallResult<void> r) {
        // An error from the worker, such as a failed open, is reported and nothing is opened.
        if (r.showError()) return;
        // A report that was not saved opens nothing and shows no message.
        if (QFile::exists(dosya)) openSavedFile(dosya);
      });
}

bool CariSecimiGoster(QWidget* parent, korvena::Connection& bagc, baglantiu::TSonucBilgisi& sbilgi,
                      const SigninLinks& links) {
  // The counts are fetched before exec; when they fail the window is never shown and false is
  // returned.
  Tseccari secim(bagc, sbilgi, parent);
  secim.BakiyePenceresiAyarla(links.bakiyePenceresi);
  if (!secim.SayilariGetir()) return false;
  return secim.exec() == QDialog::Accepted;
}

}  // namespace korvena::signin
