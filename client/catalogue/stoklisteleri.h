// The catalogue side of the main window: the search strip's handlers, the
// "Stok Listesi", "Yeni Stoklar" and "Kampanyalı Stoklar" grids with their
// tables and background loads, the search grid's context menu and the
// hand-off of a double-clicked row to the basket.
#pragma once

#include <QObject>
#include <QString>

#include "client/catalogue/sepetaktarimi.h"
#include "protocol/baglantiu.h"
#include "protocol/table.h"

class QAction;
class QMenu;
class TForm1;
class Tstokayarinti;

namespace korvena {
class Grid;
class TabLoad;
}  // namespace korvena

namespace katalog {

class TStokListeleri : public QObject {
  Q_OBJECT
 public:
  // Builds the three grids into the form's pages and connects the search strip.
  explicit TStokListeleri(TForm1* form);
  ~TStokListeleri() override;

  // The basket's side of the hand-off (not owned); null: no basket call is made.
  void setBasketHandOff(BasketHandOff* handOff) { handOff_ = handOff; }

  korvena::Table stok;
  korvena::Table YENILER;
  korvena::Table kampstok;
  korvena::Grid* stokGrid = nullptr;
  korvena::Grid* yeniGrid = nullptr;
  korvena::Grid* kampanyaliGrid = nullptr;
  QMenu* popstok = nullptr;
  QAction* S2 = nullptr;  // "Sepete Ekle"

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
  // Hand-off of a row of a list (the three grids' double-clicks).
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
  void musteriTipiUygula(int tipi);
  void tusRengi(QObject* tus, bool acik);
  void sepeteEkle(SourceList kaynak, korvena::Table& t, int row);

  TForm1* form_;
  BasketHandOff* handOff_ = nullptr;
  bool yeniAcik_ = false;
  bool kampanyaAcik_ = false;
  int musteriTipi_ = 0;
  std::string aramaMetni_;              // read by the search's worker
  baglantiu::TSonucBilgisi aramaBilgi_;  // copy of the sign-in record for the search
  int yeniCarino_ = 0;                   // read by the new-stock worker
  int kampCarino_ = 0;                   // read by the campaign-stock worker
  int kampTipi_ = 0;
  korvena::TabLoad* arama_ = nullptr;
  korvena::TabLoad* yeniler_ = nullptr;
  korvena::TabLoad* kampanyali_ = nullptr;
};

}  // namespace katalog
