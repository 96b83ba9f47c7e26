// The window run's application and entry.
#pragma once

#include <QApplication>

namespace vestra {

// An exception that leaves an event handler is shown in the error box and
// the window keeps running.
class VestraApplication final : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override;
};

// The whole window run: command line, application, main window, event loop.
int RunMainWindow(int argc, char** argv);

}  // namespace vestra
