/*
 * Implements the quick-order dialog. A pasted or file-loaded list of part numbers and quantities
 * is split into cells. When there are more than two columns, or when it comes from a file, the
 * user picks the code and quantity columns in TSutunSecimi. The codes are matched on the server in
 * a single call. Each code becomes a review row in `satirlar`, and its candidates are kept in
 * `adaylar_` at the same index; every path that adds or clears rows changes both together. The
 * user fixes codes, picks among several candidates, changes quantities and selects rows.
 * SepeteEkleClick then compares the selection with the current basket and sends it once through
 * hizliEkle with a fresh idempotency key.
 */
#include "client/basket/hizlisiparisu.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include "client/ui/window_calls.h"
#include "client/ui/async.h"
#include "client/domain/basket_totals.h"
#include "client/controls/amount_labels.h"
#include "client/basket/spreadsheet_file.h"
#include "client/controls/cells.h"
#include "client/controls/grid.h"
#include "client/platform/folders.h"
#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "client/server/utils.h"
#include "client/ui/utils_ui.h"
#include "client/session/session.h"
#include "protocol/limits.h"

namespace korvena::basket {

using korvena::CellKind;
using korvena::ColumnDef;
using korvena::FieldType;
using korvena::Shown;
using korvena::Value;

namespace {

// The SONUC codes of a review row. They also index the three counters in ozetYaz, so their values
// must stay 0, 1 and 2.
constexpr int kSonucYok = 0;
constexpr int kSonucBulundu = 1;
constexpr int kSonucBirdenFazla = 2;

// The item fields a review row takes from the server's answer: (answer, row).
struct Alan {
  const char* cevap;
  const char* satir;
  FieldType tur;
};
// The order is that of Aday::hucreler. satirGoster reads hucreler[0] as the stock number, so
// STOK_STOKNO must stay first.
const Alan kStokAlanlari[] = {
    {"STOK_STOKNO", "STOKNO", FieldType::Integer}, {"FINISHKOD", "FINISHKOD", FieldType::Text},
    {"ADI", "ADI", FieldType::Text},               {"MARKA", "MARKA", FieldType::Text},
    {"DURUM", "DURUM", FieldType::Integer},        {"RESIM", "RESIM", FieldType::Integer},
    {"FIYAT", "FIYAT", FieldType::Double},         {"KAMPFIYAT", "KAMPFIYAT", FieldType::Double},
    {"K", "K", FieldType::Integer},                {"INDIRIMYAZI", "INDIRIMYAZI", FieldType::Text},
    {"NETFIYAT", "NETFIYAT", FieldType::Double},   {"KDV", "KDV", FieldType::Integer},
};

constexpr unsigned kKampanyasiz = korvena::forCustomerTypes({4});  // offered no campaign

// The review grid's columns. gridColumns filters them by the session's customer type, which is how
// the kKampanyasiz columns are left out for that type.
const ColumnDef kSonucKolonlari[] = {
    {"SEC", "Seç", Shown::Fixed, 1, CellKind::Check},
    {"SIRA", "Satır", Shown::Hidden, 1, CellKind::Number},
    {"GIRILENKOD", "Girilen Kod", Shown::Yes, 3},
    {"ESLESME", "Sonuç", Shown::Yes, 2},
    {"DURUM", "Durum", Shown::Yes, 1, CellKind::Status},
    {"FINISHKOD", "Kod", Shown::Yes, 3},
    {"ADI", "Açıklama", Shown::Yes, 4},
    {"MARKA", "Marka", Shown::Hidden, 2},
    {"RESIM", "Resim", Shown::Hidden, 1, CellKind::Picture},
    {"MIKTAR", "Miktar", Shown::Yes, 1, CellKind::Number},
    {"FIYAT", "Liste Fiyatı", Shown::Hidden, 2},
    {"KAMPFIYAT", "Kampanyalı Fiyat", Shown::Hidden, 2, CellKind::Text, 0, kKampanyasiz},
    {"INDIRIMYAZI", "İndirim Oran", Shown::Hidden, 2},
    {"NETFIYAT", "Net Fiyat", Shown::Yes, 2},
    {"NETTUTAR", "Tutar", Shown::Yes, 2},
    {"STOKNO", "", Shown::Never, 1},
    {"SONUC", "", Shown::Never, 1},
    {"ADAY", "Aday", Shown::Hidden, 1, CellKind::Number},
    {"K", "Kampanyalı", Shown::Hidden, 1, CellKind::YesNo, 0, kKampanyasiz},
    {"KDV", "KDV", Shown::Hidden, 1},
    {"TUTAR", "", Shown::Never, 1},
    {"INDIRIMTUTAR", "", Shown::Never, 1},
};

// Any code other than 1 or 2 is shown as not found.
QString sonucYazisi(int sonuc) {
  switch (sonuc) {
    case kSonucBulundu: return QStringLiteral("Bulundu");
    case kSonucBirdenFazla: return QStringLiteral("Birden fazla");
    default: return QStringLiteral("Bulunamadı");
  }
}

// A function-local static holding an optional replacement for the open-file dialog. setDosyaSorusu
// sets it, and DosyadanAlClick calls it instead of QFileDialog whenever it is set.
std::function<QString(QWidget*)>& dosyaSorusu() {
  static std::function<QString(QWidget*)> soru;
  return soru;
}

// Money in kuruş, as the server keeps it.
std::int64_t kurus(double lira) { return std::llround(lira * 100.0); }

// Shows the first of many reasons, then how many more there are.
QString hataListesi(const QString& baslik, const QStringList& hatalar) {
  // For example, 13 reasons give the title, a blank line, the first 10 reasons and "... ve 3 satır
  // daha."
  constexpr int kGosterilen = 10;
  QStringList satirlar{baslik, QString()};
  for (int i = 0; i < std::min<int>(kGosterilen, hatalar.size()); ++i) satirlar << hatalar[i];
  if (hatalar.size() > kGosterilen) satirlar << QStringLiteral("... ve %1 satır daha.").arg(hatalar.size() - kGosterilen);
  return satirlar.join(QLatin1Char('\n'));
}

}  // namespace

// Spreadsheet-style letters for a 0-based column, built bijectively in base 26: 0 gives "A", 25
// gives "Z", 26 gives "AA" (n=27 gives 'A', then n=1 gives 'A'), and 701 gives "ZZ".
QString sutunHarfi(int sutun) {
  QString s;
  for (int n = sutun + 1; n > 0; n = (n - 1) / 26) s.prepend(QChar(u'A' + (n - 1) % 26));
  return s;
}

// ---- TSutunSecimi

TSutunSecimi::TSutunSecimi(const HucreSatirlari& satirlar, const SutunSecimi& tahmin, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("SutunSecimi"));
  setWindowTitle(QStringLiteral("Sütun Seçimi"));
  setModal(true);
  constexpr int kOnizlemeSatiri = 8;
  // At least one column, so an empty list still gives the preview a column and the combos an item.
  const int sutunlar = std::max(1, sutunSayisi(satirlar));

