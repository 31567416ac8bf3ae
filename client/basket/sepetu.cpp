#include "client/basket/sepetu.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include "client/app/mainwindow.h"
#include "client/basket/ONAYSIPU.h"
#include "client/basket/sepethesap.h"
#include "client/catalogue/stokayarintiU.h"
#include "client/controls/excelexport.h"
#include "client/controls/grid.h"
#include "client/server/proxim.h"
#include "client/server/utils_ui.h"

namespace sepetler {

using korvena::CellKind;
using korvena::ColumnDef;
using korvena::GridColumn;

namespace {

// How often a send whose answer was lost is repeated with the same key.
constexpr int kSiparisTekrari = 3;

QString metin(const korvena::Table& t, int row, const char* field) {
  return QString::fromStdString(korvena::toText(t.value(row, field)));
}
double sayi(const korvena::Table& t, int row, const char* field) { return korvena::toDouble(t.value(row, field)); }
int tamsayi(const korvena::Table& t, int row, const char* field) {
  return static_cast<int>(korvena::toInt(t.value(row, field)));
}

// 16 random bytes as 32 hex digits: the idempotency key of one confirmed send.
std::string yeniAnahtar() {
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words);
  return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex().toStdString();
}

void uyar(const QString& text) { MesajGoster(text, mtUyari, {mbOK}, mbOK); }

}  // namespace

// ---- TSecimGrubu

TSecimGrubu::TSecimGrubu(const QString& title, QWidget* parent) : QGroupBox(title, parent) {
  grup_ = new QButtonGroup(this);
  new QVBoxLayout(this);
  connect(grup_, &QButtonGroup::idClicked, this, &TSecimGrubu::tiklandi);
}

void TSecimGrubu::temizle() {
  for (QRadioButton* b : dugmeler_) {
    grup_->removeButton(b);
    delete b;
  }
  dugmeler_.clear();
  ids_.clear();
}

void TSecimGrubu::ekle(const QString& text, int id) {
  auto* b = new QRadioButton(text, this);
  grup_->addButton(b, static_cast<int>(dugmeler_.size()));
  layout()->addWidget(b);
  dugmeler_.push_back(b);
  ids_.push_back(id);
}

int TSecimGrubu::itemIndex() const { return grup_->checkedId(); }

void TSecimGrubu::setItemIndex(int index) {
  if (index >= 0 && index < count()) {
    dugmeler_[static_cast<std::size_t>(index)]->setChecked(true);
    return;
  }
  grup_->setExclusive(false);
  for (QRadioButton* b : dugmeler_) b->setChecked(false);
  grup_->setExclusive(true);
}

int TSecimGrubu::seciliId() const {
  const int i = itemIndex();
  return i >= 0 ? ids_[static_cast<std::size_t>(i)] : 0;
}

QString TSecimGrubu::seciliMetin() const {
  const int i = itemIndex();
  return i >= 0 ? dugmeler_[static_cast<std::size_t>(i)]->text() : QString();
}

QRadioButton* TSecimGrubu::dugme(int index) const {
  return index >= 0 && index < count() ? dugmeler_[static_cast<std::size_t>(index)] : nullptr;
}

// ---- columns and summary

