/*
 * Builds the input of the .xls protocol writer from the global receive buffers, then hands it to
 * the Excel module. ExcelInputFromBuffers first copies the request's method with its short name
 * and title. It then fills only the record of the request's report kind: the header is copied, the
 * lines are cut to the count the header claims, and the verdict and remark fields are joined into
 * two texts, with blank fields skipped. IsTableOnlyRequest decides from the request flags alone
 * whether only the table is wanted. SaveProtocolOfRequest builds the input at the moment of the
 * call, so the buffers must already hold a whole request.
 */
#include "printer/app/tableinput.h"

#include <algorithm>
#include <string_view>

#include "common/fixedtext.h"
#include "printer/excel/excelmodule.h"
#include "printer/handover/receivebuffers.h"
#include "printer/handover/reporttext.h"

namespace vestra {
namespace {

// An empty text also counts as blank, because all_of over no characters is true, so an empty field
// is skipped in the same way as a field of spaces.
bool Blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// Appends a field's text when it is not blank, followed by CR LF when `crlf`.
template <std::size_t N>
void AppendNonBlank(std::string& to, const char (&field)[N], bool crlf) {
  // The field is converted before the blank test, so a field that holds only blanks adds nothing
  // at all, not even its line break.
  const std::string text = FieldUtf8(field);
  if (Blank(text)) return;
  to += text;
  if (crlf) to += "\r\n";
}

// Copies the first `count` records of a fixed buffer, with the count clamped to [0, capacity]. A
// negative count gives no lines, and a count of 300 with a capacity of 250 gives 250 lines.
template <typename Line>
std::vector<Line> Lines(const Line* lines, int32_t count, int capacity) {
  const int n = std::clamp<int32_t>(count, 0, capacity);
  return std::vector<Line>(lines, lines + n);
}

}  // namespace

// The kind is unsigned, so kinds 0 to 7 inclusive qualify, eight in all.
bool KindHasProtocol(uint8_t kind) { return kind <= 7; }

bool IsTableOnlyRequest() {
  // All five tests must pass. A request that also prints or previews goes the report's way even
  // when it exports format 6.
  return PrintRequest.bExport != 0 && PrintRequest.bExportFormat == 6 && PrintRequest.bPrint == 0 &&
         PrintRequest.bPreview == 0 && KindHasProtocol(PrintRequest.bReportKind);
}

ExcelProtocolInput ExcelInputFromBuffers() {
  ExcelProtocolInput in;
  const uint8_t method = PrintRequest.bMethod;
  in.method = method;
  in.methodShortName = GetMethodShortName(method);
  in.methodTitle = GetMethodTitle(method);
  // Only the record of this kind is filled and every other record stays default-constructed. An
  // unknown kind returns only the method fields.
  switch (static_cast<TReportKind>(PrintRequest.bReportKind)) {
    case TReportKind::rk_CALC:
    case TReportKind::rk_CALC_PASPORT: {
      CalcResult& c = in.calc;
      c.header = CalcData;
      c.calc59 = CalcData_59;
      c.lines = Lines(CalcDataOneComp, CalcData.iCountComp, kReportMaxLines);
      // The second line set is copied for method 2 only; for any other method lines59 stays empty.
      if (method == 2) c.lines59 = Lines(CalcDataOneComp_59, CalcData.iCountComp, kReportMaxLines);
      // Method 7 uses all kParamPairsMax parameter pairs and every other method uses one. All
      // pairs are copied anyway, so the writer reads only the first `pairs`.
      c.pairs = method == 7 ? kParamPairsMax : 1;
      for (int p = 0; p < kParamPairsMax; ++p) {
        c.param[p] = Param[p];
        c.kcal[p] = ParamKCAL[p];
      }
      // The sums are copied whether or not they were read, so a reader must check hasSumma before
      // trusting summa.
      c.hasSumma = SummaDataRead;
      c.summa = SummaData;
      // The calculation's remarks: its composition findings, then its
      // calibration findings, the last without a line break.
      for (const auto& m : CalcData.szCalcMessage) AppendNonBlank(in.allResultText, m, true);
      // For this kind everything goes to allResultText and remarkText stays empty.
      AppendNonBlank(in.allResultText, CalcData.szGradMessage[0], true);
      AppendNonBlank(in.allResultText, CalcData.szGradMessage[1], true);
      AppendNonBlank(in.allResultText, CalcData.szGradMessage[2], false);
      break;
    }
    case TReportKind::rk_GRAD:
      in.grad.header = GradData;
      in.grad.lines = Lines(GradDataOneComp, GradData.iCountComp, kReportMaxLines);
      // The verdict goes alone into allResultText. Every message line goes into remarkText with
      // its own CR LF, so the last remark also ends with a line break.
      AppendNonBlank(in.allResultText, GradData.szResult, true);
      for (const auto& m : GradData.szMessage) AppendNonBlank(in.remarkText, m, true);
      break;
    case TReportKind::rk_FIRSTGRAD:
      in.firstGrad.header = FirstGradData;
      in.firstGrad.lines = Lines(FirstGradDataOneComp, FirstGradData.iCountComp, kReportMaxLines);
      AppendNonBlank(in.allResultText, FirstGradData.szResult, true);
      // Only the first five messages are taken. Because of `i < 4`, the fifth has no break, so the
      // remark text does not end with CR LF.
      for (int i = 0; i < 5; ++i) AppendNonBlank(in.remarkText, FirstGradData.szMessage[i], i < 4);
      break;
    case TReportKind::rk_STABGRAD:
      in.stabGrad.header = StabGradData;
      in.stabGrad.lines = Lines(StabGradDataOneComp, StabGradData.iCountComp, kReportMaxLines);
      // The verdict of this kind is written without a trailing break.
      AppendNonBlank(in.allResultText, StabGradData.szResult, false);
      for (int i = 0; i < 3; ++i) AppendNonBlank(in.remarkText, StabGradData.szMessage[i], i < 2);
      break;
    case TReportKind::rk_ACCURACY: {
      const INFORM_REPORT_ACCURACY& a = AccuracyData;
      in.accuracy.header = a;
      in.accuracy.lines = Lines(AccuracyDataOneComp, a.iCountComp, kReportMaxLines);
      // Method 9 always measures once. Methods 3 to 5 measure once only when the record's flag is
      // 1, so method 4 with a flag of 0 gives two-analysis mode.
      in.oneMeasureMode = method == 9 || (a.bFlag_OneMeasure == 1 && method >= 3 && method <= 5);
      AppendNonBlank(in.allResultText, a.szResult, true);
      // Order kept: the two szMessage2 lines first, then the three szMessage lines, the last
      // without a break.
      AppendNonBlank(in.remarkText, a.szMessage2[0], true);
      AppendNonBlank(in.remarkText, a.szMessage2[1], true);
      AppendNonBlank(in.remarkText, a.szMessage[0], true);
      AppendNonBlank(in.remarkText, a.szMessage[1], true);
      AppendNonBlank(in.remarkText, a.szMessage[2], false);
      break;
    }
    case TReportKind::rk_CONTROL: {
      const INFORM_REPORT_CONTROL& c = ControlData;
      in.control.header = c;
      // For method 8 only lines76 is filled and the plain line set stays empty; the writer picks
      // its table by the same method test. Both sets are capped at kAcceptabilityMaxLines, not
      // kReportMaxLines.
      if (method == 8) {
        in.control.lines76 = Lines(ControlDataOneComp_76, c.iCountComp, kAcceptabilityMaxLines);
      } else {
        in.control.lines = Lines(ControlDataOneComp, c.iCountComp, kAcceptabilityMaxLines);
      }
      // Set to false for this kind whatever the record holds. The writer then counts two analyses
      // for kind 3.
      in.oneMeasureMode = false;
      AppendNonBlank(in.allResultText, c.szResult, true);
      AppendNonBlank(in.remarkText, c.szMessage2[0], true);
      AppendNonBlank(in.remarkText, c.szMessage2[1], true);
      AppendNonBlank(in.remarkText, c.szMessage[0], true);
      AppendNonBlank(in.remarkText, c.szMessage[1], true);
      AppendNonBlank(in.remarkText, c.szMessage[2], false);
      break;
    }
    case TReportKind::rk_LIBRARY: {
      ExcelLibraryData& l = in.library;
      l.versionProgram = FieldText(LibraryData.szVersionProgram, 20);
      // The count is clamped but all kLibCount entries are copied, so the count alone tells how
      // many are in use.
      l.iCountComp = std::clamp<int32_t>(int32_t{LibraryData.iCountComp}, 0, kLibCount);
      l.entries.assign(LibraryData.Comps, LibraryData.Comps + kLibCount);
      // One synonym per szSinonim field, each read over the field's full size.
      for (const auto& s : LibraryData.szSinonim) l.synonyms.push_back(FieldText(s, sizeof s));
      break;
    }
    default:
      break;
  }
  return in;
}

bool SaveProtocolOfRequest(const std::string& fileName, std::string* error) {
  TExcelModule module;
  // The kind is passed beside the input, so the writer chooses its layout from the request, not
  // from which record was filled.
  return module.SaveToExcelXLS(fileName, PrintRequest.bReportKind, ExcelInputFromBuffers(), error);
}

}  // namespace vestra
