// The data of the calculation report that other line reports share: the
// condition lines (sample and sampling place) printed under the headers, the
// component dataset's line variables, the property-block variables and the
// sums of method 7. Everything is read from the receive buffers of the
// request (receivebuffers.h) and set on the given report by name.
#pragma once

#include <QString>
#include <array>

#include "common/calcreport.h"
#include "printer/reports/printing.h"

namespace vestra::report {

// A text of a received record: up to its first zero byte, never beyond the
// field, converted from Windows-1251.
QString FieldText(const char* field, std::size_t size);
template <std::size_t N>
QString FieldText(const char (&field)[N]) {
  return FieldText(field, N);
}

// True when a text has nothing but white space.
bool IsBlankText(const QString& text);

// Appends a received message that is not blank to `to`, with CR LF after it
// when `endLine`; a blank message adds nothing.
void AppendMessage(QString& to, const QString& message, bool endLine);

// Sets a text variable as a report literal made by QuoteReportText.
void SetTextVariable(Report& report, const QString& name, const QString& text);

// The folder part of a stored path with its trailing separator ("\" or
// "/"), and the file name after it.
QString PathFolder(const QString& path);
QString PathFileName(const QString& path);

// The handler of the chromatogram-list rows (record `ds.recNo` counted from
// 0) of the calculation report (kind 0: row 2 is the third analysis of
// CalcData_59, other rows CalcData's) and the first calibration control
// report (kind 6: FirstGradData's row); sets szNameFileChrom,
// szNameFileChromDate and szNameFileChromTime. Other kinds: nothing.
void ChromListDataSetFirst(Report& report, const Dataset& ds);

// The condition lines of a calculation, quality or acceptability report:
// up to two texts of the form "label: value"; entries 2 to 4 stay empty.
struct ConditionLists {
  std::array<QString, 5> common;  // CommonConditionList
  int count = 0;                  // entries in use (0, 1 or 2)
  // The label (the text before the first ":", the whole entry without one)
  // and the value (the text after it; empty without one) of entry r.
  QString Label(int r) const;
  QString Value(int r) const;
};

// The condition memos of the current StringDataSet1 line: Memo257 shows the
// line's value through the variable `valueVariable`, Memo258 its label
// through `labelVariable`. False, and nothing done, for any other object.
bool ShowConditionLine(Report& report, ReportObject& object, const ConditionLists& conditions,
                       const char* valueVariable, const char* labelVariable);

// Takes the comment and the sampling place of the request's kind (kinds 0
// and 5 from CalcData, 2 from AccuracyData, 3 from ControlData), keeps the
// non-blank ones in order and sets the record count of StringDataSet1.
void FillConditionLists(Report& report, const PrintSession& session, ConditionLists& out);

// Line variables of record `r` of the component dataset for kinds 0 and 5.
// `pasportLines` (62 entries) is the passport's line list; it is read for a
// passport whose type is 1, 3, 4, 5, 9 or 10, the received lines otherwise.
void SetCalcLineVariables(Report& report, int r, const INFORM_REPORT_CALC_ONECOMP* pasportLines);

// The value routine of the component dataset of every line report: line
// `r` of the request kind's line buffer, set on the kind's report. Kinds 0
// and 5 as SetCalcLineVariables; kinds 1 (calibration control), 2 (quality
// control), 3 (acceptability control; method 8 from its own line buffer),
// 6 (first calibration control) and 7 (stability control) from their
// received lines; other kinds set nothing here. `r` outside the buffer is clamped to it.
void SetCompLineVariables(Report& report, int r, const INFORM_REPORT_CALC_ONECOMP* pasportLines);

// The 150 property variables of block 0 (Param, ParamKCAL); the 60 of block
// 1 or 2 of method 7, named with "_1" or "_2".
void FillParamVariables(Report& report);
void FillParamVariables_1(Report& report);
void FillParamVariables_2(Report& report);

// iNumProbe always; the sums that the passport type selects (6, 7, 8).
void FillSummaVariables(Report& report);

}  // namespace vestra::report
