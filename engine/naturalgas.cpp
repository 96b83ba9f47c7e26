// The in-program calculation of methods 3 to 5: component lines (mean mole
// fraction, its expanded uncertainty a·x + b, range check, divergence of two
// analyses against its limit, mole, mass and volume fractions with traces
// moved into methane), then the property blocks of the gas.
#include "engine/naturalgas.h"

#include <cmath>
#include <vector>

#include "calclib/core/gasprops.h"
#include "calclib/core/libframe.h"
#include "calclib/core/numtext.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "engine/globals.h"
#include "engine/shellglobals.h"

namespace vestra {

// Row byte (Row268_16)      1       2       3       4       5       6      7       8       9      10     11     12
// МИ 268-16 component:  Метан   Этан   Пропан  i-C4H10 н-C4H10 нео-C5 i-C5H12 н-C5H12 C6+    CO2    N2     O2
const std::array<RangeRow, 12> RangeTableMi268_16 = {{{40, 99.97},
                                                      {0.0025, 15},
                                                      {0.0025, 6},
                                                      {0.0025, 4},
                                                      {0.0025, 4},
                                                      {0.0025, 0.05},
                                                      {0.0025, 2},
                                                      {0.0025, 2},
                                                      {0.0025, 1.5},
                                                      {0.015, 10},
                                                      {0.005, 15},
                                                      {0.005, 2}}};
const std::array<double, 12> RangeWidenLimitMi268_16 = {0, 12, 6, 4, 4, 0.05, 1, 1, 1, 10, 10, 2};
const std::array<LinearRow, 12> UncertCoefMi268_16 = {{{0, 0},
                                                      {0.12, 0},
                                                      {0.06, 0.00015},
                                                      {0.07, 0.00033},
                                                      {0.07, 0.00033},
                                                      {0.06, 0.00047},
                                                      {0.08, 0.00035},
                                                      {0.08, 0.00035},
                                                      {0.11, 0.00029},
                                                      {0.12, 0.0027},
                                                      {0.1, 0.0005},
                                                      {0.08, 0.0006}}};
const std::array<LinearRow, 12> DivergCoefMi268_16 = {{{0, 0},
                                                      {0, 3.5},
                                                      {-0.5, 5},
                                                      {-1.5, 8},
                                                      {-1.5, 8},
                                                      {-139, 10.3},
                                                      {-4.5, 10},
                                                      {-4.5, 10},
                                                      {-6, 10},
                                                      {-1, 12},
                                                      {-0.47, 8},
                                                      {-3.5, 8}}};
// Each of the four tables has one row per row byte of Row268_16, from 1 to 12, so row byte k is
// entry k − 1. The norms take these tables together with an empty last member.
const NaturalGasNorms NaturalGasNormsMi268_16{NaturalGasRowField::Row268_16, RangeTableMi268_16,
                                              UncertCoefMi268_16, DivergCoefMi268_16, {}};

// Method 5 takes this file's МИ 268-16 tables; methods 3 and 4 and any other value go to
// SelectNaturalGasNorms, which decides whether norms exist.
const NaturalGasNorms* InProgramNaturalGasNorms(TMethodType method, uint8_t singleAnalysis) {
  if (method == TMethodType::mt_268_16) return &NaturalGasNormsMi268_16;
  return SelectNaturalGasNorms(method, singleAnalysis);
}

namespace {

// Set in CalcErrorBits when an own component's mean is outside its range and is not treated as a
// trace.
constexpr int32_t kRangeErrorBit = 0x80;

// A report cell holds at most 14 characters, so longer number texts are cut to that length.
std::string Cell(const std::string& t) { return t.size() > 14 ? t.substr(0, 14) : t; }

// Working state of one calculation.
struct Calculation {
  TYPE_DATA_ALL_DLL& work;
  TMethodType method;
  const NaturalGasNorms& norms;
  AnalysisInput in;
  // n counts the lines, own counts the components with norm rows, and na counts the analyses used
  // (at most two). Lines from index own upward are added components whose uncertainty comes from
  // AddedUncert[i − own].
  int n = 0, own = 0, na = 0;
  bool noGost = false;
  int digits = 0;
  // x holds the mean mole fractions, with traces set to 0 and later moved into methane; dx holds
  // the divergence of two analyses divided by 100; u holds each expanded uncertainty.
  std::vector<double> x, dx, u;
  // traces sums the trace fractions moved into methane; sumU2 sums u² over all lines and gives
  // methane's uncertainty.
  double traces = 0, sumU2 = 0;
  MessageText noData, range, noUncert;
  bool rangeError = false;

