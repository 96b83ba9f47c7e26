#include "printer/app/controlserver.h"

#include "printer/app/calcserver.h"
#include "printer/reports/gradreport.h"

namespace vestra {

bool ServeGradReport(PrintContext& context) {
  report::PrintSession session;
  session.options = OptionsFromRequest(context);
  session.printer = &context.printer;
  session.matrixMode = context.setup.matrixMode;
  QString error;
  std::unique_ptr<report::Report> report = report::LoadGradReport(&error);
  if (!report) {
    session.Diagnostic(error);
    return false;
  }
  session.workReport = report.get();
  report::GradReport fill(*report, session);
  fill.FillGradReport();
  bool ok = true;
  if (session.options.print && !context.setup.printAllowed) {
    // Nothing can print: the request fails, the rest of it still runs.
    session.Diagnostic(QStringLiteral("Печать невозможна: в системе нет ни одного принтера"));
    session.options.print = false;
    ok = false;
  }
  return report::PrintReports(session) && ok;
}

}  // namespace vestra
