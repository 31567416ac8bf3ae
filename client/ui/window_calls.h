// The server calls of one window, each on a worker (korvena::call), with the
// window disabled and its busy indicator turning while any of them runs:
//
//   korvena::WindowCalls& calls = korvena::WindowCalls::of(this);
//   calls.call(bag, [carino](TServerMethods1Client& s) { return s.BakiyelerVer2(carino); },   // worker
//              [this](CallResult<Table> r) {                                                   // UI thread
//                if (r.ok()) bakiyesepet = std::move(*r); else showCallError(r);
//              });
//
// The window is enabled again before the continuation runs, so that it may
// show a message or start the next call. The calls belong to the window: when
// a top-level window is closed (hidden), or the window is destroyed, the
// running calls are cancelled (their continuations never run, the opening's
// retries end) and the window is enabled again.
//
// A call whose answer the window's logic needs before it can go on (the
// counts a modal window opens with, a detail window's rows) waits for it with
// `wait`: the call runs on a worker the same way while a local event loop
// keeps the user interface running, as a modal dialog's does; the wait ends
// with the answer, or cancelled when the window is closed or destroyed.
//
// A window that has an indicator of its own (a tab's, in its search bar) hands
// it in; else one is laid over the window's centre while a call runs.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>
#include <vector>

#include <QEventLoop>
#include <QObject>
#include <QPointer>

#include "client/ui/busy_indicator.h"
#include "client/ui/call.h"

namespace korvena {

class WindowCalls : public QObject {
  Q_OBJECT
 public:
  // `window` (the owner, not null) is disabled while calls run; `indicator`
  // (null: one of its own over the window) is shown meanwhile.
  explicit WindowCalls(QWidget* window, BusyIndicator* indicator = nullptr);
  ~WindowCalls() override;

  // The calls of `window`, made on first use as its child (object name
  // "pencereCagrilari", its indicator "pencereGostergesi").
  static WindowCalls& of(QWidget* window);

  // True while a call runs.
  bool busy() const { return !running_.empty(); }
  BusyIndicator* indicator() const { return indicator_; }
  QWidget* window() const { return window_; }

  // `work(TServerMethods1Client&) -> R` on a worker on a clone of `main`,
  // then `done(CallResult<R>)` on the user interface thread.
  template <class Work, class Done>
  void call(const Connection& main, Work work, Done done, Opening opening = Opening::Retries) {
    QObject* context = begin();
    korvena::call(
        context, main, std::move(work),
        [this, context, done = std::move(done)](auto r) mutable {
          end(context);
          done(std::move(r));
        },
        opening);
  }
  // `step(std::stop_token) -> R` on a worker (several calls or a stream of
  // their own), then `done(CallResult<R>)`.
  template <class Step, class Done>
  void run(Step step, Done done) {
    QObject* context = begin();
    korvena::run(context, std::move(step), [this, context, done = std::move(done)](auto r) mutable {
      end(context);
      done(std::move(r));
    });
  }

  // The same call, waited for: its result, or CallCancelled when the window
  // was closed or destroyed meanwhile (then this object may be gone too).
  template <class Work>
  auto wait(const Connection& main, Work work, Opening opening = Opening::Retries) {
    using R = std::invoke_result_t<Work&, TServerMethods1Client&>;
    return waitFor<R>([&](auto done) { call(main, std::move(work), std::move(done), opening); });
  }
  // The same for a step of several calls (`step(std::stop_token) -> R`).
  template <class Step>
  auto waitStep(Step step) {
    using R = std::invoke_result_t<Step&, std::stop_token>;
    return waitFor<R>([&](auto done) { run(std::move(step), std::move(done)); });
  }

  // Ends every running call without its continuation; the window is enabled again.
  void cancel();

 signals:
  // The last running call has finished (its continuation has run) or was cancelled.
  void finished();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  template <class R, class Start>
  CallResult<R> waitFor(Start start) {
    CallResult<R> result;
    bool answered = false;
    QEventLoop loop;
    // Ended by the answer, by a cancel (finished without it) or by the window's end.
    QObject::connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    QObject::connect(this, &WindowCalls::finished, &loop, &QEventLoop::quit);
    start([&result, &answered, &loop](CallResult<R> r) {
      result = std::move(r);
      answered = true;
      loop.quit();
    });
    if (!answered) loop.exec();
    if (!answered) result.fail(std::make_exception_ptr(CallCancelled()));
    return result;
  }

  QObject* begin();
  void end(QObject* context);
  void settle();
  void placeIndicator();

  QPointer<QWidget> window_;
  QPointer<BusyIndicator> indicator_;
  QPointer<QWidget> focus_;  // the window's focus when the first call began
  bool ownIndicator_ = false;
  std::vector<QObject*> running_;  // the contexts of the running calls (children of this)
};

// The one way a window shows a call's error: the connection message for a
// server not reached, a refusal through the application's error report; a
// cancelled call shows nothing. True when there was an error.
bool showCallError(const CallError& error);
// True for a call that was cancelled (its window closed while it waited).
bool isCallCancelled(std::exception_ptr error);

}  // namespace korvena
