// The Qt part of the printing program (printstart.h decides what reaches
// it): with a request it reads the request's bytes into its receive buffers,
// creates the Qt application on the platform the request may use, serves the
// request with the report server of its kind and returns; without one it
// shows the window that says there is nothing to print.
#pragma once

#include "printer/app/printstart.h"

class QPrinter;

namespace vestra {

// Application title of the printing program.
inline constexpr char kPrintAppTitle[] = "CorvanixGasPrintZUV";

// The Qt part's run; returns the exit status: 0 when the request was served
// (or the window closed), 1 when it was refused or its step failed, or when
// the display of a shown request could not be opened (what its boxes would
// say then goes to stderr). The caller acknowledges the request.
int RunQtPart(const QtPartRun& run);

// Applies PrinterData to `printer` (the printer chosen by its index,
// orientation, paper, copies, duplex) and returns what was asked.
struct PrinterSetup;
PrinterSetup SetPrinterData(QPrinter& printer);

}  // namespace vestra
