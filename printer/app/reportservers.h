// What the printing program does with a request it has read: one server per
// report kind (fill the report, then print, preview or export it; or write
// the archive step). The report and workbook layers add their servers to the
// table in reportservers.cpp; a kind without a server is acknowledged and
// ends with a message on stderr and a non-zero exit status.
#pragma once

#include "common/printrequest.h"
#include "printer/handover/printersetup.h"

class QPrinter;
class QWidget;

namespace vestra {

struct PrintContext {
  QPrinter& printer;           // prepared by SetPrinterData
  const PrinterSetup& setup;   // what the printer record asked for
  bool unattended;             // hidden or archive request: no window, no box
  bool windowsVisible;         // a person can see windows (not the offscreen platform)
};

// Serves the request in the receive buffers; false when its step failed (a
// print, export or archive step that could not be done). Failures are
// reported by the server: a box for a shown request, stderr otherwise.
using ReportServer = bool (*)(PrintContext& context);

// The server of a kind; null when this build has no report of that kind.
ReportServer ReportServerFor(TReportKind kind);

// The fallback window's test print (the quality-control report of the sample
// request and its workbook); null while this build has no such report.
using TestPrintRunner = void (*)(QWidget* parent);
TestPrintRunner TestPrint();

}  // namespace vestra
