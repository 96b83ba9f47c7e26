// Opens the printing program's Qt part (libVestraPrintQt.so beside the
// program's own file) and runs it. Only a request that needs Qt, or the
// fallback window, calls it, so that an archive step or a table written in
// the program's own .xls format never loads Qt.
#pragma once

#include "printer/app/printstart.h"

namespace vestra {

// The Qt part's exit status; 1 with a message on stderr when the library
// cannot be loaded.
int RunQtPartLibrary(const QtPartRun& run);

}  // namespace vestra
