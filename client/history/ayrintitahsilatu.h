// "Evrak Ayrıntı": the rows of one payment or collection and, for a card
// payment taken by the virtual POS, its receipt as a PDF file.
#pragma once

#include <functional>
#include <vector>

#include <QDialog>

#include "protocol/table.h"

class QPushButton;

namespace korvena {
class Connection;
class Grid;
class Session;
struct GridColumn;
}  // namespace korvena

namespace korvena::history {

std::vector<korvena::GridColumn> tahsilatKolonlari();

// Where the receipt of virtual-POS payment `sirano` is kept:
// <documents>/sanalposodeme<sirano>.pdf.
QString makbuzYolu(int sirano);

class Tayrinti_tahsilat : public QDialog {
  Q_OBJECT
 public:
  // `baglanti`: the main connection, used for the receipt.
  Tayrinti_tahsilat(const korvena::Connection& baglanti, QWidget* parent = nullptr);

  korvena::Table TAH;  // the collection's rows
  int sirano = 0;      // virtual-POS sequence number; 0 or less: no receipt

  korvena::Grid* cxGrid1 = nullptr;
  QPushButton* PDFAl = nullptr;  // "PDF Al"
  QPushButton* Kapat = nullptr;
  QPushButton* ExcelKaydet = nullptr;

  // Shows "PDF Al" when there is a receipt.
  void doldur();

  // Fetches the receipt into makbuzYolu(sirano) and opens it. The old file
  // goes first; the new one is written only when every announced byte came.
  void PdfAl();

 private:
  const korvena::Connection& baglanti_;
};

// Fetches collection `idno` and shows it modally; when the connection fails
// (message shown) the window opens empty, without "PDF Al".
void TahsilatAyrintisiGoster(korvena::Session& session, QWidget* parent, int idno,
                             const std::function<void(Tayrinti_tahsilat&)>& acilacak = {});

}  // namespace korvena::history
