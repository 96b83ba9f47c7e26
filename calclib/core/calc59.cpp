/*
 * Builds the Р Газпром 5.9-2010 result from the stored analyses. ComputeLine handles each
 * component in order: mean, relative spread, range and uncertainty, and a calibration-gas check.
 * It writes each line to the stream at once. Its numbers are kept in a LineData vector, and
 * Messages collects the names of failing components. ComputeFractions then derives mass and volume
 * shares, and FinishFractions reads every line back to add them. That read-back only works after
 * every line is written. The property blocks come from CalcPetroleumGas59Core. Last, the header
 * and the INFORM_REPORT_CALC_59 record are read again and rewritten with the messages and note
 * flags.
 */
#include "calclib/core/calc59.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "calclib/core/gasprops.h"
#include "calclib/core/gaspropstext.h"
#include "calclib/core/libframe.h"
#include "calclib/core/normtables.h"
#include "calclib/core/numtext.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"

namespace vestra {

namespace {

// Every read and write of this result goes through this layout byte, so lines written in one pass
// are found again at the same offsets in the next.
constexpr uint8_t kLayout59 = static_cast<uint8_t>(TMethodType::mt_59);

// The main-program build rounds by kMainProgramNumberTextRules and the library build by the
// library rules of mt_59, so one uncertainty can get different decimals in each build.
int32_t Decimals(Calc59Build build, double u) {
  const NumberTextRules rules = build == Calc59Build::MainProgram
                                    ? kMainProgramNumberTextRules
                                    : LibraryNumberTextRules(TMethodType::mt_59);
  return UncertaintyDecimalsBy(rules.uncertainty, u);
}

template <std::size_t N>
void SetText(char (&cell)[N], const std::string& text) { SetFieldText(cell, text); }

void SetNumber(char* cell, const TYPE_DATA_ALL_DLL& work, double x) { FormatNumberText(work.NumDigit, x, cell); }

// Relative spread of the analyses of one line, %: N = 2: |x1 - x2| 2 100 / (x1 + x2);
// N = 3: (max - min) 3 100 / (x1 + x2 + x3); 0 when the sum is 0.
double RelativeSpread(const std::vector<double>& x) {
  double sum = 0;
  for (double v : x) sum += v;
  // A single analysis, or a zero sum, gives 0. Example: {2.0, 2.2} gives 0.2 · 2 · 100 / 4.2 ≈
  // 9.52 %, and {1.0, 1.1, 1.2} gives 0.2 · 3 · 100 / 3.3 ≈ 18.18 %.
  if (sum == 0 || x.size() < 2) return 0;
  const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
  return (*hi - *lo) * static_cast<double>(x.size()) * 100 / sum;
}

// Per-line results that the later steps need.
struct LineData {
  bool measured = false;
  // One index serves RangeTable59, UncertaintyTable59, Spread2Table59, Spread3Table59 and
  // Note5Table59. Only measured lines look one up.
  int row = -1;            // norm-table row, -1 = none
  double mean = 0;         // %
  double U = 0;            // expanded uncertainty of the mean, %
  double addedUncert = 0;  // appended line: mean given uncertainty, %
  // This uses only the first two analyses, even when there are three.
  double spread = 0;       // |x1 - x2| / 100
  double mass = 0, vol = 0;
  std::string name;
  // The third analysis's text goes here, not into the common line, and is written beside the line
  // each time it is stored.
  INFORM_REPORT_CALC_59_ONECOMP third{};
};

// Each slot is stored in szCalcMessage 0 to 3, in this order. airCorrected is a sentence without
// names, raised by Fail().
struct Messages {
  MessageText noData{NoDataSentence(TMethodType::mt_59)};
  MessageText range{W("Значение молярной доли за пределами диапазона Р Газпром 5.9-2010: ")};
  MessageText gasDeviation{W("Не удовлетворяют требованиям относительного отклонения градуировочного газа и пробы: ")};
  MessageText airCorrected{W("Молярная доля азота откорректирована на воздух")};
};

// The calibration-gas check of a line: the first calibration point's
// certified value against every deviation band that holds the mean (a mean
// on a shared bound is tested against both bands and named once per failing
// band).
void CheckCalibrationGas(const TYPE_DATA_CHROM_DLL& last, int i, double mean, const std::string& name,
                         Messages& msg) {
  if (last.GradCount[i] == 0) return;
  const double c = last.GradPointCert[0][i];
  for (const DeviationBandRow& band : GasDeviationTable59) {
    if (!band.Holds(mean)) continue;
    // This is the deviation of the certified value from the mean in %. Example: certified 5.1 and
    // mean 5.0 give 2 %.
    const double dev = (c - mean) * 100 / mean;
    if (dev < band.deviationLow || dev > band.deviationHigh) msg.gasDeviation.AddRepeated(name);
  }
}

// Steps of a normed line: range, uncertainty, spread limit.
void NormedLine(const TYPE_DATA_ALL_DLL& work, Calc59Build build, int i, int n, double spreadPct,
                const std::string& name, LineData& d, INFORM_REPORT_CALC_ONECOMP& line,
                INFORM_REPORT_CALC_59& calc59, Messages& msg) {
  // A normed oxygen line with a zero mean raises the air-correction note.
  if (i == work.PosO2 && d.mean == 0) msg.airCorrected.Fail();
  const RangeRow range = RangeTable59[static_cast<std::size_t>(d.row)];
  // A non-zero mean outside the range replaces the concentration with "Менее low%" or "Более
  // high%". HasRangeText later looks for this text. A zero mean outside the range gets neither an
  // uncertainty nor a message.
  if (!range.Contains(d.mean) && d.mean != 0) {
    SetText(line.Calc_szDivergence, kNoValueText);
    const bool below = d.mean < range.low;
    SetText(line.Calc_szConc, W(below ? "Менее " : "Более ") + GeneralNumberText(below ? range.low : range.high) + "%");
    msg.range.Add(name);
    line.Calc_bFlag_NormConc = 1;
    // Only the first kNormConc59Slots lines have a flag slot in the calc59 record.
    if (i < kNormConc59Slots) calc59.bFlag_NormConc_59[i] = 1;
  } else if (range.Contains(d.mean)) {
    // U = mean · relative % / 100. Example: mean 80 with a table value of 0.5 gives U = 0.4.
    d.U = d.mean * 0.01 * UncertaintyTable59[static_cast<std::size_t>(d.row)];
    const int32_t dec = Decimals(build, d.U);
    SetText(line.Calc_szExpandError, FixedNumberText(d.U, dec));
    if (work.DigitNoGost)
      SetNumber(line.Calc_szConc, work, d.mean);
    else
      SetText(line.Calc_szConc, FixedNumberText(d.mean, dec));
  }
  // The spread limit is applied with two or three analyses, even when the mean is out of range.
  // With three, the table value is multiplied by 3.3. The limit is always shown with 3 decimals.
  if (n == 2 || n == 3) {
    const std::size_t r = static_cast<std::size_t>(d.row);
    const double limit = n == 2 ? Spread2Table59[r] : 3.3 * Spread3Table59[r];
    if (spreadPct > limit) line.Calc_bFlag_NormDivergence = 1;
    FormatNumberText(3, limit, line.Calc_szNormDivergence);
  }
}

// Steps 3 to 10 for line i: computes the line and writes it with its third-analysis cell.
void ComputeLine(const TYPE_DATA_ALL_DLL& work, Calc59Build build, const AnalysisInput& in, int i, int measuredCount,
                 LineData& d, INFORM_REPORT_CALC_59& calc59, Messages& msg) {
  INFORM_REPORT_CALC_ONECOMP line{};
  const int n = in.Count();
  std::vector<double> x(static_cast<std::size_t>(n));
  double sumAdded = 0;
  // Cell j takes analysis j; the third cell belongs to d.third.
  char* begin[3] = {line.Calc_szConcBegin1, line.Calc_szConcBegin2, d.third.Calc_szConcBegin3};
  for (int j = 0; j < n; ++j) {
    const TYPE_DATA_CHROM_DLL& rec = in.Record(j);
    // The shown per-analysis text is Conc, while the mean and the spread use ConcNorm.
    SetNumber(begin[j], work, rec.Conc[i]);
    x[static_cast<std::size_t>(j)] = rec.ConcNorm[i];
    // Given uncertainties of appended lines are indexed from the first appended position.
    if (i >= measuredCount) sumAdded += rec.AddedUncert[i - measuredCount];
  }
  const std::string name = in.LineName(i);
  d.name = name;
  SetText(line.Calc_szNameComp, name);
  double sum = 0;
  for (double v : x) sum += v;
  d.measured = i < measuredCount;
  d.mean = n > 0 ? sum / n : 0;
  d.spread = n >= 2 ? std::fabs(x[0] - x[1]) / 100 : 0;
  d.row = d.measured ? Row59Index(work, i) : -1;
  SetNumber(line.Calc_szConc, work, d.mean);
  SetText(line.Calc_szExpandError, kNoValueText);
  SetText(line.Calc_szDivergence, kNoValueText);
  SetText(line.Calc_szNormDivergence, kNoValueText);

  const double spreadPct = RelativeSpread(x);
  // Appended lines show a divergence only when their spread is non-zero.
  if (n >= 2 && (d.measured || spreadPct != 0)) FormatDeviationText(spreadPct, line.Calc_szDivergence);

  if (d.row >= 0) {
    NormedLine(work, build, i, n, spreadPct, name, d, line, calc59, msg);
  } else if (d.measured) {
    msg.noData.Add(name);
    line.Calc_bFlag_NormConc = 1;
  } else if (sumAdded != 0 && n > 0) {
    d.U = d.addedUncert = sumAdded / n;
    SetText(line.Calc_szExpandError, GeneralNumberText(d.U));
    if (work.DigitNoGost)
      SetNumber(line.Calc_szConc, work, d.mean);
    else
      SetText(line.Calc_szConc, GeneralNumberText(d.mean));
  }
  // This check runs for every line, whether normed, unnormed or appended.
  CheckCalibrationGas(in.Last(), i, d.mean, name, msg);
  // The line must be in the stream now, because FinishFractions reads it back by index.
  WriteCalcLine(*work.StreamOut, kLayout59, i, line, &d.third);
}

// Mass and volume fractions: measured lines by molar mass and the
// compressibility factor at the metering temperature, scaled to what the
// appended lines leave of 100 %.
void ComputeFractions(const TYPE_DATA_ALL_DLL& work, std::vector<LineData>& lines) {
  // Appended lines keep their mean as both shares. Measured shares are scaled to fill what is left
  // of 100. Example: appended 2 % with raw masses 30 and 70 gives 98 · 30 / 100 = 29.4 and 68.6.
  double added = 0, massSum = 0, volSum = 0;
  // MesurTemp is clamped to 0..2 so that it can index Temp.
  const int metering = std::clamp<int>(work.MesurTemp, 0, 2);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    LineData& d = lines[i];
    if (!d.measured) {
      d.mass = d.vol = d.mean;
      added += d.mean;
      continue;
    }
    const int entry = LibEntryIndex(work, static_cast<int>(i));
    if (entry < 0) continue;  // no reference data: no mass or volume share
    const TYPE_COMP_PROPERTY& p = work.CompProperty[entry];
    d.mass = d.mean * p.MolarMass;
    d.vol = d.mean * p.Temp[metering].Z;
    massSum += d.mass;
    volSum += d.vol;
  }
  for (LineData& d : lines) {
    if (!d.measured) continue;
    if (massSum != 0) d.mass = (100 - added) * d.mass / massSum;
    if (volSum != 0) d.vol = (100 - added) * d.vol / volSum;
  }
}

bool HasRangeText(const INFORM_REPORT_CALC_ONECOMP& line) {
  const std::string conc = FieldText(line.Calc_szConc);
  return conc.find(W("Более ")) != std::string::npos || conc.find(W("Менее ")) != std::string::npos;
}

// Step 12: the final mole, mass and volume fraction texts of every line.
// Returns true when a normed line lies outside its range (the result is not
// valid then).
bool FinishFractions(const TYPE_DATA_ALL_DLL& work, Calc59Build build, const std::vector<LineData>& lines) {
  MemoryStream& out = *work.StreamOut;
  bool outside = false;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const int i = static_cast<int>(k);
    const LineData& d = lines[k];
    INFORM_REPORT_CALC_ONECOMP line{};
    if (!ReadCalcLine(out, kLayout59, i, line)) continue;
    SetNumber(line.Calc_szConcMol, work, d.mean);
    SetNumber(line.Calc_szConcMas, work, d.mass);
    SetNumber(line.Calc_szConcVol, work, d.vol);
    // A line carrying a range text keeps it as its mole fraction, gets no mass or volume share and
    // marks the result as not valid.
    if (d.row >= 0 && HasRangeText(line)) {
      std::memcpy(line.Calc_szConcMol, line.Calc_szConc, sizeof line.Calc_szConcMol);
      SetText(line.Calc_szConcMas, kNoValueText);
      SetText(line.Calc_szConcVol, kNoValueText);
      outside = true;
    } else if (!work.DigitNoGost && d.U != 0) {
      SetText(line.Calc_szConcMol, FixedNumberText(d.mean, Decimals(build, d.U)));
      SetText(line.Calc_szConcMas, FixedNumberText(d.mass, Decimals(build, d.mean == 0 ? 0 : d.mass * d.U / d.mean)));
      SetText(line.Calc_szConcVol, FixedNumberText(d.vol, Decimals(build, d.mean == 0 ? 0 : d.vol * d.U / d.mean)));
    }
    WriteCalcLine(out, kLayout59, i, line, &d.third);
  }
  return outside;
}

}  // namespace

