// The main program's own calculation of the natural-gas methods
// М-МВИ-268-13 (3), М-МВИ-269-13 (4) and МИ 268-16 (5): the measurement
// result per component from one or two analyses, and the gas properties by
// GOST 31369-2008 with their convergence and expanded uncertainty.
#pragma once

#include <array>
#include <span>
#include <string>

#include "calclib/core/normtables.h"
#include "common/calcreport.h"
#include "common/workrecord.h"

namespace vestra {

// The main program's norm tables of МИ 268-16 (by Row268_16; Кислород gets
// row 12 from the start-up patch of the reference table for method 5).
extern const std::array<RangeRow, 12> RangeTableMi268_16;
extern const std::array<double, 12> RangeWidenLimitMi268_16;  // high limits that are widened
extern const std::array<LinearRow, 12> UncertCoefMi268_16;
extern const std::array<LinearRow, 12> DivergCoefMi268_16;
extern const NaturalGasNorms NaturalGasNormsMi268_16;

// Analysis records that the calculation uses; further records are ignored.
constexpr int kMaxNaturalGasAnalyses = 2;

// The norms the calculation of `method` uses (3: the 268 variant, or the
// 268-16 variant when singleAnalysis is 1; 4: the 269 variant; 5: the
// МИ 268-16 tables above); nullptr for any other method.
const NaturalGasNorms* InProgramNaturalGasNorms(TMethodType method, uint8_t singleAnalysis);

// Property blocks of the gas from the final composition: x[i] the mole
// fraction (%), dx[i] = |x1 − x2| / 100 of two analyses, u[i] the expanded
// uncertainty of x[i] (%). Fills both blocks (every cell " -" first) and
// stores the findings of the uncertainty in szPropMessage of the header in
// the output stream. `method` chooses the norms and texts (3, 4 or 5).
void CalcNaturalGasCore(const TYPE_DATA_ALL_DLL& work, TMethodType method, INFORM_REPORT_PARAM& param,
                        INFORM_REPORT_PARAM_KCAL& kcal, std::span<const double> x,
                        std::span<const double> dx, std::span<const double> u);

// The same for the current method of the settings (CurrentMethod).
void CalcNaturalGasCore(const TYPE_DATA_ALL_DLL& work, INFORM_REPORT_PARAM& param, INFORM_REPORT_PARAM_KCAL& kcal,
                        std::span<const double> x, std::span<const double> dx, std::span<const double> u);

// Text of a property uncertainty u for the current method: МИ 268-16 shows
// 1.05 u; FormatNumberText(numDigit) with digitNoGost, else the fixed text
// with UncertaintyDecimals decimals; at most 14 characters.
std::string FormatUncertaintyText(double u, uint8_t digitNoGost, int32_t numDigit);

// The calculation of `method` (3 to 5): leaves the header, one line per
// component and both property blocks in the output stream; sets bit 0x80 of
// CalcErrorBits when a mole fraction is outside its range. Uses the first two
// analysis records when the input holds more.
void CalcNaturalGas(TYPE_DATA_ALL_DLL* work, TMethodType method);
// The same for the current method of the settings (CurrentMethod).
void CalcNaturalGas(TYPE_DATA_ALL_DLL* work);

}  // namespace vestra
