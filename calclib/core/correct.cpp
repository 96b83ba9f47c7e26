#include "calclib/core/correct.h"

#include <cmath>
#include <string>

#include "calclib/core/controlcheck.h"
#include "calclib/core/libframe.h"
#include "calclib/core/normtables.h"
#include "calclib/core/numtext.h"
#include "calclib/core/standin.h"
#include "common/controlreport.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"

namespace vestra {

namespace {

// The message texts of the header: szMessage[0] stays empty; then the
// no-calibration, count, range and no-data lists.
struct ControlTexts {
  explicit ControlTexts(TMethodType code)
      : noCalibration(Sentence(code, 1)),
        count(Sentence(code, 2)),
        range(Sentence(code, 3)),
        noData(Sentence(code, 4)) {}

  static std::string Sentence(TMethodType code, int slot) {
    return W(ControlMessageSentence(code, slot));
  }

  void StoreInto(INFORM_REPORT_CONTROL& header) const {
    SetFieldText(header.szMessage[0], "");
    noCalibration.StoreInto(header.szMessage[1]);
    count.StoreInto(header.szMessage[2]);
    range.StoreInto(header.szMessage2[0]);
    noData.StoreInto(header.szMessage2[1]);
  }

  MessageText noCalibration;
  MessageText count;
  MessageText range;
  MessageText noData;
};

// What every line of one operation needs, and the mark of an exceeded limit.
struct CorrectRun {
  CorrectRun(TYPE_DATA_ALL_DLL& w, TMethodType c)
      : work(w), code(c), input(w), texts(c), digits(w.NumDigit), factor(Factor084(w)) {}

  void Text(double x, char (&cell)[kNumberCellSize]) const { FormatNumberText(digits, x, cell); }

