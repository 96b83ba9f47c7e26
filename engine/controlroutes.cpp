/*
 * Picks the calculation-library export for each control operation of the current method. Four
 * tables indexed by CurrentMethod feed four getters, and stability control always uses one
 * routine. A null export is refused through RefusedControl, which sets LastErrorText and
 * OperationNotCarried and then shows the text. NotCarried gives the same failure when a result's
 * first message equals the library's not-available sentence. ControlSettings supplies the
 * instrument settings that method 9's accuracy control reads.
 */
#include "engine/controlroutes.h"

#include "calclib/core/standin.h"
#include "calclib/libs/exports.h"
#include "engine/globals.h"
#include "engine/shellglobals.h"
#include "engine/shellport.h"

namespace vestra {

// Returns the loaded state whenever CurrentChromState is set. Otherwise it returns a fallback that
// is built once on first use, is zero except for LabQuality 10.0, and lives for the rest of the
// program.
const SYSSTATE_CHROM& ControlSettings() {
  static const SYSSTATE_CHROM none = [] {
    SYSSTATE_CHROM s{};
    s.LabQuality = 10.0;
    return s;
  }();
  return CurrentChromState != nullptr ? *CurrentChromState : none;
}

namespace {

// The export of each operation, by method; nullptr: none.
constexpr ControlRoutine kGradExports[kMethodCount] = {
    CalcControlGrad30DLL,      // 0
    CalcControlGrad36DLL,      // 1
    CalcControlGrad59DLL,      // 2
    CalcControlGrad268DLL,     // 3, with the oxygen variant
    CalcControlGrad269DLL,     // 4
    CalcControlGrad268_16DLL,  // 5
    CalcControlGrad63DLL,      // 6
    CalcControlGrad29306DLL,   // 7
    CalcControlGrad76DLL,      // 8
    CalcControlGrad15152DLL,   // 9
};

// Slot 9 is a captureless lambda that converts to ControlRoutine. It reads LabQuality at each
// call, not when the table is built, so settings loaded later are used.
constexpr ControlRoutine kAccuracyExports[kMethodCount] = {
    CalcControlAccuracy30DLL,      // 0
    CalcControlAccuracy36DLL,      // 1
    CalcControlAccuracy59DLL,      // 2
    CalcControlAccuracy268DLL,     // 3, with the oxygen variant
    CalcControlAccuracy269DLL,     // 4
    CalcControlAccuracy268_16DLL,  // 5
    CalcControlAccuracy63DLL,      // 6
    CalcControlAccuracy29306DLL,   // 7
    CalcControlAccuracy76DLL,      // 8
    [](TYPE_DATA_ALL_DLL* w) { CalcControlAccuracy15152DLL(w, ControlSettings().LabQuality); },  // 9
};

// A null slot makes CorrectExport return nullptr for methods 3, 4, 5 and 7, so the driver refuses
// correctness control for them.
constexpr ControlRoutine kCorrectExports[kMethodCount] = {
    CalcControlCorrect30DLL,  // 0
    CalcControlCorrect36DLL,  // 1
    CalcControlCorrect59DLL,  // 2
    nullptr,                  // 3 first calibration control instead
    nullptr,                  // 4 first calibration control instead
    nullptr,                  // 5 first calibration control instead
    CalcControlCorrect63DLL,  // 6
    nullptr,                  // 7 no acceptability control
    CalcControlCorrect76DLL,  // 8
    CalcControlCorrect15152DLL,  // 9
};

// Only methods 3 to 5 have a first calibration control; every other method gets nullptr and is
// refused.
constexpr ControlRoutine kFirstGradExports[kMethodCount] = {
    nullptr, nullptr, nullptr,
    CalcControlFirstGrad268DLL,     // 3, with the oxygen variant
    CalcControlFirstGrad269DLL,     // 4
    CalcControlFirstGrad268_16DLL,  // 5
    nullptr, nullptr, nullptr, nullptr,
};



// A CurrentMethod past the table, such as 10, gives nullptr instead of reading beyond the array,
// so it is refused like a method without the export.
ControlRoutine ExportOf(const ControlRoutine (&table)[kMethodCount]) {
  return CurrentMethod < kMethodCount ? table[CurrentMethod] : nullptr;
}

}  // namespace

ControlRoutine GradExport() { return ExportOf(kGradExports); }
ControlRoutine AccuracyExport() { return ExportOf(kAccuracyExports); }
ControlRoutine CorrectExport() { return ExportOf(kCorrectExports); }
ControlRoutine FirstGradExport() { return ExportOf(kFirstGradExports); }
// Ignores CurrentMethod and is never null, so stability control is never refused.
ControlRoutine StabGradExport() { return CalcControlStabGrad15152DLL; }

namespace {

// The failure of an operation this installation does not carry.
void FailNotCarried(LibOperation op, TMethodType method) {
  // The text is stored before the flag is set and the message shown, so the shown message and
  // LastErrorText always agree.
  LastErrorText = NotAvailableSentence(op, method);
  OperationNotCarried = true;
  ShowErrorMessage(LastErrorText);
}

}  // namespace

// A non-null routine returns false with no side effects.
bool RefusedControl(ControlRoutine routine, LibOperation op, TMethodType method) {
  if (routine != nullptr) return false;
  FailNotCarried(op, method);
  return true;
}
bool RefusedControl(ControlRoutine routine, LibOperation op) {
  return RefusedControl(routine, op, static_cast<TMethodType>(CurrentMethod));
}

// A code of kMethodCount or more returns false before any sentence is built. Otherwise only an
// exact match with the method's sentence counts as not carried.
bool NotCarried(std::string_view firstMessage, uint8_t methodCode, LibOperation op) {
  if (methodCode >= kMethodCount) return false;
  const auto method = static_cast<TMethodType>(methodCode);
  if (firstMessage != NotAvailableSentence(op, method)) return false;
  FailNotCarried(op, method);
  return true;
}

}  // namespace vestra
