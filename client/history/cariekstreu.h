// The "Cari Ekstre" tab: every movement on the account in the server's order,
// with the running balance and its debit/credit marker worked out here, each
// invoice or collection opening its document.
#pragma once

#include <QObject>
#include <QString>

#include "protocol/table.h"

class QAction;
class QMenu;

namespace korvena {
class Grid;
class PageTab;
class Session;
class Shell;
class TabLoad;
struct GridColumn;
}  // namespace korvena

namespace korvena::history {

class Tayrinti_fatura;
class Tayrinti_tahsilat;

std::vector<korvena::GridColumn> ekstreKolonlari();

// Overwrites BAKIYE with the running balance of BORC − ALACAK, first row to
// last, and D with "B" (debit), "A" (credit) or " " (exactly zero). Summed in
// whole kuruş so that a statement that returns to zero shows exactly zero.
void YuruyenBakiye(korvena::Table& ekstre);

// What a statement row's TURADI opens.
enum class EvrakTuru { Yok, Tahsilat, Fatura };
EvrakTuru EvrakTuruBul(const QString& turadi);

class TCariEkstre : public QObject {
  Q_OBJECT
 public:
  TCariEkstre(korvena::Session& session, korvena::Shell& shell, QObject* parent = nullptr);
  ~TCariEkstre() override;

  korvena::PageTab* tab() const { return tab_; }
  korvena::TabLoad& yukleme() const { return *yukleme_; }

  korvena::Table EKSTRE;
  korvena::Grid* cxGrid1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* HareketIncele1 = nullptr;  // "Hareket İncele"

  // Opens the document of the focused row; nothing without one or for a
  // movement that has no document.
  void HareketIncele();

 signals:
  // A detail window is about to be shown (tests, screenshots).
  void faturaAcilacak(korvena::history::Tayrinti_fatura* pencere);
  void tahsilatAcilacak(korvena::history::Tayrinti_tahsilat* pencere);

 private:
  korvena::Session& session_;
  korvena::Shell& shell_;
  korvena::PageTab* tab_ = nullptr;
  korvena::TabLoad* yukleme_ = nullptr;
};

}  // namespace korvena::history
