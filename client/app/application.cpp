#include "client/app/application.h"

#include "client/app/async/async.h"

namespace korvena {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HataRaporunuGoster(std::current_exception());
    return false;
  }
}

}  // namespace korvena
