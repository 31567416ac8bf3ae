// Pieces the account history windows share: the five-line totals group, the
// placement of a detail window on its screen, and the grid set-up of a
// read-only history list.
#pragma once

#include <QString>

class QGroupBox;
class QLabel;
class QWidget;

namespace korvena {
class Grid;
}

namespace sepetler {
struct SepetToplamlari;
}

namespace gecmis {

// "Toplam:", "İndirim Toplam:", "Ara Toplam:", "Vergi:", "Genel Toplam:".
struct TutarEtiketleri {
  QLabel* toplam = nullptr;
  QLabel* indirim = nullptr;
  QLabel* ara = nullptr;
  QLabel* vergi = nullptr;
  QLabel* genel = nullptr;
};

// A group (titled `title`, none when empty) with the five totals lines, values
// right-aligned, the grand total in bold.
QGroupBox* tutarGrubu(const QString& title, TutarEtiketleri& etiketler, QWidget* parent);

// The totals with "#,###,##0.00"; the grand total with `genelBicim`.
void tutarlariYaz(const TutarEtiketleri& etiketler, const sepetler::SepetToplamlari& s,
                  const char* genelBicim = "#,###,##0.00");

// Left edge `sol` pixels into the available area of the parent's screen, width
// that area less 2 × sol, height that area less 150, centred vertically.
void ekranaYerlestir(QWidget& pencere, QWidget* parent, int sol);

// A read-only list: incremental search, filter buttons and the column chooser
// (the grid's own), no grouping, 40-pixel rows and header.
void listeIzgarasiKur(korvena::Grid& grid);

}  // namespace gecmis
