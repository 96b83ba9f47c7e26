// Calculation of МИ 01.11.76 (method code 8) from two analyses: the lines
// are built like those of МИ 01.11.30, and the property block holds the
// real-gas rows only, computed from the method's own calorific values
// without a compressibility factor, at 25 °C combustion and 20 °C metering.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "calclib/core/calclines.h"
#include "calclib/core/comptable.h"
#include "calclib/core/gaspropstext.h"
#include "calclib/core/libframe.h"
#include "calclib/core/librarycalc.h"
#include "calclib/core/normtables.h"
#include "calclib/core/numtext.h"
#include "common/fixedtext.h"

namespace vestra {

namespace {

constexpr int kAnalyses76 = 2;
constexpr double kMetering76Kelvin = 293.15;                    // 20 °C
constexpr double kDensityFactor76 = 0.04157351006920056;        // ρ = M · this, kg/m3
constexpr double kDensityUncertFactor76 = 0.041570960010311304; // u(ρ) = √S · this
constexpr double kKcalUncert76 = 238.846;                       // kcal rows of the uncertainties

// The method's volume-basis calorific values of a reference entry, or
// nullptr when the method tabulates none for it.
const VolumeCalorific* OwnVolumeValues(int entry) {
  for (const VolumeCalorific& c : kVolumeCalorific76)
    if (c.entry == entry) return &c;
  return nullptr;
}

// Calorific values of component position i (MethodCalorific76): molar
// (kJ/mol) and volume basis (MJ/m3); the molar mass from the work record's
// table. An entry without volume values of the method has its molar values
// at 25 °C brought to the volume basis with the molar density at 20 °C, as
// the method's own volume values are, rather than summed as if MJ/m3.
struct PositionCalorific {
  double M = 0, Hs = 0, Hi = 0, Hvs = 0, Hvi = 0;
};

PositionCalorific CalorificOf(const TYPE_DATA_ALL_DLL& work, int i) {
  const int entry = LibEntryIndex(work, i);
  if (entry < 0) return {};
  const Calorific76 values = MethodCalorific76(entry);
  PositionCalorific c;
  c.M = work.CompProperty[entry].MolarMass;
  c.Hs = values.Hs;
  c.Hi = values.Hi;
  c.Hvs = values.Hvs;
  c.Hvi = values.Hvi;
  return c;
}

const RangeRow* RangeOf(const TYPE_DATA_ALL_DLL& work, TMethodType code, int i) {
  return RowOf(RangeTable76, ComponentRowByte(work, code, i));
}

struct Findings76 {
  MessageText noData, range;
  explicit Findings76(TMethodType code) : noData(NoDataSentence(code)), range(RangeSentence()) {}
};

// One line: the per-analysis texts, the mean, and for a line with a row its
// difference check and uncertainty. Sets v.mean and v.U.
INFORM_REPORT_CALC_ONECOMP BuildLine76(const TYPE_DATA_ALL_DLL& w, TMethodType code, const AnalysisInput& in,
                                       int i, LineValues& v, Findings76& f) {
  const std::size_t k = static_cast<std::size_t>(i);
  const int n = in.Count();
  INFORM_REPORT_CALC_ONECOMP line{};
  const double mean = AnalysisTextsAndMean(in, i, MeasuredField::ConcNorm, w.NumDigit, line);
  v.mean[k] = mean;
  SetFieldText(line.Calc_szNameComp, in.LineName(i));
  SetFieldText(line.Calc_szConc, NumberText(w.NumDigit, mean));
  SetFieldText(line.Calc_szExpandError, kNoValueText);
  SetFieldText(line.Calc_szDivergence, kNoValueText);
  SetFieldText(line.Calc_szNormDivergence, kNoValueText);

  const RangeRow* range = RangeOf(w, code, i);
  if (range == nullptr) {
    f.noData.Add(in.LineName(i));
    line.Calc_bFlag_NormConc = 1;
    return line;
  }
  const double delta = n == 2 ? std::fabs(in.Record(0).ConcNorm[i] - in.Record(1).ConcNorm[i]) : 0;
  if (n == 2) FormatDeviationText(delta, line.Calc_szDivergence);
  if (!range->Contains(mean)) {
    f.range.Add(in.LineName(i));
    line.Calc_bFlag_NormConc = 1;
    return line;
  }
  const double limit = 0.01 * Factor084(w) * SpreadBandTable76.At(mean) * mean;
  if (n == 2 && delta > limit) line.Calc_bFlag_NormDivergence = 1;
  FormatDeviationText(limit, line.Calc_szNormDivergence);
  v.U[k] = 0.01 * mean * UncertaintyBandTable76.At(mean);
  const int d = UncertaintyDecimalsBy(LibraryNumberTextRules(code).uncertainty, v.U[k]);
  SetFieldText(line.Calc_szExpandError, CellFixedText(v.U[k], d));
  SetFieldText(line.Calc_szConc, w.DigitNoGost ? NumberText(w.NumDigit, mean) : CellFixedText(mean, d));
  return line;
}

}  // namespace

Calorific76 MethodCalorific76(int entry) {
  if (entry < 0 || entry >= kLibCount) return {};
  const TYPE_COMP_PROPERTY& e = kComponentTable[entry];
  if (const VolumeCalorific* own = OwnVolumeValues(entry))
    return {e.Hs25, e.Hi25, own->superior, own->inferior, true};
  const double f = IdealMolarDensity(2);
  return {e.Temp[2].Hs, e.Temp[2].Hi, e.Hs25 * f, e.Hi25 * f, false};
}

void CalcControlCalc76(TYPE_DATA_ALL_DLL* work, TMethodType code) {
  if (work == nullptr || work->StreamOut == nullptr) return;
  const TYPE_DATA_ALL_DLL& w = *work;
  MemoryStream& out = *w.StreamOut;
  const auto methodCode = static_cast<uint8_t>(code);
  const AnalysisInput in(w, kAnalyses76);
  const int count = in.CompCount();

  INFORM_REPORT_CALC header;
  BeginResult(out, header, code, count);
  Findings76 findings(code);
  const UncertaintyRule rule = LibraryNumberTextRules(code).uncertainty;
  LineValues v(count);
  for (int i = 0; i < count; ++i) WriteCalcLine(out, methodCode, i, BuildLine76(w, code, in, i, v, findings));

  // Mass fractions normalised to 100; the volume fraction is the mean
  // itself; the mass concentration is always that at 20 °C.
  for (int i = 0; i < count; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    v.mass[k] = v.mean[k] * CalorificOf(w, i).M;
    v.vol[k] = v.mean[k];
  }
  NormalizeTo100(v.mass);
  for (int i = 0; i < count; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    INFORM_REPORT_CALC_ONECOMP line{};
    if (!ReadCalcLine(out, methodCode, i, line)) continue;
    FractionCellTexts(w, rule, v, i, line);
    const double c = MassConcentration(v.mean[k], CalorificOf(w, i).M, kMetering76Kelvin);
    SetFieldText(line.szConcMassGramm, FractionText(w.NumDigit, w.DigitNoGost != 0, rule, c, v.U[k],
                                                    ScaledUncertainty(c, v.U[k], v.mean[k])));
    WriteCalcLine(out, methodCode, i, line);
  }

  INFORM_REPORT_PARAM param;
  INFORM_REPORT_PARAM_KCAL kcal;
  CalcCore76(w, code, param, kcal, v.mean, v.vol);
  WriteCalcParams(out, methodCode, count, 0, param, kcal);
  if (!ReadCalcHeader(out, header)) return;
  findings.noData.StoreInto(header.szCalcMessage[0]);
  findings.range.StoreInto(header.szCalcMessage[1]);
  WriteCalcHeader(out, header);
}

// ---------------------------------------------------------------------------

namespace {

// The rows that this method fills: the molar mass and the real gas.
constexpr std::array<int, 15> kRows76 = {
    kRowMolMass,       kRowRealMolFireHigh,      kRowRealMolFireLow,      kRowRealMasFireHigh,
    kRowRealMasFireLow, kRowRealVolFireHigh,     kRowRealVolFireLow,      kRowRealRelDensity,
    kRowRealDensity,   kRowRealWobbeHigh,        kRowRealWobbeLow,        kRowKcalRealVolFireHigh,
    kRowKcalRealVolFireLow, kRowKcalRealWobbeHigh, kRowKcalRealWobbeLow};

ColumnTexts OnlyRows76(const ColumnTexts& texts) {
  ColumnTexts kept;
  for (int row : kRows76) kept[static_cast<std::size_t>(row)] = texts[static_cast<std::size_t>(row)];
  return kept;
}

// Values of the gas, x_i = mean_i / 100:
//   M = Σ x_i M_i;  Hs = Σ x_i Hs_i, Hi alike (kJ/mol);  Hs / M, Hi / M
//   Hv_s = Σ x_i Hv_s,i, Hv_i alike (MJ/m3)
//   d = M / M_air;  ρ = M · 0.04157351006920056;  W = Hv / √d
struct Gas76 {
  double M = 0, Hs = 0, Hi = 0, Hvs = 0, Hvi = 0, d = 0, rho = 0, Ws = 0, Wi = 0;
};

Gas76 GasValues76(const TYPE_DATA_ALL_DLL& work, std::span<const double> mean) {
  Gas76 g;
  for (std::size_t i = 0; i < mean.size(); ++i) {
    const PositionCalorific c = CalorificOf(work, static_cast<int>(i));
    const double x = mean[i] / 100;
    g.M += x * c.M;
    g.Hs += x * c.Hs;
    g.Hi += x * c.Hi;
    g.Hvs += x * c.Hvs;
    g.Hvi += x * c.Hvi;
  }
  g.d = g.M * kInverseAirMolarMass;
  g.rho = g.M * kDensityFactor76;
  const double root = GuardedRoot(g.d);
  g.Ws = GuardedRatio(g.Hvs, root);
  g.Wi = GuardedRatio(g.Hvi, root);
  return g;
}

PropertyColumn ValueColumn76(const Gas76& g) {
  PropertyColumn col = EmptyColumn();
  col[kRowMolMass] = g.M;
  col[kRowRealMolFireHigh] = g.Hs;
  col[kRowRealMolFireLow] = g.Hi;
  col[kRowRealMasFireHigh] = GuardedRatio(g.Hs, g.M);
  col[kRowRealMasFireLow] = GuardedRatio(g.Hi, g.M);
  col[kRowRealVolFireHigh] = g.Hvs;
  col[kRowRealVolFireLow] = g.Hvi;
  col[kRowRealRelDensity] = g.d;
  col[kRowRealDensity] = g.rho;
  col[kRowRealWobbeHigh] = g.Ws;
  col[kRowRealWobbeLow] = g.Wi;
  col[kRowKcalRealVolFireHigh] = g.Hvs * kKcalPerMJ;
  col[kRowKcalRealVolFireLow] = g.Hvi * kKcalPerMJ;
  col[kRowKcalRealWobbeHigh] = g.Ws * kKcalPerMJ;
  col[kRowKcalRealWobbeLow] = g.Wi * kKcalPerMJ;
  return col;
}

}  // namespace

// Cells 2, with q_i = band uncertainty of mean_i / 100 for a line inside its
// range (other lines contribute nothing):
//   u(Hs) = √Σ (0.01 mean_i Hs_i q_i)²,  u(Hv_s) = √Σ (0.01 vol_i Hv_s,i q_i)²  (Hi alike)
//   mass basis (Hs / M) u(Hs) / Hs;  kcal u(Hv) · 238.846
//   S = Σ (0.01 mean_i M_i q_i)²:  u(ρ) = √S · 0.041570960010311304,  u(d) = √S / M_air,
//   u(W) = W √((u(d) / 2d)² + (u(Hv) / Hv)²)   (only when S ≠ 0)
// A line without a row, or with a non-zero mean outside its range, leaves
// every cell 2 at " -" and is named in szPropMessage.
void CalcCore76(const TYPE_DATA_ALL_DLL& work, TMethodType code, INFORM_REPORT_PARAM& param,
                INFORM_REPORT_PARAM_KCAL& kcal, std::span<const double> mean, std::span<const double> vol) {
  param = INFORM_REPORT_PARAM{};
  kcal = INFORM_REPORT_PARAM_KCAL{};
  ColumnTexts none;
  none.fill(kNoValueText);
  none[kRowMolMass].clear();
  const ColumnTexts noValue = OnlyRows76(none);
  for (int cell = 0; cell < 4; ++cell) StoreColumnTexts(param, kcal, cell, noValue);

  const std::size_t count = std::min(mean.size(), vol.size());
  const Gas76 gas = GasValues76(work, mean.first(count));
  StoreColumnTexts(param, kcal, 0,
                   OnlyRows76(ValueTexts(ValueColumn76(gas), work.DigitNoGost != 0, work.NumDigit)));

  const AnalysisInput in(work, kAnalyses76);
  MessageText range(RangeSentence()), noData(NoDataSentence(code));
  double As = 0, Ai = 0, Bs = 0, Bi = 0, S = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const int i = static_cast<int>(k);
    const RangeRow* row = RangeOf(work, code, i);
    if (row == nullptr) {
      noData.Add(in.LineName(i));
      continue;
    }
    if (!row->Contains(mean[k])) {
      if (mean[k] != 0) range.Add(in.LineName(i));
      continue;
    }
    const PositionCalorific c = CalorificOf(work, i);
    const double q = UncertaintyBandTable76.At(mean[k]) / 100;
    As += Square(0.01 * mean[k] * c.Hs * q);
    Ai += Square(0.01 * mean[k] * c.Hi * q);
    Bs += Square(0.01 * vol[k] * c.Hvs * q);
    Bi += Square(0.01 * vol[k] * c.Hvi * q);
    S += Square(0.01 * mean[k] * c.M * q);
  }
  if (range.Failed() || noData.Failed()) {
    INFORM_REPORT_CALC header;
    if (!ReadCalcHeader(*work.StreamOut, header)) return;
    range.StoreInto(header.szPropMessage[0]);
    noData.StoreInto(header.szPropMessage[1]);
    WriteCalcHeader(*work.StreamOut, header);
    return;
  }

