/*
 * Owns the Bakiyeler page tab and ties its shown and hidden callbacks to goster and gizle. goster
 * builds a Tbakiyesiparisler for tab use as a plain child widget, without its close button or
 * legend. It then focuses the window's grid and starts its asynchronous load.
 */
#include "client/balances/bakiyeleru.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "client/ui/async.h"
#include "client/ui/page_tab.h"
#include "client/controls/grid.h"
#include "client/balances/bakiyesiparisleru.h"
#include "client/history/history_common.h"
#include "client/session/session.h"

namespace korvena::balances {

TBakiyeler::TBakiyeler(korvena::Session& session, QObject* parent) : QObject(parent), session_(session) {
  tab_ = new korvena::PageTab(korvena::TabId::Bakiyeler, QStringLiteral("Bakiyeler"), QStringLiteral("tabs/bakiyeler"),
                              this);
  tab_->page()->setObjectName(QStringLiteral("sTabbakiyeler"));
  tab_->setOnShown([this] { goster(); });
  tab_->setOnHidden([this] { gizle(); });
}

TBakiyeler::~TBakiyeler() = default;

void TBakiyeler::goster() {
  // Drops any window left from an earlier show, so at most one window is embedded at a time.
  gizle();
  pencere_ = new Tbakiyesiparisler(session_.baglanti(), session_.bilgi(), Kullanim::Sekme, tab_->page());
  pencere_->setWindowFlags(Qt::Widget);
  pencere_->panel->Kapat->hide();
  pencere_->durumAciklamasi->hide();  // the main window shows the legend under every tab
  pencere_->layout()->setContentsMargins(0, 0, 0, 0);
  tab_->layout()->addWidget(pencere_, 1);
  tab_->setDefaultFocus(pencere_->cxGrid1);
  pencere_->show();
  pencere_->BakiyeYukle();  // on a worker, the window disabled with its indicator meanwhile
}

void TBakiyeler::gizle() {
  // The tab's default focus is cleared before the grid it points to is deleted.
  tab_->setDefaultFocus(nullptr);
  delete pencere_;
  pencere_ = nullptr;
}

}  // namespace korvena::balances
