/*
 * Shows one invoice's detail: a grid of its stock lines over a fixed column set, a box of document
 * fields and a totals box, with Kapat and Excel export. FaturaAyrintisiGoster fetches the invoice
 * lines and its lower part in one waited server call, moves both tables into the window, formats
 * and fits the grid, fills the labels through doldur, places the window, runs the caller's hook
 * and shows it modally. The tables have to be in place before bestFit and doldur, which read them.
 */
#include "client/history/ayrintifaturau.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/domain/basket_totals.h"
#include "client/controls/cells.h"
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

// The static array is built once per program run; every call hands it to korvena::gridColumns for
// a new column list.
std::vector<korvena::GridColumn> faturaKolonlari() {
  static const ColumnDef kolonlar[] = {
      {"OEMNO", "Oem No", Shown::Yes, 1},
      {"STOKADI", "Açıklama", Shown::Yes, 1},
      {"FINISHKOD", "Finish Kod", Shown::Yes, 1},
      {"MARKA", "Marka", Shown::Yes, 1},
      {"MODEL", "Model", Shown::Yes, 1},
      {"ANAGRUP", "Ana Grup", Shown::Yes, 1},
      {"BIRIM", "Birim", Shown::Yes, 1},
      {"STOKHAR_MIKTAR", "Miktar", Shown::Yes, 1, CellKind::Number},
      {"STOKHAR_TLBIRIMFIYATI", "Birim Fiyat", Shown::Yes, 1, CellKind::Number},
      {"STOKHAR_TLTUTAR", "Tutar", Shown::Yes, 1, CellKind::Number},
      {"STOKHAR_INDIRIM1", "%İnd1 ", Shown::Yes, 1, CellKind::Number},
      {"STOKHAR_INDIRIM2", "%İnd2", Shown::Yes, 1, CellKind::Number},
      {"KDV", "Kdv", Shown::Yes, 1, CellKind::Number},
      {"STOKHAR_TOPLAMINDIRIM", "İndirim Tutarı", Shown::Yes, 1, CellKind::Number},
      {"STOKHAR_TOPLAMMASRAF", "Masraf Toplamı", Shown::Yes, 1, CellKind::Number},
      {"STOKHAR_NETTLBIRIMFIYATI", "Net Birim Fiyat", Shown::Yes, 1, CellKind::Number},
      {"STOKHAR_NETTLTUTAR", "Net Tutar", Shown::Yes, 1, CellKind::Number},
      {"OZELKOD", "Özel Kod", Shown::Hidden, 1},
      {"BARKOD", "Barkod", Shown::Hidden, 1},
      {"STOKHAR_HAREKETTARIHI", "Tarih", Shown::Hidden, 1},
      {"STOKHAR_HAREKETTIPI2", "Türü", Shown::Hidden, 1},
      {"EVRAKNO", "Evrak No", Shown::Hidden, 1},
      {"STOKHAR_TLVERGI", "Vergi", Shown::Hidden, 1, CellKind::Number},
      {"IRSALIYEEVRAKNO", "İrsaliye No", Shown::Hidden, 1},
      {"STOKHAR_IRSTARIHI", "İrsaliye Tarihi", Shown::Hidden, 1},
      {"SATIRACIKLMASI", "Açıklama", Shown::Hidden, 1},
      {"STOKHAR_SAAT", "Saat", Shown::Hidden, 1},
      {"STOKHAR_VADE", "Vade(Gün)", Shown::Hidden, 1},
      {"SIPARISEVRAKNO", "Sipariş EvrakNo", Shown::Hidden, 1},
      {"SIPARISTARIHI", "Sipariş Tarihi", Shown::Hidden, 1},
      {"IRSALIYETIP2", "İrsaliye Tipi", Shown::Hidden, 1},
      {"STOKHAR_INDIRIM3", "%İnd3", Shown::Never, 1},
      {"STOKHAR_INDIRIM4", "%İnd4", Shown::Never, 1},
      {"STOKHAR_INDIRIM5", "%İnd5", Shown::Never, 1},
      {"STOKHAR_INDIRIM6", "%İnd6", Shown::Never, 1},
      {"STOKHAR_INDIRIM7", "%İnd7", Shown::Never, 1},
      {"STOKHAR_INDIRIM8", "%İnd8", Shown::Never, 1},
      {"STOKHAR_DOVIZBIRIMFIYATI", "Döviz Birim Fiyat", Shown::Never, 1},
      {"STOKHAR_DOVIZVERGI", "Döviz Vergi", Shown::Never, 1},
      {"STOKHAR_DOVIZTUTAR", "Döviz Tutar", Shown::Never, 1},
      {"STOKHAR_PARTI", "Parti", Shown::Never, 1},
      {"STOKHAR_BEDEN", "Beden", Shown::Never, 1},
      {"STOKHAR_RENK", "Renk", Shown::Never, 1},
      {"STOKHAR_MASRAF1", "%Masraf1", Shown::Never, 1},
      {"STOKHAR_MASRAF2", "%Masraf2", Shown::Never, 1},
      {"STOKHAR_DOVIZTOPLAMINDIRIM", "Döviz İndirim Tutar", Shown::Never, 1},
      {"STOKHAR_DOVIZTOPLAMMASRAF", "Döviz Masraf Tutarı", Shown::Never, 1},
      {"STOKHAR_NETDOVIZBIRIMFIYATI", "Net Döviz Birim Fiyat", Shown::Never, 1},
      {"STOKHAR_NETDOVIZTUTAR", "Net Döviz Tutar", Shown::Never, 1},
      {"STOKHAR_KURTL", "KurTL", Shown::Never, 1},
      {"SIPARISTIPI", "", Shown::Never, 1},
      {"IRSALIYETIPINO", "", Shown::Never, 1},
      {"STOKCARIKOD", "", Shown::Never, 1},
      {"SUBE_NO", "", Shown::Never, 1},
      {"STOKHAR_CARINO", "", Shown::Never, 1},
      {"KUR_KURSIMGE", "", Shown::Never, 1},
      {"SATICIADI", "Satıcısı", Shown::Never, 1},
      {"URETICIKODU", "", Shown::Never, 1},
      {"DPKOD", "", Shown::Never, 1},
      {"ENADI", "", Shown::Never, 1},
      {"PKOD", "", Shown::Never, 1},
      {"BELGENO", "", Shown::Never, 1},
      {"IDNO", "", Shown::Never, 1},
  };
  return korvena::gridColumns(kolonlar);
}