std::vector<GridColumn> sepetKolonlari() {
  static const ColumnDef kolonlar[] = {
      {"SEC", "Seç", true, false, 1, CellKind::Check},
      {"VERILISTARIHI", "Sipariş Tarihi", true, true, 1},
      {"SIRANO", "", false, false, 0},
      {"SIPARISNO", "Sipariş No", false, true, 0},
      {"CARINO", "", false, false, 0},
      {"TARIH", "Tarih", false, true, 1},
      {"AKTAR", "", false, false, 0},
      {"STOKNO", "", false, false, 0},
      {"BARKOD", "Barkod", false, true, 2},
      {"FINISHKOD", "Kod", true, true, 2},
      {"OEMNO", "OEMNo", false, true, 2},
      {"STOKADI", "Stok Açıklama", true, true, 3},
      {"MIKTAR", "Miktar", true, true, 1, CellKind::Number},
      {"BIRIMFIYAT", "Birim Fiyat", true, true, 1, CellKind::Number},
      {"TUTAR", "Tutar", true, true, 1, CellKind::Number},
      {"INDIRIMYAZI", "İndirim Oran", true, true, 2},
      {"INDIRIMORANI1", "İndirim Oranı %", false, false, 1, CellKind::Number},
      {"INDIRIMORANI2", "", false, false, 1, CellKind::Number},
      {"INDIRIMORANI3", "", false, false, 1, CellKind::Number},
      {"INDIRIMTUTAR", "İndirim Tutar", false, false, 1, CellKind::Number},
      {"NETBIRIMFIYAT", "Net Fiyat", true, true, 1, CellKind::Number},
      {"KDV", "KDV", true, true, 1, CellKind::Number},
      {"VERGITUTARI", "Vergi Tutarı", true, true, 1, CellKind::Number},
      {"NETTUTAR", "Net Tutar", true, true, 1, CellKind::Number},
      {"KUR", "Kur", false, true, 1},
      {"KURTL", "", false, false, 1},
      {"VERENIDNO", "", false, false, 1},
      {"SAAT", "Saat", false, true, 1},
      {"TESLIMID", "", false, false, 1},
      {"KARGOID", "", false, false, 1},
      {"ACIKLAMA", "Açıklama", false, true, 1},
      {"IDNO", "", false, false, 1},
      {"VERENSIRANO", "", false, false, 1},
      {"VEREN", "Veren", true, true, 1},
      {"CARIKOD", "Cari Kod", false, false, 1},
      {"CARIADI", "Cari Adı", false, false, 1},
      {"OEM1", "", false, true, 1},
      {"OEM2", "", false, true, 1},
      {"OEM3", "", false, true, 1},
      {"OEM4", "", false, true, 1},
      {"STOK_STOKNO", "", false, false, 1},
      {"URETICIKODU", "", false, false, 1},
      {"DIGERADI", "", false, true, 1},
      {"DPKOD", "", false, true, 1},
      {"MARKA", "Marka", false, true, 1},
      {"MODEL", "Model", false, true, 1},
      {"ANAGRUP", "Ana Grup", false, true, 1},
      {"OZELKOD", "Özel Kod", false, true, 1},
      {"PKOD", "", false, true, 1},
      {"DURUM", "Durum", true, true, 1, CellKind::Status},
      {"KALAN", "Kalan", false, false, 1, CellKind::Number},
      {"INDIRIMORANI4", "", false, true, 0, CellKind::Number},
  };
  return korvena::gridColumns(kolonlar);
}

QString siparisOzeti(const QString& kullanici, const QString& cari, const QString& teslim, const QString& tutar,
                     const QString& aciklama) {
  QString mesaj = aciklama;
  mesaj.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  const QStringList satirlar{QStringLiteral("Kullanıcı: ") + kullanici,
                             QStringLiteral("Cari     : ") + cari,
                             QStringLiteral("Teslim   : ") + teslim,
                             QString(),
                             QStringLiteral("Tutar    : ") + tutar,
                             QStringLiteral("Açıklama : ") + mesaj};
  return satirlar.join(QStringLiteral("\r\n"));
}

// ---- TSepet

TSepet::TSepet(TForm1* form) : QObject(form), form_(form) {
  kur();
  connect(form_, &TForm1::tabShown, this, [this](TabId id) {
    if (id == TabId::Sepet) ssepetShow();
  });
  connect(form_, &TForm1::sepetYenilenmeli, this, [this] { SepetGetir(); });
  connect(form_, &TForm1::musteriTipiUygulandi, this, &TSepet::musteriTipiUygula);
  musteriTipiUygula(form_->sbilgi.MusteriTipi());
}

TSepet::~TSepet() = default;

