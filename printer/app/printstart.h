// The printing program's start, decided before any Qt library is loaded: the
// argument, the request read from the main program, and the requests that
// need no Qt at all (an archive step; a table in the program's own .xls
// format that is only exported) are served here. Everything else (a report
// printed, previewed or exported, a box, the fallback window) goes to the
// Qt part of the program (printapp.h), which the program opens from its own
// folder only when it is needed (libVestraPrintQt.so), so that an archive
// step never pays for loading Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vestra {

// What the Qt part is given: the program's arguments and, for a request, the
// bytes read from the main program (its printer record and its request
// object, which the Qt part reads into its receive buffers). Without a
// request (no argument) the Qt part shows the fallback window.
struct QtPartRun {
  int argc = 0;
  char** argv = nullptr;
  const uint8_t* printer = nullptr;
  std::size_t printerSize = 0;
  const uint8_t* request = nullptr;
  std::size_t requestSize = 0;
};

// Runs the Qt part; returns the exit status.
using QtPart = int (*)(const QtPartRun& run);

// The whole run; returns the process's exit status: 0 when the request was
// served (or the window closed), non-zero when nothing was done for a
// request or its step failed.
int RunPrintProgram(int argc, char** argv, QtPart qt);

// Reads the request of the main program whose handle is argv[1], serves it
// (here or in the Qt part) and acknowledges it once it has been served.
// Returns the exit status: 2 when no request could be opened, 1 when it was
// refused or its step failed, 0 when it was served.
int LoadPrintData(int argc, char** argv, QtPart qt);

// One archive step from the received archive record; a workbook that could
// not be written is reported on stderr (archive requests have no window).
bool ServeArchiveRequest();

// A line of the printing program for stderr (UTF-8).
void PrintProgramToStderr(const std::string& utf8);

}  // namespace vestra