  std::vector<korvena::GridColumn> kolonlar;
  for (int c = 0; c < sutunlar; ++c) {
    const QString ad = QStringLiteral("S%1").arg(c);
    tablo_.addColumn(ad.toStdString(), FieldType::Text);
    korvena::GridColumn k;
    k.field = ad;
    k.caption = sutunHarfi(c);
    k.filterable = false;
    kolonlar.push_back(k);
  }
  tablo_.open();
  int eklenen = 0;
  for (const QStringList& s : satirlar) {
    if (eklenen >= kOnizlemeSatiri) break;
    // Rows whose cells are all blank are skipped and do not count toward the 8 preview rows.
    if (std::all_of(s.begin(), s.end(), [](const QString& h) { return h.trimmed().isEmpty(); })) continue;
    std::vector<Value> hucreler;
    // Short rows are padded with empty cells, so every preview row has one value for each column.
    for (int c = 0; c < sutunlar; ++c) hucreler.emplace_back(c < s.size() ? s[c].toStdString() : std::string());
    tablo_.appendRow(std::move(hucreler));
    ++eklenen;
  }

  auto* aciklama = new QLabel(QStringLiteral("Listenin ilk satırları aşağıdadır. Parça numarası ve miktar sütunlarını "
                                             "seçiniz; tahmin edilen sütunlar seçili gelir."),
                              this);
  aciklama->setWordWrap(true);
  onizleme = new korvena::Grid(this);
  onizleme->setObjectName(QStringLiteral("onizleme"));
  onizleme->setColumns(kolonlar);
  onizleme->setSortingAllowed(false);
  onizleme->setRowHeight(24);
  onizleme->setHeaderHeight(26);
  onizleme->setTable(&tablo_);
  onizleme->setFooterVisible(false);
  onizleme->bestFit();  // the base widths the fit to width widens
  onizleme->setFitToWidth(true);

  kodSutunu = new QComboBox(this);
  kodSutunu->setObjectName(QStringLiteral("kodSutunu"));
  miktarSutunu = new QComboBox(this);
  miktarSutunu->setObjectName(QStringLiteral("miktarSutunu"));
  // The quantity combo starts with a "none" item whose data is -1. Column c is therefore item c+1
  // here, but item c in the code combo. The two setCurrentIndex calls below depend on this offset.
  miktarSutunu->addItem(QStringLiteral("(yok: her satır 1 adet)"), -1);
  const QStringList* ilk = nullptr;
  for (const QStringList& s : satirlar)
    if (!s.isEmpty()) {
      ilk = &s;
      break;
    }
  for (int c = 0; c < sutunlar; ++c) {
    QString ad = sutunHarfi(c);
    // Each column's label shows a sample of up to 30 characters, taken from the first non-empty
    // row, which may be the header row.
    const QString ornek = ilk && c < ilk->size() ? ilk->at(c).trimmed() : QString();
    if (!ornek.isEmpty()) ad += QStringLiteral(" (") + ornek.left(30) + QLatin1Char(')');
    kodSutunu->addItem(ad, c);
    miktarSutunu->addItem(ad, c);
  }
  kodSutunu->setCurrentIndex(std::clamp(tahmin.kod, 0, sutunlar - 1));
  // A guessed quantity column outside the table selects "none" instead of being clamped.
  miktarSutunu->setCurrentIndex(tahmin.miktar >= 0 && tahmin.miktar < sutunlar ? tahmin.miktar + 1 : 0);
  baslikSatiri = new QCheckBox(QStringLiteral("İlk satır başlık"), this);
  baslikSatiri->setObjectName(QStringLiteral("baslikSatiri"));
  baslikSatiri->setChecked(tahmin.baslik);

  auto* secimler = new QGridLayout;
  secimler->addWidget(new QLabel(QStringLiteral("Parça No Sütunu:"), this), 0, 0);
  secimler->addWidget(kodSutunu, 0, 1);
  secimler->addWidget(new QLabel(QStringLiteral("Miktar Sütunu:"), this), 1, 0);
  secimler->addWidget(miktarSutunu, 1, 1);
  secimler->addWidget(baslikSatiri, 2, 1);
  secimler->setColumnStretch(2, 1);

  tamam = new QPushButton(QStringLiteral("Tamam"), this);
  tamam->setDefault(true);
  vazgec = new QPushButton(QStringLiteral("Vazgeç"), this);
  connect(tamam, &QPushButton::clicked, this, &QDialog::accept);
  connect(vazgec, &QPushButton::clicked, this, &QDialog::reject);
  auto* dugmeler = new QHBoxLayout;
  dugmeler->addStretch();
  dugmeler->addWidget(tamam);
  dugmeler->addWidget(vazgec);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(aciklama);
  layout->addWidget(onizleme, 1);
  layout->addLayout(secimler);
  layout->addLayout(dugmeler);

  // The size is capped at 640×460, and kept 40 px narrower and 60 px lower than the available
  // screen area.
  const QScreen* ekran = parent ? parent->screen() : screen();
  const QRect alan = ekran ? ekran->availableGeometry() : QRect(0, 0, 1024, 768);
  resize(std::min(640, alan.width() - 40), std::min(460, alan.height() - 60));
}

SutunSecimi TSutunSecimi::secim() const {
  // Reads each combo's item data rather than its index, so "none" comes back as a quantity column
  // of -1.
  return {kodSutunu->currentData().toInt(), miktarSutunu->currentData().toInt(), baslikSatiri->isChecked()};
}

// ---- THizliSiparis

void THizliSiparis::setDosyaSorusu(std::function<QString(QWidget*)> soru) { dosyaSorusu() = std::move(soru); }

