// The control-procedure drivers: calibration control, measurement quality
// control, acceptability control, first calibration control and calibration
// stability control of the current method, from the work record to the
// result lists with their out-of-norm flags and the report stream of the
// operation; calibration control also in the automatic run, where it decides
// a verdict, sets error bits and writes its protocol into the calibration
// chromatograms.
#pragma once

#include <cstdint>

#include "common/errorbits.h"

namespace vestra {

// Results of the drivers.
constexpr int32_t kControlFailed = 0;    // not prepared, or a protocol could not be written
constexpr int32_t kControlDone = 1;      // done (calibration control: verdict negative)
constexpr int32_t kControlPositive = 2;  // calibration control done, verdict positive

// Each driver reads CurrentMethod, SingleAnalysisMode, AutomaticRun,
// AutomaticRunCalc, CurrentChromState and, in an automatic run,
// RunChromNames and RunResultNames. LastErrorText holds the reason of a
// result 0.
int32_t RunControlGrad();
int32_t RunControlAccuracy();
// Methods 0, 1, 2, 6, 8 and 9; the others are refused.
int32_t RunControlCorrect();
// Methods 3 to 5; the others are refused.
int32_t RunControlFirstGrad();
// The stability procedure of the МИ ФР.1.31.2013.15152 library, whatever the
// current method.
int32_t RunControlStabGrad();

}  // namespace vestra
