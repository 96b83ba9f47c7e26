// A message box met as the operator meets it: shown, not answered in
// advance.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>

namespace vestra::windowtest {

// Runs `action`; once a message box it shows is up, runs `atBox` (the box
// still showing) and closes the box with OK. False when no box came up.
inline bool WithBoxShown(const std::function<void()>& action, const std::function<void()>& atBox) {
  bool shown = false;
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    watch.stop();
    shown = true;
    atBox();
    box->done(QMessageBox::Ok);
  });
  watch.start();
  action();
  watch.stop();
  return shown;
}

}  // namespace vestra::windowtest
