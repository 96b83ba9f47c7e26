#include "printer/app/calcserver.h"

#include "desktop/text.h"
#include "printer/handover/receivebuffers.h"
#include "printer/reports/calcgost.h"

namespace vestra {

report::PrintOptions OptionsFromRequest(const PrintContext& context) {
  const INFORM_PRINT_REQUEST& r = PrintRequest;
  report::PrintOptions o;
  o.print = r.bPrint == 1;
  o.preview = r.bPreview == 1;
  o.exportFile = r.bExport == 1;
  o.exportFormat = r.bExportFormat;
  o.exportFileName = FromCp1251Field(r.szExportFile, sizeof r.szExportFile);
  o.hidden = context.unattended || !context.windowsVisible;
  o.titleRtf = r.bTitleRTF == 1;
  o.titleRtfFile = FromCp1251Field(r.szTitleRTF, sizeof r.szTitleRTF);
  o.endRtf = r.bEndRTF == 1;
  o.endRtfFile = FromCp1251Field(r.szEndRTF, sizeof r.szEndRTF);
  o.printerIndex = context.setup.printAllowed ? PrinterData.iPrinterIndex : -2;
  return o;
}

bool ServeCalcReport(PrintContext& context) {
  report::PrintSession session;
  session.options = OptionsFromRequest(context);
  session.printer = &context.printer;
  session.matrixMode = context.setup.matrixMode;
  QString error;
  std::unique_ptr<report::Report> report = report::LoadCalcGostReport(&error);
  if (!report) {
    session.Diagnostic(error);
    return false;
  }
  session.workReport = report.get();
  report::CalcGostReport fill(*report, session);
  fill.FillConditionLists();
  fill.FillGostReport();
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
