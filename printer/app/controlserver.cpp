#include "printer/app/controlserver.h"

#include <functional>
#include <memory>

#include "printer/app/calcserver.h"
#include "printer/reports/gradreport.h"

namespace vestra {

namespace {

// Loads the template, runs the fill and prints, previews or exports as the
// request asks. A print request on a system without a printer fails; the
// rest of the request still runs. `fill` returns the fill object, which
// stays alive while the report prints (its handlers belong to it).
bool Serve(PrintContext& context, std::unique_ptr<report::Report> (*load)(QString*),
           const std::function<std::shared_ptr<void>(report::Report&, report::PrintSession&)>& fill) {
  report::PrintSession session;
  session.options = OptionsFromRequest(context);
  session.printer = &context.printer;
  session.matrixMode = context.setup.matrixMode;
  QString error;
  std::unique_ptr<report::Report> report = load(&error);
  if (!report) {
    session.Diagnostic(error);
    return false;
  }
  session.workReport = report.get();
  const std::shared_ptr<void> filled = fill(*report, session);
  bool ok = true;
  if (session.options.print && !context.setup.printAllowed) {
    session.Diagnostic(QStringLiteral("Печать невозможна: в системе нет ни одного принтера"));
    session.options.print = false;
    ok = false;
  }
  return report::PrintReports(session) && ok;
}

}  // namespace

bool ServeGradReport(PrintContext& context) {
  return Serve(context, report::LoadGradReport, [](report::Report& r, report::PrintSession& s) -> std::shared_ptr<void> {
    auto fill = std::make_shared<report::GradReport>(r, s);
    fill->FillGradReport();
    return fill;
  });
}

bool ServeStabGradReport(PrintContext& context) {
  return Serve(context, report::LoadStabGradReport, [](report::Report& r, report::PrintSession& s) -> std::shared_ptr<void> {
    auto fill = std::make_shared<report::StabGradReport>(r, s);
    fill->FillStabGradReport();
    return fill;
  });
}

}  // namespace vestra
