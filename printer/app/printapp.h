// The run of the printing program: with one argument (the main program's
// handle) it reads one request, serves it and acknowledges it; without one
// it shows the window that says there is nothing to print.
#pragma once

class QPrinter;

namespace vestra {

// Application title of the printing program.
inline constexpr char kPrintAppTitle[] = "CorvanixGasPrintZUV";

// The whole run; returns the process's exit status: 0 when the request was
// served (or the window closed), non-zero when nothing was done for a
// request or its step failed.
int RunPrintProgram(int argc, char** argv);

// Reads the request of the main program whose handle is argv[1], serves it
// with the report server of its kind and acknowledges it (the Qt
// application is created once the request tells whether anything may be
// shown). Returns the exit status: 2 when no request could be opened, 1 when
// it was refused or its step failed, 0 when it was served.
int LoadPrintData(int argc, char** argv);

// Applies PrinterData to `printer` (the printer chosen by its index,
// orientation, paper, copies, duplex) and returns what was asked.
struct PrinterSetup;
PrinterSetup SetPrinterData(QPrinter& printer);

}  // namespace vestra
