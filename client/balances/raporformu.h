// "Raporlar" (staff): the orders received and the stocks sold between two
// dates, each page loaded by "Göster" and exported on its own.
#pragma once

#include <functional>
#include <memory>

#include <QDialog>

#include "protocol/baglantiu.h"
#include "protocol/table.h"

class QDateEdit;
class QPushButton;
class QTabWidget;

namespace korvena {
class Connection;
class Grid;
}  // namespace korvena

namespace korvena::balances {

class Traporform : public QDialog {
  Q_OBJECT
 public:
  Traporform(const korvena::Connection& ana, const baglantiu::TSonucBilgisi& bilgi, QWidget* parent = nullptr);
  ~Traporform() override;

  korvena::Table siparis;  // "Alınan Siparişler"
  korvena::Table stok;     // "Satılan Stoklar"
  QDateEdit* tarih1 = nullptr;
  QDateEdit* tarih2 = nullptr;
  QPushButton* Goster = nullptr;
  QTabWidget* sayfalar = nullptr;
  korvena::Grid* siparisGrid = nullptr;
  korvena::Grid* stokGrid = nullptr;
  QPushButton* SiparisExcel = nullptr;
  QPushButton* StokExcel = nullptr;

  // Loads the active page for the chosen dates; a start after the end is
  // refused with a message; an unreachable server changes nothing.
  void GosterClick();

 private:
  std::unique_ptr<korvena::Connection> baglanti_;
  baglantiu::TSonucBilgisi bilgi_;
};

void RaporlariGoster(const korvena::Connection& ana, const baglantiu::TSonucBilgisi& bilgi, QWidget* parent,
                     const std::function<void(Traporform&)>& acilacak = {});

}  // namespace korvena::balances
