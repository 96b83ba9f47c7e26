// Steps that the library calculations (МИ 01.11.30 / 01.11.36, МИ 01.11.76,
// МИ ФР.1.31.2013.15152, М-МВИ-268-13 / 269-13) share while they build their
// component lines: cell texts, component values at the calculation's
// temperatures, fractions normalised to 100, the texts of the second pass.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "calclib/core/gasprops.h"
#include "calclib/core/gaspropstext.h"
#include "calclib/core/libframe.h"
#include "calclib/core/numtext.h"
#include "common/calcreport.h"
#include "common/workrecord.h"

namespace vestra {

// Per-line values of a calculation, indexed by line.
struct LineValues {
  std::vector<double> mean;    // mean mole fraction, %
  std::vector<double> spread;  // |x1 − x2| / 100
  std::vector<double> U;       // expanded uncertainty of the mean, % (0: none)
  std::vector<double> mass;    // mass fraction, %
  std::vector<double> vol;     // volume fraction, %
  explicit LineValues(int count)
      : mean(Size(count)), spread(Size(count)), U(Size(count)), mass(Size(count)), vol(Size(count)) {}
  static std::size_t Size(int count) { return count > 0 ? static_cast<std::size_t>(count) : 0; }
};

// The per-analysis texts of line i (Calc_szConcBegin1 and 2, `digits` as
// NumDigit) of the analyses' values `field` (Conc or ConcNorm), and their
// mean; 0 without analyses.
double AnalysisTextsAndMean(const AnalysisInput& in, int i, MeasuredField field, int32_t digits,
                            INFORM_REPORT_CALC_ONECOMP& line);

// An appended line (position i from `measured` on): with an uncertainty given
// by the analyses (their mean ā ≠ 0), U_i = ā and the uncertainty and the
// mean are general texts (the mean as NumDigit with DigitNoGost); without
// one, a line whose component has a row of the method is named in
// `noUncert`.
void AppendedLineUncertainty(const TYPE_DATA_ALL_DLL& work, const AnalysisInput& in, int i, int measured,
                             bool hasRow, LineValues& v, MessageText& noUncert,
                             INFORM_REPORT_CALC_ONECOMP& line);

// Mean over the analyses of the uncertainty given for the appended component
// at position i (positions from `measured` on are appended), %.
double AddedUncertaintyMean(const AnalysisInput& in, int i, int measured);

// Fixed text of v with `decimals` decimals, cut to the 14 characters of a cell.
std::string CellFixedText(double v, int decimals);
// General text of v, cut to 14 characters.
std::string CellGeneralText(double v);

// Values of the reference entry of component position i at the work
// record's combustion and metering temperatures; zeros when the position has
// no entry in the table.
ComponentGasData PositionGasData(const TYPE_DATA_ALL_DLL& work, int i);

// Each value v_i = 100 · v_i / Σ v. A sum of 0 leaves no value (NaN, shown
// as " -") rather than a division by zero.
void NormalizeTo100(std::vector<double>& v);

// Mass concentration of a component from its volume fraction vol (%) and
// molar mass M at the metering temperature `kelvin`:
//   c = 16.04 · vol · M · 760 / (T · 100)
double MassConcentration(double vol, double M, double kelvin);

// The uncertainty that a fraction derived from a mean inherits:
// value · U / mean, or 0 when the mean is 0 (its decimals then follow an
// uncertainty of 0 instead of a division by zero).
double ScaledUncertainty(double value, double U, double mean);

// Text of a fraction in the second pass of a calculation: the number text
// with `numDigit` decimals, or, when the method's rounding applies
// (digitNoGost clear and the line's uncertainty U not 0), the fixed text with
// the decimals of the uncertainty `uValue` that the fraction inherits.
std::string FractionText(int numDigit, bool digitNoGost, UncertaintyRule rule, double value, double U,
                         double uValue);

// Second-pass texts of line i: Calc_szConcMol, Calc_szConcMas and
// Calc_szConcVol from v.mean, v.mass and v.vol, rounded to the line's
// uncertainty v.U (and, for the fractions, to the share of it that they
// inherit) by `rule` unless DigitNoGost is set.
void FractionCellTexts(const TYPE_DATA_ALL_DLL& work, UncertaintyRule rule, const LineValues& v, int i,
                       INFORM_REPORT_CALC_ONECOMP& line);

}  // namespace vestra
