// The chromatograms of an operation: how many, their paths on disk and
// their names as messages show them, from the tab's saved selection in a
// window run or from the run's names in an automatic run.
#pragma once

#include <string>

#include "common/workrecord.h"

namespace vestra {

// Number of chromatograms of an operation: the tab's saved selection count
// (at most 10) in a window run; in an automatic run 3 for calibration
// control, else 2, or 1 in single-analysis mode or for method 9.
int OperationChromCount(TOperationKind kind);

// Path on disk of chromatogram i of the operation: in a window run the tab's
// folder and the file name of the tab's list item at saved selection i; in an
// automatic run RunChromNames[i]. Empty when there is no such chromatogram.
std::string OperationChromPath(TOperationKind kind, int i);

// The file name, without folder, of chromatogram i of the operation as
// messages show it (Windows-1251).
std::string ChromMessageName(TOperationKind kind, int i);

// The message of the last failed ReadChromFile of chromatogram i (see
// ChromReadErrorText) with that name (Windows-1251).
std::string UnreadableChromMessage(TOperationKind kind, int i);

// Whether the last failed ReadChromFile could not use its file because
// another program held it past the wait's bound or an undo record that
// stays keeps it unread: the file itself may be sound.
bool ChromReadHeld();

}  // namespace vestra
