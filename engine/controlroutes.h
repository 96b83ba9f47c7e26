// Which export of the calculation libraries serves each control operation of
// each method, and the refusal of an operation that has none.
#pragma once

#include "calclib/core/libframe.h"
#include "common/sysstate.h"
#include "common/workrecord.h"

namespace vestra {

using ControlRoutine = void (*)(TYPE_DATA_ALL_DLL*);

// The export of the operation for CurrentMethod; nullptr when the method has
// none (the driver then refuses the operation and computes nothing).
ControlRoutine GradExport();
ControlRoutine AccuracyExport();
ControlRoutine CorrectExport();
ControlRoutine FirstGradExport();
// Stability control runs the МИ ФР.1.31.2013.15152 procedure for every method.
ControlRoutine StabGradExport();

// True (LastErrorText set to the "not available" sentence and shown) when
// `routine` is null; `method` defaults to CurrentMethod.
bool RefusedControl(ControlRoutine routine, LibOperation op, TMethodType method);
bool RefusedControl(ControlRoutine routine, LibOperation op);

// Settings of the instrument in use (zero defaults before any are loaded;
// the quality index then has its default 10.0).
const SYSSTATE_CHROM& ControlSettings();

}  // namespace vestra