  Calculation(TYPE_DATA_ALL_DLL& w, TMethodType m)
      : work(w),
        method(m),
        norms(*InProgramNaturalGasNorms(m, w.SingleAnalysis)),
        in(w, kMaxNaturalGasAnalyses),
        noData(NoDataSentence(m)),
        range(RangeSentence()),
        noUncert(NoUncertaintySentence()) {
    na = in.Count();
    // With no analysis n stays 0, so Line is never called and the division by na cannot meet zero.
    n = na > 0 ? in.CompCount() : 0;
    own = n - (na > 0 ? in.AddedCount() : 0);
    noGost = w.DigitNoGost != 0;
    digits = w.NumDigit;
    x.assign(static_cast<std::size_t>(n), 0);
    dx.assign(static_cast<std::size_t>(n), 0);
    u.assign(static_cast<std::size_t>(n), 0);
  }

  std::string Num(double v) const { return NumberText(digits, v); }

  // The measurement result and its uncertainty: both with the decimals of
  // the uncertainty, or both FormatNumberText with DigitNoGost.
  void SetResultTexts(INFORM_REPORT_CALC_ONECOMP& line, double mean, double uncert) const {
    if (noGost) {
      SetFieldText(line.Calc_szExpandError, Num(uncert));
      SetFieldText(line.Calc_szConc, Num(mean));
      return;
    }
    const int d = UncertaintyDecimals(uncert);
    SetFieldText(line.Calc_szExpandError, Cell(FixedNumberText(uncert, d)));
    SetFieldText(line.Calc_szConc, Cell(FixedNumberText(mean, d)));
  }

  const RangeRow* RangeOf(int i, uint8_t& rowByte) const {
    const int e = LibEntryIndex(work, i);
    rowByte = (e < 0 || work.CompProperty == nullptr) ? 0 : NaturalGasRowByte(norms, work.CompProperty[e]);
    return RowOf(norms.range, rowByte);
  }

