#include "printer/app/reportservers.h"

#include <iostream>
#include <memory>
#include <string>

#include "printer/app/calcserver.h"
#include "printer/app/controlserver.h"
#include "printer/excel/archive.h"
#include "printer/handover/receivebuffers.h"

namespace vestra {

namespace {

// One archive step from the received archive record. The request is
// acknowledged by the caller in every case; a workbook that could not be
// written is reported on stderr (archive requests have no window).
bool ServeArchive(PrintContext&) {
  auto archive = std::make_unique<TExcelArchive>();
  std::string error;
  if (archive->WorkWithExcelArchive(ArchiveData, &error)) return true;
  std::cerr << "CorvanixPrintVestra: " << (error.empty() ? std::string("Ошибка записи архива") : error) << '\n';
  return false;
}

}  // namespace

ReportServer ReportServerFor(TReportKind kind) {
  switch (kind) {
    case TReportKind::rk_ARCHIVE:
      return ServeArchive;
    case TReportKind::rk_CALC:
    case TReportKind::rk_CALC_PASPORT:
      return ServeCalcReport;
    case TReportKind::rk_GRAD:
      return ServeGradReport;
    case TReportKind::rk_ACCURACY:
    case TReportKind::rk_CONTROL:
    case TReportKind::rk_LIBRARY:
    case TReportKind::rk_FIRSTGRAD:
      return nullptr;
    case TReportKind::rk_STABGRAD:
      return ServeStabGradReport;
  }
  return nullptr;
}

TestPrintRunner TestPrint() { return nullptr; }

}  // namespace vestra
