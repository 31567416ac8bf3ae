// The program's QApplication: an exception that leaves an event handler is
// shown by the application's error report instead of ending the program.
#pragma once

#include <QApplication>

namespace korvena {

class Application : public QApplication {
  Q_OBJECT
 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace korvena
