// The calculation driver: one calculation of the current method over the
// chosen analyses (the calculation tab's selection, or the automatic run's
// chromatograms), from the work record to the result lists, the report
// stream, the verdict and, in an automatic run, the protocols written into
// the chromatograms and the archive row.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/calcreport.h"
#include "common/errorbits.h"

namespace vestra {

// Verdicts of RunCalc.
constexpr int32_t kCalcFailed = 0;    // nothing computed, or a protocol could not be written
constexpr int32_t kCalcNegative = 1;  // done, acceptability verdict negative
constexpr int32_t kCalcPositive = 2;  // done, acceptability verdict positive

// The plus-minus sign (Windows-1251 0xB1).
inline constexpr char kPlusMinus[] = "\xB1";

// The 16 row labels of the property list (Windows-1251, each beginning with
// a blank).
constexpr int kParamGasLabelCount = 16;
const std::array<std::string, kParamGasLabelCount>& ParamGasLabels();

// Puts the plus-minus sign in front of cells 2 and 3 of a property row that
// hold no " -" (an empty cell becomes the sign alone), cut to 14 characters.
void PrefixPlusMinusCells(INFORM_REPORT_PARAM_ROW& row);
// The same for the 22 rows of the property block and, when the instrument
// shows kcal values, the 8 rows of the kcal block.
void PrefixPlusMinusBlocks(INFORM_REPORT_PARAM& param, INFORM_REPORT_PARAM_KCAL& kcal);

// Carries out one calculation; returns kCalcFailed, kCalcNegative or
// kCalcPositive (LastErrorText holds the reason of a failure).
int32_t RunCalc();

}  // namespace vestra
