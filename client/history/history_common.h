// Pieces the account history windows share: the five-line totals group, the
// placement of a detail window on its screen, and the grid set-up of a
// read-only history list.
#pragma once

#include <QString>
#include <QWidget>

#include "client/controls/amount_labels.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace baglantiu {
class TSiparisDipAyrinti;
}

namespace korvena {
class Grid;
class PageTab;
class Session;
class Table;
struct TabLoadPlan;
}  // namespace korvena

namespace korvena::history {

using korvena::TutarEtiketleri;
using korvena::tutarlariYaz;

// A group (titled `title`, none when empty) with the five totals lines.
QGroupBox* tutarGrubu(const QString& title, TutarEtiketleri& etiketler, QWidget* parent);

// The panel under an order's lines: "Sipariş Bilgileri" (state, delivery,
// cargo and its tracking number, giver), "Mesajınız:", "Siparişi Alanın Notu:", the "Tutar" group and
// the buttons "Kapat" and "Excel Kaydet".
class SiparisAltPaneli : public QWidget {
  Q_OBJECT
 public:
  explicit SiparisAltPaneli(QWidget* parent = nullptr);

  QLabel* durum = nullptr;        // "Sipariş Durumu:"
  QLabel* teslimcinsi = nullptr;  // "Teslim Cinsi:"
  QLabel* kargocinsi = nullptr;   // "Kargo Cinsi:"
  QLabel* kargo = nullptr;        // "Kargo:"
  QLabel* kargotakipno = nullptr;  // "Kargo Takip No:"
  QLabel* veren = nullptr;        // "Veren:"
  QPlainTextEdit* mesaj = nullptr;     // "Mesajınız:"
  QPlainTextEdit* alannotu = nullptr;  // "Siparişi Alanın Notu:"
  TutarEtiketleri tutar;
  QPushButton* Kapat = nullptr;
  QPushButton* ExcelKaydet = nullptr;

  // The order's footer; the seller's note under the taker's when asked.
  void dipYaz(const baglantiu::TSiparisDipAyrinti& dip, bool saticiNotuIle);
};

// The text under "Siparişi Alanın Notu:": the taker's note, then, when the
// seller's note is not blank, a rule, "Satıcı Notu:" and the note as it is.
QString alanNotuMetni(const baglantiu::TSiparisDipAyrinti& dip);

// Left edge `sol` pixels into the available area of the parent's screen, width
// that area less 2 × sol, height that area less 150, centred vertically.
void ekranaYerlestir(QWidget& pencere, QWidget* parent, int sol);

// Maximised on the parent's screen (its whole available area also where no
// window manager maximises).
void ekraniKapla(QWidget& pencere, QWidget* parent);

// Column widths by weight; by content instead when the weights would cut a
// caption (a small screen), and the grid scrolls sideways.
void agirliklaYerlestir(korvena::Grid& grid);

// A read-only list: incremental search, filter buttons and the column chooser
// (the grid's own), no grouping, 40-pixel rows and header, the footer shown.
void listeIzgarasiKur(korvena::Grid& grid);

// The load of an account's list tab: `table` shown in `grid`, the tab's busy
// indicator, a clone of the session's connection, the decimal formats, a
// failing call reported as the connection message. The view adds its call.
korvena::TabLoadPlan hesapYuklemesi(korvena::Grid& grid, korvena::Table& table, korvena::PageTab& tab,
                                    const korvena::Session& session);

}  // namespace korvena::history
