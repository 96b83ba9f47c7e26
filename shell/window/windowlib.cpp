// The one export of libVestraWindow.so, which the main program opens for a
// window run.
#include "shell/window/windowrun.h"

extern "C" __attribute__((visibility("default"))) int VestraWindowRun(int argc, char** argv) {
  return vestra::RunMainWindow(argc, argv);
}
