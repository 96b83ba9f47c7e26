#include "printer/app/controlserver.h"

#include <functional>
#include <memory>

#include "printer/app/reportservers.h"
#include "printer/reports/accreport.h"
#include "printer/reports/firstgradreport.h"
#include "printer/reports/gradreport.h"

namespace vestra {

namespace {

// Loads the template, runs the fill and prints, previews or exports as the
// request asks. `fill` returns the fill object, which stays alive while the
// report prints (its handlers belong to it).
bool Serve(PrintContext& context, std::unique_ptr<report::Report> (*load)(QString*),
           const std::function<std::shared_ptr<void>(report::Report&, report::PrintSession&)>& fill) {
  if (!RequestCanBeServed(context)) return false;
  report::PrintSession session;
  QString error;
  std::unique_ptr<report::Report> report = load(&error);
  if (!report) {
    InitPrintSession(session, context, nullptr);
    session.Diagnostic(error);
    return false;
  }
  InitPrintSession(session, context, report.get());
  const std::shared_ptr<void> filled = fill(*report, session);
  return report::PrintReports(session);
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

bool ServeAccReport(PrintContext& context) {
  return Serve(context, report::LoadACCReport, [](report::Report& r, report::PrintSession& s) -> std::shared_ptr<void> {
    auto fill = std::make_shared<report::ACCReport>(r, s);
    fill->FillConditionLists();
    fill->FillAccuracyReport();
    return fill;
  });
}

bool ServeFirstGradReport(PrintContext& context) {
  return Serve(context, report::LoadFirstGradReport, [](report::Report& r, report::PrintSession& s) -> std::shared_ptr<void> {
    auto fill = std::make_shared<report::FirstGradReport>(r, s);
    fill->FillFirstGradReport();
    return fill;
  });
}

}  // namespace vestra