int Row59Index(const TYPE_DATA_ALL_DLL& work, int i) {
  const RangeRow* row = RowOf(RangeTable59, ComponentRowByte(work, TMethodType::mt_59, i));
  // A pointer difference turns the found row into the index shared by all of the 59 tables.
  return row == nullptr ? -1 : static_cast<int>(row - RangeTable59.data());
}

void CalcPetroleumGas59(TYPE_DATA_ALL_DLL& work, Calc59Build build, uint8_t methodCode) {
  const AnalysisInput in(work, kMaxAnalyses);
  const int n = in.Count();
  const int count = in.CompCount();
  const int measured = count - in.AddedCount();
  MemoryStream& out = *work.StreamOut;
  BeginCalcStream(out, kLayout59, count, static_cast<uint8_t>(n));

  INFORM_REPORT_CALC_59 calc59{};
  calc59.bCountChrom = static_cast<uint8_t>(n);
  Messages msg;
  std::vector<LineData> lines(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    ComputeLine(work, build, in, i, measured, lines[static_cast<std::size_t>(i)], calc59, msg);

  ComputeFractions(work, lines);
  WriteCalc59(out, calc59);
  // The result is not valid when a line is out of range, or when any measured component has no
  // norms or a range failure.
  bool notValid = FinishFractions(work, build, lines);
  notValid = notValid || msg.noData.Failed() || msg.range.Failed();

  std::vector<double> mean, U, spread, addedUncert;
  std::vector<std::string> names;
  for (const LineData& d : lines) {
    names.push_back(d.name);
    mean.push_back(d.mean);
    U.push_back(d.U);
    spread.push_back(d.spread);
    addedUncert.push_back(d.addedUncert);
  }
  const Calc59Lines core{n, measured, mean, U, spread, addedUncert, names};
  INFORM_REPORT_PARAM param{};
  INFORM_REPORT_PARAM_KCAL kcal{};
  // The property blocks take notValid from the line checks.
  CalcPetroleumGas59Core(work, build, core, notValid, param, kcal);
  WriteCalcParams(out, kLayout59, count, 0, param, kcal);

  INFORM_REPORT_CALC header{};
  // The header and the calc59 record are read again, so the messages and flags are added to what
  // was already stored.
  ReadCalcHeader(out, header);
  ReadCalc59(out, calc59);
  // A measured line within the slots is also flagged when its mean is outside the Note5Table59 row
  // of its norm.
  for (int i = 0; i < std::min(measured, kNormConc59Slots); ++i) {
    const LineData& d = lines[static_cast<std::size_t>(i)];
    if (d.row >= 0 && !Note5Table59[static_cast<std::size_t>(d.row)].Contains(d.mean)) calc59.bFlag_NormConc_59[i] = 1;
  }
  msg.noData.StoreInto(header.szCalcMessage[0]);
  msg.range.StoreInto(header.szCalcMessage[1]);
  msg.gasDeviation.StoreInto(header.szCalcMessage[2]);
  msg.airCorrected.StoreInto(header.szCalcMessage[3]);
  // The header stores the caller's method code, not the layout byte.
  header.bMethodCode = methodCode;
  WriteCalcHeader(out, header);
  WriteCalc59(out, calc59);
}

void CalcControlCalc59(TYPE_DATA_ALL_DLL* work, TMethodType code) {
  // The library build uses the library's number rules.
  CalcPetroleumGas59(*work, Calc59Build::Library, static_cast<uint8_t>(code));
}

}  // namespace vestra
