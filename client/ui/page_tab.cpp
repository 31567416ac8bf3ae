/*
 * Implements PageTab as a tab whose page is a new parentless widget with a margin-free vertical
 * layout; show and hide are forwarded to the optional callbacks.
 */
#include "client/ui/page_tab.h"

#include <QVBoxLayout>
#include <QWidget>

#include "client/ui/busy_indicator.h"

namespace korvena {

PageTab::PageTab(TabId id, const QString& title, const QString& iconName, QObject* parent)
    : Tab(parent), id_(id), title_(title), icon_(iconName), page_(new QWidget) {
  auto* layout = new QVBoxLayout(page_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

PageTab::~PageTab() {
  // A page the shell never took (or a test without a shell) is ours to delete.
  if (page_ && !page_->parent()) delete page_.data();
  // The busy indicator is likewise deleted only while it has no parent.
  if (indicator_ && !indicator_->parent()) delete indicator_.data();
}

QVBoxLayout* PageTab::layout() const { return qobject_cast<QVBoxLayout*>(page_->layout()); }

BusyIndicator* PageTab::addBusyIndicator(const QString& objectName) {
  // The indicator is created once and starts hidden; later calls only rename it and return the
  // same one.
  if (!indicator_) {
    indicator_ = new BusyIndicator;
    indicator_->setVisible(false);
  }
  indicator_->setObjectName(objectName);
  return indicator_;
}

// A count of 7 with the title "Sepet" announces "7=Sepet".
void PageTab::setCountCaption(int count) { setCaption(countCaption(count, title_)); }

void PageTab::shown() {
  if (onShown_) onShown_();
}

void PageTab::hidden() {
  if (onHidden_) onHidden_();
}

}  // namespace korvena
