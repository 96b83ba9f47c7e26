// Acceptability control: two analyses of the same gas agree well enough for
// their mean to be accepted when, component by component, the calibration,
// the method's coverage and its range hold and their difference stays within
// the method's limit (МИ 01.11.76 also holds the mean against the certified
// value of a control gas mixture). The result is INFORM_REPORT_CONTROL with
// one line per component: INFORM_REPORT_CONTROL_ONECOMP, or
// INFORM_REPORT_CONTROL_76_ONECOMP for МИ 01.11.76.
#pragma once

#include "common/workrecord.h"

namespace vestra {

// Acceptability control of the library with the given built-in method code:
//   0 МИ 01.11.30        difference against a band, with the 0.84 factor
//   2 Р Газпром 5.9-2010 difference against the reproducibility table
//   8 МИ 01.11.76        difference against a band; mean against certified
//   9 МИ ФР.1.31.2013.15152 difference against 28 % of the mean
// Any other code writes the not-available result of the stand-in libraries.
void CalcControlCorrect(TYPE_DATA_ALL_DLL* work, TMethodType code);

}  // namespace vestra
