// The one way a tab loads its table from the server without blocking the user
// interface:
//
//   start (UI thread)   busy indicator on, grid (or another widget) disabled,
//                       grid detached from its table and its updates suspended,
//                       the main connection cloned for this load;
//   worker              a korvena::run step (client/ui/call.h): a
//                       ServerCall on the clone (BaglantiAc's retries, no
//                       message of its own), the loader fills a table of this
//                       load only, notifications off; optionally the decimal
//                       display format; the table is the step's result;
//   finish (UI thread)  the new rows moved into the bound table, caption
//                       "N=Title", grid re-attached and redrawn once, extras,
//                       grid enabled, indicator hidden, and on failure one
//                       message: "Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!"
//                       when the server was not reached, the server's own
//                       message for a refusal the plan catches.
//
// The bound table is never touched by the worker: a failed load leaves the rows
// of the previous one. A call error that is not caught reaches the application's
// error report after the finish (the grid is enabled, the indicator hidden, no
// message of the load). A load whose TabLoad is destroyed meanwhile is dropped,
// and its connection retries stop. A start while this tab's load runs is
// ignored, so two loads never fill the same table; every start after a load
// finished loads again.
#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace korvena {

template <class R>
class CallResult;
class Connection;
class Grid;
class Table;
class TServerMethods1Client;

struct TabLoadPlan {
  Grid* grid = nullptr;           // detached and suspended during the load; may be null
  Table* table = nullptr;         // the table bound to `grid`; null: the rows go to onFinish only
  QWidget* indicator = nullptr;   // shown during the load
  QWidget* disable = nullptr;     // disabled during the load; null: the grid
  const Connection* connection = nullptr;  // the main connection description, cloned at each start

  // Worker: one server call through a client on the open clone, filling `into`
  // (a fresh table of this load).
  using Loader = std::function<void(TServerMethods1Client& server, Table& into)>;
  // UI thread, at each start: makes the worker's step with its inputs captured
  // by value (search text, account, a copy of the record); never `this`.
  std::function<Loader()> prepare;
  bool decimalFormats = false;    // OndalikBicimAyarla on the loaded rows
  bool catchCallErrors = false;   // a failing call sets hata and shows its message (the server's own for a
                                  // refusal) instead of reaching the error report

  // Non-empty: after a successful load the caption "rowCount=title" is given to writeCaption.
  QString captionTitle;
  std::function<void(const QString& caption)> writeCaption;

  // UI thread hooks.
  std::function<void()> onStart;                 // after the grid was detached
  std::function<void(Table& loaded)> beforeAttach;  // successful load, before the rows are shown
  // After re-attaching; `rows` is the bound table, or the loaded rows when no
  // table is bound. hata: the server was not reached, or a caught call error.
  std::function<void(bool hata, Table& rows)> onFinish;
};

class TabLoad : public QObject {
  Q_OBJECT
 public:
  explicit TabLoad(TabLoadPlan plan, QObject* parent = nullptr);
  ~TabLoad() override;

  // Starts a load; false (nothing done) while one of this tab runs.
  bool start();
  bool running() const { return running_; }
  const TabLoadPlan& plan() const { return plan_; }

 signals:
  void started();
  // Emitted last in the finish step, also after an error that goes to the error
  // report (before that report is shown).
  void finished(bool hata);

 private:
  void finish(CallResult<Table>& result);

  TabLoadPlan plan_;
  bool running_ = false;
};

}  // namespace korvena
