// The entry of libVestraPrintQt.so, the printing program's Qt part, which
// the program opens only for a request that needs Qt (qtloader.h).
#include "printer/app/printapp.h"

extern "C" int VestraPrintQtRun(const vestra::QtPartRun* run) { return vestra::RunQtPart(*run); }
