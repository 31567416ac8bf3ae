// The customer selection of the seller's staff: accounts found by a search or
// listed by basket and order state, the focused account's details, the choice
// written into the sign-in record, and three server-made PDF reports.
//
// Every server call runs on a worker on a clone of the main connection opened
// once, with the window disabled and its busy indicator on meanwhile; the
// counts the window opens with are waited for by its opener. Errors reach the
// application's error report; the window then stays as it was.
#pragma once

#include <functional>

#include <QDialog>

#include "client/server/connection.h"
#include "protocol/baglantiu.h"
#include "protocol/table.h"
#include "client/signin/signin_links.h"

class QAction;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace korvena {
class Grid;
class TServerMethods1Client;
class WindowCalls;
}  // namespace korvena

namespace korvena::signin {

class Tseccari : public QDialog {
  Q_OBJECT

 public:
  // Neither is owned; `bilgim` gets the chosen account (CARINO, carikod, CariAdi).
  Tseccari(korvena::Connection& bag, baglantiu::TSonucBilgisi& bilgim, QWidget* parent = nullptr);
  ~Tseccari() override;

  // The basket count and the status counts into the button captions, fetched
  // in one call before the window is shown: the window's opener (else the
  // window itself) waits, disabled with its indicator, while the user
  // interface runs on. A failure is shown by the error report; false then
  // (also when the waiting window was closed meanwhile).
  bool SayilariGetir();
  // True while a call of the window runs (the window is disabled meanwhile).
  bool mesgul();

  // Fetches a report into the documents folder as "rapor" + (raporno + carino)
  // + ".pdf" and opens it with the system's viewer.
  void RaporAl(int raporno, int carino, const QString& saticiadi, double tarih1, double tarih2);

  // The balances window of an account ("Bakiyelerini Göster"): called with the
  // connection and a copy of the record whose CARINO is the focused row's. The
  // menu item is offered only while one is set (the composition root hands it in).
  using BakiyePenceresi = decltype(SigninLinks::bakiyePenceresi);
  void BakiyePenceresiAyarla(BakiyePenceresi window);

  korvena::Table CARILER;
  korvena::Grid* cxGrid1 = nullptr;
  QToolButton* sBitBtn2 = nullptr;  // "Tüm Carileri Listeler"
  QToolButton* sepettus = nullptr;
  QToolButton* alinditus = nullptr;
  QToolButton* onaylanditus = nullptr;
  QToolButton* goruldutus = nullptr;
  QToolButton* parcalihazirlandi = nullptr;
  QToolButton* hazirlanditus = nullptr;
  QToolButton* sevktus = nullptr;
  QLineEdit* NEdit1 = nullptr;      // search
  QGroupBox* cariBilgileri = nullptr;
  QPushButton* Button1 = nullptr;   // "Seç"
  QPushButton* Button2 = nullptr;   // "Vazgeç"
  QMenu* PopupMenu1 = nullptr;
  QAction* C1 = nullptr;                           // "Cari Özeti Göster"
  QAction* B1 = nullptr;                           // "Bakiyelerini Göster"
  QAction* CariAlSatTablosuSatcl1 = nullptr;       // "Cari Alış Satış Tablosu (Satıcılı)"
  QAction* CariTopluAlacakVadeleri1 = nullptr;     // "Cari Toplu Alacak Vadeleri"

  // The value label of a detail line by its caption ("CariKod:", "Bakiye:", ...).
  QLabel* detayDegeri(const QString& caption) const;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  BakiyePenceresi bakiyePenceresi_;
  QWidget* tusSatiri();
  // The eight picture buttons in one row when `genislik` holds them, else in
  // rows of four, so that the window fits a 1024 × 768 screen.
  void tuslariDiz(int genislik);
  QWidget* detayGrubu();
  void Ara();
  void sBitBtn2Click();
  void Listele(int n);
  void Doldur(korvena::Table&& t, bool aramayaDon);
  void FocusedRecordChanged(int row);
  void Sec();
  void Button2Click();
  void C1Click();
  void B1Click();
  void CariAlSatTablosuSatcl1Click();
  void CariTopluAlacakVadeleri1Click();
  int odakSatiri() const;  // focused table row or -1
  int odakCarino() const;  // CARINO of the focused row, 0 when none
  korvena::WindowCalls& cagrilar();
  // A list into the grid on a worker; the list stays as it was on a failure.
  template <class Work>
  void listeGetir(Work work, bool aramayaDon);

  korvena::Connection& bag;
  baglantiu::TSonucBilgisi& bilgim;
  std::vector<std::pair<QString, QLabel*>> detay_;
  QGridLayout* tusIzgarasi_ = nullptr;
  std::vector<QToolButton*> tuslar_;
  int tusSutunu_ = 0;
};

// "Başka Cari Seç" of the main window: fetches the counts, shows the window
// modally (not when the counts cannot be fetched: the error is shown). True
// when an account was chosen; the record then holds it.
bool CariSecimiGoster(QWidget* parent, korvena::Connection& bagc, baglantiu::TSonucBilgisi& sbilgi,
                      const SigninLinks& links);

}  // namespace korvena::signin
