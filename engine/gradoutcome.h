// What calibration control decides beyond the library's results: the error
// bits of the natural-gas methods, the verdict, and in the automatic run the
// protocol written into the three calibration chromatograms.
#pragma once

#include <cstdint>

#include "common/controlreport.h"

namespace vestra {

// Sets GradErrorBits from the messages of the header (methods 3 to 5 only).
void SetGradErrorBits(const INFORM_REPORT_GRAD& h);

// kControlDone when the result says "не удовлетворяет" or has an out-of-range
// message, kControlPositive otherwise.
int32_t GradVerdictOf(const INFORM_REPORT_GRAD& h);

// Methods whose calibration control writes its protocol into the
// calibration chromatograms of the automatic run.
bool WritesGradProtocol(int method);

// The protocol, result flags and parallel names into the three calibration
// chromatograms; false (LastErrorText and bit 0x2 set) when a write failed.
// `noParallel`: the first chromatogram had no parallel names yet.
bool WriteGradProtocols(const GradResult& r, int32_t verdict, bool noParallel);

}  // namespace vestra
