// Property blocks of the in-program natural-gas calculation: the steps of
// calclib/core/gasprops.h applied to the final composition, with the norms
// and texts of methods 3 to 5.
#include <algorithm>
#include <cmath>
#include <vector>

#include "calclib/core/gasprops.h"
#include "calclib/core/gaspropstext.h"
#include "calclib/core/libframe.h"
#include "calclib/core/numtext.h"
#include "common/cp1251.h"
#include "common/methodtexts.h"
#include "engine/naturalgas.h"
#include "engine/shellglobals.h"

namespace vestra {

namespace {

// Multiplier for the uncertainty texts of mt_268_16. Every other method gets 1.0 from
// UncertaintyFactor, so its uncertainties pass through unchanged.
constexpr double kMi268_16UncertaintyFactor = 1.05;

double UncertaintyFactor(TMethodType method) {
  return method == TMethodType::mt_268_16 ? kMi268_16UncertaintyFactor : 1.0;
}

// Component values of reference entry e at the calculation's temperatures:
// metering code 0..2 for Z and s, combustion code 0..2 from the temperature
// groups, 3 from the 25 °C values. Zero for an entry outside the table.
ComponentGasData DataOf(const TYPE_DATA_ALL_DLL& work, int e) {
  // A negative or too-large entry index, or a missing table, gives default-constructed data. A
  // position without a reference entry then contributes zeros instead of reading outside
  // CompProperty.
  if (e < 0 || e >= kLibCount || work.CompProperty == nullptr) return {};
  return ComponentGasDataAt(work.CompProperty[e], work.FireTemp, work.MesurTemp);
}

// Everything the uncertainty needs to know of position i.
struct PositionView {
  // -1 when position i has no reference entry. range then stays null and high stays 0.
  int entry = -1;
  const RangeRow* range = nullptr;
  double high = 0;  // high limit, widened for МИ 268-16
};

PositionView ViewOf(const TYPE_DATA_ALL_DLL& work, const NaturalGasNorms& norms, TMethodType method, int i) {
  PositionView v;
  v.entry = LibEntryIndex(work, i);
  if (v.entry < 0 || work.CompProperty == nullptr) return v;
  const uint8_t rowByte = NaturalGasRowByte(norms, work.CompProperty[v.entry]);
  v.range = RowOf(norms.range, rowByte);
  if (v.range == nullptr) return v;
  v.high = v.range->high;
  // The limit is widened only for mt_268_16 and only when the row's high limit equals that row's
  // entry in RangeWidenLimitMi268_16, which is read at rowByte - 1.
  if (method == TMethodType::mt_268_16 && v.high == RangeWidenLimitMi268_16[rowByte - 1])
    v.high = RangeToleranceBound(v.high, 1);
  return v;
}

std::vector<UncertaintyComponent> UncertaintyInputs(const TYPE_DATA_ALL_DLL& work, TMethodType method,
                                                    const AnalysisInput& in, std::span<const double> x,
                                                    std::span<const double> u) {
  // Dereferenced without a check: CalcNaturalGasCore calls this only after it has returned on null
  // norms for the same method and SingleAnalysis flag.
  const NaturalGasNorms& norms = *InProgramNaturalGasNorms(method, work.SingleAnalysis);
  const int n = static_cast<int>(x.size());
  // The last AddedCount positions are added components. For example, n 10 with 2 added gives own
  // 8, and positions 8 and 9 read AddedUncert[0] and AddedUncert[1] of each analysis record.
  const int own = n - in.AddedCount();
  const int na = in.Count();
  std::vector<UncertaintyComponent> comps(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    UncertaintyComponent& c = comps[static_cast<std::size_t>(i)];
    const PositionView v = ViewOf(work, norms, method, i);
    c.name = in.LineName(i);
    c.data = DataOf(work, v.entry);
    c.c = ComponentDataUncertainty(v.entry);
    c.hasRow = v.range != nullptr;
    c.x = x[static_cast<std::size_t>(i)];
    c.u = u[static_cast<std::size_t>(i)];
    double conc = 0, added = 0;
    for (int a = 0; a < na; ++a) {
      conc += in.Record(a).Conc[i];
      if (i >= own) added += in.Record(a).AddedUncert[i - own];
    }
    // Concentration and added uncertainty are averaged over the analyses. With no analyses both
    // are 0 instead of dividing by zero.
    c.meanConc = na > 0 ? conc / na : 0;
    c.addedUncert = na > 0 ? added / na : 0;
    // Added is tested first, so an added position never gets norm limits even when a norms row
    // exists for it.
    if (i >= own) {
      c.kind = NormKind::Added;
    } else if (v.range == nullptr) {
      c.kind = NormKind::NoNorms;
    } else {
      c.kind = NormKind::Normed;
      c.low = v.range->low;
      c.high = v.high;
    }
  }
  return comps;
}

void StoreFindings(const TYPE_DATA_ALL_DLL& work, TMethodType method, const UncertaintyResult& r) {
  MessageText range(W(kPropertyRangeSentence));
  MessageText noData(NoDataSentence(method));
  MessageText noUncert(NoUncertaintySentence());
  // Each name list becomes one message, and the three go into slots 0, 1 and 2 of szPropMessage.
  // Without an output stream, or when its header cannot be read, nothing is written.
  for (const std::string& name : r.outOfRange) range.Add(name);
  for (const std::string& name : r.noNorms) noData.Add(name);
  for (const std::string& name : r.noUncert) noUncert.Add(name);
  INFORM_REPORT_CALC header{};
  if (work.StreamOut == nullptr || !ReadCalcHeader(*work.StreamOut, header)) return;
  range.StoreInto(header.szPropMessage[0]);
  noData.StoreInto(header.szPropMessage[1]);
  noUncert.StoreInto(header.szPropMessage[2]);
  WriteCalcHeader(*work.StreamOut, header);
}

}  // namespace

void CalcNaturalGasCore(const TYPE_DATA_ALL_DLL& work, TMethodType method, INFORM_REPORT_PARAM& param,
                        INFORM_REPORT_PARAM_KCAL& kcal, std::span<const double> x,
                        std::span<const double> dx, std::span<const double> u) {
  const AnalysisInput in(work, kMaxNaturalGasAnalyses);
  // At most one value per component position of an analysis record.
  const std::size_t n = std::min({x.size(), dx.size(), u.size(), static_cast<std::size_t>(kMaxComponents)});
  // At most one value per component position, so all three spans are cut to the shortest of them
  // and to kMaxComponents. For example, 20 values in x and u but 18 in dx leave 18 positions (when
  // kMaxComponents is at least 18).
  x = x.first(n);
  dx = dx.first(n);
  u = u.first(n);
  param = INFORM_REPORT_PARAM{};
  kcal = INFORM_REPORT_PARAM_KCAL{};
  // Every cell starts as "no value", so the early return below, when the method has no in-program
  // norms, leaves a report with no numbers instead of stale ones.
  SetParamCellsNoValue(param, kcal);
  if (InProgramNaturalGasNorms(method, work.SingleAnalysis) == nullptr) return;

  std::vector<ComponentGasData> data(n);
  for (std::size_t i = 0; i < n; ++i) data[i] = DataOf(work, LibEntryIndex(work, static_cast<int>(i)));
  const GasProperties gas = ComputeGasProperties(data, x, work.MesurTemp);
  const PropertyColumn values = ValueColumn(gas);
  ColumnTexts valueTexts = ValueTexts(values, work.DigitNoGost != 0, work.NumDigit);

  const std::vector<UncertaintyComponent> comps = UncertaintyInputs(work, method, in, x, u);
  // Reference entry 0 supplies the M, Hs and Hi that the convergence and the uncertainty are both
  // measured against.
  const ComponentGasData methane = DataOf(work, 0);
  const PropertyReference ref{methane.M, methane.Hs, methane.Hi};
  // Convergence needs exactly two analyses. With one or three, column 1 keeps its "no value"
  // cells.
  if (in.Count() == 2) {
    const ConvergenceValues conv = ComputeConvergence(data, dx, ref, gas);
    StoreColumnTexts(param, kcal, 1, DeviationTexts(ConvergenceColumn(conv)));
  }

  const UncertaintyResult result = ComputeUncertainty(comps, ref);
  // The three finding messages go into the report only when the uncertainty was stopped or some
  // component had no uncertainty. Out-of-range or no-norm names alone are not stored.
  if (result.stopped || !result.noUncert.empty()) StoreFindings(work, method, result);
  const PropertyColumn uncert = UncertaintyColumn(gas, result);
  const double factor = UncertaintyFactor(method);
  StoreColumnTexts(param, kcal, 2, UncertaintyTexts(uncert, factor, work.DigitNoGost != 0, work.NumDigit));
  // Values are rounded to the digits their uncertainty allows only under the GOST digit rule
  // (DigitNoGost 0). That is why column 0 is stored last, after the uncertainty is known.
  if (work.DigitNoGost == 0) RoundValueTexts(valueTexts, values, uncert);
  StoreColumnTexts(param, kcal, 0, valueTexts);
}

void CalcNaturalGasCore(const TYPE_DATA_ALL_DLL& work, INFORM_REPORT_PARAM& param, INFORM_REPORT_PARAM_KCAL& kcal,
                        std::span<const double> x, std::span<const double> dx, std::span<const double> u) {
  // Same calculation for the method held in the global CurrentMethod.
  CalcNaturalGasCore(work, static_cast<TMethodType>(CurrentMethod), param, kcal, x, dx, u);
}

std::string FormatUncertaintyText(double u, uint8_t digitNoGost, int32_t numDigit) {
  // Uses the same method factor as column 2 of CalcNaturalGasCore, so a text made here matches the
  // report's uncertainty column.
  return UncertaintyText(u, UncertaintyFactor(static_cast<TMethodType>(CurrentMethod)), digitNoGost != 0, numDigit);
}

}  // namespace vestra