void TSepet::kur() {
  QWidget* page = form_->page(TabId::Sepet);
  auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
  if (!layout) layout = new QVBoxLayout(page);

  cxGrid2 = new korvena::Grid(page);
  cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
  cxGrid2->setColumns(sepetKolonlari());
  cxGrid2->setTable(&sepet);
  cxGrid2->setFooter({{QStringLiteral("VERILISTARIHI"), korvena::Summary::Count},
                      {QStringLiteral("MIKTAR"), korvena::Summary::Sum},
                      {QStringLiteral("NETTUTAR"), korvena::Summary::Sum}},
                     korvena::FooterRows::All);
  layout->addWidget(cxGrid2, 1);

  PopupMenu1 = new QMenu(cxGrid2);
  Deitir1 = PopupMenu1->addAction(QStringLiteral("Satır Değiştir"));
  SatrSil1 = PopupMenu1->addAction(QStringLiteral("Satır Sil"));
  HepsiniSil1 = PopupMenu1->addAction(QStringLiteral("Hepsini Sil"));
  cxGrid2->setPopupMenu(PopupMenu1);
  connect(Deitir1, &QAction::triggered, this, &TSepet::Deitir1Click);
  connect(SatrSil1, &QAction::triggered, this, &TSepet::SatrSil1Click);
  connect(HepsiniSil1, &QAction::triggered, this, &TSepet::HepsiniSil1Click);
  connect(cxGrid2, &korvena::Grid::rowDoubleClicked, this, [this](int) { Deitir1Click(); });
  connect(cxGrid2, &korvena::Grid::checkToggled, this, [this](int row, const QString&) {
    if (row >= 0) secimDegistir(row);
  });
  connect(cxGrid2, &korvena::Grid::resized, this, &TSepet::cxGrid2Resize);

  // The selection strip under the grid.
  auto* panelsec = new QHBoxLayout;
  Button4 = new QPushButton(QStringLiteral("Hepsini Seç"), page);
  Button5 = new QPushButton(QStringLiteral("Seçimleri Kaldır"), page);
  panelsec->addWidget(Button4);
  panelsec->addWidget(Button5);
  panelsec->addStretch();
  layout->addLayout(panelsec);
  connect(Button4, &QPushButton::clicked, this, &TSepet::Button4Click);
  connect(Button5, &QPushButton::clicked, this, &TSepet::Button5Click);

  // The order panel.
  auto* alt = new QHBoxLayout;
  alt->setSpacing(6);
  teslimbox = new TSecimGrubu(QStringLiteral("Teslim Durumu"), page);
  boxkargo = new TSecimGrubu(QStringLiteral("Kargo Türleri"), page);
  connect(boxkargo, &TSecimGrubu::tiklandi, this, &TSepet::boxkargoClick);

  auto* kargoGrubu = new QGroupBox(QStringLiteral("Kargo"), page);
  auto* kargoDuzen = new QVBoxLayout(kargoGrubu);
  kargocombo = new QComboBox(kargoGrubu);
  kargocombo->setEditable(false);
  kargocombo->setMinimumWidth(200);
  uyarikargo = new QLabel(kargoGrubu);
  uyarikargo->setWordWrap(false);
  kargoDuzen->addWidget(kargocombo);
  kargoDuzen->addWidget(uyarikargo);
  kargoDuzen->addStretch();
  connect(kargocombo, &QComboBox::currentIndexChanged, this, &TSepet::kargocomboChange);

  auto* mesajGrubu = new QGroupBox(QStringLiteral("Mesaj"), page);
  auto* mesajDuzen = new QHBoxLayout(mesajGrubu);
  aciklamagir = new QPlainTextEdit(mesajGrubu);
  mesajDuzen->addWidget(aciklamagir, 1);
  auto* toplamlar = new QGridLayout;
  const auto deger = [page](bool kalin) {
    auto* l = new QLabel(QStringLiteral("0.00"), page);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(110);
    if (kalin) {
      QFont f = l->font();
      f.setBold(true);
      l->setFont(f);
    }
    return l;
  };
  aratoplaml = deger(false);
  indiriml = deger(false);
  nettutarl = deger(false);
  vergil = deger(false);
  geneltoplaml = deger(true);
  const std::pair<const char*, QLabel*> satirlar[] = {{"Toplam:", aratoplaml},
                                                      {"İndirim Toplam:", indiriml},
                                                      {"Ara Toplam:", nettutarl},
                                                      {"Vergi:", vergil},
                                                      {"Genel Toplam:", geneltoplaml}};
  int r = 0;
  for (const auto& [etiket, l] : satirlar) {
    auto* e = new QLabel(QString::fromUtf8(etiket), page);
    if (l == geneltoplaml) e->setFont(l->font());
    toplamlar->addWidget(e, r, 0);
    toplamlar->addWidget(l, r++, 1);
  }
  mesajDuzen->addLayout(toplamlar);

  auto* tuslar = new QVBoxLayout;
  Button1 = new QPushButton(QStringLiteral("Gönder"), page);
  Button1->setDefault(true);
  Button2 = new QPushButton(QStringLiteral("Excel Kaydet"), page);
  tuslar->addWidget(Button1);
  tuslar->addWidget(Button2);
  tuslar->addStretch();
  connect(Button1, &QPushButton::clicked, this, &TSepet::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TSepet::Button2Click);

  alt->addWidget(teslimbox);
  alt->addWidget(boxkargo);
  alt->addWidget(kargoGrubu);
  alt->addWidget(mesajGrubu, 1);
  alt->addLayout(tuslar);
  // The order panel keeps its natural height; the grid takes the rest.
  auto* siparisPaneli = new QWidget(page);
  siparisPaneli->setLayout(alt);
  alt->setContentsMargins(0, 0, 0, 0);
  siparisPaneli->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  layout->addWidget(siparisPaneli);
}

