/*
 * Serves CalcGostReport through ServeFilledReport: loaded by LoadCalcGostReport, with
 * FillConditionLists listed before FillGostReport as its fills.
 */
#include "printer/app/calcserver.h"

#include "printer/reports/calcgost.h"

namespace vestra {

bool ServeCalcReport(PrintContext& context) {
  return ServeFilledReport<report::CalcGostReport>(
      context, report::LoadCalcGostReport,
      {&report::CalcGostReport::FillConditionLists, &report::CalcGostReport::FillGostReport});
}

}  // namespace vestra
