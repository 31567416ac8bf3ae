// The main window, the shell of the program: header (logo, signed-in user,
// firm and representative, banner, general menu), the search bar row, the
// strip of registered tabs, the availability legend and the scrolling text.
//
// It knows its tabs only through korvena::Tab: the composition root registers
// them (addTab) and places the catalogue's search strip (setSearchStrip). The
// sign-in record and the main connection belong to the korvena::Session that
// it is given. The sign-in window, the start-up sequence and the customer
// selection are handed in as functions; the menu's windows are signals.
#pragma once

#include <array>
#include <functional>

#include <QMainWindow>
#include <QPointer>

#include "client/ui/tab.h"

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QMovie;
class QPushButton;
class QToolButton;

namespace baglantiu {
class TSonucBilgisi;
}

namespace korvena {
class Connection;
class ElidedLabel;
class Marquee;
class Session;
class TabWidget;
}  // namespace korvena

using korvena::TabId;

class TForm1 : public QMainWindow, public korvena::Shell {
  Q_OBJECT

 public:
  explicit TForm1(korvena::Session& session, QWidget* parent = nullptr);
  ~TForm1() override;

  korvena::Session& session() const { return session_; }

  // Registers a tab at its place in the strip (by its id); not owned.
  void addTab(korvena::Tab* tab);
  // Places the catalogue's search strip: the search box with its buttons
  // before "Başka Cari Seç", the list filters after it.
  void setSearchStrip(QWidget* search, QWidget* filters);

  // Shows the login window modally; true when the user signed in.
  using GirisPenceresi = std::function<bool(korvena::Connection& bagc, baglantiu::TSonucBilgisi& sbilgi)>;
  void setGirisPenceresi(GirisPenceresi window) { girisPenceresi_ = std::move(window); }
  // The start-up sequence that runs after the sign-in (returns at once). When
  // none is installed only the header labels are written.
  void setBaslangicDizisi(std::function<void()> sequence) { baslangicDizisi_ = std::move(sequence); }
  // The customer selection window of "Başka Cari Seç", shown modally.
  void setCariSecimi(std::function<void()> selection) { cariSecimi_ = std::move(selection); }

  // The start-up order: window captions, the computer's facts in the record,
  // the main connection pointed at the public server, sign-in (GirisYap; the
  // program ends with 0 through korvena::endProgram unless it
  // succeeds), then the start-up sequence. True when the window may be shown.
  bool FormCreate();
  // Sign-in, then the external address check and the customer-type rules.
  bool GirisYap();
  // Header labels from the sign-in record (user interface thread).
  void AnaBilgiAl();
  // Applies the customer type: "Başka Cari Seç" and "Raporlar" for 1 and 2,
  // the tabs offered to the type; then the session announces it to the views.
  void MusteriTipiUygula();
  // Asks "Programdan Çıkmak İstiyor musunuz ?"; Yes ends the program with 0.
  // False when the user stays.
  bool FormCloseQuery();
  // "Başka Cari Seç": customer selection, header, the views told, stock list tab.
  void BaskaCariSec();

  // Tabs.
  bool isTabOffered(TabId id) const { return tabIndex(id) >= 0; }
  // Position in the strip; -1 when the tab is not offered or not registered.
  int tabIndex(TabId id) const;
  QString tabCaption(TabId id) const;
  void setTabCaption(TabId id, const QString& caption);

  // korvena::Shell
  bool showTab(TabId id) override;
  TabId currentTab() const override;
  void focusSearch() override;
  QWidget* dialogParent() override { return this; }

  // Loads a GIF into the header banner; false (design picture kept) when the
  // bytes are not a GIF image.
  bool bannerYukle(const QByteArray& gif);
  korvena::Marquee* kayanYazi() const { return kayanyazi_; }

  // The web site item's address (from the deployment settings).
  void setWebSitesi(const QString& url);

 signals:
  // General menu.
  void mailGonderIstendi();
  void sifreDegistirmeIstendi();
  void raporlarIstendi();
  void hizliSiparisIstendi();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* buildHeader();
  QWidget* buildSearchBar();
  QWidget* buildLegend();
  void webSitesi1Click();
  void onCurrentChanged(int index);
  void offerTab(TabId id, bool offered);
  void fitHeader();

  korvena::Session& session_;
  std::array<korvena::Tab*, korvena::kTabCount> tabs_{};
  std::array<QString, korvena::kTabCount> captions_{};  // kept while a tab is not offered
  QPointer<QWidget> lastShown_;
  QMovie* bannerMovie_ = nullptr;
  QString webAddress_;

  korvena::ElidedLabel* kullaniciDeger_ = nullptr;
  korvena::ElidedLabel* firmaDeger_ = nullptr;
  korvena::ElidedLabel* temsilciDeger_ = nullptr;
  QLabel* logo_ = nullptr;
  QLabel* banner_ = nullptr;
  QToolButton* menutus_ = nullptr;
  QMenu* genelMenu_ = nullptr;
  QAction* webSitesi1_ = nullptr;
  QAction* raporlar1_ = nullptr;
  QPushButton* musteritus_ = nullptr;  // "Başka Cari Seç"
  QHBoxLayout* searchRow_ = nullptr;
  int indicatorAt_ = 0;                // where the indicator slot goes in searchRow_
  QWidget* indicatorSlot_ = nullptr;   // the tabs' busy indicators, one over the other
  korvena::TabWidget* sayfalar_ = nullptr;
  korvena::Marquee* kayanyazi_ = nullptr;

  GirisPenceresi girisPenceresi_;
  std::function<void()> baslangicDizisi_;
  std::function<void()> cariSecimi_;
};
