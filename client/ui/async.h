// Two-step background work: a step on a pooled worker thread, then a
// continuation on the user interface thread.
//
//   Async([inputs] { /* worker: talk to the server, fill a table */ })
//       ->Await(view, [=] { /* user interface thread: show the result */ });
//
// The background step gets its inputs by value (never `this`): it runs while
// the user goes on. The continuation is bound to a context object and dropped,
// with any error of the background step, when that object is gone.
//
// The continuation is delivered through the user interface thread's event loop,
// so it also runs while a modal window is open. An exception that ends the
// background step is reported after the continuation has returned, through
// the application's error report (showErrorReport).
#pragma once

#include <exception>
#include <functional>
#include <memory>

#include <QString>

class QObject;
class QThreadPool;

namespace korvena {

class IAwait {
 public:
  virtual ~IAwait() = default;
  // Starts the background step and registers `proc` as its continuation;
  // returns at once. Call it once.
  virtual void Await(std::function<void()> proc) = 0;
  // The same, with the continuation (and the report of a background error)
  // dropped when `context` has been destroyed meanwhile.
  virtual void Await(QObject* context, std::function<void()> proc) = 0;
};

class TAwait final : public IAwait {
 public:
  explicit TAwait(std::function<void()> async) : FAsync(std::move(async)) {}
  void Await(std::function<void()> proc) override;
  void Await(QObject* context, std::function<void()> proc) override;

 private:
  std::function<void()> FAsync;
  std::function<bool()> FContext;  // false once the continuation's context is gone
};

// Wraps a background step; nothing runs before Await.
std::shared_ptr<IAwait> Async(std::function<void()> background);

// The shared worker pool of every background step: 8 threads, since the steps
// mostly wait on the network (connection retries alone may take 5.5 s).
QThreadPool& asyncPool();

// Runs `f` on the user interface thread and waits for it (directly when already
// there). An exception of `f` is raised again on the calling thread. The user
// interface thread must not be waiting for the caller.
void runOnUiThread(const std::function<void()>& f);

// The application's error report: shows the error's text with MesajGoster
// (error, OK) on the user interface thread. Every error that no view catches
// ends here: failed background steps and exceptions out of event handlers.
void showErrorReport(std::exception_ptr error);
// The text shown for an error: the server's own message for a refusal, the
// one connection message for a connection failure, else the error's text.
QString errorText(std::exception_ptr error);

// The same text as the view's own error message: MesajGoster (error, OK) on
// the user interface thread, never the replaceable report.
void showErrorMessage(std::exception_ptr error);

// The one adapter for server calls made on the user interface thread (in a
// slot or a dialog): runs `f`; an exception is shown through the error report
// and never leaves. True when `f` returned normally.
bool reportErrors(const std::function<void()>& f);
// A slot that runs `object`'s handler inside reportErrors:
//   connect(Button4, &QPushButton::clicked, this, korvena::guardedSlot(this, &TSepet::Button4Click));
template <class T>
auto guardedSlot(T* object, void (T::*handler)()) {
  return [object, handler] { reportErrors([object, handler] { (object->*handler)(); }); };
}

// Replaces the report (tests); empty restores it.
void setErrorReportHook(std::function<void(const QString&)> hook);

}  // namespace korvena
