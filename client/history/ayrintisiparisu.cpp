/*
 * Builds and fills the read-only order detail dialog. SiparisAyrintisiGoster creates a
 * Tayrinti_siparis, fetches the order lines and the footer in one wait on the session's
 * connection, and moves them into `sepet` and `asagi`. It then calls doldur, places the window and
 * sets the column widths before running it modally. The grid reads `sepet` directly, so doldur and
 * kolonGenislikleri only make sense after the lines are moved in. The bottom panel creates the
 * labels, boxes and buttons, and the dialog's members just point at them.
 */
#include "client/history/ayrintisiparisu.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/domain/basket_totals.h"
#include "client/ui/window_calls.h"
#include "client/ui/excel_export.h"
#include "client/controls/grid.h"
#include "client/server/proxim.h"
#include "client/ui/server_call.h"
#include "client/ui/utils_ui.h"
#include "client/session/session.h"

namespace korvena::history {

using korvena::CellKind;
using korvena::ColumnDef;
using korvena::Shown;

// The fourth field is the column weight used by agirliklaYerlestir. Hidden columns, which the user
// can still show, keep a weight. Never columns carry 0, so its cut-caption check skips them.
std::vector<korvena::GridColumn> siparisSatirKolonlari() {
  static const ColumnDef kolonlar[] = {
      {"VERILISTARIHI", "Sipariş Tarihi", Shown::Yes, 1},
      {"BARKOD", "Barkod", Shown::Yes, 2},
      {"FINISHKOD", "FinishKod", Shown::Yes, 2},
      {"OEMNO", "OEMNo", Shown::Yes, 2},
      {"STOKADI", "Stok Açıklama", Shown::Yes, 3},
      {"MIKTAR", "Miktar", Shown::Yes, 1, CellKind::Number},
      {"BIRIMFIYAT", "Birim Fiyat", Shown::Yes, 1, CellKind::Number},
      {"TUTAR", "Tutar", Shown::Yes, 1, CellKind::Number},
      {"INDIRIMYAZI", "İn.Oranı%", Shown::Yes, 2},
      {"NETBIRIMFIYAT", "Net Fiyat", Shown::Yes, 1, CellKind::Number},
      {"KDV", "", Shown::Yes, 1, CellKind::Number},
      {"VERGITUTARI", "Vergi Tutarı", Shown::Yes, 1, CellKind::Number},
      {"NETTUTAR", "Net Tutar", Shown::Yes, 1, CellKind::Number},
      {"VEREN", "Veren", Shown::Yes, 1},
      {"TESLIMEDILEN", "Teslim Edilen", Shown::Yes, 1, CellKind::Number},
      {"KALAN", "Kalan Bakiye", Shown::Yes, 1, CellKind::Number},
      {"SIPARISNO", "Sipariş No", Shown::Hidden, 0},
      {"TARIH", "Tarih", Shown::Hidden, 1},
      {"INDIRIMORANI1", "İn.Oranı%", Shown::Hidden, 1, CellKind::Number},
      {"INDIRIMORANI2", "", Shown::Hidden, 1, CellKind::Number},
      {"INDIRIMORANI3", "", Shown::Hidden, 1, CellKind::Number},
      {"INDIRIMORANI4", "", Shown::Hidden, 1, CellKind::Number},
      {"OEM1", "", Shown::Hidden, 1},
      {"OEM2", "", Shown::Hidden, 1},
      {"OEM3", "", Shown::Hidden, 1},
      {"OEM4", "", Shown::Hidden, 1},
      {"DIGERADI", "", Shown::Hidden, 1},
      {"DPKOD", "", Shown::Hidden, 1},
      {"PKOD", "", Shown::Hidden, 1},
      {"KUR", "Kur", Shown::Hidden, 1},
      {"SAAT", "Saat", Shown::Hidden, 1},
      {"ACIKLAMA", "Açıklama", Shown::Hidden, 1},
      {"MARKA", "Marka", Shown::Hidden, 1},
      {"MODEL", "Model", Shown::Hidden, 1},
      {"ANAGRUP", "Ana Grup", Shown::Hidden, 1},
      {"OZELKOD", "Özel Kod", Shown::Hidden, 1},
      {"SIRANO", "", Shown::Never, 0},
      {"CARINO", "", Shown::Never, 0},
      {"AKTAR", "", Shown::Never, 0},
      {"STOKNO", "", Shown::Never, 0},
      {"INDIRIMTUTAR", "İndirim Tutar", Shown::Never, 0, CellKind::Number},
      {"KURTL", "", Shown::Never, 0},
      {"VERENIDNO", "", Shown::Never, 0},
      {"TESLIMID", "", Shown::Never, 0},
      {"KARGOID", "", Shown::Never, 0},
      {"IDNO", "", Shown::Never, 0},
      {"VERENSIRANO", "", Shown::Never, 0},
      {"CARIKOD", "Cari Kod", Shown::Never, 0},
      {"CARIADI", "Cari Adı", Shown::Never, 0},
      {"STOK_STOKNO", "", Shown::Never, 0},
      {"URETICIKODU", "", Shown::Never, 0},
      {"TESLIM", "", Shown::Never, 0},
      {"KARGO", "", Shown::Never, 0},
  };
  // The alignment is set by field name, so reordering the entries above keeps INDIRIMYAZI centred.
  std::vector<korvena::GridColumn> columns = korvena::gridColumns(kolonlar);
  for (korvena::GridColumn& c : columns)
    if (c.field == QLatin1String("INDIRIMYAZI")) c.alignment = Qt::AlignCenter;
  return columns;
}

Tayrinti_siparis::Tayrinti_siparis(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Sipariş Ayrıntısı"));
  setObjectName(QStringLiteral("Tayrinti_siparis"));
  auto* duzen = new QVBoxLayout(this);

  cxGrid1 = new korvena::Grid(this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  cxGrid1->setColumns(siparisSatirKolonlari());
  cxGrid1->setTable(&sepet);
  // The footer counts the lines under the order date column and sums the quantity and the
  // remaining balance.
  cxGrid1->setFooter({{QStringLiteral("VERILISTARIHI"), korvena::Summary::Count},
                      {QStringLiteral("MIKTAR"), korvena::Summary::Sum},
                      {QStringLiteral("KALAN"), korvena::Summary::Sum}},
                     korvena::FooterRows::All);
  cxGrid1->setUserGrouping(false);
  // Weights are reapplied on every resize, because agirliklaYerlestir works from the grid's
  // current width.
  connect(cxGrid1, &korvena::Grid::resized, this, [this] { kolonGenislikleri(); });
  duzen->addWidget(cxGrid1, 1);

  panel = new SiparisAltPaneli(this);
  duzen->addWidget(panel);
  // These pointers alias widgets the panel created; they live exactly as long as the panel, which
  // the dialog owns as its child.
  durum = panel->durum;
  teslimcinsi = panel->teslimcinsi;
  kargocinsi = panel->kargocinsi;
  kargo = panel->kargo;
  kargotakipno = panel->kargotakipno;
  veren = panel->veren;
  mesaj = panel->mesaj;
  alannotu = panel->alannotu;
  Kapat = panel->Kapat;
  ExcelKaydet = panel->ExcelKaydet;
  // `tutar` is copied by value, but its members are the panel's QLabel pointers, so writing
  // through it changes the panel's own labels.
  tutar = panel->tutar;

  connect(Kapat, &QPushButton::clicked, this, &QDialog::reject);
  connect(ExcelKaydet, &QPushButton::clicked, this,
          [this] { korvena::exportGridToExcel(*cxGrid1, this, windowTitle()); });
}

void Tayrinti_siparis::kolonGenislikleri() { agirliklaYerlestir(*cxGrid1); }

void Tayrinti_siparis::doldur() {
  cxGrid1->beginUpdate();
  // The totals are computed here from the lines with the user's separators, not taken from the
  // server's footer. The update bracket keeps the grid bound to `sepet` from repainting while that
  // runs.
  const korvena::SepetToplamlari s = korvena::SepetHesapla(sepet, userSeparators(), false);
  cxGrid1->endUpdate();
  tutarlariYaz(tutar, s, "#,###,##00.00");
  // true adds the seller's note under "Siparişi Alanın Notu" (see alanNotuMetni).
  panel->dipYaz(asagi, true);
}

void SiparisAyrintisiGoster(korvena::Session& session, QWidget* parent, int idno,
                            const std::function<void(Tayrinti_siparis&)>& acilacak) {
  // The dialog exists before the call so that, without a parent, it can be the window the wait
  // disables.
  Tayrinti_siparis pencere(parent);
  const int carino = session.carino();
  struct Ayrinti {
    korvena::Table sepet;
    std::optional<baglantiu::TSiparisDipAyrinti> dip;
  };
  // The lines and the footer in one call, waited for by the opener (disabled,
  // with its indicator) while the user interface runs on.
  korvena::CallResult<Ayrinti> r = korvena::WindowCalls::of(parent ? parent->window() : &pencere)
                                       .wait(session.baglanti(), [carino, idno](korvena::TServerMethods1Client& s) {
                                         // The lambda captures only carino and idno by value, so
                                         // the worker reads neither the dialog nor the session.
                                         Ayrinti a;
                                         a.sepet = s.SiparisAyrintisi2(carino, idno);
                                         a.dip = s.SiparisAytintisiDip(0, idno);
                                         return a;
                                       });
  // A failed call shows its message and returns here; the dialog is destroyed without ever being
  // shown.
  if (korvena::showCallError(r)) return;
  pencere.sepet = std::move(r->sepet);
  // Without a footer `asagi` keeps its default value, so the panel shows empty fields.
  if (r->dip) pencere.asagi.Kopyala(*r->dip);
  OndalikBicimAyarla(pencere.sepet);
  pencere.doldur();
  // 50 pixels in from each side of the available area; see ekranaYerlestir.
  ekranaYerlestir(pencere, parent, 50);
  // Widths are set after placement because agirliklaYerlestir measures the grid at its final size.
  pencere.kolonGenislikleri();
  if (acilacak) acilacak(pencere);
  pencere.exec();
}

}  // namespace korvena::history
