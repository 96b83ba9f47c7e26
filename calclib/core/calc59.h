// Calculation by Р Газпром 5.9-2010 (method 2): from two or three analyses
// of one gas, the mean composition with its expanded uncertainty and spread
// check, volume and mass fractions, and the GOST 31369-2008 properties of the
// gas with their spread and uncertainty columns.
//
// The calculation exists in two builds that differ in a few points: the
// export CalcControlCalc59DLL of libVestraCalc59.so, and the main program's
// own build that the calculation driver runs for method 2. Both are this one
// implementation; Calc59Build selects the differences:
//   - uncertainty decimals of the mean and the fractions: library
//     UncertaintyDecimalsSimple, main program UncertaintyDecimals;
//   - estimate note of the property block: library only while the result is
//     valid, main program for every mean outside its Note 5 interval;
//   - an invalid result: the library blanks the whole property block, the
//     main program keeps values, spread and molar uncertainties and skips the
//     remaining uncertainties;
//   - the header's method code: the library's built-in code, or the main
//     program's current method.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/calcreport.h"
#include "common/workrecord.h"

namespace vestra {

enum class Calc59Build : uint8_t { Library, MainProgram };

// The whole calculation: reads the work record's input stream (two or three
// analysis records; more are ignored) and writes the result into its output
// stream: header, method-2 record, lines with their third-analysis cells,
// property pair. `methodCode` goes into the header's bMethodCode.
void CalcPetroleumGas59(TYPE_DATA_ALL_DLL& work, Calc59Build build, uint8_t methodCode);

// Library entry (built-in method code `code`).
void CalcControlCalc59(TYPE_DATA_ALL_DLL* work, TMethodType code);

// Row of component position i in the method's norm tables (its Row59 - 1),
// or -1 when it has no reference entry or the method has no norms for it.
int Row59Index(const TYPE_DATA_ALL_DLL& work, int i);

// What the property step needs of the component lines.
struct Calc59Lines {
  int analyses = 0;                // N
  int measured = 0;                // B: lines 0..B-1 measured, B..C-1 appended
  std::span<const double> mean;    // mean mole fraction, %
  std::span<const double> U;       // expanded uncertainty of the mean, % (0 = none)
  std::span<const double> spread;  // |x1 - x2| / 100
  std::span<const double> addedUncert;  // appended lines: mean given uncertainty, % (by line)
  std::span<const std::string> names;   // line names (Windows-1251)
};

// The property block: fills both blocks (zeroed first) and stores the three
// property messages into the header at offset 0 of the output stream.
void CalcPetroleumGas59Core(const TYPE_DATA_ALL_DLL& work, Calc59Build build, const Calc59Lines& lines,
                            bool notValid, INFORM_REPORT_PARAM& param, INFORM_REPORT_PARAM_KCAL& kcal);

}  // namespace vestra
