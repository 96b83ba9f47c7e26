// Which export of the calculation libraries serves each control operation of
// each method, the refusal of an operation that has none, and the one
// judgement of an operation that this installation does not carry.
#pragma once

#include <cstdint>
#include <string_view>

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

// True (LastErrorText set to the "not available" sentence and shown,
// OperationNotCarried set) when `routine` is null; `method` defaults to
// CurrentMethod.
bool RefusedControl(ControlRoutine routine, LibOperation op, TMethodType method);
bool RefusedControl(ControlRoutine routine, LibOperation op);

// Whether the library that wrote a result did not carry the operation: its
// first message slot (`firstMessage`) is the library's own sentence
// "<операция> по <методика> недоступен в данной установке" for `op` and the
// result's method code. Such a result holds no values and its verdict means
// nothing: the operation failed. LastErrorText then holds the sentence,
// OperationNotCarried is set and the sentence is shown; the driver computes
// nothing from the result, keeps its report stream, marks no chromatogram
// and fills no archive row.
bool NotCarried(std::string_view firstMessage, uint8_t methodCode, LibOperation op);

// Settings of the instrument in use (zero defaults before any are loaded;
// the quality index then has its default 10.0).
const SYSSTATE_CHROM& ControlSettings();

}  // namespace vestra
