// The engine state that the driver tests set up and leave behind: the
// method with its component table, a window run with nothing pending, and
// the reset after each case.
#pragma once

#include <cstdint>

#include "engine/comprows.h"
#include "engine/globals.h"
#include "engine/shellglobals.h"

namespace drivertest {

// CurrentMethod, with the component table loaded and its rows for the method.
inline void SetMethod(int method) {
  vestra::CurrentMethod = static_cast<uint8_t>(method);
  vestra::LoadComponentTable();
  vestra::PatchComponentRows();
}

// A window run (not automatic, several analyses) with no error bits, no
// error text and no chromatogram written yet.
inline void StartWindowRun() {
  vestra::AutomaticRun = 0;
  vestra::AutomaticRunCalc = 0;
  vestra::SingleAnalysisMode = 0;
  vestra::CalcErrorBits = 0;
  vestra::GradErrorBits = 0;
  vestra::LastErrorText.clear();
  vestra::RunChromWritten = {};
}

// No settings, no automatic run, no archive record; the engine's globals
// (run names, error text and bits, work record, open chromatogram) reset.
inline void ResetDriverState() {
  vestra::CurrentChromState = nullptr;
  vestra::GeneralState = nullptr;
  vestra::AutomaticRun = 0;
  vestra::AutomaticRunCalc = 0;
  vestra::ArchiveRecord = nullptr;
  vestra::ResetEngineGlobals();
}

}  // namespace drivertest
