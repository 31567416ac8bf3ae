/*
 * Shows the rows of one collection and, when the server gives it a virtual-POS sequence number,
 * offers its PDF receipt. TahsilatAyrintisiGoster fetches the rows and that number in one wait and
 * stores them in TAH and sirano. It then calls doldur to reveal "PDF Al", keeps the window on the
 * opener's screen and runs it modally. PdfAl later uses the connection held in baglanti_ to
 * download the receipt, checks it against the announced length, writes it under the documents
 * folder and opens it. baglanti_ is a reference, so the connection must outlive the dialog.
 */
#include "client/history/ayrintitahsilatu.h"

#include <algorithm>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QSaveFile>
#include <QVBoxLayout>

#include "client/ui/window_calls.h"
#include "client/ui/async.h"
#include "client/ui/excel_export.h"
#include "client/controls/grid.h"
#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "client/ui/server_call.h"
#include "client/server/utils.h"
#include "client/ui/utils_ui.h"
#include "client/session/session.h"

namespace korvena::history {

using korvena::CellKind;
using korvena::ColumnDef;
using korvena::Shown;

namespace {

// Shown for every failure to get the receipt, whether the server threw or sent a different number
// of bytes than it announced.
const QString kMakbuzAlinamadi = QStringLiteral("Ödeme makbuzu alınamadı. Lütfen daha sonra tekrar deneyin.");

}  // namespace

std::vector<korvena::GridColumn> tahsilatKolonlari() {
  // The captions are the field names, some of them Turkish (UTF-8).
  static const ColumnDef kolonlar[] = {
      {"Tarih", "", Shown::Yes, 1},
      {"Türü", "", Shown::Yes, 1},
      {"Cins", "", Shown::Yes, 1},
      {"Vade", "", Shown::Yes, 1},
      {"Tutar", "", Shown::Yes, 1, CellKind::Number},
      {"Açıklama", "", Shown::Yes, 3},
      {"EvrakNo", "", Shown::Hidden, 1},
      {"Ref", "", Shown::Hidden, 1},
      {"Saat", "", Shown::Hidden, 1},
      {"Kur", "", Shown::Never, 1},
      {"KurTL", "", Shown::Never, 1},
      {"Döviz Tutar", "", Shown::Never, 1},
  };
  std::vector<korvena::GridColumn> columns = korvena::gridColumns(kolonlar);
  // This relies on gridColumns returning one column per entry, in the same order. Each field is
  // rebuilt from UTF-8 so that names such as "Türü" or "Döviz Tutar" match the table's field
  // names.
  for (std::size_t i = 0; i < columns.size(); ++i) columns[i].field = QString::fromUtf8(kolonlar[i].field);
  return columns;
}

QString makbuzYolu(int sirano) {
  // For example, sirano 42 gives the documents folder followed by "/sanalposodeme42.pdf".
  return BelgelerKlasoruAl() + QStringLiteral("/sanalposodeme%1.pdf").arg(sirano);
}

Tayrinti_tahsilat::Tayrinti_tahsilat(const korvena::Connection& baglanti, QWidget* parent)
    : QDialog(parent), baglanti_(baglanti) {
  setWindowTitle(QStringLiteral("Evrak Ayrıntı"));
  setObjectName(QStringLiteral("Tayrinti_tahsilat"));
  auto* duzen = new QVBoxLayout(this);

  cxGrid1 = new korvena::Grid(this);
  cxGrid1->setObjectName(QStringLiteral("tahsilatGrid"));
  cxGrid1->setColumns(tahsilatKolonlari());
  // The grid keeps a pointer to TAH, so rows moved into TAH later show up without another
  // setTable.
  cxGrid1->setTable(&TAH);
  cxGrid1->setFooter({}, korvena::FooterRows::All);
  cxGrid1->setFooterVisible(true);
  cxGrid1->setUserGrouping(false);
  // Here the grid itself reapplies the weights on resize; the order dialog does that in
  // kolonGenislikleri.
  cxGrid1->setWeightsOnResize(true);
  duzen->addWidget(cxGrid1, 1);

  auto* tuslar = new QHBoxLayout;
  PDFAl = new QPushButton(QStringLiteral("PDF Al"), this);
  PDFAl->setObjectName(QStringLiteral("PDFAl"));
  // Hidden until doldur finds a sequence number greater than 0.
  PDFAl->hide();
  Kapat = new QPushButton(QStringLiteral("Kapat"), this);
  ExcelKaydet = new QPushButton(QStringLiteral("Excel Kaydet"), this);
  tuslar->addWidget(PDFAl);
  tuslar->addStretch(1);
  tuslar->addWidget(ExcelKaydet);
  tuslar->addWidget(Kapat);
  duzen->addLayout(tuslar);

  connect(Kapat, &QPushButton::clicked, this, &QDialog::reject);
  connect(ExcelKaydet, &QPushButton::clicked, this,
          [this] { korvena::exportGridToExcel(*cxGrid1, this, windowTitle()); });
  connect(PDFAl, &QPushButton::clicked, this, [this] { PdfAl(); });
  // This is the default size; TahsilatAyrintisiGoster shrinks it to fit the screen when needed.
  resize(1064, 529);
}

void Tayrinti_tahsilat::doldur() { PDFAl->setVisible(sirano > 0); }

void Tayrinti_tahsilat::PdfAl() {
  // This repeats doldur's test, so a call without a receipt does nothing.
  if (sirano <= 0) return;
  const QString yol = makbuzYolu(sirano);
  // The old file is removed first, so a failed download can never leave an earlier receipt to be
  // opened. If the file cannot be removed, the command stops with a message.
  if (QFile::exists(yol) && !QFile::remove(yol)) {
    MesajGoster(QStringLiteral("%1 dosyası silinemedi; açık olabilir. Kapatıp tekrar deneyin.").arg(yol), mtHata,
                {mbOK}, mbOK);
    return;
  }

  // A plain open on a worker, the window disabled with its indicator while it
  // is waited for; a failure to open ends the command with its message.
  struct Makbuz {
    korvena::Bytes veri;
    bool alindi = false;
  };
  // Copied so that the worker lambda reads no member of the dialog.
  const int no = sirano;
  korvena::CallResult<Makbuz> r = korvena::WindowCalls::of(this).wait(
      baglanti_,
      [no](korvena::TServerMethods1Client& s) {
        Makbuz m;
        try {
          std::int64_t boy = 0;
          m.veri = s.SAnalPosPdfVer(no, boy);
          // The receipt counts as received only when the server announced a non-zero length and
          // exactly that many bytes arrived. For example, boy 2048 with 2000 bytes counts as not
          // received.
          m.alindi = boy != 0 && static_cast<std::int64_t>(m.veri.size()) == boy;
        } catch (const std::exception&) {
          // A receipt the server does not deliver is told like a short stream
          // below, with kMakbuzAlinamadi, not with the call's own error.
        }
        return m;
      },
      korvena::Opening::Once);
  if (!r.ok()) {
    // Closed meanwhile: nobody waits for the receipt.
    if (!korvena::isCallCancelled(r.error())) r.showError();
    return;
  }
  const korvena::Bytes& veri = r->veri;
  const bool alindi = r->alindi;
  if (!alindi) {
    MesajGoster(kMakbuzAlinamadi, mtHata, {mbOK}, mbOK);
    return;
  }

  // Creates the documents folder if it is missing. The result is not checked here; a failure
  // surfaces when the file is opened.
  QDir().mkpath(QFileInfo(yol).absolutePath());
  // QSaveFile writes to a temporary file and replaces `yol` only on commit, so a failed write
  // leaves no partial PDF behind.
  QSaveFile dosya(yol);
  if (!dosya.open(QIODevice::WriteOnly) ||
      dosya.write(reinterpret_cast<const char*>(veri.data()), static_cast<qint64>(veri.size())) !=
          static_cast<qint64>(veri.size()) ||
      !dosya.commit()) {
    MesajGoster(QStringLiteral("Makbuz %1 dosyasına kaydedilemedi: %2").arg(yol, dosya.errorString()), mtHata,
                {mbOK}, mbOK);
    return;
  }
  openSavedFile(yol);
}

void TahsilatAyrintisiGoster(korvena::Session& session, QWidget* parent, int idno,
                             const std::function<void(Tayrinti_tahsilat&)>& acilacak) {
  // The connection is handed to the dialog so that PdfAl can use it after this function has
  // returned.
  Tayrinti_tahsilat pencere(session.baglanti(), parent);
  struct Ayrinti {
    korvena::Table tahsilat;
    int sirano = 0;
  };
  // Waited for by the opener (disabled, with its indicator) while the user
  // interface runs on; a server not reached opens the window empty after the message.
  korvena::CallResult<Ayrinti> r = korvena::WindowCalls::of(parent ? parent->window() : &pencere)
                                       .wait(session.baglanti(), [idno](korvena::TServerMethods1Client& s) {
                                         Ayrinti a;
                                         a.tahsilat = s.Tahsilat(idno);
                                         a.sirano = s.SanalposSiranoVer(idno);
                                         return a;
                                       });
  // On success both values are taken. When the server could not be reached, TAH stays empty and
  // sirano stays 0, so doldur keeps "PDF Al" hidden.
  if (r.ok()) {
    pencere.TAH = std::move(r->tahsilat);
    pencere.sirano = r->sirano;
  } else {
    korvena::showCallError(r);
    // A refusal, or the opener closed meanwhile, opens nothing.
    if (!korvena::isConnectionError(r.error())) return;
  }
  OndalikBicimAyarla(pencere.TAH);
  pencere.doldur();
  if (parent) {
    // Centred over the main window, on its screen even when the screen is smaller.
    const QRect ekran = parent->window()->screen()->availableGeometry();
    // Shrinking first keeps each std::clamp lower bound at or below its upper bound. Example: a
    // screen spanning x 0 to 1919, a window 1064 wide and a main window centred at x 300 give left
    // 300 − 532 = −232, which is clamped into 0…856, so it becomes 0.
    pencere.resize(pencere.size().boundedTo(ekran.size()));
    QRect yer(QPoint(), pencere.size());
    yer.moveCenter(parent->window()->frameGeometry().center());
    yer.moveLeft(std::clamp(yer.left(), ekran.left(), ekran.right() + 1 - yer.width()));
    yer.moveTop(std::clamp(yer.top(), ekran.top(), ekran.bottom() + 1 - yer.height()));
    pencere.move(yer.topLeft());
  }
  // The callback sees the filled and placed window just before exec blocks.
  if (acilacak) acilacak(pencere);
  pencere.exec();
}

}  // namespace korvena::history
