// The one QApplication of a Qt test process, on the offscreen platform unless
// QT_QPA_PLATFORM names another; made at the first call, it lives to the end.
#pragma once

#include <QApplication>
#include <cstdlib>

namespace testsupport {

inline void EnsureQtApp() {
  if (QCoreApplication::instance() != nullptr) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "vestra_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

}  // namespace testsupport
