// The calculations that the method libraries carry themselves: each reads
// the analyses of the work record's input stream and leaves its whole result
// (header, one line per component, the two property blocks) in the output
// stream. The method code is always an explicit argument; the library's
// export passes its built-in code.
#pragma once

#include <span>

#include "common/calcreport.h"
#include "common/workrecord.h"

namespace vestra {

// МИ 01.11.30 (code 0) and МИ 01.11.36 (code 1): mean of two analyses with
// its expanded uncertainty and difference check, volume and mass fractions,
// mass concentration, the properties with their convergence and uncertainty.
void CalcControlCalc30(TYPE_DATA_ALL_DLL* work, TMethodType code);

// Property blocks of CalcControlCalc30 from the line values: mean[i] (%),
// spread[i] = |x1 − x2| / 100 and p[i], the relative expanded uncertainty of
// a normed line within its range as a fraction (0 otherwise). Stores the
// property findings into the header in the output stream when they suppress
// the uncertainty.
void CalcCore30(const TYPE_DATA_ALL_DLL& work, TMethodType code, INFORM_REPORT_PARAM& param,
                INFORM_REPORT_PARAM_KCAL& kcal, std::span<const double> mean,
                std::span<const double> spread, std::span<const double> p);

// МИ 01.11.76 (code 8).
void CalcControlCalc76(TYPE_DATA_ALL_DLL* work, TMethodType code);

// Real-gas property block of МИ 01.11.76 from the means (%) and volume
// fractions (the means themselves for this method).
void CalcCore76(const TYPE_DATA_ALL_DLL& work, TMethodType code, INFORM_REPORT_PARAM& param,
                INFORM_REPORT_PARAM_KCAL& kcal, std::span<const double> mean, std::span<const double> vol);

// The calorific values that МИ 01.11.76 takes for a reference entry. For
// the entries that the method tabulates (ownVolume): the molar values at
// 25 °C combustion (Hs25/Hi25 of the reference table) and the method's own
// volume-basis values at 20 °C metering. For any other entry: the molar
// values of the 20 °C group, and the volume basis from its molar values at
// 25 °C times the molar density at 20 °C. All zero outside the table.
struct Calorific76 {
  double Hs = 0, Hi = 0;    // molar, kJ/mol
  double Hvs = 0, Hvi = 0;  // volume basis, MJ/m3
  bool ownVolume = false;
};
Calorific76 MethodCalorific76(int entry);

// МИ ФР.1.31.2013.15152 (code 9): the first analysis only, mole fraction and
// uncertainty per component, range and no-data findings; empty blocks.
void CalcControlCalc15152(TYPE_DATA_ALL_DLL* work, TMethodType code);

// М-МВИ-268-13 (code 3) and М-МВИ-269-13 (code 4), with the 5683-byte header.
void CalcControlCalc268(TYPE_DATA_ALL_DLL* work, TMethodType code);

}  // namespace vestra