THizliSiparis::THizliSiparis(korvena::Session& session, QWidget* parent)
    : QDialog(parent), session_(session), servis_(session) {
  setObjectName(QStringLiteral("HizliSiparis"));
  setWindowTitle(QStringLiteral("Hızlı Sipariş"));
  setModal(true);

  const std::pair<const char*, FieldType> kolonlar[] = {
      {"SEC", FieldType::Integer},      {"SIRA", FieldType::Integer},      {"GIRILENKOD", FieldType::Text},
      {"SONUC", FieldType::Integer},    {"ESLESME", FieldType::Text},      {"ADAY", FieldType::Integer},
      {"STOKNO", FieldType::Integer},   {"FINISHKOD", FieldType::Text},    {"ADI", FieldType::Text},
      {"MARKA", FieldType::Text},       {"DURUM", FieldType::Integer},     {"RESIM", FieldType::Integer},
      {"FIYAT", FieldType::Double},     {"KAMPFIYAT", FieldType::Double},  {"K", FieldType::Integer},
      {"INDIRIMYAZI", FieldType::Text}, {"NETFIYAT", FieldType::Double},   {"KDV", FieldType::Integer},
      {"MIKTAR", FieldType::Integer},   {"TUTAR", FieldType::Double},      {"INDIRIMTUTAR", FieldType::Double},
      {"NETTUTAR", FieldType::Double},
  };
  // Defines every column of the review table, including the stock fields copied from candidates
  // and the computed amounts, before opening it.
  for (const auto& [ad, tur] : kolonlar) satirlar.addColumn(ad, tur);
  OndalikBicimAyarla(satirlar);
  satirlar.open();
  // The widgets are built before yerlestir, which sizes the window using the layout's
  // minimumSizeHint.
  kur();
  yerlestir();
}

// Members are destroyed before the base QDialog deletes its child widgets, so the grid is detached
// first and never refers to `satirlar` once it is gone.
THizliSiparis::~THizliSiparis() { sonucGrid->detachTable(); }

void THizliSiparis::kur() {

  // The list: the box and its commands.
  auto* listeGrubu = new QGroupBox(QStringLiteral("Liste"), this);
  auto* listeDuzen = new QHBoxLayout(listeGrubu);
  listeMemo = new QPlainTextEdit(listeGrubu);
  listeMemo->setObjectName(QStringLiteral("listeMemo"));
  listeMemo->setPlaceholderText(
      QStringLiteral("Parça numaralarını ve miktarlarını yapıştırınız: her satıra bir kod ve miktarı (sekme, noktalı "
                     "virgül, virgül ya da boşlukla ayrılmış). Miktarı olmayan satır 1 adettir. En fazla %1 satır.")
          .arg(korvena::kMaxQuickOrderLines));
  listeMemo->setTabChangesFocus(false);
  listeDuzen->addWidget(listeMemo, 1);
  auto* listeTuslari = new QVBoxLayout;
  Eslestir = new QPushButton(QStringLiteral("Eşleştir"), listeGrubu);
  DosyadanAl = new QPushButton(QStringLiteral("Dosyadan Al"), listeGrubu);
  Temizle = new QPushButton(QStringLiteral("Temizle"), listeGrubu);
  for (QPushButton* b : {Eslestir, DosyadanAl, Temizle}) listeTuslari->addWidget(b);
  listeTuslari->addStretch();
  listeDuzen->addLayout(listeTuslari);
  connect(Eslestir, &QPushButton::clicked, this, korvena::guardedSlot(this, &THizliSiparis::EslestirClick));
  connect(DosyadanAl, &QPushButton::clicked, this, korvena::guardedSlot(this, &THizliSiparis::DosyadanAlClick));
  // Clears the text, the rows and the candidates together, so `adaylar_` stays aligned with the
  // rows. It then resets the row editors, the totals and the summary.
  connect(Temizle, &QPushButton::clicked, this, [this] {
    listeMemo->clear();
    sonucGrid->beginUpdate();
    satirlar.clearRows();
    adaylar_.clear();
    sonucGrid->endUpdate();
    satirGoster(-1);
    toplamlariHesapla();
    ozetYaz();
  });

  // The review grid.
  ozetEtiketi = new QLabel(this);
  ozetEtiketi->setObjectName(QStringLiteral("ozetEtiketi"));
  sonucGrid = new korvena::Grid(this);
  sonucGrid->setObjectName(QStringLiteral("sonucGrid"));
  sonucGrid->setColumns(korvena::gridColumns(kSonucKolonlari, session_.musteriTipi()));
  sonucGrid->setTable(&satirlar);
  sonucGrid->setRowHeight(26);
  sonucGrid->setHeaderHeight(30);
  sonucGrid->setFooter({{QStringLiteral("GIRILENKOD"), korvena::Summary::Count}}, korvena::FooterRows::All);
  sonucGrid->setFitToWidth(true);
  connect(sonucGrid, &korvena::Grid::checkToggled, this, [this](int row, const QString&) {
    // A toggle on a negative row index is ignored; secimDegistir decides whether the toggle is
    // allowed.
    if (row >= 0) korvena::reportErrors([this, row] { secimDegistir(row); });
  });
  connect(sonucGrid, &korvena::Grid::currentRowChanged, this, &THizliSiparis::satirGoster);
  // A double-click goes to what the row needs: its code when not found, its
  // candidates when several, else its quantity.
  connect(sonucGrid, &korvena::Grid::rowDoubleClicked, this, [this](int row) {
    if (row < 0 || row >= satirlar.rowCount()) return;
    const auto sonuc = korvena::toInt(satirlar.value(row, "SONUC"));
    if (sonuc == kSonucYok) {
      kodDuzelt->setFocus();
      kodDuzelt->selectAll();
    } else if (sonuc == kSonucBirdenFazla) {
      adayCombo->setFocus();
      adayCombo->showPopup();
    } else {
      miktarSpin->setFocus();
      miktarSpin->selectAll();
    }
  });

  // The current row: its code to correct, its candidates, its quantity.
  auto* satirGrubu = new QGroupBox(QStringLiteral("Seçili Satır"), this);
  auto* satirDuzen = new QHBoxLayout(satirGrubu);
  kodDuzelt = new QLineEdit(satirGrubu);
  kodDuzelt->setObjectName(QStringLiteral("kodDuzelt"));
  // The correction field is limited to kMaxSearchTextLength characters.
  kodDuzelt->setMaxLength(korvena::kMaxSearchTextLength);
  YenidenEslestir = new QPushButton(QStringLiteral("Yeniden Eşleştir"), satirGrubu);
  adayCombo = new QComboBox(satirGrubu);
  adayCombo->setObjectName(QStringLiteral("adayCombo"));
  adayCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  adayCombo->setMinimumContentsLength(12);
  miktarSpin = new QSpinBox(satirGrubu);
  miktarSpin->setObjectName(QStringLiteral("miktarSpin"));
  // The spin box holds the same range that miktarDegistir clamps to.
  miktarSpin->setRange(korvena::kMinLineQuantity, korvena::kMaxLineQuantity);
  satirDuzen->addWidget(new QLabel(QStringLiteral("Kod:"), satirGrubu));
  satirDuzen->addWidget(kodDuzelt, 2);
  satirDuzen->addWidget(YenidenEslestir);
  satirDuzen->addWidget(new QLabel(QStringLiteral("Ürün:"), satirGrubu));
  satirDuzen->addWidget(adayCombo, 3);
  satirDuzen->addWidget(new QLabel(QStringLiteral("Miktar:"), satirGrubu));
  satirDuzen->addWidget(miktarSpin);
  connect(YenidenEslestir, &QPushButton::clicked, this, korvena::guardedSlot(this, &THizliSiparis::YenidenEslestirClick));
  connect(kodDuzelt, &QLineEdit::returnPressed, this, korvena::guardedSlot(this, &THizliSiparis::YenidenEslestirClick));
  connect(adayCombo, &QComboBox::activated, this, [this](int index) {
    const int row = sonucGrid->currentTableRow();
    if (row >= 0) adaySec(row, index);
  });
  connect(miktarSpin, &QSpinBox::valueChanged, this, [this](int miktar) {
    const int row = sonucGrid->currentTableRow();
    // satirGoster sets this spin box while it shows a row; `gosteriliyor_` keeps that programmatic
    // value from being written back to the row.
    if (!gosteriliyor_ && row >= 0) miktarDegistir(row, miktar);
  });

  // Selection, totals and the commands.
  HepsiniSec = new QPushButton(QStringLiteral("Hepsini Seç"), this);
  SecimleriKaldir = new QPushButton(QStringLiteral("Seçimleri Kaldır"), this);
  connect(HepsiniSec, &QPushButton::clicked, this, [this] { hepsiniSec(1); });
  connect(SecimleriKaldir, &QPushButton::clicked, this, [this] { hepsiniSec(0); });

  auto* toplamlar = new QGridLayout;
  // Two rows of label pairs keep the window low enough for small screens.
  const TutarEtiketleri tutar = tutarEtiketleriKur(*toplamlar, this, 2);
  aratoplaml = tutar.toplam;
  indiriml = tutar.indirim;
  nettutarl = tutar.ara;
  vergil = tutar.vergi;
  geneltoplaml = tutar.genel;
  toplamlar->setHorizontalSpacing(12);

  SepeteEkle = new QPushButton(QStringLiteral("Sepete Ekle"), this);
  Kapat = new QPushButton(QStringLiteral("Kapat"), this);
  connect(SepeteEkle, &QPushButton::clicked, this, korvena::guardedSlot(this, &THizliSiparis::SepeteEkleClick));
  connect(Kapat, &QPushButton::clicked, this, &QDialog::reject);

  auto* alt = new QHBoxLayout;
  alt->addStretch();
  alt->addLayout(toplamlar);
  alt->addSpacing(12);
  auto* tuslar = new QVBoxLayout;
  tuslar->addWidget(SepeteEkle);
  tuslar->addWidget(Kapat);
  alt->addLayout(tuslar);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(listeGrubu, 2);
  auto* ozetSeridi = new QHBoxLayout;
  ozetSeridi->addWidget(ozetEtiketi, 1);
  ozetSeridi->addWidget(HepsiniSec);
  ozetSeridi->addWidget(SecimleriKaldir);
  layout->addLayout(ozetSeridi);
  layout->addWidget(sonucGrid, 5);
  layout->addWidget(satirGrubu);
  layout->addLayout(alt);

  satirGoster(-1);
  ozetYaz();
}

