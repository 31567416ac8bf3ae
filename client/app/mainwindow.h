// The main window: header (logo, signed-in user, firm and representative,
// banner, general menu), search bar with the busy indicators of the tab loads,
// the nine tabs, the availability legend and the scrolling text strip. It owns
// the sign-in record `sbilgi` and the main connection `bagc` for the whole run.
//
// The tabs' contents belong to their views: each page is an empty widget with a
// vertical layout (page()), and tabShown()/tabHidden() tell when a page is shown
// or left. The sign-in window, the start-up sequence and the customer selection
// are handed in as functions (setGirisPenceresi, setBaslangicDizisi,
// setCariSecimi); the other hand-over points are signals.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include <QMainWindow>
#include <QPointer>

#include "client/server/connection.h"
#include "protocol/baglantiu.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMovie;
class QPushButton;
class QToolButton;

namespace korvena {
class BusyIndicator;
class Marquee;
class TabWidget;
class TParcaliTus;
}  // namespace korvena

// The tabs, in strip order.
enum class TabId {
  StokListesi,
  Sepet,
  OncekiSiparisler,
  CariEkstre,
  YeniStoklar,
  KampanyaliStoklar,
  Duyurular,
  Bakiyeler,
  Dosyalar,
};
inline constexpr int kTabCount = 9;

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Sign-in state and the main connection, for the whole run.
  baglantiu::TSonucBilgisi sbilgi;
  korvena::Connection bagc;
  int _acilisadet = 0;                // opening screens offered by the server
  bool _indirmeyapiliyormu = false;   // a document download runs

  // Shows the login window modally with bagc and sbilgi; true when the user
  // signed in. Without an installed sign-in window nobody can sign in: false.
  using GirisPenceresi = std::function<bool(korvena::Connection& bagc, baglantiu::TSonucBilgisi& sbilgi)>;
  void setGirisPenceresi(GirisPenceresi window) { girisPenceresi_ = std::move(window); }
  // The start-up sequence that runs after the sign-in (returns at once). When
  // none is installed only the header labels are written.
  void setBaslangicDizisi(std::function<void()> sequence) { baslangicDizisi_ = std::move(sequence); }
  // The customer selection window of "Başka Cari Seç", shown modally.
  void setCariSecimi(std::function<void()> selection) { cariSecimi_ = std::move(selection); }

  // The start-up order: window captions, the computer's facts in sbilgi, bagc
  // pointed at the public server, sign-in (GirisYap; the process ends with 0
  // through korvena::ProgramiSonlandir unless it succeeds), then the start-up
  // sequence. True when the window may be shown.
  bool FormCreate();
  // Sign-in, then the external address check and the customer-type rules.
  bool GirisYap();
  // Header labels from sbilgi (user interface thread).
  void AnaBilgiAl();
  // Applies sbilgi.MusteriTipi(): "Başka Cari Seç" and "Raporlar" for 1 and 2,
  // no "Kampanyalı Stoklar" tab for 4.
  void MusteriTipiUygula();
  // Asks "Programdan Çıkmak İstiyor musunuz ?"; Yes ends the process with 0
  // (korvena::ProgramiSonlandir). False when the user stays.
  bool FormCloseQuery();
  // "Başka Cari Seç": customer selection, header, basket reload, empty stock list.
  void BaskaCariSec();

  // Tabs.
  QWidget* page(TabId id) const;
  // Position in the strip; -1 when the tab is not offered (customer type 4).
  int tabIndex(TabId id) const;
  bool isTabOffered(TabId id) const { return tabIndex(id) >= 0; }
  // Writes a caption ("Sepet" or "7=Sepet"); ignored for a tab not offered.
  void setTabCaption(TabId id, const QString& caption);
  QString tabCaption(TabId id) const;
  // Makes the tab active; false when it is not offered.
  bool showTab(TabId id);
  TabId currentTab() const;
  korvena::TabWidget* tabs() const { return sayfalar; }

  // The busy indicator of a tab load (stock search uses StokListesi); null for
  // the tabs without one (Sepet, Bakiyeler).
  korvena::BusyIndicator* busyIndicator(TabId id) const;

  // Loads a GIF into the header banner; false (design picture kept) when the
  // bytes are not a GIF image.
  bool bannerYukle(const QByteArray& gif);

  // The web site item's address (from the deployment settings).
  void setWebSitesi(const QString& url);

  // Components, for the views of the tabs and the start-up sequence.
  QLabel* kullaniciDeger = nullptr;
  QLabel* firmaDeger = nullptr;
  QLabel* temsilciDeger = nullptr;
  QLabel* RxGIFAnimator1 = nullptr;  // banner
  QToolButton* menutus = nullptr;
  QMenu* genelMenu = nullptr;
  QAction* mailGonder1 = nullptr;
  QAction* sifreDegistirme1 = nullptr;
  QAction* webSitesi1 = nullptr;
  QAction* G1 = nullptr;             // "Çıkış"
  QAction* raporlar1 = nullptr;
  QLineEdit* araedit = nullptr;
  korvena::TParcaliTus* ParcaliTus1 = nullptr;  // "Ara"
  QToolButton* temizletus = nullptr;
  QPushButton* musteritus = nullptr; // "Başka Cari Seç"
  korvena::TParcaliTus* yenitus = nullptr;      // "Yeni"
  korvena::TParcaliTus* kamptus = nullptr;      // "Kampanyalı"
  korvena::BusyIndicator* gifstokara = nullptr;
  korvena::BusyIndicator* gifyeniler = nullptr;
  korvena::BusyIndicator* gifkampanyali = nullptr;
  korvena::BusyIndicator* gifduyuru = nullptr;
  korvena::BusyIndicator* gifoncekiler = nullptr;
  korvena::BusyIndicator* gifdosyalar = nullptr;
  korvena::BusyIndicator* gifekstre = nullptr;
  korvena::TabWidget* sayfalar = nullptr;
  QWidget* sstoklistesi = nullptr;
  QWidget* ssepet = nullptr;
  QWidget* sonceki = nullptr;
  QWidget* sccariekstre = nullptr;
  QWidget* syeniler = nullptr;
  QWidget* skampanyali = nullptr;
  QWidget* sTabSheetduyuru = nullptr;
  QWidget* sTabbakiyeler = nullptr;
  QWidget* tabdosya = nullptr;
  korvena::Marquee* kayanyazi = nullptr;

 signals:
  void tabShown(TabId id);
  void tabHidden(TabId id);
  void musteriTipiUygulandi(int musteriTipi);
  // "Başka Cari Seç", after the selection: the basket is to be loaded again, and
  // the stock list emptied (when it holds a result).
  void sepetYenilenmeli();
  void stokListesiBosaltilmali();
  // General menu.
  void mailGonderIstendi();
  void sifreDegistirmeIstendi();
  void raporlarIstendi();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* buildHeader();
  QWidget* buildSearchBar();
  QWidget* buildLegend();
  void buildTabs();
  void webSitesi1Click();
  void onCurrentChanged(int index);

  struct TabDef {
    QWidget* page = nullptr;
    QString caption;  // caption while not offered
    QString icon;
  };
  std::array<TabDef, kTabCount> tabDefs_{};
  QPointer<QWidget> lastShown_;
  QMovie* bannerMovie_ = nullptr;
  QString webAddress_;

  GirisPenceresi girisPenceresi_;
  std::function<void()> baslangicDizisi_;
  std::function<void()> cariSecimi_;
};
