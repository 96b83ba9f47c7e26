// Calculation of МИ 01.11.30 (method code 0) and МИ 01.11.36 (code 1) from
// two analyses of one gas. The code selects the Row byte (Row30 or Row36),
// the range table and the no-data sentence; every other step is the same.
#include <algorithm>
#include <cmath>
#include <vector>

#include "calclib/core/calclines.h"
#include "calclib/core/gaspropstext.h"
#include "calclib/core/libframe.h"
#include "calclib/core/librarycalc.h"
#include "calclib/core/normtables.h"
#include "calclib/core/numtext.h"
#include "common/fixedtext.h"

namespace vestra {

namespace {

constexpr int kAnalyses30 = 2;         // the method's rules are those of two analyses

std::span<const RangeRow> RangeTableOf(TMethodType code) {
  if (code == TMethodType::mt_36) return RangeTable36;
  return RangeTable30;
}

// How a line takes part in the checks: its range row (nullptr when the
// method has no row for the component) and whether it was appended from the
// chromatogram's extra list. A measured line with a row is "normed".
struct LineRole {
  const RangeRow* range = nullptr;
  bool appended = false;
  bool Normed() const { return range != nullptr && !appended; }
};

LineRole RoleOf(const TYPE_DATA_ALL_DLL& work, TMethodType code, int i, int measured) {
  return {RowOf(RangeTableOf(code), ComponentRowByte(work, code, i)), i >= measured};
}

// The findings of the component lines.
struct Findings30 {
  MessageText noData, range, noUncert;
  explicit Findings30(TMethodType code)
      : noData(NoDataSentence(code)), range(RangeSentence()), noUncert(NoUncertaintySentence()) {}
};

struct Context30 {
  const TYPE_DATA_ALL_DLL& work;
  TMethodType code;
  const AnalysisInput& in;
  int measured;
  double factor;  // 0.84 with Coef084, else 1
};

// Steps 2 to 7 of one line: the per-analysis texts, the mean with its
// uncertainty and the difference check. Sets v.mean, v.spread, v.U and p.
INFORM_REPORT_CALC_ONECOMP BuildLine(const Context30& c, int i, LineValues& v, double& p, Findings30& f) {
  const TYPE_DATA_ALL_DLL& w = c.work;
  const int n = c.in.Count();
  const bool noGost = w.DigitNoGost != 0;
  INFORM_REPORT_CALC_ONECOMP line{};
  const double mean = AnalysisTextsAndMean(c.in, i, MeasuredField::ConcNorm, w.NumDigit, line);
  const double delta = n == 2 ? std::fabs(c.in.Record(0).ConcNorm[i] - c.in.Record(1).ConcNorm[i]) : 0;
  v.mean[i] = mean;
  v.spread[i] = delta / 100;
  SetFieldText(line.Calc_szNameComp, c.in.LineName(i));
  SetFieldText(line.Calc_szConc, NumberText(w.NumDigit, mean));
  SetFieldText(line.Calc_szExpandError, kNoValueText);
  SetFieldText(line.Calc_szNormDivergence, kNoValueText);
  if (n == 2)
    FormatDeviationText(delta, line.Calc_szDivergence);
  else
    SetFieldText(line.Calc_szDivergence, kNoValueText);

  const LineRole role = RoleOf(w, c.code, i, c.measured);
  const std::string name = c.in.LineName(i);
  if (role.Normed()) {
    if (!role.range->Contains(mean)) {
      f.range.Add(name);
      line.Calc_bFlag_NormConc = 1;
      return line;
    }
    const double b = UncertaintyBandTable30.At(mean) * c.factor;
    v.U[i] = 0.01 * mean * b;
    p = 0.01 * b;
    const int d = UncertaintyDecimalsBy(LibraryNumberTextRules(c.code).uncertainty, v.U[i]);
    SetFieldText(line.Calc_szExpandError, CellFixedText(v.U[i], d));
    SetFieldText(line.Calc_szConc, noGost ? NumberText(w.NumDigit, mean) : CellFixedText(mean, d));
    const double limit = 0.01 * SpreadBandTable30.At(mean) * mean;
    if (n == 2 && delta > limit) line.Calc_bFlag_NormDivergence = 1;
    FormatDeviationText(limit, line.Calc_szNormDivergence);
  } else if (!role.appended) {
    f.noData.Add(name);
    line.Calc_bFlag_NormConc = 1;
  } else {
    AppendedLineUncertainty(w, c.in, i, c.measured, role.range != nullptr, v, f.noUncert, line);
  }
  return line;
}

// Step 8: mass and volume fractions normalised to 100, and the mass
// concentration c_i = 16.04 · vol_i · M_i · 760 / ((t + 273.15) · 100).
std::vector<double> Fractions(const TYPE_DATA_ALL_DLL& w, LineValues& v) {
  const std::size_t count = v.mean.size();
  std::vector<double> conc(count);
  for (std::size_t i = 0; i < count; ++i) {
    const ComponentGasData data = PositionGasData(w, static_cast<int>(i));
    v.mass[i] = v.mean[i] * data.M;
    v.vol[i] = v.mean[i] * data.Z;
  }
  NormalizeTo100(v.mass);
  NormalizeTo100(v.vol);
  const double kelvin = MeteringCelsius(w.MesurTemp) + kZeroCelsiusKelvin;
  for (std::size_t i = 0; i < count; ++i) {
    const double M = PositionGasData(w, static_cast<int>(i)).M;
    conc[i] = MassConcentration(v.vol[i], M, kelvin);
  }
  return conc;
}

}  // namespace

void CalcControlCalc30(TYPE_DATA_ALL_DLL* work, TMethodType code) {
  if (work == nullptr || work->StreamOut == nullptr) return;
  const TYPE_DATA_ALL_DLL& w = *work;
  MemoryStream& out = *w.StreamOut;
  const auto methodCode = static_cast<uint8_t>(code);
  const AnalysisInput in(w, kAnalyses30);
  const int count = in.CompCount();
  const Context30 c{w, code, in, count - in.AddedCount(), Factor084(w)};
  const UncertaintyRule rule = LibraryNumberTextRules(code).uncertainty;

  INFORM_REPORT_CALC header;
  BeginResult(out, header, code, count);
  Findings30 findings(code);
  LineValues v(count);
  std::vector<double> p(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    WriteCalcLine(out, methodCode, i, BuildLine(c, i, v, p[static_cast<std::size_t>(i)], findings));

  const std::vector<double> conc = Fractions(w, v);
  for (int i = 0; i < count; ++i) {
    INFORM_REPORT_CALC_ONECOMP line{};
    if (!ReadCalcLine(out, methodCode, i, line)) continue;
    FractionCellTexts(w, rule, v, i, line);
    const double ci = conc[static_cast<std::size_t>(i)];
    const double Ui = v.U[static_cast<std::size_t>(i)];
    SetFieldText(line.szConcMassGramm, FractionText(w.NumDigit, w.DigitNoGost != 0, rule, ci, Ui,
                                                    ScaledUncertainty(ci, Ui, v.mean[static_cast<std::size_t>(i)])));
    if (i == w.PosH2S) SetFieldText(header.szConcH2SMass, FieldText(line.szConcMassGramm));
    if (i == w.PosH2O) {
      SetFieldText(header.szConcWater1, FieldText(line.Calc_szConcMas));
      SetFieldText(header.szConcWater2, FieldText(line.szConcMassGramm));
    }
    WriteCalcLine(out, methodCode, i, line);
  }
  WriteCalcHeader(out, header);

  INFORM_REPORT_PARAM param;
  INFORM_REPORT_PARAM_KCAL kcal;
  CalcCore30(w, code, param, kcal, v.mean, v.spread, p);
  WriteCalcParams(out, methodCode, count, 0, param, kcal);
  if (!ReadCalcHeader(out, header)) return;
  findings.noData.StoreInto(header.szCalcMessage[0]);
  findings.range.StoreInto(header.szCalcMessage[1]);
  findings.noUncert.StoreInto(header.szCalcMessage[3]);
  WriteCalcHeader(out, header);
}

// ---------------------------------------------------------------------------
// Property blocks.

namespace {

// The property findings of the first uncertainty pass.
struct PropFindings30 {
  MessageText range, noData, noUncert;
  explicit PropFindings30(TMethodType code)
      : range(RangeSentence()), noData(NoDataSentence(code)), noUncert(NoUncertaintySentence()) {}
};

void StorePropFindings(const TYPE_DATA_ALL_DLL& work, const PropFindings30& f) {
  INFORM_REPORT_CALC header;
  if (!ReadCalcHeader(*work.StreamOut, header)) return;
  f.range.StoreInto(header.szPropMessage[0]);
  f.noData.StoreInto(header.szPropMessage[1]);
  f.noUncert.StoreInto(header.szPropMessage[2]);
  WriteCalcHeader(*work.StreamOut, header);
}

// The expanded uncertainty of a line's mean as an absolute value in mole %:
// mean_i · p_i for a normed line within its range, ā_i for an appended line
// with an uncertainty, and no contribution otherwise.
struct LineUncertainty {
  bool contributes = false;
  double U = 0;
};

}  // namespace

// Cells 2 of the property block (all uncertainties absolute, in the unit of
// their property; U_i the absolute expanded uncertainty of mean_i, % mol):
//   uc(Hs) = √Σ (Hs_i · U_i / 100)²,  uc(Hi) alike          kJ/mol
//   mass basis uc(Hs) / M;  volume basis uc(Hs) · k, real uc(Hs) · k / Z
//   S = Σ (M_i · U_i / 100)²:  uc(M) = √S,  uc(d) = √S / M_air,
//   uc(ρ) = √S · k, real / Z;  real relative density uc(d) / Z
//   Wobbe W √((uc(d) / 2d)² + (uc(Hv) / Hv)²), ideal and real alike
// A measured component without a row, or a normed one with a non-zero mean
// outside its range, suppresses every cell 2 and is named in szPropMessage.
void CalcCore30(const TYPE_DATA_ALL_DLL& work, TMethodType code, INFORM_REPORT_PARAM& param,
                INFORM_REPORT_PARAM_KCAL& kcal, std::span<const double> mean,
                std::span<const double> spread, std::span<const double> p) {
  param = INFORM_REPORT_PARAM{};
  kcal = INFORM_REPORT_PARAM_KCAL{};
  SetParamCellsNoValue(param, kcal);
  const AnalysisInput in(work, kAnalyses30);
  const int count = static_cast<int>(std::min({static_cast<std::size_t>(in.CompCount()), mean.size(),
                                               spread.size(), p.size()}));
  const int measured = in.CompCount() - in.AddedCount();
  const bool noGost = work.DigitNoGost != 0;

  std::vector<ComponentGasData> data(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) data[static_cast<std::size_t>(i)] = PositionGasData(work, i);
  const GasProperties gas = ComputeGasProperties(data, mean.first(count), work.MesurTemp);
  StoreColumnTexts(param, kcal, 0, ValueTexts(ValueColumn(gas), noGost, work.NumDigit));
  if (in.Count() < 2) return;

  const PropertyReference own{gas.M, gas.Hs, gas.Hi};
  const ConvergenceValues conv = ComputeConvergence(data, spread.first(count), own, gas);
  StoreColumnTexts(param, kcal, 1, DeviationTexts(ConvergenceColumn(conv)));

  // First pass over every line: the calorific sums and the findings.
  PropFindings30 f(code);
  bool suppressed = false;
  double As = 0, Ai = 0;
  std::vector<LineUncertainty> lu(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    const LineRole role = RoleOf(work, code, i, measured);
    if (role.appended) {
      const double added = AddedUncertaintyMean(in, i, measured);
      if (added != 0)
        lu[k] = {true, added};
      else if (role.range != nullptr)
        f.noUncert.Add(in.LineName(i));
    } else if (role.range == nullptr) {
      f.noData.Add(in.LineName(i));
      suppressed = true;
    } else if (role.range->Contains(mean[k])) {
      lu[k] = {true, mean[k] * p[k]};
    } else if (mean[k] != 0) {
      f.range.Add(in.LineName(i));
      suppressed = true;
    }
    if (!lu[k].contributes) continue;
    As += Square(data[k].Hs * lu[k].U / 100);
    Ai += Square(data[k].Hi * lu[k].U / 100);
  }
  if (suppressed) {
    StorePropFindings(work, f);
    return;
  }

  PropertyColumn uc = EmptyColumn();
  PropertyUncertainties u;
  u.UHs = std::sqrt(As);
  u.UHi = std::sqrt(Ai);
  u.UHsm = MassBasisUncertainty(gas.Hsm, u.UHs, gas.Hs);
  u.UHim = MassBasisUncertainty(gas.Him, u.UHi, gas.Hi);
  u.UHsv = u.UHs * gas.f;
  u.UHiv = u.UHi * gas.f;
  u.UHsvr = GuardedRatio(u.UHsv, gas.Z);
  u.UHivr = GuardedRatio(u.UHiv, gas.Z);
  StoreCalorificUncertainties(u, kKcalPerMJ, uc);

  // Density pass, in line order: a measured line without a row, or a normed
  // one with a non-zero mean outside its range, stops it.
  double S = 0;
  for (int i = 0; i < count; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    const LineRole role = RoleOf(work, code, i, measured);
    if (!role.appended && (role.range == nullptr || (!role.range->Contains(mean[k]) && mean[k] != 0))) {
      StoreColumnTexts(param, kcal, 2, DeviationTexts(uc));
      return;
    }
    if (lu[k].contributes) S += Square(data[k].M * lu[k].U / 100);
  }
  u.UM = std::sqrt(S);
  u.Ud = u.UM * kInverseAirMolarMass;
  u.Udr = GuardedRatio(u.Ud, gas.Z);
  u.Urho = u.UM * gas.f;
  u.Urhor = GuardedRatio(u.Urho, gas.Z);
  DeriveWobbeUncertainties(gas, u);
  StoreDensityUncertainties(u, kKcalPerMJ, uc);
  StoreColumnTexts(param, kcal, 2, DeviationTexts(uc));
}

}  // namespace vestra