void TSepet::musteriTipiUygula(int tipi) {
  const bool personel = tipi == 1 || tipi == 2;
  cxGrid2->setColumnVisible(QStringLiteral("KALAN"), personel);
  cxGrid2->setColumnVisible(QStringLiteral("DURUM"), tipi != 3);
  cxGrid2->setColumnOffered(QStringLiteral("DURUM"), tipi != 3);
}

void TSepet::cxGrid2Resize() {
  if (!cxGrid2->isEnabled()) return;
  const QScreen* screen = cxGrid2->screen() ? cxGrid2->screen() : QGuiApplication::primaryScreen();
  if (screen && screen->geometry().width() > 1152)
    cxGrid2->applyWeights();
  else
    cxGrid2->bestFit();
}

// ---- fetch and totals

void TSepet::SepetGetir(bool mesajli) {
  auto c = form_->bagc.clone();
  if (!BaglantiAc(*c, mesajli ? 1 : 0)) return;
  korvena::Table t = korvena::TServerMethods1Client(*c).SepetVer2(form_->sbilgi.CARINO());
  c->close();
  OndalikBicimAyarla(t);
  sepet = std::move(t);
  form_->setTabCaption(TabId::Sepet, QStringLiteral("%1=Sepet").arg(sepet.rowCount()));
  SepetHesapla();
}

void TSepet::SepetHesapla() {
  cxGrid2->beginUpdate();
  const SepetToplamlari s = sepetler::SepetHesapla(sepet, KullaniciAyiraclari());
  cxGrid2->endUpdate();
  aratoplaml->setText(SayiBicimle(s.toplam));
  indiriml->setText(SayiBicimle(s.indirim));
  nettutarl->setText(SayiBicimle(s.ara));
  vergil->setText(SayiBicimle(s.vergi));
  geneltoplaml->setText(SayiBicimle(s.genel));
}

void TSepet::ssepetShow() {
  SepetGetir();
  TeslimKargoGetir();
}

// ---- hand-off from the stock lists

void TSepet::ensureLoaded() {
  if (!sepet.active()) SepetGetir();
}

bool TSepet::hasLine(int stokno) {
  for (int row = 0; row < sepet.rowCount(); ++row)
    if (tamsayi(sepet, row, "STOKNO") == stokno) return true;
  return false;
}

void TSepet::openLineForChange(int stokno) {
  for (int row = 0; row < sepet.rowCount(); ++row) {
    if (tamsayi(sepet, row, "STOKNO") != stokno) continue;
    sepet.moveTo(row);
    SatirDegistir(tamsayi(sepet, row, "SIRANO"));
    return;
  }
}

void TSepet::addFromList(katalog::SourceList, const korvena::Table& list, int row, double quantity) {
  korvena::Connection& bagc = form_->bagc;
  if (!BaglantiAc(bagc, 1)) return;
  const auto& b = form_->sbilgi;
  const int sonuc = korvena::TServerMethods1Client(bagc).SepetEkle2(
      b, b.CARINO(), tamsayi(list, row, "STOK_STOKNO"), metin(list, row, "BARKOD").toStdString(),
      metin(list, row, "ADI").toStdString(), quantity, static_cast<double>(tamsayi(list, row, "KDV")),
      sayi(list, row, "FIYAT"), sayi(list, row, "IND1"), b.Sirano(), tamsayi(list, row, "K"), sayi(list, row, "IND2"),
      sayi(list, row, "IND3"), sayi(list, row, "IND4"));
  bagc.close();
  if (sonuc == 1) SepetGetir();
}

