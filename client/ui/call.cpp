#include "client/ui/call.h"

#include <QObject>

namespace korvena {

bool isConnectionError(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const ServerError& e) {
    return e.type == ServerError::Type::Connection;
  } catch (...) {
  }
  return false;
}

namespace detail {

CallStop::CallStop(QObject* context) : context_(context) {
  if (!context) return;
  // Direct: the destructor of the context runs on its (the user interface)
  // thread; a stop request is safe from any thread.
  link_ = QObject::connect(context, &QObject::destroyed, [source = source_]() mutable { source.request_stop(); });
}

CallStop::~CallStop() {
  if (context_) QObject::disconnect(link_);
}

}  // namespace detail

}  // namespace korvena
