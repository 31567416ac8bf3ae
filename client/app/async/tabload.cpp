/*
 * Runs one tab load. start disables and detaches the grid, shows the indicator and sends the
 * plan's loader with its own connection to the background. finish, queued back on the tab's
 * thread, moves the rows into the table, reattaches and enables the grid, runs the extras and
 * reports failures. A shared Run links the two steps, and running_ prevents overlapping loads.
 */
#include "client/app/async/tabload.h"

#include <memory>

#include <QThread>
#include <QWidget>

#include "client/app/async/async.h"
#include "client/app/tab.h"
#include "client/controls/grid.h"
#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "client/server/utils_ui.h"
#include "protocol/table.h"

namespace korvena {

// What one load owns; shared by its two steps.
struct TabLoad::Run {
  std::unique_ptr<Connection> connection;
  Table rows;
  bool hata = false;       // connection failed, or a caught call error
  bool completed = false;  // the loader returned normally
};

TabLoad::TabLoad(TabLoadPlan plan, QObject* parent) : QObject(parent), plan_(std::move(plan)) {}

TabLoad::~TabLoad() = default;

bool TabLoad::start() {
  Q_ASSERT(QThread::currentThread() == thread());
  if (running_) return false;
  running_ = true;

  auto run = std::make_shared<Run>();
  // Each load clones its own connection (or builds a default one), so the worker does not use the
  // plan's connection object.
  run->connection = plan_.connection ? plan_.connection->clone() : std::make_unique<Connection>();

  if (plan_.indicator) plan_.indicator->show();
  if (QWidget* w = plan_.disable ? plan_.disable : plan_.grid) w->setEnabled(false);
  if (plan_.grid) {
    // Detached until finish has moved the new rows in and reattached the table.
    if (plan_.table) plan_.grid->detachTable();
    plan_.grid->beginUpdate();
  }
  if (plan_.onStart) plan_.onStart();
  emit started();

  // prepare runs here on the caller's thread; only the loader it returns runs in the background.
  Async([run, loader = plan_.prepare ? plan_.prepare() : TabLoadPlan::Loader(), decimal = plan_.decimalFormats, catchErrors = plan_.catchCallErrors] {
    Connection& c = *run->connection;
    if (!BaglantiAc(c, 0)) {
      run->hata = true;
      return;
    }
    try {
      // Notifications stay off while the loader fills the rows and are turned back on in both
      // paths.
      run->rows.disableNotifications();
      if (loader) {
        TServerMethods1Client server(c);
        loader(server, run->rows);
      }
      run->rows.enableNotifications();
      if (decimal) OndalikBicimAyarla(run->rows);
    } catch (...) {
      run->rows.enableNotifications();
      c.close();
      // With catchCallErrors false, the error leaves the background step and Await reports it
      // after finish.
      if (!catchErrors) throw;
      run->hata = true;
      return;
    }
    c.close();
    run->completed = true;
  })->Await(this, [this, run] { finish(*run); });
  return true;
}

void TabLoad::finish(Run& run) {
  Q_ASSERT(QThread::currentThread() == thread());
  Table* shown = plan_.table ? plan_.table : &run.rows;
  // A load counts only if the loader returned and nothing failed; otherwise the table keeps its
  // old rows.
  const bool loaded = run.completed && !run.hata;
  if (loaded) {
    if (plan_.beforeAttach) plan_.beforeAttach(run.rows);
    const int rowCount = run.rows.rowCount();
    if (plan_.table) *plan_.table = std::move(run.rows);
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
    if (plan_.onFinish) plan_.onFinish(run.hata, *shown);
  } catch (...) {
    extrasError = std::current_exception();
  }

  if (plan_.indicator) plan_.indicator->hide();
  running_ = false;

  // run.hata is also set for caught call errors, which get the same connection message.
  if (run.hata) MesajGoster(kBaglantiKurulamiyor, mtHata, {mbOK}, mbOK);
  emit finished(run.hata);
  if (extrasError) HataRaporunuGoster(extrasError);
}

}  // namespace korvena
