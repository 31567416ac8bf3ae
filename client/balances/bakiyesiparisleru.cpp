/*
 * Builds the balances window: a grid over the member table bakiyesepet, the status legend, the
 * order footer panel and a three-command popup menu. Rows come from BakiyelerVer2 either by
 * waiting (BakiyeAlalim) or on a worker (BakiyeYukle). Both paths end in bakiyeYaz, which swaps
 * the table, keeps the focus by SIRANO, recomputes the totals and asks for the focused line's
 * footer. Each command sends a copy of bilgi_ and the line's keys through degisiklik, whose answer
 * reloads the list before any message is shown.
 */
#include "client/balances/bakiyesiparisleru.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include "client/ui/async.h"
#include "client/ui/call.h"
#include "client/ui/window_calls.h"
#include "client/balances/bakiyedegistiru.h"
#include "client/balances/fiyatdegistiru.h"
#include "client/domain/basket_totals.h"
#include "client/controls/cells.h"
#include "client/ui/excel_export.h"
#include "client/controls/grid.h"
#include "client/controls/status_legend.h"
#include "client/history/history_common.h"
#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "client/ui/server_call.h"
#include "client/ui/utils_ui.h"

namespace korvena::balances {

using korvena::CellKind;
using korvena::ColumnDef;
using korvena::Shown;

const QString kSilinemedi =
    QStringLiteral("Sipariş bakiyesi silinemedi: satır kapanmış ya da bu hesaba ait değil. Liste yenilendi.");
const QString kDegistirilemedi = QStringLiteral(
    "Bakiye değiştirilemedi: yeni bakiye, teslim edilenle birlikte sipariş miktarını aşamaz ya da satır kapanmış. "
    "Liste yenilendi.");
const QString kFiyatDegistirilemedi = QStringLiteral(
    "Fiyat değiştirilemedi: bu işlem için yetkiniz yok, fiyat ya da indirim geçersiz ya da satır kapanmış. "
    "Liste yenilendi.");

namespace {

constexpr int kGenisEkran = 1152;

}  // namespace

// Besides the Shown state of three rate columns, `indirim` is the only entry that changes with
// `tumSiparisler`; in the balances variant it is INDIRIMYAZI, so INDIRIMORANI1 then occurs just
// once, as the hidden entry further down.
std::vector<korvena::GridColumn> bakiyeKolonlari(bool tumSiparisler) {
  // The discount column: the text of all rates here, the first rate in the
  // all-orders window.
  const ColumnDef indirim = tumSiparisler ? ColumnDef{"INDIRIMORANI1", "İn.Oranı%", Shown::Yes, 1, CellKind::Number}
                                          : ColumnDef{"INDIRIMYAZI", "İn.Oranı%", Shown::Yes, 2};
  const ColumnDef kolonlar[] = {
      {"VERILISTARIHI", "Sipariş Tarihi", Shown::Yes, 1},
      {"BARKOD", "Barkod", Shown::Yes, 2},
      {"FINISHKOD", "FinishKod", Shown::Yes, 2},
      {"OEMNO", "OEMNo", Shown::Yes, 2},
      {"STOKADI", "Stok Açıklama", Shown::Yes, 3},
      {"MIKTAR", "Miktar", Shown::Yes, 1, CellKind::Number},
      {"BIRIMFIYAT", "Birim Fiyat", Shown::Yes, 1, CellKind::Number},
      {"ILKFIYAT", "İlk Fiyat", Shown::Never, 1, CellKind::Number},
      {"TUTAR", "Tutar", Shown::Yes, 1, CellKind::Number},
      indirim,
      {"NETBIRIMFIYAT", "Net Fiyat", Shown::Yes, 1, CellKind::Number},
      {"KDV", "", Shown::Yes, 1, CellKind::Number},
      {"VERGITUTARI", "Vergi Tutarı", Shown::Yes, 1, CellKind::Number},
      {"NETTUTAR", "Net Tutar", Shown::Yes, 1, CellKind::Number},
      {"VEREN", "Veren", Shown::Yes, 1},
      {"TESLIMEDILEN", "Teslim Edilen", Shown::Yes, 1, CellKind::Number},
      {"KALAN", "Kalan Bakiye", Shown::Yes, 1, CellKind::Number},
      {"DURUM", "Durum", Shown::Yes, 1, CellKind::Status},
      {"ELDEKI", "Eldeki", Shown::Never, 1, CellKind::Number},
      // The field names, in two words: a narrow column shows them on two lines.
      {"ALINANSIPARIS", "ALINAN SIPARIS", Shown::Never, 1, CellKind::Number},
      {"VERILENSIPARIS", "VERILEN SIPARIS", Shown::Never, 1, CellKind::Number},
      {"TARIH", "Tarih", Shown::Hidden, 1},
      {"INDIRIMORANI1", "İn.Oranı%", tumSiparisler ? Shown::Never : Shown::Hidden, 1, CellKind::Number},
      {"INDIRIMORANI2", "", tumSiparisler ? Shown::Never : Shown::Hidden, 1, CellKind::Number},
      {"INDIRIMORANI3", "", tumSiparisler ? Shown::Never : Shown::Hidden, 1, CellKind::Number},
      {"INDIRIMORANI4", "", Shown::Hidden, 1, CellKind::Number},
      {"KUR", "Kur", Shown::Hidden, 1},
      {"SAAT", "Saat", Shown::Hidden, 1},
      {"ACIKLAMA", "Açıklama", Shown::Hidden, 1},
      {"OEM1", "", Shown::Hidden, 1},
      {"OEM2", "", Shown::Hidden, 1},
      {"OEM3", "", Shown::Hidden, 1},
      {"OEM4", "", Shown::Hidden, 1},
      {"DIGERADI", "", Shown::Hidden, 1},
      {"DPKOD", "", Shown::Hidden, 1},
      {"MARKA", "Marka", Shown::Hidden, 1},
      {"MODEL", "Model", Shown::Hidden, 1},
      {"ANAGRUP", "Ana Grup", Shown::Hidden, 1},
      {"OZELKOD", "Özel Kod", Shown::Hidden, 1},
      {"PKOD", "", Shown::Hidden, 1},
      {"SIRANO", "", Shown::Never, 0},
      {"STOK_STOKNO", "", Shown::Never, 0},
      {"STOKHAR_NO", "", Shown::Never, 0},
      {"IDNO", "", Shown::Never, 0},
      {"SIPARISNO", "", Shown::Never, 0},
      {"AKTAR", "", Shown::Never, 0},
      {"STOKNO", "", Shown::Never, 0},
      {"INDIRIMTUTAR", "", Shown::Never, 0, CellKind::Number},
      {"KURTL", "", Shown::Never, 0},
      {"VERENIDNO", "", Shown::Never, 0},
      {"TESLIMID", "", Shown::Never, 0},
      {"KARGOID", "", Shown::Never, 0},
      {"VERENSIRANO", "", Shown::Never, 0},
      {"CARIKOD", "", Shown::Never, 0},
      {"CARIADI", "", Shown::Never, 0},
      {"URETICIKODU", "", Shown::Never, 0},
      {"TESLIM", "", Shown::Never, 0},
      {"KARGO", "", Shown::Never, 0},
  };
  std::vector<korvena::GridColumn> columns = korvena::gridColumns(kolonlar);
  // The all-orders window has no fourth rate; the second INDIRIMORANI1 entry of
  // the balances list is its hidden copy, dropped there.
  std::vector<korvena::GridColumn> out;
  // Set by the first INDIRIMORANI1 kept, so any later one is skipped. With tumSiparisler true, the
  // visible tenth entry stays, and both the later INDIRIMORANI1 and INDIRIMORANI4 are dropped;
  // with false, the one INDIRIMORANI1 entry and INDIRIMORANI4 stay.
  bool birinciVar = false;
  for (korvena::GridColumn& c : columns) {
    // Only the balances variant has INDIRIMYAZI, so only there is the discount column centred.
    if (c.field == QLatin1String("INDIRIMYAZI")) c.alignment = Qt::AlignCenter;
    if (tumSiparisler && c.field == QLatin1String("INDIRIMORANI4")) continue;
    if (c.field == QLatin1String("INDIRIMORANI1")) {
      if (birinciVar) continue;
      birinciVar = true;
    }
    out.push_back(std::move(c));
  }
  return out;
}

Tbakiyesiparisler::Tbakiyesiparisler(const korvena::Connection& bagim, const baglantiu::TSonucBilgisi& bilgi,
                                     Kullanim kullanim, QWidget* parent)
    : QDialog(parent), bagim_(bagim), kullanim_(kullanim) {
  // The account information is held as a copy: later loads and commands read CARINO and
  // MusteriTipi from bilgi_, not from the caller's object.
  bilgi_.Kopyala(bilgi);
  setWindowTitle(QStringLiteral("Bakiye Siparişler"));
  setObjectName(QStringLiteral("Tbakiyesiparisler"));
  auto* duzen = new QVBoxLayout(this);

  cxGrid1 = new korvena::Grid(this);
  cxGrid1->setObjectName(QStringLiteral("bakiyeGrid"));
  cxGrid1->setColumns(bakiyeKolonlari());
  // The grid shows the member table by address; bakiyeYaz replaces that table only between
  // beginUpdate and endUpdate.
  cxGrid1->setTable(&bakiyesepet);
  korvena::history::listeIzgarasiKur(*cxGrid1);
  // Footer: the number of lines by order date, the total ordered quantity and the total open
  // balance.
  cxGrid1->setFooter({{QStringLiteral("VERILISTARIHI"), korvena::Summary::Count},
                      {QStringLiteral("MIKTAR"), korvena::Summary::Sum},
                      {QStringLiteral("KALAN"), korvena::Summary::Sum}},
                     korvena::FooterRows::All);
  connect(cxGrid1, &korvena::Grid::resized, this, [this] { kolonGenislikleri(); });
  // Each newly focused line starts the fetch of its order's footer; dipYukle drops answers for a
  // line no longer focused.
  connect(cxGrid1, &korvena::Grid::currentRowChanged, this, [this](int row) { dipYukle(row); });
  duzen->addWidget(cxGrid1, 1);
  durumAciklamasi = korvena::statusLegend(this);
  duzen->addWidget(durumAciklamasi);

  panel = new korvena::history::SiparisAltPaneli(this);
  duzen->addWidget(panel);

  PopupMenu1 = new QMenu(cxGrid1);
  BakiyeyiSil1 = PopupMenu1->addAction(QStringLiteral("Bakiyeyi Sil"));
  BakiyeDegistir1 = PopupMenu1->addAction(QStringLiteral("Bakiye Değiştir"));
  FiyatDegistir1 = PopupMenu1->addAction(QStringLiteral("Fiyat Değiştir"));
  cxGrid1->setPopupMenu(PopupMenu1);
  connect(BakiyeyiSil1, &QAction::triggered, this, [this] { korvena::reportErrors([this] { BakiyeyiSil(); }); });
  connect(BakiyeDegistir1, &QAction::triggered, this,
          [this] { korvena::reportErrors([this] { BakiyeDegistir(); }); });
  connect(FiyatDegistir1, &QAction::triggered, this,
          [this] { korvena::reportErrors([this] { FiyatDegistir(); }); });
  connect(panel->Kapat, &QPushButton::clicked, this, &QDialog::reject);
  connect(panel->ExcelKaydet, &QPushButton::clicked, this,
          [this] { korvena::exportGridToExcel(*cxGrid1, this, windowTitle()); });
  musteriTipiUygula();
}

Tbakiyesiparisler::~Tbakiyesiparisler() = default;

// Each rule sets a column's offered and visible states to the same flag; columns not named keep
// what bakiyeKolonlari gave them. Types 1 and 2 count as staff; type 2 alone gets the first price
// and the price command. Example: in the tab, type 1 sees ELDEKI, ALINANSIPARIS, VERILENSIPARIS
// and DURUM but not ILKFIYAT, while type 3 sees none of them.
void Tbakiyesiparisler::musteriTipiUygula() {
  const int tip = bilgi_.MusteriTipi();
  const auto goster = [this](const char* alan, bool evet) {
    const QString f = QString::fromLatin1(alan);
    cxGrid1->setColumnOffered(f, evet);
    cxGrid1->setColumnVisible(f, evet);
  };
  goster("ILKFIYAT", tip == 2);
  FiyatDegistir1->setVisible(tip == 2);
  const bool personel = tip == 1 || tip == 2;
  switch (kullanim_) {
    case Kullanim::Sekme:
      for (const char* f : {"ELDEKI", "ALINANSIPARIS", "VERILENSIPARIS"}) goster(f, personel);
      goster("DURUM", tip != 3);
      break;
    case Kullanim::SiparisBakiyeleri:
      goster("ELDEKI", personel);
      goster("DURUM", tip != 3);
      break;
    // Customer selection shows the three stock columns for any type and leaves DURUM as the column
    // table set it.
    case Kullanim::CariSecimi:
      for (const char* f : {"ELDEKI", "ALINANSIPARIS", "VERILENSIPARIS"}) goster(f, true);
      break;
  }
}

void Tbakiyesiparisler::kolonGenislikleri() {
  // screen() can be null before the window is placed, hence the primary screen; with no screen at
  // all the columns are fitted to their content.
  const QScreen* ekran = screen() ? screen() : QGuiApplication::primaryScreen();
  if (ekran && ekran->geometry().width() > kGenisEkran)
    korvena::history::agirliklaYerlestir(*cxGrid1);
  else
    cxGrid1->bestFit();
}

korvena::WindowCalls& Tbakiyesiparisler::cagrilar() { return korvena::WindowCalls::of(this); }

bool Tbakiyesiparisler::mesgul() { return cagrilar().busy(); }

// Blocks until BakiyelerVer2 answers, then writes the rows through bakiyeYaz; BakiyeleriGoster
// uses it for the first load, so a failed load never shows the window.
bool Tbakiyesiparisler::BakiyeAlalim() {
  // Before the window is shown its opener waits (disabled, with its indicator).
  QWidget* bekleyen = isVisible() || !parentWidget() ? this : parentWidget()->window();
  const int carino = bilgi_.CARINO();
  // carino is captured by value, so the work lambda holds nothing of the window; the wait runs on
  // bekleyen's WindowCalls.
  korvena::CallResult<korvena::Table> r = korvena::WindowCalls::of(bekleyen).wait(
      bagim_, [carino](korvena::TServerMethods1Client& s) { return s.BakiyelerVer2(carino); },
      korvena::Opening::Once);
  if (!r.ok()) {
    // Closed meanwhile: nothing is shown, this window may be gone.
    if (!korvena::isCallCancelled(r.error())) r.showError();
    return false;
  }
  bakiyeYaz(std::move(*r));
  return true;
}

void Tbakiyesiparisler::BakiyeYukle(std::function<void()> sonra) {
  const int carino = bilgi_.CARINO();
  cagrilar().call(
      bagim_, [carino](korvena::TServerMethods1Client& s) { return s.BakiyelerVer2(carino); },
      [this, sonra = std::move(sonra)](korvena::CallResult<korvena::Table> r) {
        // A failure keeps the rows; the follow-up runs either way.
        if (!r.showError()) bakiyeYaz(std::move(*r));
        if (sonra) sonra();
      },
      korvena::Opening::Once);
}

void Tbakiyesiparisler::bakiyeYaz(korvena::Table yeni) {
  OndalikBicimAyarla(yeni);
  // The focus stays on the line it was on, while the line is still open.
  const int odak = odakSatiri();
  // A SIRANO of 0 means there is no focus to restore and skips the search below. Example: the
  // focus is on row 3 with SIRANO 57, and after the reload 57 is in row 2, so row 2 is focused; if
  // 57 is gone, the grid keeps whatever row it has.
  const int odakSirano = odak >= 0 ? korvena::cellInt(bakiyesepet, odak, "SIRANO") : 0;
  cxGrid1->beginUpdate();
  bakiyesepet = std::move(yeni);
  cxGrid1->endUpdate();
  for (int r = 0; odakSirano && r < bakiyesepet.rowCount(); ++r) {
    if (korvena::cellInt(bakiyesepet, r, "SIRANO") == odakSirano) {
      cxGrid1->setCurrentTableRow(r);
      break;
    }
  }
  // Totals are computed over every row of the new table with the user's separators and written to
  // the panel with two decimals.
  const korvena::SepetToplamlari s = korvena::SepetHesapla(bakiyesepet, userSeparators(), false);
  korvena::history::tutarlariYaz(panel->tutar, s, "#,###,##00.00");
  kolonGenislikleri();
  // The footer is requested for the line focused after the search, which may differ from the line
  // focused before the reload.
  dipYukle(odakSatiri());
}

void Tbakiyesiparisler::Goster() { korvena::history::ekranaYerlestir(*this, parentWidget(), 50); }

// Returns -1 when the grid is not attached or its row lies outside the table, for example on an
// empty list; then each command and the footer fetch do nothing.
int Tbakiyesiparisler::odakSatiri() const {
  if (!cxGrid1->isAttached()) return -1;
  const int row = cxGrid1->currentTableRow();
  return row >= 0 && row < bakiyesepet.rowCount() ? row : -1;
}

// The footer of the focused line's order, fetched on a worker; only the answer
// for the order still focused is shown, an empty answer or a failure leaves
// the footer as it was.
void Tbakiyesiparisler::dipYukle(int tableRow) {
  if (tableRow < 0 || tableRow >= bakiyesepet.rowCount()) return;
  const int idno = korvena::cellInt(bakiyesepet, tableRow, "IDNO");
  // Set before the call, so that only the latest request's answer is written.
  dipIdno_ = idno;
  korvena::call(
      this, bagim_, [idno](korvena::TServerMethods1Client& s) { return s.SiparisAytintisiDip(0, idno); },
      [this, idno](korvena::CallResult<std::optional<baglantiu::TSiparisDipAyrinti>> dip) {
        if (idno != dipIdno_) return;  // another line is focused meanwhile: its own answer counts
        if (dip.showError() || !*dip) return;
        asagi.Kopyala(**dip);
        panel->dipYaz(asagi, false);
        emit dipYazildi();
      },
      korvena::Opening::Once);
}

// A change answered 0 was refused: the user hears it. The list follows the
// server either way.
void Tbakiyesiparisler::sonrakiYukleme(int sonuc, const QString& ret, const QString& tamam) {
  // The message waits for the reload through `sonra`, so it appears over the refreshed list; the
  // strings are captured by value because the callback outlives this call. Example: a delete
  // answered 0 warns with kSilinemedi, and a delete answered 1 shows nothing, since its `tamam` is
  // empty.
  BakiyeYukle([sonuc, ret, tamam] {
    if (sonuc == 0)
      MesajGoster(ret, mtUyari, {mbOK}, mbOK);
    else if (!tamam.isEmpty())
      MesajGoster(tamam, mtBilgi, {mbOK}, mbOK);
  });
}

template <class Work>
void Tbakiyesiparisler::degisiklik(Work work, const QString& ret, const QString& tamam) {
  cagrilar().call(
      bagim_, std::move(work),
      [this, ret, tamam](korvena::CallResult<int> r) {
        // A failed call shows its error and skips the reload, so the list stays as it was; any
        // other answer, 0 included, reloads.
        if (r.showError()) return;
        sonrakiYukleme(*r, ret, tamam);
      },
      korvena::Opening::Once);
}

void Tbakiyesiparisler::BakiyeyiSil() {
  const int row = odakSatiri();
  if (row < 0) return;
  // Keys and quantities are read before the question, from the line focused when the command was
  // chosen; No is the default answer.
  const int stokno = korvena::cellInt(bakiyesepet, row, "STOK_STOKNO");
  const int sirano = korvena::cellInt(bakiyesepet, row, "SIRANO");
  const int stokharno = korvena::cellInt(bakiyesepet, row, "STOKHAR_NO");
  const double miktar = korvena::cellNumber(bakiyesepet, row, "MIKTAR");
  const double kalan = korvena::cellNumber(bakiyesepet, row, "KALAN");
  const std::string barkod = korvena::cellText(bakiyesepet, row, "BARKOD").toStdString();
  if (MesajGoster(QStringLiteral("Sipariş Bakiyesini Silmek İstiyor musunuz ?"), mtSoru, {mbYes, mbNo}, mbNo) !=
      mrYes)
    return;
  // A copy of bilgi_ goes into the work lambda, so the call carries its own account data.
  baglantiu::TSonucBilgisi k;
  k.Kopyala(bilgi_);
  degisiklik(
      [k, stokno, sirano, stokharno, miktar, kalan, barkod](korvena::TServerMethods1Client& s) {
        return s.BakiyeDuzenle(k, stokno, sirano, stokharno, miktar, kalan, barkod);
      },
      kSilinemedi);
}

void Tbakiyesiparisler::BakiyeDegistir() {
  const int row = odakSatiri();
  if (row < 0) return;
  const auto metin = [this, row](const char* alan) { return korvena::cellText(bakiyesepet, row, alan); };
  const auto sayi = [this, row](const char* alan) { return korvena::cellNumber(bakiyesepet, row, alan); };
  const int stokno = korvena::cellInt(bakiyesepet, row, "STOK_STOKNO");
  const int sirano = korvena::cellInt(bakiyesepet, row, "SIRANO");
  const int stokharno = korvena::cellInt(bakiyesepet, row, "STOKHAR_NO");
  const std::string barkod = metin("BARKOD").toStdString();
  if (MesajGoster(QStringLiteral("Sipariş Bakiyesini Değiştirmek İstiyor musunuz ?"), mtSoru, {mbYes, mbNo},
                  mbYes) != mrYes)
    return;

  // Filled from the focused line: the quantities in short form, ELDEKI as text and hidden for
  // customer type 0; the new balance keeps its initial value.
  Tbakiyedegistir dlg(this);
  dlg.barkod->setText(metin("BARKOD"));
  dlg.aciklama->setText(metin("ACIKLAMA"));
  dlg.finishkod->setText(metin("FINISHKOD"));
  dlg.marka->setText(metin("MARKA"));
  dlg.model->setText(metin("MODEL"));
  dlg.alinan->setText(KisaSayi(sayi("MIKTAR")));
  dlg.teslim->setText(KisaSayi(sayi("TESLIMEDILEN")));
  dlg.elimizde->setText(metin("ELDEKI"));
  dlg.elimizde->setVisible(bilgi_.MusteriTipi() != 0);
  dlg.eskibakiye->setText(KisaSayi(sayi("KALAN")));
  emit bakiyeDialoguAcilacak(&dlg);
  if (dlg.exec() != QDialog::Accepted) return;

  // The spin box's whole number is sent as both quantity arguments of BakiyeDegistir.
  const double n = dlg.yenibakiye->value();
  baglantiu::TSonucBilgisi k;
  k.Kopyala(bilgi_);
  degisiklik(
      [k, stokno, sirano, stokharno, n, barkod](korvena::TServerMethods1Client& s) {
        return s.BakiyeDegistir(k, stokno, sirano, stokharno, n, n, barkod);
      },
      kDegistirilemedi, QStringLiteral("Bakiye Değiştirildi !"));
}

void Tbakiyesiparisler::FiyatDegistir() {
  // Checked here as well as by hiding the action, so a direct call for another customer type does
  // nothing.
  if (bilgi_.MusteriTipi() != 2) return;
  const int row = odakSatiri();
  if (row < 0) return;
  const double miktar = korvena::cellNumber(bakiyesepet, row, "MIKTAR");
  const int sirano = korvena::cellInt(bakiyesepet, row, "SIRANO");
  const int stokharno = korvena::cellInt(bakiyesepet, row, "STOKHAR_NO");
  const std::string barkod = korvena::cellText(bakiyesepet, row, "BARKOD").toStdString();

  // The line's VAT rate, unit price and first discount rate fill the dialog; a line with other
  // rates set is prefilled with its first rate only.
  Tfiyatdegistir dlg(korvena::cellNumber(bakiyesepet, row, "KDV"), this);
  dlg.fiyat->setValue(korvena::cellNumber(bakiyesepet, row, "BIRIMFIYAT"));
  dlg.indirim->setValue(korvena::cellNumber(bakiyesepet, row, "INDIRIMORANI1"));
  emit fiyatDialoguAcilacak(&dlg);
  if (dlg.exec() != QDialog::Accepted) return;

  baglantiu::TSonucBilgisi k;
  k.Kopyala(bilgi_);
  const double fiyat = dlg.fiyat->value(), indirim = dlg.indirim->value();
  degisiklik(
      [k, sirano, stokharno, miktar, barkod, fiyat, indirim](korvena::TServerMethods1Client& s) {
        // The price call takes 0 as its second argument and the line's quantity twice.
        return s.BakiyeFiyatDegistir(k, 0, sirano, stokharno, miktar, miktar, barkod, fiyat, indirim);
      },
      kFiyatDegistirilemedi, QStringLiteral("Fiyat Değiştirildi !"));
}

void BakiyeleriGoster(const korvena::Connection& bagim, const baglantiu::TSonucBilgisi& bilgi, Kullanim kullanim,
                      QWidget* parent, const std::function<void(Tbakiyesiparisler&)>& acilacak) {
  // The window lives on this stack frame: exec blocks until it is closed, and the window is
  // destroyed on return.
  Tbakiyesiparisler pencere(bagim, bilgi, kullanim, parent);
  // A failed or cancelled first load returns before the window is placed or shown.
  if (!pencere.BakiyeAlalim()) return;
  if (kullanim == Kullanim::CariSecimi) {
    korvena::history::ekraniKapla(pencere, parent);
    if (acilacak) acilacak(pencere);
  } else {
    pencere.Goster();
    if (acilacak) acilacak(pencere);
  }
  pencere.exec();
}

}  // namespace korvena::balances
