// What a tab of the main window is to the shell: a page widget, a title and an
// icon, a load when it is shown, the widget that takes the focus, a counted
// caption it announces, and the customer types it is offered to. The main
// window keeps the list of tabs and never reaches into a page.
//
// A view that needs the shell (to show another tab, to focus the search box)
// gets a Shell; it never includes the main window's header.
#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace korvena {

class BusyIndicator;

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

// A tab's counted caption: "7=Sepet".
inline QString countCaption(int count, const QString& title) {
  return QStringLiteral("%1=%2").arg(count).arg(title);
}

class Tab : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  virtual TabId id() const = 0;
  // The page shown in the strip; the shell takes it into the strip.
  virtual QWidget* page() = 0;
  // The plain caption ("Sepet"); counted captions come through captionChanged.
  virtual QString title() const = 0;
  // The icon's name in the theme ("tabs/sepet").
  virtual QString iconName() const = 0;
  // The tab became the current one: load what it shows.
  virtual void shown() {}
  virtual void hidden() {}
  // The widget that gets the keyboard focus on the tab; null: the page.
  virtual QWidget* defaultFocus() { return nullptr; }
  // Whether a customer type sees the tab at all.
  virtual bool offeredTo(int musteriTipi) const { return true; }
  // The busy indicator shown in the search bar while the tab loads; null: none.
  virtual BusyIndicator* busyIndicator() { return nullptr; }

 signals:
  // A new caption for the tab ("7=Sepet", or the plain title).
  void captionChanged(const QString& caption);
};

// What a view may ask of the main window.
class Shell {
 public:
  virtual ~Shell() = default;
  // Makes the tab current; false when it is not offered.
  virtual bool showTab(TabId id) = 0;
  virtual TabId currentTab() const = 0;
  // Selects and focuses the text of the search box.
  virtual void focusSearch() = 0;
  // The parent of the view's dialogs.
  virtual QWidget* dialogParent() = 0;
};

}  // namespace korvena
