// The catalogue: the search strip (search box, "Ara", clear, the "Yeni" and
// "Kampanyalı" filters), the tabs "Stok Listesi", "Yeni Stoklar" and
// "Kampanyalı Stoklar" with their grids, tables and background loads, the
// search grid's context menu and the hand-off of a chosen row to the basket.
#pragma once

#include <functional>

#include <QObject>
#include <QString>

#include "client/catalogue/basket_hand_off.h"
#include "protocol/table.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class Tstokayarinti;

namespace korvena {
class Grid;
class PageTab;
class Session;
class Shell;
class TabLoad;
class TParcaliTus;
}  // namespace korvena

namespace korvena::catalogue {

class TStokListeleri : public QObject {
  Q_OBJECT
 public:
  // Builds the strip, the three tabs and their loads; follows the session's
  // customer type and account changes.
  TStokListeleri(korvena::Session& session, korvena::Shell& shell, QObject* parent = nullptr);
  ~TStokListeleri() override;

  // The basket's side of the hand-off (not owned); null: no basket call is made.
  void setBasketHandOff(BasketHandOff* handOff) { handOff_ = handOff; }
  // "Siparişleri Göster" of the search grid's menu: the all-orders window for
  // a stock number. Not offered while none is installed.
  void setSiparisleriGoster(std::function<void(int stokno)> window);

  // The three tabs, for the shell.
  korvena::PageTab* stokListesiTab() const { return stokTab_; }
  korvena::PageTab* yeniStoklarTab() const { return yeniTab_; }
  korvena::PageTab* kampanyaliTab() const { return kampTab_; }
  // The strip's two parts, for the shell's search bar.
  QWidget* aramaSeridi() const { return aramaSeridi_; }
  QWidget* filtreSeridi() const { return filtreSeridi_; }

  // Runs a search for `text` as if it had been typed (announcements and
  // opening screens use it).
  void aramaYap(const QString& text);

  korvena::Table stok;
  korvena::Table YENILER;
  korvena::Table kampstok;

  korvena::Grid* stokGrid = nullptr;
  korvena::Grid* yeniGrid = nullptr;
  korvena::Grid* kampanyaliGrid = nullptr;
  QLineEdit* araedit = nullptr;
  korvena::TParcaliTus* ParcaliTus1 = nullptr;  // "Ara"
  QToolButton* temizletus = nullptr;
  QLabel* sinirUyarisi = nullptr;  // shown when a search stopped at kSearchResultLimit rows
  korvena::TParcaliTus* yenitus = nullptr;      // "Yeni"
  korvena::TParcaliTus* kamptus = nullptr;      // "Kampanyalı"
  QMenu* popstok = nullptr;
  QAction* S2 = nullptr;        // "Sepete Ekle"
  QAction* siparisler = nullptr;  // "Siparişleri Göster"

  bool yeniAcik() const { return yeniAcik_; }
  bool kampanyaAcik() const { return kampanyaAcik_; }
  korvena::TabLoad* aramaYuklemesi() const { return arama_; }
  korvena::TabLoad* yeniYuklemesi() const { return yeniler_; }
  korvena::TabLoad* kampanyaYuklemesi() const { return kampanyali_; }

  // Handlers of the search strip and the grids.
  void araeditKeyPress();       // Enter in the search box: the search
  void SpeedButton2Click();     // "Ara"
  void SpeedButton1Click();     // clear
  void yenitusClick();
  void kamptusClick();
  void StokFiltrele(bool yeni, bool kampanya);
  // Hand-off of a row of a list (the three grids' double-clicks and Enter).
  void satirAktar(SourceList kaynak, int tableRow);
  // Column layout of the three grids for the current widths.
  void stokGridDuzenle();
  void yeniGridDuzenle();
  void kampanyaliGridDuzenle();

  // Fills the stock detail window from row `row` of a list (labels, prices,
  // captions) for a customer type.
  static void detayDoldur(Tstokayarinti& pencere, SourceList kaynak, const korvena::Table& t, int row,
                          int musteriTipi);

 signals:
  // The stock detail window of an add is about to be shown (tests, screenshots).
  void detayAcilacak(Tstokayarinti* pencere);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void seritKur();
  void yuklemeleriKur();
  void musteriTipiUygula(int tipi);
  void cariDegisti();
  void tusRengi(korvena::TParcaliTus* tus, bool acik);
  void sepeteEkle(SourceList kaynak, korvena::Table& t, int row);

  korvena::Session& session_;
  korvena::Shell& shell_;
  BasketHandOff* handOff_ = nullptr;
  std::function<void(int)> siparisleriGoster_;
  korvena::PageTab* stokTab_ = nullptr;
  korvena::PageTab* yeniTab_ = nullptr;
  korvena::PageTab* kampTab_ = nullptr;
  QWidget* aramaSeridi_ = nullptr;
  QWidget* filtreSeridi_ = nullptr;
  bool yeniAcik_ = false;
  bool kampanyaAcik_ = false;
  int musteriTipi_ = 0;
  korvena::TabLoad* arama_ = nullptr;
  korvena::TabLoad* yeniler_ = nullptr;
  korvena::TabLoad* kampanyali_ = nullptr;
};

}  // namespace korvena::catalogue
