// The "Sepet" tab of the main window: the basket grid with its footer, the
// selection strip, the order panel (delivery, cargo type, cargo company with
// its warning, message, totals) and the buttons "Gönder", "Excel Kaydet" and
// "Hızlı Sipariş".
// Every change is a server call followed by a fetch of the whole basket; the
// selection column SEC is the one value written locally as well as on the
// server. It is also the basket side of the stock lists' hand-off.
//
// Every call runs on a worker (korvena::call) with the tab disabled and its
// busy indicator turning, one call (one opening, so one message at most) per
// action; the window keeps answering meanwhile. A server not reached is shown
// as the connection message, a refusal goes to the application's error report.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>

#include "client/basket/basket_service.h"
#include "client/catalogue/basket_hand_off.h"
#include "protocol/table.h"
#include "client/controls/radio_group.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
namespace korvena::basket {
class TONAYSIP;
}  // namespace korvena::basket

namespace korvena {
class Connection;
class CallError;
class Grid;
class PageTab;
class Session;
class Shell;
struct GridColumn;
}  // namespace korvena

namespace korvena::basket {

class THizliSiparis;

// The basket grid's columns, in order, for a customer type (0: no type rule).
std::vector<korvena::GridColumn> sepetKolonlari(int musteriTipi = 0);

// The confirmation summary: labels padded so the colons line up in a
// fixed-pitch font, lines joined by "\r\n", an empty line before the amount.
QString siparisOzeti(const QString& kullanici, const QString& cari, const QString& teslim, const QString& tutar,
                     const QString& aciklama);

// A basket line as the stock detail window shows it for a change.
struct SatirDetayi {
  int stokno = 0;
  QString barkod, stokadi, marka, finishkod, model;
  double birimfiyat = 0;  // the list price, read-only in the window
  double kdvdahil = 0;    // the net unit price with VAT, rounded
  double net = 0;         // the net unit price
  int miktar = 0;
};
// What the user confirmed in it.
struct SatirDetayCevabi {
  int miktar = 0;
  double birimfiyat = 0;
};
// The catalogue's stock detail window for a basket line, handed in by the
// composition root: shown modally, the confirmed change or nothing.
using SatirDetayPenceresi = std::function<std::optional<SatirDetayCevabi>(
    QWidget* parent, korvena::Connection& bag, const SatirDetayi& satir)>;

class TSepet : public QObject, public korvena::catalogue::BasketHandOff {
  Q_OBJECT
 public:
  // Builds the "Sepet" tab and follows the session's customer type and
  // account changes.
  TSepet(korvena::Session& session, korvena::Shell& shell, QObject* parent = nullptr);
  ~TSepet() override;

  korvena::PageTab* tab() const { return tab_; }
  const BasketService& servis() const { return servis_; }
  // The window "Değiştir" shows a line in; without one a line cannot be changed.
  void setSatirDetayPenceresi(SatirDetayPenceresi pencere) { detayPenceresi_ = std::move(pencere); }

  korvena::Table sepet;  // closed until the first SepetGetir
  korvena::Table kargo;  // companies of the chosen cargo type

  korvena::Grid* cxGrid2 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* Deitir1 = nullptr;      // "Satır Değiştir"
  QAction* SatrSil1 = nullptr;     // "Satır Sil"
  QAction* HepsiniSil1 = nullptr;  // "Hepsini Sil"
  QPushButton* Button4 = nullptr;  // "Hepsini Seç"
  QPushButton* Button5 = nullptr;  // "Seçimleri Kaldır"
  korvena::RadioGroup* teslimbox = nullptr;
  korvena::RadioGroup* boxkargo = nullptr;
  QComboBox* kargocombo = nullptr;
  QLabel* uyarikargo = nullptr;
  QPlainTextEdit* aciklamagir = nullptr;
  QLabel* aratoplaml = nullptr;
  QLabel* indiriml = nullptr;
  QLabel* nettutarl = nullptr;
  QLabel* vergil = nullptr;
  QLabel* geneltoplaml = nullptr;
  QPushButton* Button1 = nullptr;  // "Gönder"
  QPushButton* Button2 = nullptr;  // "Excel Kaydet"
  QPushButton* Button6 = nullptr;  // "Hızlı Sipariş"

  // Fetches the basket, sets the caption "N=Sepet" and the totals. Without a
  // connection everything stays as it was (`mesajli`: with the failure message).
  void SepetGetir(bool mesajli = true);
  // Totals panel from the selected lines.
  void SepetHesapla();
  void ssepetShow();
  void TeslimKargoGetir();
  void KargolarGetir(int kargoTuru);
  void boxkargoClick();
  void kargocomboChange();
  void Button1Click();
  // Saves the order of the panel's choices under `anahtar` (korvena::basket::siparisKaydet),
  // after checking that the server's basket is the one shown.
  void SiparisGonder(const std::string& anahtar, int kargoFirmasi);
  // True while a call of the tab runs (the tab is disabled meanwhile).
  bool mesgul() const;

  void Deitir1Click();
  void SatirDegistir(int sirano);
  void SatrSil1Click();
  void HepsiniSil1Click();
  void Button4Click();
  void Button5Click();
  void Button2Click();
  // Opens the quick order window "Hızlı Sipariş"; after an add the basket is
  // fetched again and shown.
  void HizliSiparisAc();
  void cxGrid2Resize();
  void musteriTipiUygula(int tipi);

  // BasketHandOff.
  void ensureLoaded() override;
  bool hasLine(int stokno) override;
  void openLineForChange(int stokno) override;
  void addFromList(korvena::catalogue::SourceList source, const korvena::Table& list, int row, double quantity) override;

 signals:
  // The last running call of the tab has finished.
  void islemBitti();
  // A modal window is about to be shown (tests, screenshots).
  void onayAcilacak(TONAYSIP* pencere);
  void hizliSiparisAcilacak(korvena::basket::THizliSiparis* pencere);

 private:
  SatirDetayPenceresi detayPenceresi_;
  void kur();
  void secimDegistir(int row);
  void hepsiniSec(int secim);
  void secimleriYaz(std::vector<std::pair<int, int>> isaretler);
  void gosterilecekSepet(korvena::Table t);
  void secenekleriYaz(const korvena::Table& teslim, const korvena::Table& turler);
  void kargolariYaz(korvena::Table t);
  // A call on a worker with the tab disabled and the indicator on.
  template <class Work, class Done>
  void cagir(Work work, Done done);
  void basla();
  void bitir();
  static void hataGoster(const korvena::CallError& hata);

  korvena::Session& session_;
  korvena::Shell& shell_;
  BasketService servis_;
  korvena::PageTab* tab_ = nullptr;
  bool gonderiliyor_ = false;
  int mesgul_ = 0;  // calls running
};

}  // namespace korvena::basket