  void Line(int i, INFORM_REPORT_CALC_ONECOMP& line);
  void OwnNormed(int i, double mean, double rel, uint8_t rowByte, const RangeRow& r,
                 INFORM_REPORT_CALC_ONECOMP& line);
  void Added(int i, double mean, double addedSum, uint8_t rowByte, INFORM_REPORT_CALC_ONECOMP& line);
  void MainLine();
  void Fractions();
};

void Calculation::Line(int i, INFORM_REPORT_CALC_ONECOMP& line) {
  line = INFORM_REPORT_CALC_ONECOMP{};
  uint8_t rowByte = 0;
  const RangeRow* r = RangeOf(i, rowByte);
  // xa has room for two analyses only, which matches kMaxNaturalGasAnalyses.
  double sum = 0, addedSum = 0, xa[2] = {0, 0};
  for (int a = 0; a < na; ++a) {
    xa[a] = in.Record(a).Conc[i];
    SetFieldText(a == 0 ? line.Calc_szConcBegin1 : line.Calc_szConcBegin2, Num(xa[a]));
    sum += xa[a];
    if (i >= own) addedSum += in.Record(a).AddedUncert[i - own];
  }
  const std::string name = in.LineName(i);
  SetFieldText(line.Calc_szNameComp, name);
  const double mean = sum / na;
  x[static_cast<std::size_t>(i)] = mean;
  SetFieldText(line.Calc_szConc, Num(mean));
  SetFieldText(line.Calc_szExpandError, kNoValueText);
  SetFieldText(line.Calc_szDivergence, kNoValueText);
  SetFieldText(line.Calc_szNormDivergence, kNoValueText);
  double rel = 0;
  // The relative divergence is in percent of the mean. For example, analyses 2.0 and 2.1 give a
  // mean of 2.05 and rel = 100·0.1/2.05 ≈ 4.88.
  if (na == 2 && mean != 0) {
    rel = 100 * std::fabs(xa[0] - xa[1]) / mean;
    char text[kNumberCellSize];
    if (noGost) FormatNumberText(digits, rel, text);
    else FormatDeviationText(rel, text);
    // An added component shows its divergence only when it is not zero, while own components
    // always show it.
    if (i < own || rel != 0) SetFieldText(line.Calc_szDivergence, text);
    // With two analyses the mean first gets 8 decimals. SetResultTexts or Added may overwrite it
    // later with the decimals of the uncertainty.
    SetFieldText(line.Calc_szConc, noGost ? Num(mean) : Cell(FixedNumberText(mean, 8)));
  }
  // dx stays 0 in single-analysis mode, even when two records are present.
  if (na == 2 && work.SingleAnalysis != 1) dx[static_cast<std::size_t>(i)] = std::fabs(xa[0] - xa[1]) / 100;
  // Added components never reach the range check. An own component with no norm row is named in
  // the no-data message and flagged.
  if (i >= own) {
    Added(i, mean, addedSum, rowByte, line);
  } else if (r == nullptr) {
    noData.Add(name);
    line.Calc_bFlag_NormConc = 1;
  } else {
    OwnNormed(i, mean, rel, rowByte, *r, line);
  }
  // Every line adds its u², including lines whose u stayed 0. MainLine later takes the root of
  // this sum.
  sumU2 += u[static_cast<std::size_t>(i)] * u[static_cast<std::size_t>(i)];
}

void Calculation::Added(int i, double mean, double addedSum, uint8_t rowByte, INFORM_REPORT_CALC_ONECOMP& line) {
  // The added uncertainty is the mean of the analyses' AddedUncert values. When it is 0, the
  // component is named in the no-uncertainty message, but only if it has a range row.
  const double ua = addedSum / na;
  if (ua != 0) {
    u[static_cast<std::size_t>(i)] = ua;
    SetFieldText(line.Calc_szExpandError, Cell(GeneralNumberText(ua)));
    SetFieldText(line.Calc_szConc, noGost ? Num(mean) : Cell(GeneralNumberText(mean)));
  } else if (rowByte != 0 && RowOf(norms.range, rowByte) != nullptr) {
    noUncert.Add(in.LineName(i));
  }
}

void Calculation::OwnNormed(int i, double mean, double rel, uint8_t rowByte, const RangeRow& r,
                            INFORM_REPORT_CALC_ONECOMP& line) {
  const std::size_t k = static_cast<std::size_t>(i);
  // Inside its range, the component gets its uncertainty and divergence limit from the rows of its
  // row byte. Methane's uncertainty row is {0, 0}, so its value comes from MainLine instead.
  if (mean >= 0 && r.Contains(mean)) {
    u[k] = norms.uncertainty[rowByte - 1].At(mean);
    double lim = norms.divergence[rowByte - 1].At(mean);
    SetResultTexts(line, mean, u[k]);
    // Two analyses are checked against the limit times kDivergenceFactor; methane is never
    // checked.
    if (na == 2 && i != in.Last().MethaneIndex) {
      lim = kDivergenceFactor * lim;
      if (rel > lim) line.Calc_bFlag_NormDivergence = 1;
      SetFieldText(line.Calc_szNormDivergence, NumberText(noGost ? digits : 3, lim));
    }
  } else if (mean == 0) {
    // nothing more: an absent component
  } else if (mean > 0 && mean < r.low && mean < kTraceMoleFraction) {
    traces += mean;
    x[k] = 0;
    range.Add(in.LineName(i));
  } else {
    range.Add(in.LineName(i));
    rangeError = true;
    line.Calc_bFlag_NormConc = 1;
    CalcErrorBits |= kRangeErrorBit;
  }
}

// Methane's line: its uncertainty is the root of the sum of squares of all
// others; the traces join its mole fraction after its line is written.
void Calculation::MainLine() {
  const int m = work.MainCompIndex;
  // Without a valid main-component index no line gets the root-sum uncertainty and traces are not
  // moved.
  if (m < 0 || m >= n) return;
  MemoryStream& out = *work.StreamOut;
  const uint8_t code = static_cast<uint8_t>(method);
  INFORM_REPORT_CALC_ONECOMP line{};
  // The line written in the first pass is read back, updated and written again at the same
  // position.
  if (!ReadCalcLine(out, code, m, line)) return;
  const std::size_t k = static_cast<std::size_t>(m);
  // For example, u values of 0.3 and 0.4 on other lines give sumU2 = 0.25, so u = 0.5.
  if (sumU2 > 0) {
    u[k] = std::sqrt(sumU2);
    SetResultTexts(line, x[k], u[k]);
  } else {
    SetFieldText(line.Calc_szExpandError, kNoValueText);
  }
  WriteCalcLine(out, code, m, line);
  // The traces are added after the line is written. The shown methane mean therefore excludes
  // them, while Fractions and the property blocks include them.
  x[k] += traces;
}

// Mole, mass and volume fractions of the final composition:
//   wm_i = x_i M_i,  wv_i = x_i Z_i(t), each scaled to a sum of 100.
void Calculation::Fractions() {
  std::vector<double> wm(static_cast<std::size_t>(n), 0), wv(static_cast<std::size_t>(n), 0);
  double sm = 0, sv = 0;
  for (int i = 0; i < n; ++i) {
    const int e = LibEntryIndex(work, i);
    // A component without a library entry keeps zero mass and volume shares and does not count in
    // either sum.
    if (e < 0 || work.CompProperty == nullptr) continue;
    const ComponentGasData d = ComponentGasDataAt(work.CompProperty[e], work.FireTemp, work.MesurTemp);
    const std::size_t k = static_cast<std::size_t>(i);
    wm[k] = x[k] * d.M;
    wv[k] = x[k] * d.Z;
    sm += wm[k];
    sv += wv[k];
  }
  MemoryStream& out = *work.StreamOut;
  const uint8_t code = static_cast<uint8_t>(method);
  for (int i = 0; i < n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    // When a sum is 0 the shares are left unscaled instead of dividing by zero.
    if (sm != 0) wm[k] = wm[k] * 100 / sm;
    if (sv != 0) wv[k] = wv[k] * 100 / sv;
    INFORM_REPORT_CALC_ONECOMP line{};
    if (!ReadCalcLine(out, code, i, line)) continue;
    SetFieldText(line.Calc_szConcMol, Num(x[k]));
    SetFieldText(line.Calc_szConcMas, Num(wm[k]));
    SetFieldText(line.Calc_szConcVol, Num(wv[k]));
    if (!noGost && u[k] != 0) {
      SetFieldText(line.Calc_szConcMol, Cell(FixedNumberText(x[k], UncertaintyDecimals(u[k]))));
      if (x[k] != 0) {
        // The decimals follow the uncertainty carried over to the fraction, u·w/x. For example, x
        // = 2, u = 0.1 and wm = 3 give 0.15.
        SetFieldText(line.Calc_szConcMas, Cell(FixedNumberText(wm[k], UncertaintyDecimals(u[k] * wm[k] / x[k]))));
        SetFieldText(line.Calc_szConcVol, Cell(FixedNumberText(wv[k], UncertaintyDecimals(u[k] * wv[k] / x[k]))));
      }
    }
    WriteCalcLine(out, code, i, line);
  }
}

}  // namespace

void CalcNaturalGas(TYPE_DATA_ALL_DLL* work) { CalcNaturalGas(work, static_cast<TMethodType>(CurrentMethod)); }

void CalcNaturalGas(TYPE_DATA_ALL_DLL* work, TMethodType method) {
  // Without a stream or norms for the method nothing is written, not even the header.
  if (work == nullptr || work->StreamOut == nullptr || InProgramNaturalGasNorms(method, work->SingleAnalysis) == nullptr)
    return;
  Calculation c(*work, method);
  MemoryStream& out = *work->StreamOut;
  const uint8_t code = static_cast<uint8_t>(method);
  // The stream is opened for n lines before any line is written, so that ReadCalcLine and
  // WriteCalcLine can address line i later.
  BeginCalcStream(out, code, c.n);
  for (int i = 0; i < c.n; ++i) {
    INFORM_REPORT_CALC_ONECOMP line;
    c.Line(i, line);
    WriteCalcLine(out, code, i, line);
  }
  // MainLine must run after every line has added to sumU2, and Fractions must run after MainLine
  // has moved the traces into methane's x.
  c.MainLine();
  c.Fractions();

  INFORM_REPORT_PARAM param{};
  INFORM_REPORT_PARAM_KCAL kcal{};
  // The property blocks use the final composition: traces have been moved, and u includes
  // methane's root-sum value.
  CalcNaturalGasCore(*work, method, param, kcal, c.x, c.dx, c.u);
  WriteCalcParams(out, code, c.n, 0, param, kcal);

  INFORM_REPORT_CALC header{};
  // The header is read back after all lines, so the three messages hold every name collected;
  // messages 0, 1 and 3 are filled and message 2 is left as read.
  if (!ReadCalcHeader(out, header)) return;
  c.noData.StoreInto(header.szCalcMessage[0]);
  c.range.StoreInto(header.szCalcMessage[1]);
  c.noUncert.StoreInto(header.szCalcMessage[3]);
  if (c.rangeError) header.bFlag_RangeError = 1;
  WriteCalcHeader(out, header);
}

}  // namespace vestra
