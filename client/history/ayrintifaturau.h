// "Evrak Ayrıntısı": the lines of one invoice with its header (date, kind,
// representative, number, term) and its totals as the server keeps them.
#pragma once

#include <functional>
#include <vector>

#include <QDialog>

#include "client/history/history_common.h"
#include "protocol/table.h"

class QLabel;
class QPushButton;

namespace korvena {
class Grid;
class Session;
struct GridColumn;
}  // namespace korvena

namespace korvena::history {

std::vector<korvena::GridColumn> faturaKolonlari();

class Tayrinti_fatura : public QDialog {
  Q_OBJECT
 public:
  explicit Tayrinti_fatura(QWidget* parent = nullptr);

  korvena::Table fatura;  // the invoice's lines
  korvena::Table alt;     // one row of totals

  korvena::Grid* cxGrid1 = nullptr;
  QLabel* tarih = nullptr;       // "Tarih:"
  QLabel* evrakcinsi = nullptr;  // "Evrak Cinsi:"
  QLabel* temsilci = nullptr;    // "Temsilci:"
  QLabel* evrakno = nullptr;     // "Evrak No:"
  QLabel* vade = nullptr;        // "Vade (Gün):"
  TutarEtiketleri tutar;
  QPushButton* Kapat = nullptr;
  QPushButton* ExcelKaydet = nullptr;

  // Header labels from the first line, totals from `alt` (0,00 without a row).
  void doldur();
};

// Fetches invoice `idno` of the session's account and shows it modally. When
// either connection fails (message shown) no window opens.
void FaturaAyrintisiGoster(korvena::Session& session, QWidget* parent, int idno,
                           const std::function<void(Tayrinti_fatura&)>& acilacak = {});

}  // namespace korvena::history
