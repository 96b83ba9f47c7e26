// What the printing program does with a request it has read: one server per
// report kind (fill the report, then print, preview or export it; or write
// the archive step). The report and workbook layers add their servers to the
// table in reportservers.cpp; a kind without a server is acknowledged and
// ends with a message on stderr and a non-zero exit status.
#pragma once

#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>

#include "common/printrequest.h"
#include "printer/app/tableinput.h"
#include "printer/handover/printersetup.h"
#include "printer/reports/printing.h"

class QPrinter;
class QWidget;

namespace vestra {

struct PrintContext {
  QPrinter* printer;           // prepared by SetPrinterData; null when the request neither prints nor previews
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

// ---- what every report server shares ----

// The output choices of the request in the receive buffers.
report::PrintOptions OptionsFromRequest(const PrintContext& context);

// Every page of `report` gets the orientation of the printer record (not
// when the system has no printer: the pages keep their stored orientation).
void ApplyOrientation(report::Report& report, const PrinterSetup& setup);

// The sheet export of prepared pages (format 4).
using ExternalSheetWriter =
    std::function<bool(const report::PreparedReport&, const QString& file, QString* error)>;
ExternalSheetWriter SheetExportWriter();

// The .xls protocol of the request in the receive buffers (format 6).
bool SaveTableOfRequest(const QString& file, QString* error);

// A print session for `report` (null for the table writer alone): the
// request's options, the printer, simplified printing, the orientation of
// the report's pages and the two writers outside the report layer.
void InitPrintSession(report::PrintSession& session, PrintContext& context, report::Report* report);

// False, with a message, when the request asks what this run cannot do: a
// preview of a shown request without a screen, a print without a printer.
bool RequestCanBeServed(const PrintContext& context);

// Loads the template, runs the fill steps of a `Fill` object made on the
// report and the session, then prints, previews or exports as the request
// asks; a template that cannot be loaded goes to the diagnostics. The fill
// object stays alive while the report prints (its handlers belong to it).
template <typename Fill>
bool ServeFilledReport(PrintContext& context, std::unique_ptr<report::Report> (*load)(QString*),
                       std::initializer_list<void (Fill::*)()> steps) {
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
  Fill fill(*report, session);
  for (const auto step : steps) (fill.*step)();
  return report::PrintReports(session);
}

// An export to the program's own .xls table (format 6) and nothing else
// (IsTableOnlyRequest) served by the table writer alone.
bool ServeTableOnly(PrintContext& context);

// The fallback window's test print: the sample quality-control request
// (FillTestPrintSample), its report shown in the preview and, once the
// preview is closed, its .xls protocol, written to a file that the
// operator chooses in a save dialog (nothing when the dialog is cancelled; a
// box "Ошибка записи файла <name>" when it cannot be written).
using TestPrintRunner = void (*)(QWidget* parent);
TestPrintRunner TestPrint();
// Test seam: replaces the save dialog (an empty function restores it).
using TestPrintFileChooser = std::function<QString(QWidget* parent)>;
void SetTestPrintFileChooser(TestPrintFileChooser chooser);

}  // namespace vestra
