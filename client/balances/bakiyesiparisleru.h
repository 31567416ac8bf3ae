// "Bakiye Siparişler": the open balances (backorders) of an account with the
// footer of the focused line's order and the totals of every line; a balance
// can be deleted, lowered and, for customer type 2, repriced. Embedded in the
// "Bakiyeler" tab, or modal from "Sipariş Bakiyeleriniz" and from the customer
// selection's "Bakiyelerini Göster".
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QDialog>

#include "protocol/baglantiu.h"
#include "protocol/table.h"

class QAction;
class QMenu;

namespace korvena {
class Connection;
class Grid;
class WindowCalls;
struct GridColumn;
}  // namespace korvena

namespace korvena::history {
class SiparisAltPaneli;
}

namespace korvena::balances {

// Where the window is used; the customer-type rules differ.
enum class Kullanim { Sekme, SiparisBakiyeleri, CariSecimi };

// The balance lines' columns with their weights. `tumSiparisler`: the variant of
// "Sipariş Hareketleri" (the first discount rate instead of the discount text).
std::vector<korvena::GridColumn> bakiyeKolonlari(bool tumSiparisler = false);

// Refusal messages of the change methods (they answer 0 when nothing changed).
extern const QString kSilinemedi;
extern const QString kDegistirilemedi;
extern const QString kFiyatDegistirilemedi;

class Tbakiyesiparisler : public QDialog {
  Q_OBJECT
 public:
  // `bagim` (not owned) outlives the window; `bilgi` is copied.
  Tbakiyesiparisler(const korvena::Connection& bagim, const baglantiu::TSonucBilgisi& bilgi,
                    Kullanim kullanim, QWidget* parent = nullptr);
  ~Tbakiyesiparisler() override;

  korvena::Table bakiyesepet;
  baglantiu::TSiparisDipAyrinti asagi;

  korvena::Grid* cxGrid1 = nullptr;
  korvena::history::SiparisAltPaneli* panel = nullptr;
  QWidget* durumAciklamasi = nullptr;  // the status legend
  QMenu* PopupMenu1 = nullptr;
  QAction* BakiyeyiSil1 = nullptr;     // "Bakiyeyi Sil"
  QAction* BakiyeDegistir1 = nullptr;  // "Bakiye Değiştir"
  QAction* FiyatDegistir1 = nullptr;   // "Fiyat Değiştir"

  // The rules of the customer type for this use.
  void musteriTipiUygula();
  // Loads the balances and the totals and waits for them (the window's
  // opener waits while the window is not shown yet, disabled with its
  // indicator; the user interface runs on); false when the connection or the
  // call failed (message shown, rows kept) or the waiting window was closed.
  bool BakiyeAlalim();
  // The same without waiting: on a worker with the window disabled and its
  // indicator on; `sonra` runs after the rows are shown or kept.
  void BakiyeYukle(std::function<void()> sonra = {});
  // True while a call of the window runs.
  bool mesgul();
  // Modal placement: left 50, screen width − 100, screen height − 150.
  void Goster();

  void BakiyeyiSil();
  void BakiyeDegistir();
  void FiyatDegistir();

  // Column widths: by weight on screens wider than 1152 pixels, else by content.
  void kolonGenislikleri();

 signals:
  // The dialogs of the commands, just before they are shown (tests).
  void bakiyeDialoguAcilacak(QDialog* dialog);
  void fiyatDialoguAcilacak(QDialog* dialog);
  // The footer of the focused line has been written.
  void dipYazildi();

 private:
  int odakSatiri() const;
  void dipYukle(int tableRow);
  korvena::WindowCalls& cagrilar();
  void bakiyeYaz(korvena::Table yeni);
  // A change on a worker; its answer 0 is a refusal (`ret`), else `tamam` is shown.
  template <class Work>
  void degisiklik(Work work, const QString& ret, const QString& tamam = {});
  void sonrakiYukleme(int sonuc, const QString& ret, const QString& tamam);

  const korvena::Connection& bagim_;
  baglantiu::TSonucBilgisi bilgi_;
  Kullanim kullanim_;
  int dipIdno_ = 0;  // the order whose footer is awaited
};

// Shows the balances of `bilgi`'s account modally (not when the first load
// fails). `acilacak` sees the loaded window before it is shown (tests).
void BakiyeleriGoster(const korvena::Connection& bagim, const baglantiu::TSonucBilgisi& bilgi, Kullanim kullanim,
                      QWidget* parent, const std::function<void(Tbakiyesiparisler&)>& acilacak = {});

}  // namespace korvena::balances
