#include "client/app/async/tabload.h"

#include <memory>

#include <QWidget>

#include "client/app/async/async.h"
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

TabLoad::TabLoad(TabLoadSpec spec, QObject* parent) : QObject(parent), spec_(std::move(spec)) {}

TabLoad::~TabLoad() = default;

bool TabLoad::start() {
  if (running_) return false;
  running_ = true;

  auto run = std::make_shared<Run>();
  run->connection = spec_.connection ? spec_.connection->clone() : std::make_unique<Connection>();

  if (spec_.indicator) spec_.indicator->show();
  if (QWidget* w = spec_.disable ? spec_.disable : spec_.grid) w->setEnabled(false);
  if (spec_.grid) {
    if (spec_.table) spec_.grid->detachTable();
    spec_.grid->beginUpdate();
  }
  if (spec_.onStart) spec_.onStart();
  emit started();

  Async([run, loader = spec_.loader, decimal = spec_.decimalFormats, catchErrors = spec_.catchCallErrors] {
    Connection& c = *run->connection;
    if (!BaglantiAc(c, 0)) {
      run->hata = true;
      return;
    }
    try {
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
      if (!catchErrors) throw;
      run->hata = true;
      return;
    }
    c.close();
    run->completed = true;
  })->Await([self = QPointer<TabLoad>(this), run] {
    if (self) self->finish(*run);
  });
  return true;
}

void TabLoad::finish(Run& run) {
  Table* shown = spec_.table ? spec_.table : &run.rows;
  const bool loaded = run.completed && !run.hata;
  if (loaded) {
    if (spec_.beforeAttach) spec_.beforeAttach(run.rows);
    const int rowCount = run.rows.rowCount();
    if (spec_.table) *spec_.table = std::move(run.rows);
    if (!spec_.captionTitle.isEmpty() && spec_.writeCaption)
      spec_.writeCaption(QStringLiteral("%1=%2").arg(rowCount).arg(spec_.captionTitle));
  }
  if (spec_.grid) {
    if (spec_.table) spec_.grid->attachTable();
    spec_.grid->endUpdate();
  }

  // The extras may throw; the grid and the indicator are restored regardless.
  std::exception_ptr extrasError;
  try {
    if (spec_.onFinish) spec_.onFinish(run.hata, *shown);
  } catch (...) {
    extrasError = std::current_exception();
  }

  if (QWidget* w = spec_.disable ? spec_.disable : spec_.grid) w->setEnabled(true);
  if (spec_.indicator) spec_.indicator->hide();
  running_ = false;

  if (run.hata) MesajGoster(kBaglantiKurulamiyor, mtHata, {mbOK}, mbOK);
  emit finished(run.hata);
  if (extrasError) std::rethrow_exception(extrasError);
}

}  // namespace korvena