Tayrinti_fatura::Tayrinti_fatura(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Evrak Ayrıntısı"));
  setObjectName(QStringLiteral("Tayrinti_fatura"));
  auto* duzen = new QVBoxLayout(this);

  cxGrid1 = new korvena::Grid(this);
  cxGrid1->setObjectName(QStringLiteral("faturaGrid"));
  cxGrid1->setColumns(faturaKolonlari());
  // The grid is given the address of the window's own fatura member, so FaturaAyrintisiGoster
  // fills that member rather than handing the grid a new table.
  cxGrid1->setTable(&fatura);
  // Footer: a count on OEMNO and a sum on STOKHAR_MIKTAR.
  cxGrid1->setFooter({{QStringLiteral("OEMNO"), korvena::Summary::Count},
                      {QStringLiteral("STOKHAR_MIKTAR"), korvena::Summary::Sum}},
                     korvena::FooterRows::All);
  cxGrid1->setFooterVisible(true);
  cxGrid1->setUserGrouping(false);
  cxGrid1->setFitToWidth(true);
  duzen->addWidget(cxGrid1, 1);

  auto* alt_ = new QHBoxLayout;
  auto* bilgiler = new QGroupBox(QStringLiteral("Evrak Bilgileri"), this);
  auto* form = new QFormLayout(bilgiler);
  // Each value label belongs to the group box and can be selected with the mouse, so the user can
  // copy a document number or date.
  const auto deger = [bilgiler] {
    auto* l = new QLabel(bilgiler);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setMinimumWidth(160);
    return l;
  };
  tarih = deger();
  evrakcinsi = deger();
  temsilci = deger();
  evrakno = deger();
  vade = deger();
  form->addRow(QStringLiteral("Tarih:"), tarih);
  form->addRow(QStringLiteral("Evrak Cinsi:"), evrakcinsi);
  form->addRow(QStringLiteral("Temsilci:"), temsilci);
  form->addRow(QStringLiteral("Evrak No:"), evrakno);
  form->addRow(QStringLiteral("Vade (Gün):"), vade);
  alt_->addWidget(bilgiler);
  alt_->addStretch(1);
  alt_->addWidget(tutarGrubu(QString(), tutar, this));

  auto* tuslar = new QVBoxLayout;
  Kapat = new QPushButton(QStringLiteral("Kapat"), this);
  ExcelKaydet = new QPushButton(QStringLiteral("Excel Kaydet"), this);
  tuslar->addWidget(Kapat);
  tuslar->addWidget(ExcelKaydet);
  tuslar->addStretch();
  alt_->addLayout(tuslar);
  duzen->addLayout(alt_);

  // Kapat rejects, which ends the modal exec in FaturaAyrintisiGoster.
  connect(Kapat, &QPushButton::clicked, this, &QDialog::reject);
  connect(ExcelKaydet, &QPushButton::clicked, this,
          [this] { korvena::exportGridToExcel(*cxGrid1, this, windowTitle()); });
}

