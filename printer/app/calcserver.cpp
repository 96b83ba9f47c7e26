#include "printer/app/calcserver.h"

#include <memory>

#include "printer/reports/calcgost.h"

namespace vestra {

bool ServeCalcReport(PrintContext& context) {
  if (!RequestCanBeServed(context)) return false;
  report::PrintSession session;
  QString error;
  std::unique_ptr<report::Report> report = report::LoadCalcGostReport(&error);
  if (!report) {
    InitPrintSession(session, context, nullptr);
    session.Diagnostic(error);
    return false;
  }
  InitPrintSession(session, context, report.get());
  report::CalcGostReport fill(*report, session);
  fill.FillConditionLists();
  fill.FillGostReport();
  return report::PrintReports(session);
}

}  // namespace vestra
