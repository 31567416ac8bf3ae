// "Sipariş Ayrıntısı": one order's lines with their footer (count, quantities,
// what remains), the order's state, delivery and cargo, the customer's message
// and the seller's notes, and the order's totals. Read-only.
#pragma once

#include <functional>
#include <vector>

#include <QDialog>

#include "client/history/history_common.h"
#include "protocol/baglantiu.h"
#include "protocol/table.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace korvena {
class Grid;
class Session;
struct GridColumn;
}  // namespace korvena

namespace korvena::history {

// The line grid's columns with their weights.
std::vector<korvena::GridColumn> siparisSatirKolonlari();

class Tayrinti_siparis : public QDialog {
  Q_OBJECT
 public:
  explicit Tayrinti_siparis(QWidget* parent = nullptr);

  korvena::Table sepet;               // the order's lines
  baglantiu::TSiparisDipAyrinti asagi;  // the order's footer

  korvena::Grid* cxGrid1 = nullptr;
  QLabel* durum = nullptr;       // "Sipariş Durumu:"
  QLabel* teslimcinsi = nullptr;  // "Teslim Cinsi:"
  QLabel* kargocinsi = nullptr;  // "Kargo Cinsi:"
  QLabel* kargo = nullptr;       // "Kargo:"
  QLabel* kargotakipno = nullptr;  // "Kargo Takip No:"
  QLabel* veren = nullptr;       // "Veren:"
  QPlainTextEdit* mesaj = nullptr;     // "Mesajınız:"
  QPlainTextEdit* alannotu = nullptr;  // "Siparişi Alanın Notu:"
  SiparisAltPaneli* panel = nullptr;
  TutarEtiketleri tutar;  // the panel's
  QPushButton* Kapat = nullptr;
  QPushButton* ExcelKaydet = nullptr;

  // Totals of every line (per-rate VAT) and the footer labels from `asagi`.
  void doldur();

  // Column widths by weight on every resize of the grid; by content when the
  // weights would cut a caption.
  void kolonGenislikleri();
};

// Fetches order `idno` of the session's account and shows its detail modally.
// Without the lines (the connection failed, message shown) no window opens;
// without the footer the window opens with an empty one. `acilacak` sees the
// filled window just before it is shown (tests, screenshots).
void SiparisAyrintisiGoster(korvena::Session& session, QWidget* parent, int idno,
                            const std::function<void(Tayrinti_siparis&)>& acilacak = {});

}  // namespace korvena::history
