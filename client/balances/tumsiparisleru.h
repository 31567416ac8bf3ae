// "Sipariş Hareketleri": every order line of the account, delivered or not,
// for all stocks or for one.
#pragma once

#include <functional>
#include <memory>

#include <QDialog>

#include "protocol/baglantiu.h"
#include "protocol/table.h"

class QPushButton;

namespace korvena {
class Connection;
class Grid;
}  // namespace korvena

namespace korvena::balances {

class Ttumsiparisler : public QDialog {
  Q_OBJECT
 public:
  Ttumsiparisler(const korvena::Connection& ana, const baglantiu::TSonucBilgisi& bilgi, int stokno,
                 QWidget* parent = nullptr);
  ~Ttumsiparisler() override;

  korvena::Table bakiyesepet;
  int stokno = 0;  // 0: every stock
  korvena::Grid* cxGrid1 = nullptr;
  QPushButton* Kapat = nullptr;
  QPushButton* ExcelKaydet = nullptr;

  // Loads the lines on the window's own connection on a worker and waits for
  // them (the opener, disabled with its indicator, while the window is not
  // shown yet); false after a message with the failure's text, or when the
  // waiting window was closed.
  bool Getir();
  // Left 50, top 50, screen width − 100, screen height − 150.
  void Goster();

 private:
  std::unique_ptr<korvena::Connection> baglanti_;
  baglantiu::TSonucBilgisi bilgi_;
};

// Opens the window for `stokno` modally (not when the load fails).
void TumSiparisleriGoster(const korvena::Connection& ana, const baglantiu::TSonucBilgisi& bilgi, int stokno,
                          QWidget* parent, const std::function<void(Ttumsiparisler&)>& acilacak = {});

}  // namespace korvena::balances
