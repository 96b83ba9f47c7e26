#include "printer/app/printstart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/lastreport.h"
#include "common/programfolder.h"
#include "common/regularfile.h"
#include "printer/app/tableinput.h"
#include "printer/excel/excelarchive.h"
#include "printer/excel/excelmodule.h"
#include "printer/handover/receivebuffers.h"
#include "printer/handover/requestreader.h"

namespace vestra {
namespace {

// The table of an export-only request in the program's own .xls format,
// written without the report (whose preparation the table does not need).
// False with `why` when no file was written.
bool WriteTableOfRequest(std::string* why) {
  const std::string file = Cp1251ToUtf8(FieldText(PrintRequest.szExportFile, sizeof PrintRequest.szExportFile));
  if (!SaveProtocolOfRequest(file, why)) return false;
  // Where the next save or export dialog of either program opens.
  RecordReportWritten(ProgramFolder(), file);
  return true;
}

// Tells the main program why the step failed (or what a step done holds
// less of than asked), on the descriptor it handed
// over for that (named by VESTRA_PRINT_STATUS_FD); nothing when the program
// was started without one. Only a pipe is written to, never a file or a
// terminal that a descriptor of that number may happen to be.
void TellMainProgram(const std::string& utf8) {
  const char* v = std::getenv("VESTRA_PRINT_STATUS_FD");
  if (v == nullptr) return;
  int fd = -1;
  const char* end = v + std::strlen(v);
  const auto [ptr, ec] = std::from_chars(v, end, fd);
  if (ec != std::errc() || ptr != end || fd < 3) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  std::string line = utf8;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  line += '\n';
  WriteAll(fd, line.data(), line.size());
}

}  // namespace

void PrintProgramToStderr(const std::string& utf8) {
  std::fprintf(stderr, "CorvanixPrintVestra: %s\n", utf8.c_str());
}

// One archive step from the received archive record. The request is
// acknowledged by the caller in every case; a workbook that could not be
// written, and rows left out of a file read, are reported on stderr (archive
// requests have no window).
bool ServeArchiveRequest() {
  auto archive = std::make_unique<TExcelArchive>();
  std::string error;
  const bool written = archive->WorkWithExcelArchive(ArchiveData, &error);
  for (const std::string& warning : archive->Warnings) PrintProgramToStderr(warning);
  if (written) {
    // A step done with less than asked is told as well: the main program
    // shows and journals it.
    if (!archive->Notice.empty()) {
      PrintProgramToStderr(archive->Notice);
      TellMainProgram(archive->Notice);
    }
    return true;
  }
  if (error.empty()) error = "Ошибка записи архива " + PathFileName(FieldUtf8(ArchiveData.szNameFile));
  PrintProgramToStderr(error);
  TellMainProgram(error);
  return false;
}

int RunPrintProgram(int argc, char** argv, QtPart qt) {
  const bool argument = argc > 1 && argv[1] != nullptr && argv[1][0] != '\0';
  if (argument) return LoadPrintData(argc, argv, qt);
  QtPartRun run;
  run.argc = argc;
  run.argv = argv;
  return qt(run);
}

int LoadPrintData(int argc, char** argv, QtPart qt) {
  HandoverSession session;
  const RequestStatus status = session.Open(argv[1]);
  if (status == RequestStatus::NoHandle || status == RequestStatus::NoConfig) {
    PrintProgramToStderr(RequestStatusText(status));
    session.Acknowledge();
    return 2;
  }
  const bool unattended = RequestIsUnattended();
  // Only a shown request of a wrong version has a box to show; every other
  // refusal goes to stderr.
  if (status != RequestStatus::Ready && (status != RequestStatus::WrongVersion || unattended)) {
    PrintProgramToStderr(RequestStatusText(status));
    session.Acknowledge();
    return 1;
  }
  if (status == RequestStatus::Ready) {
    if (PrintRequest.bReportKind == static_cast<uint8_t>(TReportKind::rk_ARCHIVE)) {
      const bool served = ServeArchiveRequest();
      session.Acknowledge();
      return served ? 0 : 1;
    }
    if (IsTableOnlyRequest()) {
      std::string why;
      if (WriteTableOfRequest(&why)) {
        session.Acknowledge();
        return 0;
      }
      if (unattended) {
        std::fprintf(stderr, "%s\n", why.c_str());
        session.Acknowledge();
        return 1;
      }
      // A shown request's failure is told in a box: the Qt part serves it
      // again as a report would be, and so shows it.
    }
  }
  TMemoryWorker& worker = session.Worker();
  QtPartRun run;
  run.argc = argc;
  run.argv = argv;
  run.printer = reinterpret_cast<const uint8_t*>(&PrinterData);
  run.printerSize = sizeof PrinterData;
  run.request = worker.MemStream.Memory();
  run.requestSize = worker.MemStream.Size();
  const int code = qt(run);
  session.Acknowledge();
  return code;
}

}  // namespace vestra
