// Calibration stability control (МИ ФР.1.31.2013.15152): one analysis of a
// reference gas, computed with the current calibration, against the
// certified mole fractions of that gas.
#include <cmath>
#include <string>
#include <vector>

#include "calclib/core/grad.h"
#include "calclib/core/gradframe.h"
#include "calclib/core/libframe.h"
#include "calclib/core/numtext.h"
#include "common/controlreport.h"

namespace vestra {

namespace {

constexpr double kRelRangeNorm = 5;     // %
constexpr int kPointsRequired = 3;
enum Slot { kNoData = 0, kNoCalibration = 1, kPointCount = 2, kSlotCount = 3 };

}  // namespace

// Per component of the first analysis (appended ones included):
//   d = |x − x_cert| · 100 / x_cert, judged against 5 % (5 itself passes).
// The row byte is Row36 as the start-up patch of the configured method left
// it; 0 means the method has no data for the component. Calibration points
// are checked for being there and for being three.
void CalcControlStabGrad(TYPE_DATA_ALL_DLL* work, TMethodType code) {
  if (work == nullptr || work->StreamOut == nullptr) return;
  MemoryStream& out = *work->StreamOut;
  const AnalysisInput in(*work, 1);
  const int count = in.LineCount(true);
  INFORM_REPORT_STABGRAD header;
  BeginResult(out, header, code, count);
  std::vector<MessageText> slots;
  for (int slot = 0; slot < kSlotCount; ++slot) slots.emplace_back(W(StabGradMessageSentence(slot)));
  bool lineFailed = false;
  for (int i = 0; i < count; ++i) {
    INFORM_REPORT_STABGRAD_ONECOMP line{};
    SetNoValue(line.szConc, line.szConcGCO, line.szRelRangeConc, line.szNormRelConc);
    const std::string name = in.LineName(i);
    SetFieldText(line.szNameComp, name);
    if (ComponentRowByte(*work, TMethodType::mt_15152, i) == 0) {
      slots[kNoData].Add(name);
      AppendRecord(out, line);
      continue;
    }
    const TYPE_DATA_CHROM_DLL& rec = in.Record(0);
    if (rec.GradCount[i] == 0) slots[kNoCalibration].Add(name);
    if (rec.GradCount[i] != kPointsRequired) slots[kPointCount].Add(name);
    const double x = rec.Conc[i];
    const double certified = CertifiedValue(*work, work->MixData1, i);
    SetFieldText(line.szConc, NumberText(work->NumDigit, x));
    SetFieldText(line.szConcGCO, NumberText(work->NumDigit, certified));
    if (certified != 0) {
      const double d = std::fabs(x - certified) * 100 / certified;
      SetFieldText(line.szRelRangeConc, NumberText(work->NumDigit, d));
      FormatDeviationTextBy(LibraryNumberTextRules(code).deviation, kRelRangeNorm, line.szNormRelConc);
      if (d > kRelRangeNorm) {
        line.bFlag_RelRange = 1;
        lineFailed = true;
      }
    }
    AppendRecord(out, line);
  }
  bool negative = lineFailed;
  for (const MessageText& text : slots) negative = negative || text.Failed();
  for (int slot = 0; slot < kSlotCount; ++slot) slots[slot].StoreInto(header.szMessage[slot]);
  SetVerdict(header, StabGradVerdict(negative), negative);
  FinishResult(out, header);
}

}  // namespace vestra