// ---- line commands

void TSepet::Deitir1Click() {
  const int row = cxGrid2->currentTableRow();
  if (row < 0 || row >= sepet.rowCount()) return;
  sepet.moveTo(row);
  if (cxGrid2->currentField().compare(QStringLiteral("SEC"), Qt::CaseInsensitive) == 0)
    secimDegistir(row);
  else
    SatirDegistir(tamsayi(sepet, row, "SIRANO"));
}

void TSepet::SatirDegistir(int sirano) {
  int row = -1;
  for (int r = 0; r < sepet.rowCount() && row < 0; ++r)
    if (tamsayi(sepet, r, "SIRANO") == sirano) row = r;
  if (row < 0) return;
  // The line's values are read now: the fetch below replaces the table.
  const std::string barkod = metin(sepet, row, "BARKOD").toStdString();
  const std::string stokadi = metin(sepet, row, "STOKADI").toStdString();
  const int kdv = tamsayi(sepet, row, "KDV");
  const double oranlar[4] = {sayi(sepet, row, "INDIRIMORANI1"), sayi(sepet, row, "INDIRIMORANI2"),
                             sayi(sepet, row, "INDIRIMORANI3"), sayi(sepet, row, "INDIRIMORANI4")};

  {
    Tstokayarinti pencere(form_);
    StokResmiGetir(form_->bagc, tamsayi(sepet, row, "STOKNO"), pencere);
    pencere.barkod->setText(QString::fromStdString(barkod));
    pencere.adi->setText(QString::fromStdString(stokadi));
    pencere.marka->setText(metin(sepet, row, "MARKA"));
    pencere.finishkod->setText(metin(sepet, row, "FINISHKOD"));
    pencere.model->setText(metin(sepet, row, "MODEL"));
    pencere.birimfiyat->setReadOnly(true);
    pencere.birimfiyat->setValue(sayi(sepet, row, "BIRIMFIYAT"));
    const double net = sayi(sepet, row, "NETBIRIMFIYAT");
    const double kdvli = korvena::Yuvarla(net * (kdv / 100.0 + 1), KullaniciAyiraclari());
    pencere.kdvdahiltutar->setValue(kdvli);
    pencere.indtutar->setValue(net);
    pencere.kdvlifiyat = kdvli;
    pencere.adet->setValue(tamsayi(sepet, row, "MIKTAR"));
    emit detayAcilacak(&pencere);
    if (pencere.exec() != QDialog::Accepted) return;

    const double miktar = pencere.adet->value();
    korvena::Connection& bagc = form_->bagc;
    if (BaglantiAc(bagc, 1)) {
      const auto& b = form_->sbilgi;
      // stokno 0: the server finds the line by its SIRANO alone.
      korvena::TServerMethods1Client(bagc).SepetGuncelle2(b, b.CARINO(), 0, barkod, stokadi, miktar,
                                                         static_cast<double>(kdv), pencere.birimfiyat->value(),
                                                         oranlar[0], b.Sirano(), sirano, oranlar[1], oranlar[2],
                                                         oranlar[3]);
      bagc.close();
    }
  }
  SepetGetir();
}

bool TSepet::secimGonder(int sirano, int secim, bool mesajli) {
  auto c = form_->bagc.clone();
  if (!BaglantiAc(*c, mesajli ? 1 : 0)) return false;
  try {
    korvena::TServerMethods1Client(*c).SepetSecimGuncelle(sirano, secim);
  } catch (const korvena::ServerError&) {
    return false;
  }
  c->close();
  return true;
}

void TSepet::secimDegistir(int row) {
  const int eski = tamsayi(sepet, row, "SEC");
  const int yeni = eski == 0 ? 1 : 0;
  sepet.setValue(row, "SEC", korvena::Value(std::int64_t{yeni}));
  if (!secimGonder(tamsayi(sepet, row, "SIRANO"), yeni, true)) {
    // The screen must not show a selection the server does not hold.
    sepet.setValue(row, "SEC", korvena::Value(std::int64_t{eski}));
    SepetGetir(false);
  }
  SepetHesapla();
}

