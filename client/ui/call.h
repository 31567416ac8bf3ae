// The one way the client talks to the server off the user interface thread:
//
//   korvena::call(this, session.baglanti(),
//                 [carino](TServerMethods1Client& s) { return s.BakiyelerVer2(carino); },   // worker
//                 [this](CallResult<Table> r) {                                              // UI thread
//                   if (r.showError()) return;
//                   bakiyesepet = std::move(*r);
//                 });
//
// The work runs on a pooled worker on a clone of the main connection (a
// ServerCall: BaglantiAc's retries without their message, or one plain open),
// and returns its result; the continuation gets that result, or the error, as
// a CallResult on the user interface thread. A connection failure is a
// ServerError of Type::Connection, a server refusal a ServerError of
// Type::Server carrying the server's Turkish message: `showError()` hands
// either to the one error adapter (showErrorReport, the application's
// error report), `showMessage()` as the view's own message (showErrorMessage);
// both show the server's message, or "Bağlantı Kurulamıyor Lütfen Tekrar
// Deneyin ...!" (errorText).
// A continuation that swallows an error says so in a comment.
//
// The call belongs to its context object: once that object is destroyed the
// continuation never runs and the opening's retries stop (no attempt starts
// after it, a wait between attempts ends at once).
//
// `run` is the same without the server: a background step that gets the
// call's stop token and returns its result.
//
// The work and the step receive their inputs by value (never `this`); the
// context object must live on the user interface thread, where call() and run()
// are made.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include <QMetaObject>
#include <QPointer>
#include <QString>

#include "client/ui/async.h"
#include "client/server/connection.h"
#include "client/ui/server_call.h"

namespace korvena {

class TServerMethods1Client;

// The error that ended a call, if any, and the one way to show it.
class CallError {
 public:
  std::exception_ptr error() const { return error_; }
  // The text the error adapter shows for the error (empty when ok).
  QString message() const { return error_ ? errorText(error_) : QString(); }
  // Shows the error through the application's error report; true when there
  // was one (the caller then stops).
  bool showError() const {
    if (!error_) return false;
    showErrorReport(error_);
    return true;
  }
  // The same as the view's own error message (showErrorMessage).
  bool showMessage() const {
    if (!error_) return false;
    showErrorMessage(error_);
    return true;
  }
  void fail(std::exception_ptr error) { error_ = std::move(error); }

 private:
  std::exception_ptr error_;
};

// What a call gave: its value, or the error that ended it.
template <class R>
class CallResult : public CallError {
 public:
  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Only when ok().
  R& value() { return *value_; }
  R& operator*() { return *value_; }
  R* operator->() { return &*value_; }
  void succeed(R value) { value_.emplace(std::move(value)); }

 private:
  std::optional<R> value_;
};

template <>
class CallResult<void> : public CallError {
 public:
  bool ok() const { return done_; }
  explicit operator bool() const { return ok(); }
  void succeed() { done_ = true; }

 private:
  bool done_ = false;
};

// True for a ServerError of Type::Connection (the server was not reached).
bool isConnectionError(std::exception_ptr error);

namespace detail {

// The stop of one call, requested when its context object is destroyed. Made
// and released on the user interface thread.
class CallStop {
 public:
  explicit CallStop(QObject* context);
  ~CallStop();
  CallStop(const CallStop&) = delete;
  CallStop& operator=(const CallStop&) = delete;
  std::stop_token token() const { return source_.get_token(); }

 private:
  std::stop_source source_;
  QPointer<QObject> context_;
  QMetaObject::Connection link_;
};

}  // namespace detail

// Runs `step(std::stop_token) -> R` on a worker, then `continuation(CallResult<R>)`
// on the user interface thread unless `context` is gone by then.
template <class Step, class Continuation>
void run(QObject* context, Step step, Continuation continuation) {
  using R = std::invoke_result_t<Step&, std::stop_token>;
  auto stop = std::make_shared<detail::CallStop>(context);
  // Written by the worker before the continuation is queued, read after it.
  auto result = std::make_shared<CallResult<R>>();
  Async([stop, result, step = std::move(step)]() mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        step(stop->token());
        result->succeed();
      } else {
        result->succeed(step(stop->token()));
      }
    } catch (...) {
      result->fail(std::current_exception());
    }
  })->Await(context, [stop, result, continuation = std::move(continuation)]() mutable {
    continuation(std::move(*result));
  });
}

// Runs `work(TServerMethods1Client&) -> R` on a worker on a clone of `main`
// opened by `opening`, then `continuation(CallResult<R>)` on the user
// interface thread unless `context` is gone by then.
template <class Work, class Continuation>
void call(QObject* context, const Connection& main, Work work, Continuation continuation,
          Opening opening = Opening::Retries) {
  std::shared_ptr<const Connection> clone(main.clone());
  run(
      context,
      [clone = std::move(clone), work = std::move(work), opening](std::stop_token stop) mutable {
        ServerCall server(*clone, opening, stop);
        return work(server.server());
      },
      std::move(continuation));
}

}  // namespace korvena
