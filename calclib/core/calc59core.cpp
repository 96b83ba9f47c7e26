// Property block of the Р Газпром 5.9-2010 calculation: values, spread of two
// analyses (cell 1) and expanded uncertainty (cell 2), from the property steps
// that every calculation shares.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "calclib/core/calc59.h"
#include "calclib/core/gasprops.h"
#include "calclib/core/gaspropstext.h"
#include "calclib/core/libframe.h"
#include "calclib/core/normtables.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"

namespace vestra {

namespace {

// Cells 0, 1 and 2 of every row of both blocks := " -" (cell 3 stays empty).
void BlankCells(INFORM_REPORT_PARAM& param, INFORM_REPORT_PARAM_KCAL& kcal) {
  for (int cell = 0; cell < 3; ++cell) {
    for (auto& row : param.Rows) SetFieldText(row.szValue[cell], kNoValueText);
    for (auto& row : kcal.Rows) SetFieldText(row.szValue[cell], kNoValueText);
  }
}

// One line as the property steps see it.
struct CoreLine {
  int entry = -1;  // reference-table entry, -1 = none
  int row = -1;    // norm-table row, -1 = none
  bool measured = false;
  ComponentGasData data;
};

std::vector<CoreLine> CoreLines(const TYPE_DATA_ALL_DLL& work, const Calc59Lines& lines) {
  std::vector<CoreLine> out(lines.mean.size());
  for (std::size_t k = 0; k < out.size(); ++k) {
    CoreLine& c = out[k];
    const int i = static_cast<int>(k);
    c.measured = i < lines.measured;
    c.entry = LibEntryIndex(work, i);
    if (c.entry < 0) continue;
    const TYPE_COMP_PROPERTY& p = work.CompProperty[c.entry];
    c.data = ComponentGasDataAt(p, work.FireTemp, work.MesurTemp);
    if (c.measured) c.row = Row59Index(work, i);
  }
  return out;
}

// The components of the uncertainty step. A line without a reference entry
// (an appended component the table does not know) never indexes the table:
// it counts as a component without data, which the step names and which
// stops the uncertainty.
std::vector<UncertaintyComponent> UncertaintyComponents(const Calc59Lines& lines, const std::vector<CoreLine>& core) {
  std::vector<UncertaintyComponent> out(core.size());
  for (std::size_t k = 0; k < core.size(); ++k) {
    UncertaintyComponent& u = out[k];
    const CoreLine& c = core[k];
    u.name = k < lines.names.size() ? lines.names[k] : std::string();
    u.data = c.data;
    u.c = ComponentDataUncertainty(c.entry);
    u.x = u.meanConc = lines.mean[k];
    if (c.entry < 0 || (c.measured && c.row < 0)) {
      u.kind = NormKind::NoNorms;
    } else if (!c.measured) {
      u.kind = NormKind::Added;
      u.addedUncert = lines.addedUncert[k];
    } else {
      const RangeRow note5 = Note5Table59[static_cast<std::size_t>(c.row)];
      u.kind = NormKind::Normed;
      u.low = note5.low;
      u.high = note5.high;
      u.u = lines.U[k];
    }
  }
  return out;
}

// Density pass: uc(M)² = Σ (M_i u_i)², u_i = U_i / 100 (appended lines: their
// given uncertainty). False when a line stops it: measured without norms, or
// normed with a non-zero mean outside its range.
bool DensitySum(const Calc59Lines& lines, const std::vector<CoreLine>& core, double& S) {
  S = 0;
  for (std::size_t k = 0; k < core.size(); ++k) {
    const CoreLine& c = core[k];
    if (c.entry < 0 || (c.measured && c.row < 0)) return false;
    double u = 0;
    if (c.measured) {
      const double mean = lines.mean[k];
      if (mean != 0 && !RangeTable59[static_cast<std::size_t>(c.row)].Contains(mean)) return false;
      u = lines.U[k] / 100;
    } else {
      u = lines.addedUncert[k] / 100;
    }
    S += (c.data.M * u) * (c.data.M * u);
  }
  return true;
}

void StorePropMessages(const TYPE_DATA_ALL_DLL& work, const UncertaintyResult& r, bool estimate) {
  MessageText note5(W("По Примечанию 5 не соответствуют диапазону молярной доли компоненты: "));
  MessageText noData(W("Нет данных в ГОСТ 31369-2008 для компонентов: "));
  MessageText estimated(W("Для обьемной теплоты сгорания рассчитано оценочное значение"));
  for (const std::string& name : r.outOfRange) note5.Add(name);
  for (const std::string& name : r.noNorms) noData.Add(name);
  if (estimate) estimated.Fail();
  INFORM_REPORT_CALC header{};
  ReadCalcHeader(*work.StreamOut, header);
  note5.StoreInto(header.szPropMessage[0]);
  noData.StoreInto(header.szPropMessage[1]);
  estimated.StoreInto(header.szPropMessage[2]);
  WriteCalcHeader(*work.StreamOut, header);
}

}  // namespace

void CalcPetroleumGas59Core(const TYPE_DATA_ALL_DLL& work, Calc59Build build, const Calc59Lines& lines,
                            bool notValid, INFORM_REPORT_PARAM& param, INFORM_REPORT_PARAM_KCAL& kcal) {
  param = INFORM_REPORT_PARAM{};
  kcal = INFORM_REPORT_PARAM_KCAL{};
  BlankCells(param, kcal);

  const std::vector<CoreLine> core = CoreLines(work, lines);
  std::vector<ComponentGasData> data;
  std::vector<double> x, dx;
  for (std::size_t k = 0; k < core.size(); ++k) {
    if (core[k].entry < 0) continue;  // no reference data: left out of the sums
    data.push_back(core[k].data);
    x.push_back(lines.mean[k]);
    dx.push_back(lines.spread[k]);
  }
  const GasProperties gas = ComputeGasProperties(data, x, work.MesurTemp);
  StoreColumnTexts(param, kcal, 0, ValueTexts(ValueColumn(gas), work.DigitNoGost != 0, work.NumDigit));
  if (lines.analyses < 2) return;

  const PropertyReference ref{gas.M, gas.Hs, gas.Hi};
  StoreColumnTexts(param, kcal, 1, DeviationTexts(ConvergenceColumn(ComputeConvergence(data, dx, ref, gas))));

  const std::vector<UncertaintyComponent> comps = UncertaintyComponents(lines, core);
  UncertaintyResult r = ComputeUncertainty(comps, ref);
  const bool estimate = !r.outOfRange.empty() && (build == Calc59Build::MainProgram || !notValid);
  PropertyColumn uncert = EmptyColumn();
  if (!r.stopped) {
    uncert[kRowIdealMolFireHigh] = uncert[kRowRealMolFireHigh] = r.UHs;
    uncert[kRowIdealMolFireLow] = uncert[kRowRealMolFireLow] = r.UHi;
  }
  StorePropMessages(work, r, estimate);
  if (notValid) {
    if (build == Calc59Build::Library) {
      BlankCells(param, kcal);
    } else {
      StoreColumnTexts(param, kcal, 2, DeviationTexts(uncert));
    }
    return;
  }
  if (!r.stopped) {
    double S = 0;
    r.massStopped = !DensitySum(lines, core, S);
    r.UM = std::sqrt(S);  // uc(ρ) = k √S: the square root keeps the unit of an uncertainty
    uncert = UncertaintyColumn(gas, r);
    uncert[kRowMolMass] = kNoValue;
  }
  StoreColumnTexts(param, kcal, 2, DeviationTexts(uncert));
}

}  // namespace vestra
