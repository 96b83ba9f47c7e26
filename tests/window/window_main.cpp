// The window tests run inside the window run's application class, so that
// an exception leaving a handler is caught as in the program.
#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/window/windowrun.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Widget tests never need a display (also when the tests are only listed).
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  vestra::VestraApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
