#include "client/ui/tab_load.h"

#include <memory>

#include <QThread>
#include <QWidget>

#include "client/ui/async.h"
#include "client/ui/call.h"
#include "client/ui/tab.h"
#include "client/controls/grid.h"
#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "client/ui/server_call.h"
#include "client/server/thread_check.h"
#include "client/ui/utils_ui.h"
#include "protocol/table.h"

namespace korvena {

TabLoad::TabLoad(TabLoadPlan plan, QObject* parent) : QObject(parent), plan_(std::move(plan)) {}

TabLoad::~TabLoad() = default;

bool TabLoad::start() {
  KORVENA_CHECK_THREAD(this);
  if (running_) return false;
  running_ = true;

  std::shared_ptr<const Connection> connection(plan_.connection ? plan_.connection->clone()
                                                                : std::make_unique<Connection>());

  if (plan_.indicator) plan_.indicator->show();
  if (QWidget* w = plan_.disable ? plan_.disable : plan_.grid) w->setEnabled(false);
  if (plan_.grid) {
    if (plan_.table) plan_.grid->detachTable();
    plan_.grid->beginUpdate();
  }
  if (plan_.onStart) plan_.onStart();
  emit started();

  // The worker fills a table of this load only and gives it back; a load whose
  // TabLoad is gone stops its connection retries and is dropped.
  run(
      this,
      [connection, loader = plan_.prepare ? plan_.prepare() : TabLoadPlan::Loader(),
       decimal = plan_.decimalFormats](std::stop_token stop) {
        ServerCall call(*connection, Opening::Retries, stop);
        Table rows;
        rows.disableNotifications();
        if (loader) loader(call.server(), rows);
        rows.enableNotifications();
        if (decimal) OndalikBicimAyarla(rows);
        return rows;
      },
      [this](CallResult<Table> result) { finish(result); });
  return true;
}

void TabLoad::finish(CallResult<Table>& result) {
  KORVENA_CHECK_THREAD(this);
  // A connection failure, or a call error the plan catches, is this load's
  // failure with its message; any other error goes to the error report.
  const bool hata = !result.ok() && (plan_.catchCallErrors || isConnectionError(result.error()));
  Table none;
  Table* shown = plan_.table ? plan_.table : result.ok() ? &*result : &none;
  if (result.ok()) {
    Table& rows = *result;
    if (plan_.beforeAttach) plan_.beforeAttach(rows);
    const int rowCount = rows.rowCount();
    if (plan_.table) *plan_.table = std::move(rows);
    if (!plan_.captionTitle.isEmpty() && plan_.writeCaption)
      plan_.writeCaption(countCaption(rowCount, plan_.captionTitle));
  }
  if (plan_.grid) {
    if (plan_.table) plan_.grid->attachTable();
    plan_.grid->endUpdate();
  }

  // Enabled before the extras, so that they can give it the keyboard focus
  // (a disabled widget takes none).
  if (QWidget* w = plan_.disable ? plan_.disable : plan_.grid) w->setEnabled(true);

  // The extras may throw; the grid and the indicator are restored regardless.
  std::exception_ptr extrasError;
  try {
    if (plan_.onFinish) plan_.onFinish(hata, *shown);
  } catch (...) {
    extrasError = std::current_exception();
  }

  if (plan_.indicator) plan_.indicator->hide();
  running_ = false;

  // The server's own message for a refusal, the connection message when the
  // server was not reached.
  if (hata) result.showMessage();
  emit finished(hata);
  if (extrasError) showErrorReport(extrasError);
  if (!result.ok() && !hata) result.showError();
}

}  // namespace korvena
