/*
 * Builds the shared cells of a result line: the per-analysis texts and the mean of a component,
 * the mean given uncertainty of an appended line, number texts cut to the cell width, and the
 * mole, mass and volume fraction texts. Callers fill a LineValues with mean and U while building
 * lines. They then fill mass, normalise it with NormalizeTo100 and format all fractions through
 * FractionCellTexts, whose decimals follow each line's uncertainty.
 */
#include "calclib/core/calclines.h"

#include <limits>

#include "calclib/core/libframe.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/resultcells.h"

namespace vestra {

namespace {

// A text longer than kNumberTextMax is truncated to that length so it fits the cell.
std::string Cut(std::string t) {
  if (t.size() > static_cast<std::size_t>(kNumberTextMax)) t.resize(kNumberTextMax);
  return t;
}

}  // namespace

double AnalysisTextsAndMean(const AnalysisInput& in, int i, MeasuredField field, int32_t digits,
                            INFORM_REPORT_CALC_ONECOMP& line) {
  const int n = in.Count();
  double sum = 0;
  // Only two text cells exist: analysis 0 writes Calc_szConcBegin1 and every later one writes
  // Calc_szConcBegin2. A third analysis therefore overwrites the second's text, but it still
  // counts in the mean.
  for (int j = 0; j < n; ++j) {
    const TYPE_DATA_CHROM_DLL& rec = in.Record(j);
    const double x = field == MeasuredField::ConcNorm ? rec.ConcNorm[i] : rec.Conc[i];
    SetFieldText(j == 0 ? line.Calc_szConcBegin1 : line.Calc_szConcBegin2, NumberText(digits, x));
    sum += x;
  }
  // With no analyses the mean is 0, so nothing is divided by zero.
  return n > 0 ? sum / n : 0;
}

void AppendedLineUncertainty(const TYPE_DATA_ALL_DLL& work, const AnalysisInput& in, int i, int measured,
                             bool hasRow, LineValues& v, MessageText& noUncert,
                             INFORM_REPORT_CALC_ONECOMP& line) {
  const double added = AddedUncertaintyMean(in, i, measured);
  const std::size_t k = static_cast<std::size_t>(i);
  // A zero mean given uncertainty counts as none. The line is then named in noUncert only when it
  // has a norm row.
  if (added != 0) {
    const double mean = v.mean[k];
    v.U[k] = added;
    SetFieldText(line.Calc_szExpandError, CellGeneralText(added));
    SetFieldText(line.Calc_szConc, work.DigitNoGost != 0 ? NumberText(work.NumDigit, mean) : CellGeneralText(mean));
  } else if (hasRow) {
    noUncert.Add(in.LineName(i));
  }
}

double AddedUncertaintyMean(const AnalysisInput& in, int i, int measured) {
  const int k = i - measured;
  if (in.Empty() || k < 0 || k >= kMaxExtra) return 0;
  double sum = 0;
  for (int j = 0; j < in.Count(); ++j) sum += in.Record(j).AddedUncert[k];
  return sum / in.Count();
}

std::string CellFixedText(double v, int decimals) { return Cut(FixedNumberText(v, decimals)); }

std::string CellGeneralText(double v) { return Cut(GeneralNumberText(v)); }

ComponentGasData PositionGasData(const TYPE_DATA_ALL_DLL& work, int i) {
  const int entry = LibEntryIndex(work, i);
  if (entry < 0) return {};
  return ComponentGasDataAt(work.CompProperty[entry], work.FireTemp, work.MesurTemp);
}

void NormalizeTo100(std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  // An all-zero sum makes every entry NaN instead of dividing by zero.
  for (double& x : v) x = sum == 0 ? std::numeric_limits<double>::quiet_NaN() : 100 * x / sum;
}

double MassConcentration(double vol, double M, double kelvin) { return 16.04 * vol * M * 760 / (kelvin * 100); }

// U is scaled by value / mean, e.g. value 40, U 0.2, mean 20 gives 0.4; a zero mean gives 0.
double ScaledUncertainty(double value, double U, double mean) { return mean == 0 ? 0 : value * U / mean; }

std::string FractionText(int numDigit, bool digitNoGost, UncertaintyRule rule, double value, double U,
                         double uValue) {
  // Under DigitNoGost, or with no uncertainty, the text uses NumDigit. Otherwise the rule picks
  // the decimals from uValue.
  if (digitNoGost || U == 0) return NumberText(numDigit, value);
  return CellFixedText(value, UncertaintyDecimalsBy(rule, uValue));
}

void FractionCellTexts(const TYPE_DATA_ALL_DLL& work, UncertaintyRule rule, const LineValues& v, int i,
                       INFORM_REPORT_CALC_ONECOMP& line) {
  const std::size_t k = static_cast<std::size_t>(i);
  const bool noGost = work.DigitNoGost != 0;
  const double mean = v.mean[k], U = v.U[k];
  // Every fraction checks the mole-fraction U for "no uncertainty", but takes its decimals from
  // its own scaled uncertainty.
  auto text = [&](double value, double uValue) {
    return FractionText(work.NumDigit, noGost, rule, value, U, uValue);
  };
  SetFieldText(line.Calc_szConcMol, text(mean, U));
  SetFieldText(line.Calc_szConcMas, text(v.mass[k], ScaledUncertainty(v.mass[k], U, mean)));
  SetFieldText(line.Calc_szConcVol, text(v.vol[k], ScaledUncertainty(v.vol[k], U, mean)));
}

}  // namespace vestra
