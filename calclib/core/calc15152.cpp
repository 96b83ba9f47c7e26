// Calculation of МИ ФР.1.31.2013.15152 (method code 9): from the first
// analysis alone, every component's mole fraction with an expanded
// uncertainty from its relative value, checked against its range. No mean,
// no difference, no fractions and no properties: both blocks stay zero.
#include <cstddef>
#include <optional>

#include "calclib/core/calclines.h"
#include "calclib/core/libframe.h"
#include "calclib/core/librarycalc.h"
#include "calclib/core/normtables.h"
#include "calclib/core/numtext.h"
#include "common/fixedtext.h"

namespace vestra {

// Line i: x = ConcNorm[i] of the first analysis, U = 0.01 · x · relative %
// of its row when low <= x <= high. The methane rule: a methane line above
// its upper bound is checked against 100 % instead and raises the lower
// bound of "Монооксид углерода" to 0.005 % for the rest of this call (so a
// carbon monoxide line after the methane line is judged by it). Each call
// starts again from the stored bound: the table is this call's own copy.
void CalcControlCalc15152(TYPE_DATA_ALL_DLL* work, TMethodType code) {
  if (work == nullptr || work->StreamOut == nullptr) return;
  const TYPE_DATA_ALL_DLL& w = *work;
  MemoryStream& out = *w.StreamOut;
  const auto methodCode = static_cast<uint8_t>(code);
  const AnalysisInput in(w, 1);
  const int count = in.CompCount();

  INFORM_REPORT_CALC header;
  BeginResult(out, header, code, count);
  NormTable15152Rows table = NormTable15152Copy();
  MessageText noData(NoDataSentence(code)), range(RangeSentence());
  for (int i = 0; i < count; ++i) {
    INFORM_REPORT_CALC_ONECOMP line{};
    const double x = in.Record(0).ConcNorm[i];
    const std::string name = in.LineName(i);
    SetFieldText(line.Calc_szNameComp, name);
    SetFieldText(line.Calc_szConc, NumberText(w.NumDigit, x));
    SetFieldText(line.Calc_szExpandError, kNoValueText);
    const uint8_t rowByte = ComponentRowByte(w, code, i);
    const std::optional<RangeRow> bounds = Range15152(table, rowByte, x);
    if (!bounds) {
      noData.Add(name);
      line.Calc_bFlag_NormConc = 1;
    } else if (!bounds->Contains(x)) {
      range.Add(name);
      line.Calc_bFlag_NormConc = 1;
    } else {
      const double relative = RowOf(table, rowByte)->relative;
      SetFieldText(line.Calc_szExpandError, NumberText(w.NumDigit, 0.01 * x * relative));
    }
    WriteCalcLine(out, methodCode, i, line);
  }
  WriteCalcParams(out, methodCode, count, 0, INFORM_REPORT_PARAM{}, INFORM_REPORT_PARAM_KCAL{});
  if (!ReadCalcHeader(out, header)) return;
  noData.StoreInto(header.szCalcMessage[0]);
  range.StoreInto(header.szCalcMessage[1]);
  WriteCalcHeader(out, header);
}

}  // namespace vestra
