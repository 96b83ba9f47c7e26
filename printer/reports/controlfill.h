// What the control reports (calibration, stability, first calibration,
// quality and acceptability control) share: the fill object's shape with
// its verdict and remarks, the component lines, the header's common fields
// and the chromatogram variables, and the print handler of the received
// texts.
#pragma once

#include <QString>
#include <cstdint>

#include "common/datetime.h"
#include "common/reportlimits.h"
#include "printer/reports/calcdata.h"
#include "printer/reports/printing.h"

namespace vestra::report {

// The fill object of a control report: the report and session it fills and
// the verdict and remarks texts that its print handler shows.
class ControlReportFill {
 public:
  ControlReportFill(Report& report, PrintSession& session) : report_(report), session_(session) {}

  const QString& AllResultText() const { return allResultText_; }
  const QString& RemarkText() const { return remarkText_; }

 protected:
  // The start of every fill: empty verdict and remarks, and ZUV, the
  // method's short name, for the headline.
  void StartFill();

  Report& report_;
  PrintSession& session_;
  QString allResultText_;
  QString remarkText_;
};

// The component dataset (CalcGostCompCalcDataSet) gets one record per
// received line, never more than `capacity` (a negative count: none), and
// its rows take their values from SetCompLineVariables.
void InstallControlLines(Report& report, int32_t count, int capacity = kReportMaxLines);

// The print handler's common part of the calibration reports: matrix mode
// and rich text for every object; the comment (Memo3), verdict (Memo24) and
// remarks (Memo12) memos show their received texts through variables.
void ShowControlTexts(Report& report, PrintSession& session, ReportObject& object, const QString& comment,
                      const QString& verdict, const QString& remarks);

// The fields of a control header that every control report shows: the
// comment, verdict and remarks blocks print only when they have a text; the
// program version, the operator and the verdict's flag (named `flagVariable`).
template <typename Header>
void SetControlHeaderVariables(Report& r, const Header& h, const QString& verdict, const QString& remarks,
                               const char* flagVariable = "bFlag_Correct") {
  SetDataSetOn(r.FindDataset(QStringLiteral("RemarkDataSet")), !IsBlankText(remarks));
  SetDataSetOn(r.FindDataset(QStringLiteral("AllResultDataSet")), !IsBlankText(verdict));
  SetDataSetOn(r.FindDataset(QStringLiteral("CommentDataSet")), !IsBlankText(FieldText(h.szComment)));
  SetTextVariable(r, QStringLiteral("szVersionProgram"), FieldText(h.szVersionProgram));
  SetTextVariable(r, QStringLiteral("szNameMan"), FieldText(h.szNameMan));
  r.SetValue(QLatin1String(flagVariable), Value::Boolean(h.bFlag_Correct != 0));
}

// The folder of the first chromatogram (ChromPath) and, for the first
// `count` chromatograms of the header, szNameFileChromN with its Date and
// Time (N counted from 1).
template <typename Header>
void SetChromFileVariables(Report& r, const Header& h, int count) {
  SetTextVariable(r, QStringLiteral("ChromPath"), PathFolder(FieldText(h.szNameFileChrom[0])));
  for (int i = 0; i < count; ++i) {
    const QString base = QStringLiteral("szNameFileChrom") + QString::number(i + 1);
    const double when = h.dtDateTimeChrom[i];
    SetTextVariable(r, base, PathFileName(FieldText(h.szNameFileChrom[i])));
    SetTextVariable(r, base + QStringLiteral("Date"), QString::fromStdString(FormatShortDate(when)));
    SetTextVariable(r, base + QStringLiteral("Time"), QString::fromStdString(FormatLongTime(when)));
  }
}

}  // namespace vestra::report
