/*
 * Fills the parts that every control report shares. StartFill clears the verdict and remarks and
 * sets ZUV. InstallControlLines sizes the component dataset and sends each record move to
 * SetCompLineVariables. ShowControlTexts runs inside a report's before-print handler: it applies
 * matrix mode and rich text, then binds the comment, verdict and remarks memos to their variables.
 */
#include "printer/reports/controlfill.h"

#include <algorithm>

#include "printer/handover/reporttext.h"

namespace vestra::report {

void ControlReportFill::StartFill() {
  allResultText_.clear();
  remarkText_.clear();
  report_.SetVariable(QStringLiteral("ZUV"), QString::fromStdString(QuoteReportText(GetMethodShortName())));
}

void InstallControlLines(Report& report, int32_t count, int capacity) {
  Dataset* comps = report.FindDataset(QStringLiteral("CalcGostCompCalcDataSet"));
  if (!comps) return;
  // The count is clamped into 0..capacity: with capacity 200, a count of 300 gives 200 records and
  // a count of -1 gives none.
  comps->recordCount = std::clamp(static_cast<int>(count), 0, capacity);
  // The handlers keep a reference to the report, so the report must outlive the dataset that holds
  // them.
  const auto onMove = [&report](Dataset& d) { SetCompLineVariables(report, d.recNo, nullptr); };
  comps->onFirst = onMove;
  comps->onNext = onMove;
  comps->onPrior = onMove;
}

void ShowControlTexts(Report& report, PrintSession& session, ReportObject& o, const QString& comment,
                      const QString& verdict, const QString& remarks) {
  ApplyMatrixMode(session, o);
  InsertRichText(session, o);
  const QString& n = o.name;
  if (n == QLatin1String("Memo3")) {
    // Only the comment is trimmed; the verdict and remarks keep their line breaks.
    ShowThroughVariable(report, o, "CommentText", comment.trimmed() + GetXMLAddOn(session, comment));
  } else if (n == QLatin1String("Memo24")) {
    ShowThroughVariable(report, o, "AllResultText", verdict + GetXMLAddOn(session, verdict));
  } else if (n == QLatin1String("Memo12")) {
    ShowThroughVariable(report, o, "RemarkText", remarks + GetXMLAddOn(session, remarks));
  }
}

}  // namespace vestra::report
