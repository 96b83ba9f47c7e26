// Opens the window run's library (libVestraWindow.so beside the program) and
// runs the main window. Only a run without "/F=" calls it, so the automatic
// run never loads Qt.
#pragma once

namespace vestra {

// The window run's exit code; 1 with a message when the library cannot be
// loaded.
int RunWindowLibrary(int argc, char** argv);

}  // namespace vestra
