// Measurement quality control: a verification gas mixture of certified
// composition is analysed (twice; once for МИ ФР.1.31.2013.15152 and for
// М-МВИ-268-13 in single-analysis mode) and every component's measured mole
// fractions are held against each other, against the certified value and
// against the method's ranges. The result is INFORM_REPORT_ACCURACY with one
// INFORM_REPORT_ACCURACY_ONECOMP per component in the output stream.
#pragma once

#include "common/workrecord.h"

namespace vestra {

// The laboratory quality index (%) that the settings hold by default.
constexpr double kDefaultLabQuality = 10.0;

// Quality control of the library with the given built-in method code:
//   0 МИ 01.11.30        repeatability, trueness (0.84 on trueness only)
//   2 Р Газпром 5.9-2010 reproducibility of the two analyses
//   3, 4 М-МВИ-268/269-13 reference-gas error, minimum content, trueness
//   8 МИ 01.11.76        repeatability and trueness (0.84 on both, 1.96)
//   9 МИ ФР.1.31.2013.15152 trueness against the laboratory quality index
// `labQuality` (%) is read by code 9 only. Any other code writes the
// not-available result of the stand-in libraries.
void CalcControlAccuracy(TYPE_DATA_ALL_DLL* work, TMethodType code,
                         double labQuality = kDefaultLabQuality);

}  // namespace vestra
