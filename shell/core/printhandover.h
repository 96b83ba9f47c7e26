// The report hand-over of the main program: every report and every archive
// entry goes to the printing program CorvanixPrintVestra through
// StartPrintProgram. It refuses while the previous request has not been
// taken, publishes the printer record and the request (header and payload of
// the report kind) as objects of the channel named with the main program's
// process id, and starts the printing program with that number as its only
// argument. Qt-free: the automatic run uses it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/channel/memoryworker.h"
#include "common/memstream.h"
#include "common/printrequest.h"
#include "printers/printers.h"

namespace vestra {

// File name of the printing program, beside the main program.
inline constexpr char kPrintProgramName[] = "CorvanixPrintVestra";

// The main program's one channel worker (null until CreateMemoryWorker).
TMemoryWorker* MainMemoryWorker();
// Creates the worker (MainHandle := this process's id) if there is none.
void CreateMemoryWorker();
// Destroys the worker; its objects are closed and removed.
void ReleaseMemoryWorker();
// Start-up step of both kinds of run: removes the objects that runs which
// are gone left behind (RemoveObjectsOfEndedPrograms), creates the worker
// when needed and publishes its zeroed configuration object.
void CreateConfigMapping();

// What a waited run of the window does between looks at the printing
// program: handle the window's pending events, and tell whether the main
// program is terminating (the wait then ends at once). The automatic run
// waits at most PrintWaitMs(); a printing program still running then is
// ended and the request fails with PrintProgramTimeoutText().
struct PrintWaitHooks {
  void (*processEvents)() = nullptr;
  bool (*terminating)() = nullptr;
};
void SetPrintWaitHooks(const PrintWaitHooks& hooks);

// Publishes a request and starts the printing program (see the file
// comment). True: both objects were published and the printing program was
// started (a waited run - hidden or archive - has then ended with the
// request taken and served, or the main program is terminating). False: the
// request was refused or failed; its message was shown in a box, or, for a
// hidden request and in the automatic run, put into LastErrorText (and in
// LastErrorText too when it was shown). A save (pm_EXPORT) is waited for:
// when the printing program could not write the file it has said so itself,
// and LastErrorText holds ExportFailedText of the file, with no box.
bool StartPrintProgram(TReportKind kind, TPrintMode mode, bool hidden);

// The printer set-up chosen by the operator, kept for the rest of the run:
// every later printer record names that printer with its paper,
// orientation, copies and duplex. Nothing chosen: the system's default.
void SetPrinterChoice(std::optional<PrinterChoice> choice);
const std::optional<PrinterChoice>& CurrentPrinterChoice();

// Looks after a printing program started for a shown request: once it has
// ended with a ready flag still set (it crashed or refused), the flags are
// cleared, so the main program is not left busy. StartPrintProgram calls it
// before its busy check; a window may call it from a timer.
void WatchPrintProgram();

// ---- the parts of a request, exposed for tests -------------------------

// The automatic run's longest wait for its waited printing programs, all
// together (120 s); the environment variable VESTRA_PRINT_WAIT_MS (whole
// milliseconds) sets another. Each wait of the run gets what the earlier
// ones left; once one has run out, every later waited request of the run is
// refused without starting the printing program (PrintWaitSpentText()).
inline constexpr int kPrintWaitMs = 120000;
int PrintWaitMs();
// Starts the bound afresh (the start of an automatic run).
void ResetPrintWaitBound();
// A wait of this run has run out.
bool PrintWaitBoundSpent();

// A waited printing program gets the write end of a pipe as this descriptor,
// named by this environment variable: when its step fails it writes why, one
// line of UTF-8 text, which then becomes the request's failure message; when
// it served the step with less than asked (a period report cut at the row
// table's capacity) the line it wrote becomes PrintProgramNoteText.
inline constexpr int kPrintStatusFd = 3;
inline constexpr char kPrintStatusFdVariable[] = "VESTRA_PRINT_STATUS_FD";

// The note of the last waited request that was served (Windows-1251), empty
// when the printing program gave none; cleared by each StartPrintProgram.
extern std::string PrintProgramNoteText;

// Path of the printing program: ProgramFilePath(kPrintProgramName).
std::string PrintProgramPath();

// The request header from the settings and the arguments. Its method is the
// one named by the header of the kind's result stream (the method its
// numbers were computed with); the current method for the reference data,
// the archive record or an empty stream.
INFORM_PRINT_REQUEST BuildPrintRequest(TReportKind kind, TPrintMode mode, bool hidden);

// Appends the payload of `kind` for request method `method` to `out`: the
// kind's report stream (lines cut to the printing program's table, the count
// sent written into the copy's iCountComp; bytes the stream lacks sent as
// zeros), the reference data, or the archive record. False for a kind
// outside the request table.
bool AppendReportPayload(TReportKind kind, uint8_t method, MemoryStream& out);

// Shortens a passport text: everything up to and including its first ":" is
// removed; a text without ":" stays.
void ShortenPasportText(char* field, std::size_t size);

// The messages of the hand-over (Windows-1251).
std::string PrintProgramMissingText();
std::string PrintProgramBusyText();
std::string PrintProgramErrorText();
// The hand-over's lock file (PrintLockPath) could not be had (no private
// folder, or not this user's own file): the hand-over went on without it.
std::string PrintLockRefusedText();
std::string PrintProgramTimeoutText();
// A waited printing program that failed and said why (`cause`, Windows-1251).
std::string PrintProgramFailedText(const std::string& cause);
// A waited printing program that ended on signal `signal` before it was done.
std::string PrintProgramAbortedText(int signal);
// A waited request refused because the run's bound is spent.
std::string PrintWaitSpentText();
// Why: "время ожидания программы печати (<N> с) исчерпано".
std::string PrintWaitSpentReason();
// A save that the printing program took and could not write (`file` in
// Windows-1251), as its box says it.
std::string ExportFailedText(const std::string& file);

}  // namespace vestra