  TYPE_DATA_ALL_DLL& work;
  TMethodType code;
  AnalysisInput input;
  ControlTexts texts;
  int32_t digits;
  double factor;
  bool exceeded = false;
};

// The two analysis cells and the calibration checks of every analysis
// (`checkCalibration` false: the component is exempt from both checks).
template <typename Line>
MeasuredValues ReadValues(const CorrectRun& run, int i, const std::string& name,
                          bool checkCalibration, MessageText& noCalibration, MessageText& count,
                          Line& line) {
  const MeasuredValues x = ReadMeasured(run.input, i, MeasuredField::ConcNorm);
  for (int k = 0; k < x.count; ++k) {
    if (k == 0) run.Text(x.At(0), line.szConcBegin1);
    if (k == 1) run.Text(x.At(1), line.szConcBegin2);
    if (checkCalibration) {
      CheckCalibrationPoints(run.input.Record(k).GradCount[i], name, noCalibration, count);
    }
  }
  return x;
}

// Range of the two analyses (a missing second analysis counts as 0): a value
// outside flags its analysis and names the component, unless both are 0.
template <typename Line>
void CheckPairRange(const RangeRow& range, double x0, double x1, const std::string& name,
                    MessageText& rangeList, Line& line) {
  const bool out0 = !range.Contains(x0);
  const bool out1 = !range.Contains(x1);
  if ((out0 || out1) && (x0 != 0 || x1 != 0)) {
    rangeList.Add(name);
    line.bFlag_NormConc1 = out0 ? 1 : 0;
    line.bFlag_NormConc2 = out1 ? 1 : 0;
  }
}

// ---------------------------------------------------------------------------
// МИ 01.11.30 and Р Газпром 5.9-2010 (103-byte lines).

void PairLine(CorrectRun& run, int i, INFORM_REPORT_CONTROL_ONECOMP& line) {
  const std::string name = run.input.LineName(i);
  const TYPE_COMP_PROPERTY* entry = ComponentEntry(run.work, i);
  // Р Газпром 5.9-2010: the heavy components' calibration is derived from
  // the butane calibration, so they are exempt from both calibration checks.
  const bool exempt =
      run.code == TMethodType::mt_59 && entry != nullptr && entry->HeavyFlag == 1;
  const MeasuredValues x =
      ReadValues(run, i, name, !exempt, run.texts.noCalibration, run.texts.count, line);
  SetFieldText(line.szNameComp, name);
  SetNoValueText(line.szDivergence);
  SetNoValueText(line.szNormDivergence);
  const double x0 = x.At(0);
  const double x1 = x.At(1);
  const double d = std::fabs(x0 - x1);
  if (x0 != 0 || x1 != 0) FormatDeviationText(d, line.szDivergence);
  const double mean = x.Mean();

  const uint8_t rowByte = ComponentRowByte(run.work, run.code, i);
  const RangeRow* range = run.code == TMethodType::mt_59 ? RowOf(RangeTable59, rowByte)
                                                         : RowOf(RangeTable30, rowByte);
  if (range == nullptr) {
    run.texts.noData.Add(name);
    return;
  }
  if (!range->Contains(x0) || !range->Contains(x1)) {
    CheckPairRange(*range, x0, x1, name, run.texts.range, line);
    return;
  }
  double limit = 0.0;
  if (run.code == TMethodType::mt_59) {
    // limit = 0.0277 * mean * R
    const double* repro = RowOf(ReproTable59, rowByte);
    limit = repro != nullptr ? 0.0277 * mean * *repro : 0.0;
  } else {
    // limit = F * band(mean) * mean / 100
    limit = run.factor * AcceptSpreadBandTable30.At(mean) * mean / 100;
  }
  if (d > limit) {
    line.bFlag_NormDivergence = 1;
    run.exceeded = true;
  }
  FormatDeviationText(limit, line.szNormDivergence);
}

// ---------------------------------------------------------------------------
// МИ ФР.1.31.2013.15152 (103-byte lines; every position is a line).

void Line15152(CorrectRun& run, NormTable15152Rows& table, int i,
               INFORM_REPORT_CONTROL_ONECOMP& line) {
  const std::string name = run.input.LineName(i);
  const MeasuredValues x =
      ReadValues(run, i, name, true, run.texts.noCalibration, run.texts.count, line);
  SetFieldText(line.szNameComp, name);
  SetNoValueText(line.szDivergence);
  SetNoValueText(line.szNormDivergence);

  const uint8_t rowByte = ComponentRowByte(run.work, run.code, i);
  const NormRow15152* norm = RowOf(table, rowByte);
  if (norm == nullptr) {
    run.texts.noData.Add(name);
    return;
  }
  const double x0 = x.At(0);
  const double x1 = x.At(1);
  const double d = std::fabs(x0 - x1);
  if (x0 != 0 || x1 != 0) run.Text(d, line.szDivergence);
  RangeRow range{norm->low, norm->high};
  // Methane above its bound in either analysis: its line is checked up to
  // 100 %, and carbon monoxide's lower bound is raised for the rest of the
  // operation.
  if (rowByte == 1 && (x0 > range.high || x1 > range.high)) {
    range.high = 100;
    table[kCarbonMonoxideRow15152].low = kRaisedCarbonMonoxideLow15152;
  }
  CheckPairRange(range, x0, x1, name, run.texts.range, line);
  if (line.bFlag_NormConc1 || line.bFlag_NormConc2) return;
  // limit = (x0 + x1) * 0.28 * 0.5, 28 % of the mean
  const double limit = (x0 + x1) * 0.28 * 0.5;
  if (d > limit) {
    line.bFlag_NormDivergence = 1;
    run.exceeded = true;
  }
  FormatDeviationTextBy(LibraryNumberTextRules(run.code).deviation, limit, line.szNormDivergence);
}

// ---------------------------------------------------------------------------
// МИ 01.11.76 (150-byte lines).

void Line76(CorrectRun& run, int i, INFORM_REPORT_CONTROL_76_ONECOMP& line) {
  const std::string name = run.input.LineName(i);
  const MeasuredValues x =
      ReadValues(run, i, name, true, run.texts.noCalibration, run.texts.count, line);
  SetFieldText(line.szNameComp, name);
  const double mean = x.Mean();
  const double cert = CertifiedValue(run.work, run.work.MixData1, i);
  run.Text(mean, line.szConcMiddle);
  run.Text(cert, line.szControlConc);
  SetNoValueText(line.szDivergence);
  SetNoValueText(line.szNormDivergence);
  SetNoValueText(line.szControlDivergence);
  SetNoValueText(line.szControlNormDivergence);

  const RangeRow* range = RowOf(RangeTable76, ComponentRowByte(run.work, run.code, i));
  if (range == nullptr) {
    run.texts.noData.Add(name);
    return;
  }
  const double x0 = x.At(0);
  const double x1 = x.At(1);
  const double d = std::fabs(x0 - x1);
  if (x0 != 0 || x1 != 0) FormatDeviationText(d, line.szDivergence);
  CheckPairRange(*range, x0, x1, name, run.texts.range, line);
  if (!range->Contains(cert)) {
    line.bFlag_NormControlConc = 1;
    run.texts.range.Add(name);
  }
  // The limits are left out only when a measured and the certified value are
  // both out of range.
  const bool measuredOut = line.bFlag_NormConc1 || line.bFlag_NormConc2;
  if (measuredOut && line.bFlag_NormControlConc) return;

  // limitR = F * band(mean) * mean / 100
  const double limitR = run.factor * SpreadBandTable76.At(mean) * mean / 100;
  if (d > limitR) {
    line.bFlag_NormDivergence = 1;
    run.exceeded = true;
  }
  FormatDeviationText(limitR, line.szNormDivergence);
  // limitC = F * mean * band(mean) / 100
  const double dC = std::fabs(mean - cert);
  run.Text(dC, line.szControlDivergence);
  const double limitC = run.factor * mean * UncertaintyBandTable76.At(mean) / 100;
  if (dC > limitC) {
    line.bFlag_ControlNormDivergence = 1;
    run.exceeded = true;
  }
  FormatDeviationText(limitC, line.szControlNormDivergence);
}

// ---------------------------------------------------------------------------

// Writes the frame: placeholder header, one line per component (made by
// `compute`), the message texts, the verdict and the completed header. The
// count list alone leaves the verdict positive.
template <typename Line, typename ComputeLine>
void WriteCorrect(CorrectRun& run, bool withAdded, ComputeLine compute) {
  MemoryStream& out = *run.work.StreamOut;
  const int lines = run.input.LineCount(withAdded);
  INFORM_REPORT_CONTROL header;
  WriteResultLines<Line>(out, header, run.code, lines, compute);
  const ControlTexts& t = run.texts;
  const bool negative =
      t.noCalibration.Failed() || t.range.Failed() || t.noData.Failed() || run.exceeded;
  t.StoreInto(header);
  SetVerdict(header, ControlVerdict(negative), negative);
  FinishResult(out, header);
}

}  // namespace

void CalcControlCorrect(TYPE_DATA_ALL_DLL* work, TMethodType code) {
  if (work == nullptr || work->StreamOut == nullptr) return;
  using Line = INFORM_REPORT_CONTROL_ONECOMP;
  using Line76T = INFORM_REPORT_CONTROL_76_ONECOMP;
  CorrectRun run(*work, code);
  switch (code) {
    case TMethodType::mt_30:
    case TMethodType::mt_59:
      WriteCorrect<Line>(run, false, [&](int i, Line& line) { PairLine(run, i, line); });
      return;
    case TMethodType::mt_76:
      WriteCorrect<Line76T>(run, false, [&](int i, Line76T& line) { Line76(run, i, line); });
      return;
    case TMethodType::mt_15152: {
      NormTable15152Rows table = NormTable15152Copy();  // the stored bounds, every call
      WriteCorrect<Line>(run, true, [&](int i, Line& line) { Line15152(run, table, i, line); });
      return;
    }
    default:
      StandInCorrect(work, code);
      return;
  }
}

}  // namespace vestra
