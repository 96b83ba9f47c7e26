/*
 * Four servers, for GradReport, StabGradReport, ACCReport and FirstGradReport, each handing
 * ServeFilledReport that type, its loader and the list of fill members to apply, and returning
 * ServeFilledReport's result; they share no state of their own.
 */
#include "printer/app/controlserver.h"

#include "printer/app/reportservers.h"
#include "printer/reports/accreport.h"
#include "printer/reports/firstgradreport.h"
#include "printer/reports/gradreport.h"

namespace vestra {

bool ServeGradReport(PrintContext& context) {
  return ServeFilledReport<report::GradReport>(context, report::LoadGradReport, {&report::GradReport::FillGradReport});
}

bool ServeStabGradReport(PrintContext& context) {
  return ServeFilledReport<report::StabGradReport>(context, report::LoadStabGradReport,
                                                   {&report::StabGradReport::FillStabGradReport});
}

// The only server here listing two fills: FillConditionLists comes before FillAccuracyReport, just
// as the calculation server lists it before FillGostReport.
bool ServeAccReport(PrintContext& context) {
  return ServeFilledReport<report::ACCReport>(
      context, report::LoadACCReport, {&report::ACCReport::FillConditionLists, &report::ACCReport::FillAccuracyReport});
}

bool ServeFirstGradReport(PrintContext& context) {
  return ServeFilledReport<report::FirstGradReport>(context, report::LoadFirstGradReport,
                                                    {&report::FirstGradReport::FillFirstGradReport});
}

}  // namespace vestra