void THizliSiparis::keyPressEvent(QKeyEvent* event) {
  // Return and Enter never reach QDialog's default handling, so they cannot close the dialog. They
  // click a focused push button and are otherwise swallowed.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (auto* tus = qobject_cast<QPushButton*>(focusWidget())) tus->click();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Most of the main window, within the screen.
void THizliSiparis::yerlestir() {
  QWidget* ana = parentWidget() ? parentWidget()->window() : nullptr;
  const QScreen* ekran = ana ? ana->screen() : screen();
  const QRect alan = ekran ? ekran->availableGeometry() : QRect(0, 0, 1024, 768);
  // For example, an available area of 1920×1080 gives a cap of 1880×1020 and a wish of 1440×810.
  // An area of 1280×720 gives the full 1240 px width and a height of min(660, 640) = 640.
  const QSize enCok(alan.width() - 40, alan.height() - 60);
  // On small screens all the width there is: the review grid's columns need it.
  const QSize istenen(alan.width() <= 1280 ? enCok.width() : std::min(enCok.width(), std::max(900, alan.width() * 3 / 4)),
                      std::min(enCok.height(), std::max(640, alan.height() * 3 / 4)));
  // The wish is raised to the layout's minimum and then cut to the cap, so the cap wins on very
  // small screens.
  resize(istenen.expandedTo(minimumSizeHint()).boundedTo(enCok));
  // The window is centred on the main window, or on the screen when there is none. It is then
  // clamped so it lies within the screen area, with 30 px kept free at the bottom.
  QPoint yer = ana ? ana->geometry().center() - rect().center() : alan.center() - rect().center();
  yer.setX(std::clamp(yer.x(), alan.left(), std::max(alan.left(), alan.right() - width())));
  yer.setY(std::clamp(yer.y(), alan.top(), std::max(alan.top(), alan.bottom() - height() - 30)));
  move(yer);
}

// ---- the list

void THizliSiparis::DosyadanAlClick() {
  const QString yol = dosyaSorusu()
                          ? dosyaSorusu()(this)
                          : QFileDialog::getOpenFileName(this, QStringLiteral("Dosyadan Al"), korvena::platform::saveFolder(),
                                                         QStringLiteral("Excel ve CSV (*.xls *.xlsx *.csv *.txt)"));
  // An empty path, from a cancelled dialog or from the replacement question, loads nothing.
  if (yol.isEmpty()) return;
  dosyaYukle(yol);
}

bool THizliSiparis::dosyaYukle(const QString& yol) {
  const TabloOkuma okunan = tabloDosyasiOku(yol);
  if (!okunan.hata.isEmpty()) {
    MesajGoster(okunan.hata, mtHata, {mbOK}, mbOK);
    return false;
  }
  // The column dialog is always asked for a file, with the guessed columns preselected. The signal
  // passes the dialog to listeners before its modal loop starts.
  TSutunSecimi secici(okunan.satirlar, sutunlariTahminEt(okunan.satirlar), this);
  emit sutunSecimiAcilacak(&secici);
  if (secici.exec() != QDialog::Accepted) return false;
  const SutunSecimi secim = secici.secim();

  // The box gets the chosen columns, the quantity cells as they are, so that
  // a refused quantity can be corrected there.
  QStringList satirMetinleri;
  // When the header box is ticked, the first non-blank row is dropped. Blank rows before it do not
  // count.
  bool baslikGecildi = !secim.baslik;
  for (const QStringList& s : okunan.satirlar) {
    const auto hucre = [&s](int c) { return c >= 0 && c < s.size() ? s[c].trimmed() : QString(); };
    if (std::all_of(s.begin(), s.end(), [](const QString& h) { return h.trimmed().isEmpty(); })) continue;
    if (!baslikGecildi) {
      baslikGecildi = true;
      continue;
    }
    const QString kod = hucre(secim.kod);
    if (kod.isEmpty()) continue;
    QString miktar = secim.miktar >= 0 ? hucre(secim.miktar) : QString();
    // A row with a code but no quantity cell, or with "none" chosen as the quantity column,
    // becomes quantity 1.
    if (miktar.isEmpty()) miktar = QStringLiteral("1");
    // The rows are written to the box as "code<TAB>quantity", so the re-read by EslestirClick sees
    // two columns and does not ask for the columns again, and a refused quantity can be corrected
    // in the box.
    satirMetinleri << kod + QLatin1Char('\t') + miktar;
  }
  if (satirMetinleri.isEmpty()) {
    MesajGoster(QStringLiteral("Seçilen sütunda parça numarası yok."), mtUyari, {mbOK}, mbOK);
    return false;
  }
  listeMemo->setPlainText(satirMetinleri.join(QLatin1Char('\n')));
  EslestirClick();
  return true;
}

void THizliSiparis::EslestirClick() {
  const HucreSatirlari hucreler = metniBol(listeMemo->toPlainText());
  SutunSecimi secim = sutunlariTahminEt(hucreler);
  // The column dialog opens only for more than two columns; one or two columns use the guess as
  // is.
  if (sutunSayisi(hucreler) > 2) {
    TSutunSecimi secici(hucreler, secim, this);
    emit sutunSecimiAcilacak(&secici);
    if (secici.exec() != QDialog::Accepted) return;
    secim = secici.secim();
  }
  const Liste liste = listeyiOku(hucreler, secim);
  // Quantity errors are reported first and stop the match. Only after that are an empty list and
  // the row limit checked.
  if (!liste.hatalar.isEmpty()) {
    MesajGoster(hataListesi(QStringLiteral("Şu satırların miktarı kabul edilmedi; lütfen düzeltip yeniden "
                                           "eşleştiriniz:"),
                            liste.hatalar),
                mtUyari, {mbOK}, mbOK);
    return;
  }
  if (liste.satirlar.empty()) {
    MesajGoster(QStringLiteral("Listede parça numarası yok."), mtUyari, {mbOK}, mbOK);
    return;
  }
  if (static_cast<int>(liste.satirlar.size()) > korvena::kMaxQuickOrderLines) {
    MesajGoster(QStringLiteral("Bir listede en fazla %1 satır olabilir; bu listede %2 satır var. Lütfen listeyi "
                               "bölünüz.")
                    .arg(korvena::kMaxQuickOrderLines)
                    .arg(liste.satirlar.size()),
                mtUyari, {mbOK}, mbOK);
    return;
  }
  listeyiEslestir(liste);
}

// The server's rows for the codes, on a worker with the window disabled and
// its indicator on while it is waited for; nothing after the failure's message.
std::optional<korvena::Table> THizliSiparis::eslestir(const std::string& metin) {
  // The worker lambda captures a copy of the session's result information and the carino rather
  // than the session itself.
  baglantiu::TSonucBilgisi b;
  b.Kopyala(session_.bilgi());
  const int carino = session_.carino();
  korvena::CallResult<korvena::Table> r = korvena::WindowCalls::of(this).wait(
      session_.baglanti(),
      [b, carino, metin](korvena::TServerMethods1Client& s) { return s.HizliSiparisEslestir(b, carino, metin); });
  // showCallError is true when the call failed and its error was handled; the table is read only
  // when it is false.
  if (korvena::showCallError(r)) return std::nullopt;
  korvena::Table t = std::move(*r);
  OndalikBicimAyarla(t);
  return t;
}

void THizliSiparis::listeyiEslestir(const Liste& liste) {
  std::vector<std::string> kodlar;
  kodlar.reserve(liste.satirlar.size());
  for (const ListeSatiri& s : liste.satirlar) kodlar.push_back(s.kod.toStdString());
  const std::optional<korvena::Table> cevap = eslestir(hizliKodlar(kodlar));
  if (!cevap) return;
  // Returns one candidate list per entered code, indexed by position in the list, so index i
  // matches `liste.satirlar[i]`.
  std::vector<std::vector<Aday>> adaylar = adaylariOku(*cevap, kodlar.size());

  sonucGrid->beginUpdate();
  // Notifications are off while the rows are filled, and the grid is refreshed once at endUpdate.
  satirlar.disableNotifications();
  satirlar.clearRows();
  adaylar_.clear();
  satirlar.reserveRows(static_cast<int>(liste.satirlar.size()));
  for (std::size_t i = 0; i < liste.satirlar.size(); ++i) {
    const ListeSatiri& s = liste.satirlar[i];
    const int row = satirlar.appendRow({});
    // SIRA keeps the row's line number in the source text, as ListeSatiri::kaynak gives it, not
    // its position in the review.
    satirlar.setValue(row, "SIRA", static_cast<std::int64_t>(s.kaynak));
    satirlar.setValue(row, "GIRILENKOD", s.kod.toStdString());
    satirlar.setValue(row, "MIKTAR", static_cast<std::int64_t>(s.miktar));
    // An empty slot is appended first, because satiraYaz writes this row's candidates by index.
    adaylar_.emplace_back();
    satiraYaz(row, adaylar[i]);
  }
  satirlar.enableNotifications();
  sonucGrid->endUpdate();
  sonucGrid->bestFit();
  toplamlariHesapla();
  ozetYaz();
  // The first row becomes current, so the row editors show it right after a match.
  sonucGrid->setCurrentTableRow(satirlar.rowCount() > 0 ? 0 : -1);
  satirGoster(sonucGrid->currentTableRow());
}

std::vector<std::vector<THizliSiparis::Aday>> THizliSiparis::adaylariOku(const korvena::Table& cevap,
                                                                         std::size_t kodSayisi) const {
  std::vector<std::vector<Aday>> out(kodSayisi);
  const int sira = cevap.columnIndex("SIRA");
  const int sonuc = cevap.columnIndex("SONUC");
  // Without SIRA or SONUC columns in the answer, every code gets no candidate and shows as not
  // found.
  if (sira < 0 || sonuc < 0) return out;
  std::vector<int> sutun;
  for (const Alan& a : kStokAlanlari) sutun.push_back(cevap.columnIndex(a.cevap));
  for (int r = 0; r < cevap.rowCount(); ++r) {
    const auto i = korvena::toInt(cevap.value(r, sira));
    // Rows pointing outside the list, and not-found rows, add no candidate. A code whose only
    // answer is a not-found row therefore ends with an empty list.
    if (i < 0 || static_cast<std::size_t>(i) >= kodSayisi || korvena::toInt(cevap.value(r, sonuc)) == kSonucYok)
      continue;
    Aday a;
    // Columns the answer lacks become empty values, so hucreler always has one entry for each
    // kStokAlanlari field.
    for (int c : sutun) a.hucreler.push_back(c >= 0 ? cevap.value(r, c) : Value{});
    const QString net = formatForUser(korvena::cellNumber(cevap, r, "NETFIYAT"));
    a.metin = QStringLiteral("%1 - %2 - %3 - %4")
                  .arg(korvena::cellText(cevap, r, "FINISHKOD"), korvena::cellText(cevap, r, "ADI"),
                       korvena::cellText(cevap, r, "MARKA"), net);
    // A code replaced by another carries its successor's text, which is appended in brackets to
    // the candidate's combo text.
    if (cevap.columnIndex("YERINEGECEN") >= 0) a.yerine = korvena::cellText(cevap, r, "YERINEGECEN");
    if (!a.yerine.isEmpty()) a.metin += QStringLiteral(" (") + a.yerine + QStringLiteral(")");
    out[static_cast<std::size_t>(i)].push_back(std::move(a));
  }
  return out;
}

// A row's result: one candidate is taken and selected, several wait for a
// choice, none leaves the item empty.
void THizliSiparis::satiraYaz(int row, const std::vector<Aday>& adaylar) {
  // For example, 0 candidates give kSonucYok, 1 gives kSonucBulundu, and 3 give kSonucBirdenFazla
  // with ADAY = 3 and the stock fields cleared.
  const int sonuc = adaylar.empty() ? kSonucYok : adaylar.size() == 1 ? kSonucBulundu : kSonucBirdenFazla;
  adaylar_[static_cast<std::size_t>(row)] = adaylar;
  satirlar.setValue(row, "SONUC", static_cast<std::int64_t>(sonuc));
  // An old code matched through its successor says so on its line.
  QString eslesme = sonucYazisi(sonuc);
  if (sonuc == kSonucBulundu && !adaylar.front().yerine.isEmpty())
    eslesme += QStringLiteral(" (") + adaylar.front().yerine + QStringLiteral(")");
  satirlar.setValue(row, "ESLESME", eslesme.toStdString());
  satirlar.setValue(row, "ADAY", static_cast<std::int64_t>(adaylar.size()));
  stokYaz(row, sonuc == kSonucBulundu ? &adaylar.front() : nullptr);
  // Only a single match is selected automatically; several candidates wait until the user picks
  // one in adaySec.
  satirlar.setValue(row, "SEC", static_cast<std::int64_t>(sonuc == kSonucBulundu ? 1 : 0));
}

void THizliSiparis::stokYaz(int row, const Aday* aday) {
  for (std::size_t i = 0; i < std::size(kStokAlanlari); ++i)
    satirlar.setValue(row, kStokAlanlari[i].satir, aday ? aday->hucreler[i] : Value{});
  // Clearing sets STOKNO to 0 instead of an empty value, so the `<= 0` checks elsewhere read the
  // row as having no item.
  if (!aday) satirlar.setValue(row, "STOKNO", std::int64_t{0});
  tutarYaz(row);
}

// The line amounts as the basket computes them from the server's prices:
// TUTAR = price x quantity, NETTUTAR = net price x quantity, the difference
// the discount. A preview only: the server prices the lines it adds.
void THizliSiparis::tutarYaz(int row) {
  // A row without an item has empty amounts, so it adds nothing to the totals.
  if (korvena::toInt(satirlar.value(row, "STOKNO")) <= 0) {
    for (const char* f : {"TUTAR", "INDIRIMTUTAR", "NETTUTAR"}) satirlar.setValue(row, f, Value{});
    return;
  }
  const std::int64_t miktar = korvena::toInt(satirlar.value(row, "MIKTAR"));
  // Prices are rounded to kuruş before multiplying. For example, FIYAT 12.50 and NETFIYAT 10.00 at
  // quantity 3 give 3750 and 3000 kuruş, which are written as TUTAR 37.50, INDIRIMTUTAR 7.50 and
  // NETTUTAR 30.00.
  const std::int64_t tutar = kurus(korvena::toDouble(satirlar.value(row, "FIYAT"))) * miktar;
  const std::int64_t net = kurus(korvena::toDouble(satirlar.value(row, "NETFIYAT"))) * miktar;
  satirlar.setValue(row, "TUTAR", static_cast<double>(tutar) / 100.0);
  satirlar.setValue(row, "INDIRIMTUTAR", static_cast<double>(tutar - net) / 100.0);
  satirlar.setValue(row, "NETTUTAR", static_cast<double>(net) / 100.0);
}

void THizliSiparis::YenidenEslestirClick() {
  const int row = sonucGrid->currentTableRow();
  if (row < 0) return;
  const QString kod = kodDuzelt->text().trimmed();
  if (kod.isEmpty()) {
    MesajGoster(QStringLiteral("Lütfen bir parça numarası giriniz."), mtUyari, {mbOK}, mbOK);
    return;
  }
  // Only the one corrected code is sent, so the answer is read as a single code and the row takes
  // candidate list 0.
  const std::optional<korvena::Table> cevap = eslestir(kod.toStdString());
  if (!cevap) return;
  sonucGrid->beginUpdate();
  // The corrected code is stored only after a successful answer; a failed call leaves the row as
  // it was.
  satirlar.setValue(row, "GIRILENKOD", kod.toStdString());
  satiraYaz(row, adaylariOku(*cevap, 1).front());
  sonucGrid->endUpdate();
  toplamlariHesapla();
  ozetYaz();
  satirGoster(row);
}

// ---- the rows

void THizliSiparis::satirGoster(int row) {
  // Set for the whole refresh, so the spin box's valueChanged does not write back to the row.
  gosteriliyor_ = true;
  const bool var = row >= 0 && row < satirlar.rowCount();
  kodDuzelt->setEnabled(var);
  YenidenEslestir->setEnabled(var);
  adayCombo->clear();
  if (var) {
    kodDuzelt->setText(korvena::cellText(satirlar, row, "GIRILENKOD"));
    const auto& adaylar = adaylar_[static_cast<std::size_t>(row)];
    const int stokno = korvena::cellInt(satirlar, row, "STOKNO");
    int secili = -1;
    for (std::size_t i = 0; i < adaylar.size(); ++i) {
      adayCombo->addItem(adaylar[i].metin);
      // The current item is found by comparing the row's STOKNO with each candidate's first cell.
      if (stokno > 0 && korvena::toInt(adaylar[i].hucreler[0]) == stokno) secili = static_cast<int>(i);
    }
    // When there are several candidates and none is chosen yet, a prompt is put at index 0. This
    // shifts every candidate down by one, which adaySec undoes.
    if (adaylar.size() > 1 && secili < 0) {
      adayCombo->insertItem(0, QStringLiteral("(%1 ürün bulundu, seçiniz)").arg(adaylar.size()));
      secili = 0;
    }
    if (adaylar.empty()) adayCombo->addItem(QStringLiteral("(bulunamadı: kodu düzeltip yeniden eşleştiriniz)"));
    adayCombo->setCurrentIndex(std::max(secili, 0));
    // The combo is enabled only when there is something to choose between.
    adayCombo->setEnabled(adaylar.size() > 1);
    // The spin box is set from the row's quantity with a floor of 1.
    miktarSpin->setValue(std::max(1, korvena::cellInt(satirlar, row, "MIKTAR")));
  } else {
    kodDuzelt->clear();
    miktarSpin->setValue(1);
    adayCombo->setEnabled(false);
  }
  miktarSpin->setEnabled(var);
  gosteriliyor_ = false;
}

void THizliSiparis::adaySec(int row, int index) {
  if (row < 0 || row >= satirlar.rowCount()) return;
  const auto& adaylar = adaylar_[static_cast<std::size_t>(row)];
  if (adaylar.size() < 2) return;
  // With no item chosen yet the combo starts with its prompt.
  if (korvena::toInt(satirlar.value(row, "STOKNO")) <= 0 && adayCombo->count() > static_cast<int>(adaylar.size()))
    --index;
  if (index < 0 || index >= static_cast<int>(adaylar.size())) return;
  sonucGrid->beginUpdate();
  stokYaz(row, &adaylar[static_cast<std::size_t>(index)]);
  // Choosing a candidate also selects the row.
  satirlar.setValue(row, "SEC", std::int64_t{1});
  sonucGrid->endUpdate();
  toplamlariHesapla();
  ozetYaz();
  satirGoster(row);
}

void THizliSiparis::miktarDegistir(int row, int miktar) {
  if (row < 0 || row >= satirlar.rowCount()) return;
  // The quantity is clamped to the line limits before it is stored. Only the amounts and totals
  // change, so the summary line is not rewritten.
  miktar = std::clamp(miktar, korvena::kMinLineQuantity, korvena::kMaxLineQuantity);
  sonucGrid->beginUpdate();
  satirlar.setValue(row, "MIKTAR", static_cast<std::int64_t>(miktar));
  tutarYaz(row);
  sonucGrid->endUpdate();
  toplamlariHesapla();
}

void THizliSiparis::secimDegistir(int row) {
  if (row < 0 || row >= satirlar.rowCount()) return;
  const bool secili = korvena::toInt(satirlar.value(row, "SEC")) == 1;
  // Clearing a selection is always allowed. Setting one needs an item, and the message says
  // whether to pick a candidate or correct the code.
  if (!secili && korvena::toInt(satirlar.value(row, "STOKNO")) <= 0) {
    MesajGoster(korvena::toInt(satirlar.value(row, "SONUC")) == kSonucBirdenFazla
                    ? QStringLiteral("Bu kodla birden fazla ürün bulundu; lütfen önce ürünü seçiniz.")
                    : QStringLiteral("Bu kod bulunamadı; lütfen kodu düzeltip yeniden eşleştiriniz."),
                mtUyari, {mbOK}, mbOK);
    return;
  }
  satirlar.setValue(row, "SEC", static_cast<std::int64_t>(secili ? 0 : 1));
  toplamlariHesapla();
  ozetYaz();
}

void THizliSiparis::hepsiniSec(int secim) {
  sonucGrid->beginUpdate();
  for (int row = 0; row < satirlar.rowCount(); ++row) {
    const bool urunlu = korvena::toInt(satirlar.value(row, "STOKNO")) > 0;
    // "Select all" selects only rows that have an item; "clear" sets every row to 0.
    satirlar.setValue(row, "SEC", static_cast<std::int64_t>(secim == 1 && urunlu ? 1 : 0));
  }
  sonucGrid->endUpdate();
  toplamlariHesapla();
  ozetYaz();
}

void THizliSiparis::toplamlariHesapla() {
  const SepetToplamlari s = SepetHesapla(satirlar, userSeparators());
  tutarlariYaz({aratoplaml, indiriml, nettutarl, vergil, geneltoplaml}, s);
}

void THizliSiparis::ozetYaz() {
  int sayilar[3] = {0, 0, 0};
  int secili = 0;
  for (int row = 0; row < satirlar.rowCount(); ++row) {
    const auto sonuc = korvena::toInt(satirlar.value(row, "SONUC"));
    // Codes outside 0 to 2 are not counted in any group.
    if (sonuc >= 0 && sonuc <= 2) ++sayilar[sonuc];
    if (korvena::toInt(satirlar.value(row, "SEC")) == 1) ++secili;
  }
  if (satirlar.rowCount() == 0) {
    ozetEtiketi->setText(QStringLiteral("Listeyi yapıştırıp ya da dosyadan alıp \"Eşleştir\"e basınız."));
    return;
  }
  ozetEtiketi->setText(QStringLiteral("%1 satır: %2 bulundu, %3 birden fazla, %4 bulunamadı; %5 satır seçili.")
                           .arg(satirlar.rowCount())
                           .arg(sayilar[kSonucBulundu])
                           .arg(sayilar[kSonucBirdenFazla])
                           .arg(sayilar[kSonucYok])
                           .arg(secili));
}

// ---- the add

namespace {

// The list of the last add of each account in this run: (stock number,
// quantity) sorted, so that the same list pasted again is recognised.
std::map<int, std::vector<std::pair<int, int>>>& sonEklenenler() {
  // A function-local static keyed by carino, kept for the life of the process and filled only
  // after a successful add.
  static std::map<int, std::vector<std::pair<int, int>>> listeler;
  return listeler;
}

}  // namespace

void THizliSiparis::SepeteEkleClick() {
  std::vector<std::pair<int, int>> eklenecek;
  std::map<int, QString> kodlar;  // by stock number, for the messages
  for (int row = 0; row < satirlar.rowCount(); ++row) {
    // Only selected rows with an item are sent. Two rows for the same stock become two pairs,
    // while `kodlar` keeps the first row's code for that stock.
    if (korvena::toInt(satirlar.value(row, "SEC")) != 1) continue;
    const int stokno = static_cast<int>(korvena::toInt(satirlar.value(row, "STOKNO")));
    if (stokno <= 0) continue;
    eklenecek.emplace_back(stokno, static_cast<int>(korvena::toInt(satirlar.value(row, "MIKTAR"))));
    QString kod = korvena::cellText(satirlar, row, "FINISHKOD");
    kodlar.emplace(stokno, kod.isEmpty() ? korvena::cellText(satirlar, row, "GIRILENKOD") : kod);
  }
  if (eklenecek.empty()) {
    MesajGoster(QStringLiteral("Sepete eklenecek seçili satır yok."), mtUyari, {mbOK}, mbOK);
    return;
  }

  // Items already in the basket get the quantity added: say so, from → to.
  std::map<int, int> sepettekiler;
  {
    const int carino = session_.carino();
    korvena::CallResult<korvena::Table> sepet = korvena::WindowCalls::of(this).wait(
        session_.baglanti(), [carino](korvena::TServerMethods1Client& s) { return s.SepetVer2(carino); });
    // The current basket is summed per stock number, so a stock on several basket lines counts
    // once with its total quantity.
    if (sepet.ok()) {
      for (int row = 0; row < sepet->rowCount(); ++row)
        sepettekiler[korvena::cellInt(*sepet, row, "STOKNO")] += korvena::cellInt(*sepet, row, "MIKTAR");
    } else if (korvena::isCallCancelled(sepet.error()) || !korvena::isConnectionError(sepet.error())) {
      // A refusal is reported; a server not reached leaves the counts unknown, silently.
      korvena::showCallError(sepet);
      return;
    }
  }
  std::map<int, int> yeniMiktar;
  // For example, a basket holding 5 of stock 7 and a list adding 3 of it gives the line "code: 5 →
  // 8".
  for (const auto& [stokno, miktar] : eklenecek)
    if (sepettekiler.count(stokno)) yeniMiktar[stokno] += miktar;
  QStringList artanlar;
  for (const auto& [stokno, eklenen] : yeniMiktar) {
    const int once = sepettekiler[stokno];
    artanlar << QStringLiteral("%1: %2 → %3").arg(kodlar[stokno]).arg(once).arg(once + eklenen);
  }

  // The list added last time, once more, while all of it is still in the
  // basket: most likely pasted twice.
  std::vector<std::pair<int, int>> liste = eklenecek;
  std::sort(liste.begin(), liste.end());
  const int carino = session_.carino();
  const auto son = sonEklenenler().find(carino);
  // The question is asked only when the sorted list equals this account's last added list and
  // every stock in it is already in the basket. No is the default answer.
  if (son != sonEklenenler().end() && son->second == liste && yeniMiktar.size() == kodlar.size()) {
    const QString soru = hataListesi(QStringLiteral("Bu liste az önce sepete eklendi. Yeniden eklenirse sepetteki "
                                                    "miktarlar artacak:"),
                                     artanlar) +
                         QStringLiteral("\n\nYine de eklensin mi?");
    if (MesajGoster(soru, mtSoru, {mbYes, mbNo}, mbNo) != mrYes) return;
  }

  // One key per press: every repeat of this add carries it.
  baglantiu::TSonucBilgisi b;
  b.Kopyala(session_.bilgi());
  // The key is generated once, in the lambda capture, so every repeat inside hizliEkle carries it.
  // The cloned connection is shared with the worker, so the worker keeps it alive while it runs.
  korvena::CallResult<std::optional<int>> r = korvena::WindowCalls::of(this).waitStep(
      [ana = std::shared_ptr<const korvena::Connection>(session_.baglanti().clone()), b, carino, eklenecek,
       anahtar = yeniSiparisAnahtari()](std::stop_token stop) {
        return hizliEkle(*ana, b, carino, eklenecek, anahtar, stop);
      });
  if (korvena::showCallError(r)) return;
  const std::optional<int> n = *r;
  // When hizliEkle gives nothing, because no answer came after its repeats, the window stays open,
  // the last list is not recorded, and no message is shown here.
  if (!n) return;
  eklenen_ = *n;
  sonEklenenler()[carino] = std::move(liste);
  QString mesaj = QStringLiteral("%1 satır sepete eklendi.").arg(*n);
  if (!artanlar.isEmpty())
    mesaj = hataListesi(mesaj + QStringLiteral("\n\nSepette olan ürünlerin miktarı artırıldı:"), artanlar);
  MesajGoster(mesaj, mtBilgi, {mbOK}, mbOK);
  // The dialog closes with Accepted only after a successful add; `eklenen_` then holds the number
  // of lines the server took.
  accept();
}

}  // namespace korvena::basket
