#include "client/ui/window_calls.h"

#include <algorithm>

#include <QEvent>
#include <QWidget>

namespace korvena {

bool isCallCancelled(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const CallCancelled&) {
    return true;
  } catch (...) {
  }
  return false;
}

WindowCalls::WindowCalls(QWidget* window, BusyIndicator* indicator)
    : QObject(window), window_(window), indicator_(indicator) {
  Q_ASSERT(window);
  setObjectName(QStringLiteral("pencereCagrilari"));
  if (!indicator_) {
    indicator_ = new BusyIndicator(window);
    indicator_->setObjectName(QStringLiteral("pencereGostergesi"));
    ownIndicator_ = true;
  }
  indicator_->hide();
  window->installEventFilter(this);
}

WindowCalls::~WindowCalls() = default;

WindowCalls& WindowCalls::of(QWidget* window) {
  Q_ASSERT(window);
  if (auto* calls = window->findChild<WindowCalls*>(QStringLiteral("pencereCagrilari"), Qt::FindDirectChildrenOnly))
    return *calls;
  return *new WindowCalls(window);
}

QObject* WindowCalls::begin() {
  auto* context = new QObject(this);
  running_.push_back(context);
  if (running_.size() == 1 && window_) {
    // Disabling moves the focus away: it comes back when the window is enabled.
    focus_ = window_->focusWidget();
    window_->setEnabled(false);
    if (ownIndicator_) placeIndicator();
    if (indicator_) {
      indicator_->show();
      indicator_->raise();
    }
  }
  return context;
}

void WindowCalls::end(QObject* context) {
  // The context is in its own continuation: it goes once that has returned.
  running_.erase(std::remove(running_.begin(), running_.end(), context), running_.end());
  context->deleteLater();
  if (running_.empty()) settle();
}

void WindowCalls::settle() {
  if (window_) window_->setEnabled(true);
  if (focus_ && focus_->isEnabled() && window_ && window_->isAncestorOf(focus_)) focus_->setFocus();
  focus_ = nullptr;
  if (indicator_) indicator_->hide();
  emit finished();
}

void WindowCalls::cancel() {
  if (running_.empty()) return;
  // Destroying a context requests its call's stop and drops its continuation.
  const std::vector<QObject*> contexts = std::move(running_);
  running_.clear();
  for (QObject* context : contexts) delete context;
  settle();
}

void WindowCalls::placeIndicator() {
  if (!window_ || !indicator_) return;
  const QRect r = window_->rect();
  indicator_->move(r.center() - QPoint(indicator_->width() / 2, indicator_->height() / 2));
}

bool WindowCalls::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) {
    switch (event->type()) {
      case QEvent::Resize:
        if (ownIndicator_) placeIndicator();
        break;
      case QEvent::Hide:
        // A window closed while its calls run: nobody waits for their answers
        // (a minimised window's spontaneous hide is not a close, nor is a
        // close the window refuses).
        if (window_->isWindow() && !event->spontaneous()) cancel();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

bool showCallError(const CallError& error) {
  if (!error.error()) return false;
  if (isCallCancelled(error.error())) return true;
  if (isConnectionError(error.error()))
    error.showMessage();
  else
    error.showError();
  return true;
}

}  // namespace korvena
