#include "shell/core/printhandover.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/archiverecord.h"
#include "common/calcreport.h"
#include "common/controlreport.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "printers/printers.h"
#include "common/reportlimits.h"
#include "engine/globals.h"
#include "engine/shellglobals.h"
#include "engine/shellport.h"
#include "shell/core/journal.h"
#include "shell/core/shellstate.h"

extern char** environ;

namespace vestra {
namespace {

// The printer set-up of this run (the window's "Настройка печати...").
std::optional<PrinterChoice> g_printerChoice;

using K = TMMFFileType;

std::unique_ptr<TMemoryWorker> g_worker;
PrintWaitHooks g_hooks;
// Printing programs started for shown requests and not yet reaped; the last
// one belongs to the request now published.
std::vector<pid_t> g_shown;
pid_t g_currentShown = -1;

// Gives the operator a hand-over message: a box in a window run, the
// caller's LastErrorText for a hidden request and in the automatic run.
void Report(const std::string& text, bool hidden) {
  LastErrorText = text;
  if (hidden || AutomaticRun != 0) return;
  ShowErrorMessage(text);
}

// The printing program has gone without taking (or serving) the request:
// the configuration object is published again with both flags cleared.
void ClearReadyFlags(TMemoryWorker& w) {
  w.ReadConfig();
  w.Config.ProtocolReady = 0;
  w.Config.PrinterDataReady = 0;
  w.WriteConfig();
}

bool FlagsSet(const TMemConfig& c) { return c.ProtocolReady != 0 || c.PrinterDataReady != 0; }

// Writes `n` bytes of `in` from `offset`; the bytes the stream lacks are zeros.
void CopyBytes(const MemoryStream& in, std::size_t offset, std::size_t n, MemoryStream& out) {
  std::vector<uint8_t> buf(n, 0);
  if (offset < in.Size()) std::memcpy(buf.data(), in.Memory() + offset, std::min(n, in.Size() - offset));
  out.Write(buf.data(), n);
}

template <typename T>
T RecordAt(const MemoryStream& in, std::size_t offset) {
  MemoryStream tmp;
  CopyBytes(in, offset, sizeof(T), tmp);
  T rec;
  std::memcpy(&rec, tmp.Memory(), sizeof rec);
  return rec;
}

int32_t LinesToSend(int32_t count, TReportKind kind) {
  return std::clamp<int32_t>(count, 0, ReportLineCapacity(kind));
}

void AppendCalc(TReportKind kind, uint8_t method, MemoryStream& out) {
  const MemoryStream& s = CalcReportStream;
  INFORM_REPORT_CALC header = RecordAt<INFORM_REPORT_CALC>(s, 0);
  const int32_t announced = header.iCountComp;  // copied: never bind to a packed field
  const int32_t count = std::max<int32_t>(announced, 0);
  const int32_t send = LinesToSend(announced, kind);
  if (kind == TReportKind::rk_CALC_PASPORT) {
    ShortenPasportText(header.szChromComment, sizeof header.szChromComment);
    ShortenPasportText(header.szPlace, sizeof header.szPlace);
  }
  header.iCountComp = send;
  out.WriteRecord(header);
  if (method == 2) CopyBytes(s, sizeof(INFORM_REPORT_CALC), sizeof(INFORM_REPORT_CALC_59), out);
  for (int32_t i = 0; i < send; ++i) CopyBytes(s, CalcLineOffset(method, i), CalcLineSize(method), out);
  // The blocks behind the lines stand where the stream's full count puts them.
  for (int pair = 0; pair < CalcParamPairs(method); ++pair)
    CopyBytes(s, CalcParamOffset(method, count, pair), kParamPairSize, out);
  if (method == 7 && s.Size() >= CalcSummaOffset(count) + sizeof(INFORM_REPORT_SUMMA))
    CopyBytes(s, CalcSummaOffset(count), sizeof(INFORM_REPORT_SUMMA), out);
}

// A control result: header, then lines of one size; the count at `countAt`.
void AppendControl(TReportKind kind, const MemoryStream& s, std::size_t headerSize, std::size_t countAt,
                   std::size_t lineSize, MemoryStream& out) {
  std::vector<uint8_t> header(headerSize, 0);
  if (s.Size() > 0) std::memcpy(header.data(), s.Memory(), std::min(headerSize, s.Size()));
  const int32_t send = LinesToSend(LoadAt<int32_t>(header.data(), countAt), kind);
  StoreAt<int32_t>(header.data(), countAt, send);
  out.Write(header.data(), header.size());
  for (int32_t i = 0; i < send; ++i)
    CopyBytes(s, headerSize + lineSize * static_cast<std::size_t>(i), lineSize, out);
}

void AppendLibrary(MemoryStream& out) {
  INFORM_LIBRARY lib;
  std::memset(&lib, 0, sizeof lib);
  for (std::size_t k = 0; k < static_cast<std::size_t>(kLibCount) && k < SynonymList.size(); ++k)
    SetFieldText(lib.szSinonim[k], kSynonymSize, SynonymList[k]);
  lib.iCountComp = kLibCount;
  SetFieldText(lib.szVersionProgram, ProgramVersionText);
  std::memcpy(lib.Comps, ComponentTable, sizeof lib.Comps);
  out.WriteRecord(lib);
}

void AppendArchive(MemoryStream& out) {
  INFORM_ARCHIVE rec;
  std::memset(&rec, 0, sizeof rec);
  if (ArchiveRecord != nullptr) rec = *ArchiveRecord;
  out.WriteRecord(rec);
}

// Every result header holds the method its numbers were computed with at
// the same offset.
constexpr std::size_t kStreamMethodAt = offsetof(INFORM_REPORT_CALC, bMethodCode);
static_assert(offsetof(INFORM_REPORT_GRAD, bMethodCode) == kStreamMethodAt);
static_assert(offsetof(INFORM_REPORT_ACCURACY, bMethodCode) == kStreamMethodAt);
static_assert(offsetof(INFORM_REPORT_CONTROL, bMethodCode) == kStreamMethodAt);
static_assert(offsetof(INFORM_REPORT_FIRSTGRAD, bMethodCode) == kStreamMethodAt);
static_assert(offsetof(INFORM_REPORT_STABGRAD, bMethodCode) == kStreamMethodAt);

// The result stream that a report kind sends (null for the reference data
// and the archive record).
const MemoryStream* ReportStreamOf(TReportKind kind) {
  switch (kind) {
    case TReportKind::rk_CALC:
    case TReportKind::rk_CALC_PASPORT: return &CalcReportStream;
    case TReportKind::rk_GRAD: return &GradReportStream;
    case TReportKind::rk_ACCURACY: return &AccuracyReportStream;
    case TReportKind::rk_CONTROL: return &ControlReportStream;
    case TReportKind::rk_FIRSTGRAD: return &FirstGradReportStream;
    case TReportKind::rk_STABGRAD: return &StabGradReportStream;
    case TReportKind::rk_LIBRARY:
    case TReportKind::rk_ARCHIVE: break;
  }
  return nullptr;
}

// The method a report is laid out by: the one its stream's header names
// (a tab's result keeps its own method after the settings change it); the
// current method for kinds without a stream, an empty stream or a code
// outside the method table.
uint8_t RequestMethod(TReportKind kind) {
  const MemoryStream* s = ReportStreamOf(kind);
  if (s == nullptr || s->Size() <= kStreamMethodAt) return CurrentMethod;
  const uint8_t method = s->Memory()[kStreamMethodAt];
  return method < kMethodCount ? method : CurrentMethod;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The automatic run's waits share one bound: the steps waited so far, and
// whether a wait has run out.
int g_waitedMs = 0;
bool g_boundSpent = false;

// The pipe on which a waited printing program says why its step failed:
// the read end stays here (non-blocking), the write end becomes the child's
// descriptor kPrintStatusFd.
class StatusPipe {
 public:
  StatusPipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    read_ = fds[0];
    // Kept above the child's standard descriptors and kPrintStatusFd, so
    // that the child's dup2 never meets the descriptor itself.
    write_ = ::fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
    ::close(fds[1]);
    if (write_ < 0) {
      ::close(read_);
      read_ = -1;
    }
  }
  ~StatusPipe() {
    CloseWriteEnd();
    if (read_ >= 0) ::close(read_);
  }
  StatusPipe(const StatusPipe&) = delete;
  StatusPipe& operator=(const StatusPipe&) = delete;

  int writeEnd() const { return write_; }
  void CloseWriteEnd() {
    if (write_ >= 0) ::close(write_);
    write_ = -1;
  }
  // The last line the child wrote (UTF-8), empty when it wrote none.
  std::string LastLine() const {
    if (read_ < 0) return {};
    std::string text;
    char buf[1024];
    while (text.size() < 16384) {
      const ssize_t n = ::read(read_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const auto nl = text.find_last_of('\n');
    return nl == std::string::npos ? text : text.substr(nl + 1);
  }

 private:
  int read_ = -1;
  int write_ = -1;
};

// Starts the printing program with the handle text (and the objects' name
// suffix, if any) as its one argument (an argument list, never a shell
// line); with a status pipe, its write end becomes the child's descriptor
// kPrintStatusFd and the environment names it. -1 when it cannot be started.
pid_t SpawnPrintProgram(const std::string& path, uint32_t handle, const std::string& suffix,
                        const StatusPipe* status = nullptr) {
  std::string arg = std::to_string(handle) + suffix;
  char* argv[] = {const_cast<char*>(path.c_str()), arg.data(), nullptr};
  pid_t pid = -1;
  if (status == nullptr || status->writeEnd() < 0) {
    if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    return pid;
  }
  const std::string prefix = std::string(kPrintStatusFdVariable) + "=";
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e)
    if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.emplace_back(*e);
  env.push_back(prefix + std::to_string(kPrintStatusFd));
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return -1;
  int rc = ::posix_spawn_file_actions_adddup2(&actions, status->writeEnd(), kPrintStatusFd);
  if (rc == 0) rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// A descriptor that becomes readable when the child `pid` ends (close-on-exec),
// or -1 where the system has none: the waits then pause blindly instead.
int OpenChildHandle(pid_t pid) {
  if (pid <= 0) return -1;
#ifdef SYS_pidfd_open
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  return fd >= 0 ? static_cast<int>(fd) : -1;
#else
  (void)pid;
  return -1;
#endif
}

// Closes the child's descriptor when the wait is over.
class ChildHandle {
 public:
  explicit ChildHandle(pid_t pid) : fd_(OpenChildHandle(pid)) {}
  ~ChildHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  ChildHandle(const ChildHandle&) = delete;
  ChildHandle& operator=(const ChildHandle&) = delete;

  // One step of a wait: at most `ms`, ended early when the child ends.
  void Pause(int ms) const {
    if (fd_ < 0) {
      ::poll(nullptr, 0, ms);
      return;
    }
    pollfd p{fd_, POLLIN, 0};
    ::poll(&p, 1, ms);
  }

 private:
  int fd_;
};

// Ends a printing program that outlived its wait: asked to terminate, then
// killed when it has not ended within two seconds; reaped in either case.
void EndPrintProgram(pid_t pid, const ChildHandle& child) {
  int status = 0;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return;
    child.Pause(10);
  }
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

enum class WaitEnd { Ended, Terminating, TimedOut };

// Waits for a waited run; `status` is waitpid's status once it Ended. The
// window's wait keeps its events flowing and ends when the main program
// terminates; the automatic run's wait ends after PrintWaitMs(), and the
// printing program is then ended. Each step waits on the child itself, so
// its end is seen at once, not at the next step.
WaitEnd WaitForPrintProgram(pid_t pid, int& status) {
  const bool window = AutomaticRun == 0 && g_hooks.processEvents != nullptr;
  const bool bounded = AutomaticRun != 0;
  // The bound is counted in steps, not read from a clock: a clock that
  // stands still (a test's fixed time) must not make the wait endless.
  constexpr int kStepMs = 10;
  const int limit = std::max(0, PrintWaitMs() - g_waitedMs);
  // A wait that blocks in waitpid needs no handle.
  const ChildHandle child(window || bounded ? pid : -1);
  for (int waited = 0;; waited = bounded ? waited + kStepMs : 0) {
    if (window) g_hooks.processEvents();
    const pid_t r = ::waitpid(pid, &status, window || bounded ? WNOHANG : 0);
    if (r == pid) return WaitEnd::Ended;
    if (r < 0 && errno != EINTR) {
      status = 0;
      return WaitEnd::Ended;  // not our child any more: its end cannot be seen
    }
    if (window && g_hooks.terminating != nullptr && g_hooks.terminating()) return WaitEnd::Terminating;
    if (bounded && waited >= limit) {
      EndPrintProgram(pid, child);
      g_boundSpent = true;
      return WaitEnd::TimedOut;
    }
    if (window || bounded) child.Pause(kStepMs);
    if (bounded) g_waitedMs += kStepMs;
  }
}

bool Succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// The printer record of a request. An archive request asks for no printer
// and the printing program's archive step never reads the record: it names
// no printer (the record of an empty list), and the system's printers are
// not asked, which would load the print system's client library and reach
// its service in every automatic run that archives.
INFORM_PRINTER_DATA PrinterRecordOf(TReportKind kind) {
  const uint8_t simplePrint = GeneralState != nullptr ? GeneralState->SimplePrint : 0;
  if (kind == TReportKind::rk_ARCHIVE) return BuildPrinterRecord({}, simplePrint);
  const std::optional<PrinterChoice>& choice = g_printerChoice;
  return BuildPrinterRecord(SystemPrinters(), simplePrint, choice ? &*choice : nullptr);
}

}  // namespace

TMemoryWorker* MainMemoryWorker() { return g_worker.get(); }

void CreateMemoryWorker() {
  if (g_worker) return;
  g_worker = std::make_unique<TMemoryWorker>();
  g_worker->MainHandle = static_cast<uint32_t>(::getpid());
}

void ReleaseMemoryWorker() { g_worker.reset(); }

void CreateConfigMapping() {
  // What earlier runs that were killed left behind goes first.
  RemoveObjectsOfEndedPrograms();
  CreateMemoryWorker();
  vestra::CreateConfigMapping(*g_worker);
}

void SetPrintWaitHooks(const PrintWaitHooks& hooks) { g_hooks = hooks; }

std::string PrintProgramMissingText() { return W("Не найдена программа печати - ") + kPrintProgramName; }
std::string PrintProgramBusyText() { return W("Программа печати занята - повторите попытку"); }
std::string PrintProgramErrorText() { return W("Ошибка программы печати - повторите попытку"); }
std::string ExportFailedText(const std::string& file) { return W("Ошибка записи файла ") + file; }
std::string PrintLockRefusedText() {
  const std::string path = PrintLockPath();
  return W("Нет доступа к файлу блокировки печати ") +
         (path.empty() ? W("(нет личной папки пользователя)") : Utf8ToCp1251(path)) +
         W(": данные передаются без блокировки");
}

std::string PrintProgramFailedText(const std::string& cause) { return W("Ошибка программы печати: ") + cause; }

std::string PrintProgramAbortedText(int signal) {
  return W("Программа печати завершилась аварийно (сигнал ") + std::to_string(signal) + ")";
}

std::string PrintWaitSpentReason() {
  return W("время ожидания программы печати (") + std::to_string((PrintWaitMs() + 999) / 1000) +
         W(" с) исчерпано");
}

std::string PrintWaitSpentText() { return W("Программа печати не запущена: ") + PrintWaitSpentReason(); }

std::string PrintProgramTimeoutText() {
  return W("Программа печати не завершила работу за ") + std::to_string((PrintWaitMs() + 999) / 1000) +
         W(" с и остановлена");
}

int PrintWaitMs() {
  int ms = kPrintWaitMs;
  if (const char* v = std::getenv("VESTRA_PRINT_WAIT_MS")) {
    int parsed = 0;
    const char* end = v + std::strlen(v);
    const auto [ptr, ec] = std::from_chars(v, end, parsed);
    if (ec == std::errc() && ptr == end && parsed >= 0) ms = parsed;
  }
  return ms;
}

std::string PrintProgramPath() { return ProgramFilePath(kPrintProgramName); }

void ShortenPasportText(char* field, std::size_t size) {
  const std::string text = FieldText(field, size);
  const auto colon = text.find(':');
  if (colon == std::string::npos) return;
  SetFieldText(field, size, text.substr(colon + 1));
}

INFORM_PRINT_REQUEST BuildPrintRequest(TReportKind kind, TPrintMode mode, bool hidden) {
  INFORM_PRINT_REQUEST r;
  std::memset(&r, 0, sizeof r);
  r.bVersion = kPrintRequestVersion;
  r.bMethod = RequestMethod(kind);
  r.bReportKind = static_cast<uint8_t>(kind);
  r.bPrint = mode == TPrintMode::pm_PRINT ? 1 : 0;
  r.bHidden = hidden ? 1 : 0;
  r.bPreview = mode == TPrintMode::pm_PREVIEW ? 1 : 0;
  r.bExport = mode == TPrintMode::pm_EXPORT ? 1 : 0;
  if (CurrentChromState != nullptr) {
    r.bTypePasport = PasportTypeFor(r.bMethod, CurrentChromState->TypePasport);
    r.bExportFormat = CurrentChromState->SaveFormat;
    SetFieldText(r.szExportFile, FieldText(CurrentChromState->SaveFileName));
  }
  if (GeneralState != nullptr) {
    r.bTitleRTF = GeneralState->BegProt;
    r.bEndRTF = GeneralState->EndProt;
    SetFieldText(r.szTitleRTF, FieldText(GeneralState->FileBeg));
    SetFieldText(r.szEndRTF, FieldText(GeneralState->FileEnd));
  }
  return r;
}

bool AppendReportPayload(TReportKind kind, uint8_t method, MemoryStream& out) {
  switch (kind) {
    case TReportKind::rk_CALC:
    case TReportKind::rk_CALC_PASPORT: AppendCalc(kind, method, out); return true;
    case TReportKind::rk_GRAD:
      AppendControl(kind, GradReportStream, sizeof(INFORM_REPORT_GRAD), offsetof(INFORM_REPORT_GRAD, iCountComp),
                    sizeof(INFORM_REPORT_GRAD_ONECOMP), out);
      return true;
    case TReportKind::rk_ACCURACY:
      AppendControl(kind, AccuracyReportStream, sizeof(INFORM_REPORT_ACCURACY),
                    offsetof(INFORM_REPORT_ACCURACY, iCountComp), sizeof(INFORM_REPORT_ACCURACY_ONECOMP), out);
      return true;
    case TReportKind::rk_CONTROL:
      AppendControl(kind, ControlReportStream, sizeof(INFORM_REPORT_CONTROL),
                    offsetof(INFORM_REPORT_CONTROL, iCountComp),
                    method == 8 ? sizeof(INFORM_REPORT_CONTROL_76_ONECOMP) : sizeof(INFORM_REPORT_CONTROL_ONECOMP),
                    out);
      return true;
    case TReportKind::rk_FIRSTGRAD:
      AppendControl(kind, FirstGradReportStream, sizeof(INFORM_REPORT_FIRSTGRAD),
                    offsetof(INFORM_REPORT_FIRSTGRAD, iCountComp), sizeof(INFORM_REPORT_FIRSTGRAD_ONECOMP), out);
      return true;
    case TReportKind::rk_STABGRAD:
      AppendControl(kind, StabGradReportStream, sizeof(INFORM_REPORT_STABGRAD),
                    offsetof(INFORM_REPORT_STABGRAD, iCountComp), sizeof(INFORM_REPORT_STABGRAD_ONECOMP), out);
      return true;
    case TReportKind::rk_LIBRARY: AppendLibrary(out); return true;
    case TReportKind::rk_ARCHIVE: AppendArchive(out); return true;
  }
  return false;
}

void WatchPrintProgram() {
  for (auto it = g_shown.begin(); it != g_shown.end();) {
    int status = 0;
    const pid_t r = ::waitpid(*it, &status, WNOHANG);
    if (r == 0) {
      ++it;
      continue;
    }
    // Ended (or no longer ours). A run that left its request untaken must
    // not leave the main program busy.
    if (*it == g_currentShown) {
      g_currentShown = -1;
      if (g_worker) {
        g_worker->ReadConfig();
        if (FlagsSet(g_worker->Config)) ClearReadyFlags(*g_worker);
      }
    }
    it = g_shown.erase(it);
  }
}

std::string PrintProgramNoteText;

bool StartPrintProgram(TReportKind kind, TPrintMode mode, bool hidden) {
  PrintProgramNoteText.clear();
  const std::string path = PrintProgramPath();
  if (!IsExecutableFile(path)) {
    Report(PrintProgramMissingText(), hidden);
    return false;
  }
  // A save is waited for as well: the window journals whether it was written.
  const bool waited = hidden || kind == TReportKind::rk_ARCHIVE || mode == TPrintMode::pm_EXPORT;
  if (waited && AutomaticRun != 0 && g_boundSpent) {
    // A printing program already outlived the run's bound: no further one
    // is started, so the run ends within that one bound.
    Report(PrintWaitSpentText(), hidden);
    return false;
  }
  if (!g_worker) CreateConfigMapping();
  TMemoryWorker& w = *g_worker;
  WatchPrintProgram();
  w.ReadConfig();
  if (FlagsSet(w.Config)) {
    Report(PrintProgramBusyText(), hidden);
    return false;
  }
  w.CloseFile(K::mmf_PRINTER_DATA);
  w.CloseFile(K::mmf_PROTOCOL);

  w.ClearStream();
  w.MemStream.WriteRecord(PrinterRecordOf(kind));
  bool published = w.CreateMappedFile(K::mmf_PRINTER_DATA);
  if (published) {
    const INFORM_PRINT_REQUEST request = BuildPrintRequest(kind, mode, hidden);
    w.ClearStream();
    w.MemStream.WriteRecord(request);
    published = AppendReportPayload(kind, request.bMethod, w.MemStream) && w.CreateMappedFile(K::mmf_PROTOCOL);
  }
  if (!published) {
    ClearReadyFlags(w);
    Report(PrintProgramErrorText(), hidden);
    return false;
  }
  // Copies made without the lock are journalled once in the program's life.
  static bool lockRefusalJournalled = false;
  if (w.LockFileRefused() && !lockRefusalJournalled) {
    lockRefusalJournalled = true;
    LogEvent(CurrentChrom, ek_PRINT, PrintLockRefusedText());
  }
  w.WriteConfig();
  if (w.Config.ProtocolReady != 1 || w.Config.PrinterDataReady != 1) {
    Report(PrintProgramErrorText(), hidden);
    return false;
  }

  std::optional<StatusPipe> statusPipe;
  if (waited) statusPipe.emplace();
  const pid_t pid = SpawnPrintProgram(path, w.MainHandle, w.NameSuffix, statusPipe ? &*statusPipe : nullptr);
  if (statusPipe) statusPipe->CloseWriteEnd();
  if (pid < 0) {
    ClearReadyFlags(w);
    Report(PrintProgramErrorText(), hidden);
    return false;
  }
  if (!waited) {
    g_shown.push_back(pid);
    g_currentShown = pid;
    return true;
  }
  int status = 0;
  const WaitEnd end = WaitForPrintProgram(pid, status);
  if (end == WaitEnd::Terminating) return true;  // the main program is terminating
  w.ReadConfig();
  const bool untaken = FlagsSet(w.Config);
  if (untaken) ClearReadyFlags(w);
  if (end == WaitEnd::TimedOut) {
    Report(PrintProgramTimeoutText(), hidden);
    return false;
  }
  if (mode == TPrintMode::pm_EXPORT && !hidden && !untaken && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    // The printing program took the save and could not write the file; it
    // has said so in its own box, the window needs only the outcome.
    LastErrorText = ExportFailedText(CurrentChromState != nullptr ? FieldText(CurrentChromState->SaveFileName) : "");
    return false;
  }
  if (untaken || !Succeeded(status)) {
    const std::string cause = statusPipe ? statusPipe->LastLine() : std::string();
    std::string text = cause.empty() ? PrintProgramErrorText() : PrintProgramFailedText(Utf8ToCp1251(cause));
    // Ended by a signal (killed, crashed): it may have stopped in the middle
    // of its step, which is said as such.
    if (WIFSIGNALED(status))
      text = PrintProgramAbortedText(WTERMSIG(status)) + (cause.empty() ? "" : ": " + Utf8ToCp1251(cause));
    Report(text, hidden);
    return false;
  }
  if (statusPipe) PrintProgramNoteText = Utf8ToCp1251(statusPipe->LastLine());
  return true;
}

void ResetPrintWaitBound() {
  g_waitedMs = 0;
  g_boundSpent = false;
}

bool PrintWaitBoundSpent() { return g_boundSpent; }

void SetPrinterChoice(std::optional<PrinterChoice> choice) { g_printerChoice = std::move(choice); }

const std::optional<PrinterChoice>& CurrentPrinterChoice() { return g_printerChoice; }

}  // namespace vestra