  // Only the real-gas rows are kept (OnlyRows76); the method's volume-basis
  // values are its own sums, not the molar ones times the molar density.
  PropertyColumn uc = EmptyColumn();
  PropertyUncertainties u;
  u.UHs = std::sqrt(As);
  u.UHi = std::sqrt(Ai);
  u.UHsm = MassBasisUncertainty(GuardedRatio(gas.Hs, gas.M), u.UHs, gas.Hs);
  u.UHim = MassBasisUncertainty(GuardedRatio(gas.Hi, gas.M), u.UHi, gas.Hi);
  u.UHsvr = std::sqrt(Bs);
  u.UHivr = std::sqrt(Bi);
  StoreCalorificUncertainties(u, kKcalUncert76, uc);
  if (S != 0) {
    const double root = std::sqrt(S);
    u.Udr = root * kInverseAirMolarMass;
    u.Urhor = root * kDensityUncertFactor76;
    u.UWsr = WobbeUncertainty(gas.Ws, u.UHsvr, gas.Hvs, u.Udr, gas.d);
    u.UWir = WobbeUncertainty(gas.Wi, u.UHivr, gas.Hvi, u.Udr, gas.d);
    StoreDensityUncertainties(u, kKcalUncert76, uc);
  }
  ColumnTexts cells = OnlyRows76(DeviationTexts(uc));
  cells[kRowMolMass].clear();  // the molar mass has a value only
  StoreColumnTexts(param, kcal, 2, cells);
}

}  // namespace vestra