// Totals are the server's stored figures from the first row of alt, not recomputed from the lines
// with SepetHesapla; the document fields come from the first invoice line.
void Tayrinti_fatura::doldur() {
  const auto toplam = [this](const char* alan) { return korvena::cellNumber(alt, 0, alan); };
  korvena::SepetToplamlari s;
  // Mapping: TOPLAM is gross, TOPLAMINDIRIM the discount, MATRAH the subtotal, KDVTUTAR the VAT
  // and KDVDAHIL the grand total.
  s.toplam = toplam("TOPLAM");
  s.indirim = toplam("TOPLAMINDIRIM");
  s.ara = toplam("MATRAH");
  s.vergi = toplam("KDVTUTAR");
  s.genel = toplam("KDVDAHIL");
  tutarlariYaz(tutar, s);

  const auto metin = [this](const char* alan) { return korvena::cellLabelText(fatura, 0, alan); };
  tarih->setText(metin("STOKHAR_HAREKETTARIHI"));
  evrakcinsi->setText(metin("STOKHAR_HAREKETTIPI2"));
  temsilci->setText(metin("SATICIADI"));
  evrakno->setText(metin("EVRAKNO"));
  vade->setText(metin("STOKHAR_VADE"));
}

void FaturaAyrintisiGoster(korvena::Session& session, QWidget* parent, int idno,
                           const std::function<void(Tayrinti_fatura&)>& acilacak) {
  // The window lives on this stack frame; it exists only until exec returns and this function
  // ends.
  Tayrinti_fatura pencere(parent);
  // idno and the account number are captured by value for the worker; the call is tied to the
  // opener's top-level window, or to this not-yet-shown window when there is no parent.
  const int carino = session.carino();
  struct Ayrinti {
    korvena::Table fatura;
    korvena::Table alt;
  };
  // The invoice and its lower part in one call, waited for by the opener
  // (disabled, with its indicator) while the user interface runs on.
  korvena::CallResult<Ayrinti> r = korvena::WindowCalls::of(parent ? parent->window() : &pencere)
                                       .wait(session.baglanti(), [carino, idno](korvena::TServerMethods1Client& s) {
                                         Ayrinti a;
                                         a.fatura = s.FaturaGetir(carino, idno);
                                         a.alt = s.FaturaAltGetir(idno);
                                         return a;
                                       });
  // When showCallError reports a failure the function returns, and the window is never shown.
  if (korvena::showCallError(r)) return;
  // Moved in before any formatting or fitting, since the grid reads this member.
  pencere.fatura = std::move(r->fatura);
  pencere.alt = std::move(r->alt);
  // Double columns get kOndalikBicim before bestFit, so column widths are measured on the
  // formatted numbers.
  OndalikBicimAyarla(pencere.fatura);
  pencere.cxGrid1->bestFit();
  pencere.doldur();
  ekranaYerlestir(pencere, parent, 40);
  // The caller's hook sees the filled and placed window just before it runs modally; an empty
  // function is skipped.
  if (acilacak) acilacak(pencere);
  pencere.exec();
}

}  // namespace korvena::history