void TSepet::hepsiniSec(int secim) {
  for (int row = 0; row < sepet.rowCount(); ++row) {
    const int eski = tamsayi(sepet, row, "SEC");
    sepet.setValue(row, "SEC", korvena::Value(std::int64_t{secim}));
    if (!secimGonder(tamsayi(sepet, row, "SIRANO"), secim, false)) {
      // One message for the whole run; the lines sent so far stay changed.
      sepet.setValue(row, "SEC", korvena::Value(std::int64_t{eski}));
      MesajGoster(kBaglantiKurulamiyor, mtHata, {mbOK}, mbOK);
      SepetGetir(false);
      break;
    }
  }
  SepetHesapla();
  if (form_->araedit && form_->araedit->isEnabled()) {
    form_->araedit->selectAll();
    form_->araedit->setFocus();
  }
}

void TSepet::Button4Click() { hepsiniSec(1); }
void TSepet::Button5Click() { hepsiniSec(0); }

void TSepet::SatrSil1Click() {
  const int row = cxGrid2->currentTableRow();
  if (row < 0 || row >= sepet.rowCount()) return;
  sepet.moveTo(row);
  const int sirano = tamsayi(sepet, row, "SIRANO");
  const std::string aciklama = (metin(sepet, row, "BARKOD") + QLatin1Char('-') + metin(sepet, row, "STOKADI")).toStdString();
  if (MesajGoster(QStringLiteral("Satırı silmek istiyor musunuz "), mtSoru, {mbYes, mbNo}, mbNo) != mrYes) return;
  korvena::Connection& bagc = form_->bagc;
  if (!BaglantiAc(bagc, 1)) return;
  korvena::TServerMethods1Client(bagc).SepetSatirSil(form_->sbilgi, sirano, aciklama);
  bagc.close();
  SepetGetir();
  MesajGoster(QStringLiteral("Satır silindi !"), mtBilgi, {mbOK}, mbOK);
}

void TSepet::HepsiniSil1Click() {
  if (!korvena::KayitVarMi(sepet)) return;
  if (MesajGoster(QStringLiteral("Tüm Sepeti Silmek İstiyor musunuz "), mtSoru, {mbYes, mbNo}, mbNo) != mrYes)
    return;
  korvena::Connection& bagc = form_->bagc;
  if (!BaglantiAc(bagc, 1)) return;
  korvena::TServerMethods1Client(bagc).SepetHepsiniSil(form_->sbilgi);
  MesajGoster(QStringLiteral("Sepet Silindi !"), mtBilgi, {mbOK}, mbOK);
  bagc.close();
  SepetGetir();
}

void TSepet::Button2Click() { korvena::exportGridToExcel(*cxGrid2, form_); }

// ---- delivery, cargo and sending

void TSepet::TeslimKargoGetir() {
  auto c = form_->bagc.clone();
  if (!BaglantiAc(*c, 1)) return;
  korvena::TServerMethods1Client client(*c);
  const korvena::Table teslim = client.TeslimVer();
  teslimbox->temizle();
  for (int row = 0; row < teslim.rowCount(); ++row)
    teslimbox->ekle(QString::fromStdString(korvena::toText(teslim.value(row, 1))),
                    static_cast<int>(korvena::toInt(teslim.value(row, 0))));
  teslimbox->setItemIndex(teslimbox->count() > 1 ? 1 : teslimbox->count() - 1);
  {
    const korvena::Table turler = client.KargoVer();
    boxkargo->temizle();
    for (int row = 0; row < turler.rowCount(); ++row) {
      const QString text = QString::fromStdString(korvena::toText(turler.value(row, 1)));
      if (text.trimmed().isEmpty()) continue;
      boxkargo->ekle(text, static_cast<int>(korvena::toInt(turler.value(row, 0))));
    }
  }
  c->close();
}

void TSepet::boxkargoClick() {
  uyarikargo->clear();
  if (boxkargo->itemIndex() >= 0) KargolarGetir(boxkargo->seciliId());
}

