#include "printer/app/reportservers.h"

#include "printer/app/calcserver.h"

namespace vestra {

ReportServer ReportServerFor(TReportKind kind) {
  switch (kind) {
    case TReportKind::rk_CALC:
    case TReportKind::rk_CALC_PASPORT:
      return ServeCalcReport;
    case TReportKind::rk_GRAD:
    case TReportKind::rk_ACCURACY:
    case TReportKind::rk_CONTROL:
    case TReportKind::rk_LIBRARY:
    case TReportKind::rk_FIRSTGRAD:
    case TReportKind::rk_STABGRAD:
    case TReportKind::rk_ARCHIVE:
      return nullptr;
  }
  return nullptr;
}

TestPrintRunner TestPrint() { return nullptr; }

}  // namespace vestra
