// The tab most views need: a page with a vertical layout, a fixed title and
// icon, the view's own show/hide reactions, an optional busy indicator and
// the customer types that see it.
#pragma once

#include <functional>

#include <QPointer>

#include "client/ui/busy_indicator.h"
#include "client/ui/tab.h"

class QVBoxLayout;

namespace korvena {

class PageTab : public Tab {
  Q_OBJECT
 public:
  PageTab(TabId id, const QString& title, const QString& iconName, QObject* parent = nullptr);
  ~PageTab() override;

  QVBoxLayout* layout() const;
  // A busy indicator for the search bar, named `objectName`.
  BusyIndicator* addBusyIndicator(const QString& objectName);
  void setDefaultFocus(QWidget* w) { focus_ = w; }
  void setOnShown(std::function<void()> f) { onShown_ = std::move(f); }
  void setOnHidden(std::function<void()> f) { onHidden_ = std::move(f); }
  void setOfferedTo(std::function<bool(int musteriTipi)> rule) { offeredTo_ = std::move(rule); }
  // Announces a caption ("N=Title" or the title).
  void setCaption(const QString& caption) { emit captionChanged(caption); }
  void setCountCaption(int count);

  TabId id() const override { return id_; }
  QWidget* page() override { return page_; }
  QString title() const override { return title_; }
  QString iconName() const override { return icon_; }
  void shown() override;
  void hidden() override;
  QWidget* defaultFocus() override { return focus_; }
  bool offeredTo(int musteriTipi) const override { return !offeredTo_ || offeredTo_(musteriTipi); }
  BusyIndicator* busyIndicator() override { return indicator_; }

 private:
  TabId id_;
  QString title_;
  QString icon_;
  QPointer<QWidget> page_;
  QPointer<QWidget> focus_;
  QPointer<BusyIndicator> indicator_;
  std::function<void()> onShown_;
  std::function<void()> onHidden_;
  std::function<bool(int)> offeredTo_;
};

}  // namespace korvena