void TSepet::KargolarGetir(int kargoTuru) {
  korvena::Connection& bagc = form_->bagc;
  if (!BaglantiAc(bagc, 1)) return;
  korvena::Table t = korvena::TServerMethods1Client(bagc).KargolarVer(kargoTuru);
  bagc.close();
  kargo = std::move(t);
  kargocombo->clear();
  kargocombo->addItem(QStringLiteral(" "));
  for (int row = 0; row < kargo.rowCount(); ++row) {
    const QString ad = metin(kargo, row, "ADI");
    if (!ad.trimmed().isEmpty()) kargocombo->addItem(ad);
  }
}

void TSepet::kargocomboChange() {
  uyarikargo->clear();
  if (!kargo.active() || kargo.columnIndex("ADI") < 0 || kargo.columnIndex("UYARI") < 0) return;
  const QString secilen = kargocombo->currentText();
  for (int row = 0; row < kargo.rowCount(); ++row) {
    if (metin(kargo, row, "ADI") == secilen) {
      uyarikargo->setText(metin(kargo, row, "UYARI"));
      return;
    }
  }
}

void TSepet::Button1Click() {
  if (gonderiliyor_) return;
  if (!korvena::KayitVarMi(sepet) || !korvena::SeciliVarMi(sepet)) return uyar(QStringLiteral("Gönderilecek Parça Yok "));
  if (teslimbox->itemIndex() < 0) return uyar(QStringLiteral("Lütfen Teslim Durumu Seçiniz !"));
  if (boxkargo->itemIndex() < 0) return uyar(QStringLiteral("Lütfen Kargo Türünü Seçiniz !"));
  if (kargocombo->currentIndex() <= 0) {
    uyar(QStringLiteral("Lütfen Kargo  Seçiniz !"));
    kargocombo->setFocus();
    return;
  }

  int firma = 0;
  for (int row = 0; row < kargo.rowCount(); ++row) {
    if (metin(kargo, row, "ADI") == kargocombo->currentText()) {
      firma = tamsayi(kargo, row, "SIRANO");
      break;
    }
  }

  gonderiliyor_ = true;
  Button1->setEnabled(false);
  const auto bitti = qScopeGuard([this] {
    gonderiliyor_ = false;
    Button1->setEnabled(true);
  });

  {
    TONAYSIP onay(form_);
    onay.setOzet(siparisOzeti(QString::fromStdString(form_->sbilgi.ADI()),
                              QString::fromStdString(form_->sbilgi.CariAdi()), teslimbox->seciliMetin(),
                              geneltoplaml->text(), aciklamagir->toPlainText()));
    emit onayAcilacak(&onay);
    if (onay.exec() != QDialog::Accepted) return;
  }

  // One key per confirmation: every repeat of this send carries it.
  const std::string anahtar = yeniAnahtar();
  if (SiparisGonder(anahtar, firma)) {
    MesajGoster(QStringLiteral("Siparişiniz Gönderildi !"), mtBilgi, {mbOK}, mbOK);
    SepetGetir();
    aciklamagir->clear();
  } else {
    MesajGoster(QStringLiteral("Sipariş Göndermede Hata"), mtHata, {mbOK}, mbOK);
  }
}

bool TSepet::SiparisGonder(const std::string& anahtar, int kargoFirmasi) {
  korvena::Connection& bagc = form_->bagc;
  const auto& b = form_->sbilgi;
  for (int deneme = 0;; ++deneme) {
    if (!BaglantiAc(bagc, 1)) return false;
    try {
      const bool sonuc = korvena::TServerMethods1Client(bagc).SiparisKaydet(
          b, b.CARINO(), teslimbox->seciliId(), boxkargo->seciliId(), aciklamagir->toPlainText().toStdString(),
          b.Sirano(), kargoFirmasi, anahtar);
      bagc.close();
      return sonuc;
    } catch (const korvena::ServerError& e) {
      bagc.close();
      // A connection error may come after the order was saved and only the
      // answer was lost: the repeat with the same key gets the first answer.
      if (e.type != korvena::ServerError::Type::Connection) throw;
      if (deneme + 1 >= kSiparisTekrari) return false;
    }
  }
}

}  // namespace sepetler
