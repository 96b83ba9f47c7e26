// Library calculation of М-МВИ-268-13 (method code 3) and М-МВИ-269-13
// (code 4) from one or two parallel analyses, with the 5683-byte header of
// these two libraries. The property blocks come from the shared steps of the
// gas-property computation (calclib/core/gasprops.h) with the norms of the
// method; М-МВИ-269-13 stores no expanded uncertainty of the properties.
#include <algorithm>
#include <cmath>
#include <vector>

#include "calclib/core/calclines.h"
#include "calclib/core/gasprops.h"
#include "calclib/core/gaspropstext.h"
#include "calclib/core/libframe.h"
#include "calclib/core/librarycalc.h"
#include "calclib/core/normtables.h"
#include "calclib/core/numtext.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/methodtexts.h"

namespace vestra {

namespace {

constexpr int kAnalyses268 = 2;
constexpr std::size_t kHeader268 = sizeof(INFORM_REPORT_CALC_268);
constexpr std::size_t kLine268 = sizeof(INFORM_REPORT_CALC_ONECOMP);
constexpr int kConcDecimals268 = 8;  // М-МВИ-268-13: the mean after the divergence

// Where the result of these two libraries keeps its records.
std::size_t LineOffset268(int i) { return kHeader268 + kLine268 * static_cast<std::size_t>(i); }

bool ReadLine268(MemoryStream& out, int i, INFORM_REPORT_CALC_ONECOMP& line) {
  out.SetPosition(LineOffset268(i));
  return out.ReadRecord(line);
}

void WriteLine268(MemoryStream& out, int i, const INFORM_REPORT_CALC_ONECOMP& line) {
  out.SetPosition(LineOffset268(i));
  out.WriteRecord(line);
}

bool ReadHeader268(MemoryStream& out, INFORM_REPORT_CALC_268& header) {
  out.SetPosition(0);
  return out.ReadRecord(header);
}

// The norms of component position i: its range row and its line in the
// coefficient tables, or nullptr when the variant has no row for it.
struct PositionNorms {
  int entry = -1;
  uint8_t rowByte = 0;
  const RangeRow* range = nullptr;
};

PositionNorms NormsOf(const TYPE_DATA_ALL_DLL& work, const NaturalGasNorms& norms, int i) {
  PositionNorms p;
  p.entry = LibEntryIndex(work, i);
  if (p.entry < 0) return p;
  p.rowByte = NaturalGasRowByte(norms, work.CompProperty[p.entry]);
  p.range = RowOf(norms.range, p.rowByte);
  return p;
}

struct Context268 {
  const TYPE_DATA_ALL_DLL& work;
  TMethodType code;
  const NaturalGasNorms& norms;
  const AnalysisInput& in;
  int measured;
};

struct Findings268 {
  MessageText noData, range, noUncert;
  explicit Findings268(TMethodType code)
      : noData(NoDataSentence(code)), range(RangeSentence()), noUncert(NoUncertaintySentence()) {}
};

// Steps of one line: the per-analysis texts, the mean, the relative
// divergence D = |x1 − x2| · 100 / x̄ with its norm 2.8 · r, and the expanded
// uncertainty U = a · x̄ + b of a measured component within its range (or the
// mean of the given uncertainties of an appended one).
INFORM_REPORT_CALC_ONECOMP BuildLine268(const Context268& c, int i, LineValues& v, Findings268& f) {
  const TYPE_DATA_ALL_DLL& w = c.work;
  const bool noGost = w.DigitNoGost != 0;
  const std::size_t k = static_cast<std::size_t>(i);
  const int n = c.in.Count();
  const bool appended = i >= c.measured;
  INFORM_REPORT_CALC_ONECOMP line{};
  const double mean = AnalysisTextsAndMean(c.in, i, MeasuredField::Conc, w.NumDigit, line);
  v.mean[k] = mean;
  const std::string name = c.in.LineName(i);
  SetFieldText(line.Calc_szNameComp, name);
  SetFieldText(line.Calc_szConc, NumberText(w.NumDigit, mean));
  SetFieldText(line.Calc_szExpandError, kNoValueText);
  SetFieldText(line.Calc_szDivergence, kNoValueText);
  SetFieldText(line.Calc_szNormDivergence, kNoValueText);

  double D = 0;
  if (n == 2) {
    const double delta = std::fabs(c.in.Record(0).Conc[i] - c.in.Record(1).Conc[i]);
    v.spread[k] = delta / 100;
    if (mean != 0) {
      D = delta * 100 / mean;
      char text[kNumberCellSize];
      if (noGost)
        FormatNumberText(w.NumDigit, D, text);
      else
        FormatDeviationText(D, text);
      if (!appended || D != 0) SetFieldText(line.Calc_szDivergence, text);
      if (c.code == TMethodType::mt_268_13)
        SetFieldText(line.Calc_szConc,
                     noGost ? NumberText(w.NumDigit, mean) : CellFixedText(mean, kConcDecimals268));
    }
  }

  const PositionNorms p = NormsOf(w, c.norms, i);
  if (appended) {
    AppendedLineUncertainty(w, c.in, i, c.measured, p.range != nullptr, v, f.noUncert, line);
  } else if (p.range == nullptr) {
    f.noData.Add(name);
    line.Calc_bFlag_NormConc = 1;
  } else if (!p.range->Contains(mean)) {
    if (mean != 0) {
      f.range.Add(name);
      line.Calc_bFlag_NormConc = 1;
    }
  } else {
    const std::size_t row = static_cast<std::size_t>(p.rowByte - 1);
    v.U[k] = c.norms.uncertainty[row].At(mean);
    const int d = UncertaintyDecimalsBy(LibraryNumberTextRules(c.code).uncertainty, v.U[k]);
    SetFieldText(line.Calc_szExpandError, CellFixedText(v.U[k], d));
    SetFieldText(line.Calc_szConc, noGost ? NumberText(w.NumDigit, mean) : CellFixedText(mean, d));
    if (n == 2 && i != c.in.Last().MethaneIndex) {
      const double R = kDivergenceFactor * c.norms.divergence[row].At(mean);
      if (D > R) line.Calc_bFlag_NormDivergence = 1;
      SetFieldText(line.Calc_szNormDivergence, NumberText(noGost ? w.NumDigit : 3, R));
    }
  }
  return line;
}

// The main component's line carries the combined uncertainty √Σ U_i².
void MainComponentLine(const Context268& c, MemoryStream& out, const LineValues& v) {
  const TYPE_DATA_ALL_DLL& w = c.work;
  const int m = w.MainCompIndex;
  if (m < 0 || m >= static_cast<int>(v.mean.size())) return;
  INFORM_REPORT_CALC_ONECOMP line{};
  if (!ReadLine268(out, m, line)) return;
  double sumU2 = 0;
  for (double U : v.U) sumU2 += U * U;
  if (sumU2 > 0) {
    const double U = std::sqrt(sumU2);
    const int d = UncertaintyDecimalsBy(LibraryNumberTextRules(c.code).uncertainty, U);
    const double mean = v.mean[static_cast<std::size_t>(m)];
    SetFieldText(line.Calc_szExpandError, CellFixedText(U, d));
    SetFieldText(line.Calc_szConc, w.DigitNoGost ? NumberText(w.NumDigit, mean) : CellFixedText(mean, d));
  } else {
    SetFieldText(line.Calc_szExpandError, kNoValueText);
  }
  WriteLine268(out, m, line);
}

// The property blocks: values (cell 0), convergence (cell 1) and, for
// М-МВИ-268-13, the expanded uncertainty (cell 2) of the shared steps,
// every cell 2 as a deviation text. Reference values are those of methane,
// or the gas's own when there is no main component (the molar-mass terms
// are then (M_i q)²). No range is widened and no trace rule applies.
void CalcCore268(const Context268& c, INFORM_REPORT_PARAM& param, INFORM_REPORT_PARAM_KCAL& kcal,
                 const LineValues& v) {
  const TYPE_DATA_ALL_DLL& w = c.work;
  param = INFORM_REPORT_PARAM{};
  kcal = INFORM_REPORT_PARAM_KCAL{};
  SetParamCellsNoValue(param, kcal);
  const std::size_t count = v.mean.size();
  std::vector<ComponentGasData> data(count);
  for (std::size_t k = 0; k < count; ++k) data[k] = PositionGasData(w, static_cast<int>(k));
  const GasProperties gas = ComputeGasProperties(data, v.mean, w.MesurTemp);
  StoreColumnTexts(param, kcal, 0, ValueTexts(ValueColumn(gas), w.DigitNoGost != 0, w.NumDigit));
  if (c.in.Count() < 2) return;

  const bool ownReference = w.MainCompIndex < 0;
  const ComponentGasData methane =
      w.CompProperty != nullptr ? ComponentGasDataAt(w.CompProperty[0], w.FireTemp, w.MesurTemp)
                                : ComponentGasData{};
  const PropertyReference ref =
      ownReference ? PropertyReference{gas.M, gas.Hs, gas.Hi} : PropertyReference{methane.M, methane.Hs, methane.Hi};
  StoreColumnTexts(param, kcal, 1, DeviationTexts(ConvergenceColumn(ComputeConvergence(data, v.spread, ref, gas))));

  std::vector<UncertaintyComponent> comps(count);
  for (std::size_t k = 0; k < count; ++k) {
    const int i = static_cast<int>(k);
    const PositionNorms p = NormsOf(w, c.norms, i);
    UncertaintyComponent& u = comps[k];
    u.name = c.in.LineName(i);
    u.data = data[k];
    u.c = ComponentDataUncertainty(p.entry);
    u.hasRow = p.range != nullptr;
    u.x = u.meanConc = v.mean[k];
    u.u = v.U[k];
    u.addedUncert = AddedUncertaintyMean(c.in, i, c.measured);
    u.kind = i >= c.measured ? NormKind::Added : (p.range == nullptr ? NormKind::NoNorms : NormKind::Normed);
    if (p.range != nullptr) {
      u.low = p.range->low;
      u.high = p.range->high;
    }
  }
  const UncertaintyRules rules{.traceRule = false};
  UncertaintyResult r = ComputeUncertainty(comps, ref, rules);
  if (ownReference) r.UM = ComputeUncertainty(comps, PropertyReference{0, ref.Hs, ref.Hi}, rules).UM;

  if (r.stopped || !r.noUncert.empty()) {
    MessageText range(W(kPropertyRangeSentence));
    MessageText noData(NoDataSentence(c.code)), noUncert(NoUncertaintySentence());
    for (const std::string& name : r.outOfRange) range.Add(name);
    for (const std::string& name : r.noNorms) noData.Add(name);
    for (const std::string& name : r.noUncert) noUncert.Add(name);
    INFORM_REPORT_CALC_268 header;
    if (ReadHeader268(*w.StreamOut, header)) {
      range.StoreInto(header.szPropMessage[0]);
      noData.StoreInto(header.szPropMessage[1]);
      noUncert.StoreInto(header.szPropMessage[2]);
      FinishResult(*w.StreamOut, header);
    }
  }
  if (c.code == TMethodType::mt_268_13)
    StoreColumnTexts(param, kcal, 2, DeviationTexts(UncertaintyColumn(gas, r)));
}

}  // namespace

void CalcControlCalc268(TYPE_DATA_ALL_DLL* work, TMethodType code) {
  if (work == nullptr || work->StreamOut == nullptr) return;
  const NaturalGasNorms* norms = SelectNaturalGasNorms(code, work->SingleAnalysis);
  if (norms == nullptr) return;
  const TYPE_DATA_ALL_DLL& w = *work;
  MemoryStream& out = *w.StreamOut;
  const AnalysisInput in(w, kAnalyses268);
  const int count = in.CompCount();
  const Context268 c{w, code, *norms, in, count - in.AddedCount()};

  INFORM_REPORT_CALC_268 header;
  BeginResult(out, header, code, count);
  Findings268 findings(code);
  LineValues v(count);
  for (int i = 0; i < count; ++i) AppendRecord(out, BuildLine268(c, i, v, findings));
  MainComponentLine(c, out, v);

  for (int i = 0; i < count; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    const ComponentGasData data = PositionGasData(w, i);
    v.mass[k] = v.mean[k] * data.M;
    v.vol[k] = v.mean[k] * data.Z;
  }
  NormalizeTo100(v.mass);
  NormalizeTo100(v.vol);
  for (int i = 0; i < count; ++i) {
    INFORM_REPORT_CALC_ONECOMP line{};
    if (!ReadLine268(out, i, line)) continue;
    FractionCellTexts(w, LibraryNumberTextRules(code).uncertainty, v, i, line);
    WriteLine268(out, i, line);
  }

  INFORM_REPORT_PARAM param;
  INFORM_REPORT_PARAM_KCAL kcal;
  CalcCore268(c, param, kcal, v);
  AppendRecord(out, param);
  AppendRecord(out, kcal);
  if (!ReadHeader268(out, header)) return;
  findings.noData.StoreInto(header.szCalcMessage[0]);
  findings.range.StoreInto(header.szCalcMessage[1]);
  findings.noUncert.StoreInto(header.szCalcMessage[3]);
  FinishResult(out, header);
}

}  // namespace vestra
