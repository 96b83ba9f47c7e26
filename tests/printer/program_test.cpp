// The real printing program against requests that the test publishes as the
// main program would: every check of the request, acknowledgement, exit
// status, and what it writes on stderr.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../handover/handoverfixture.h"
#include "common/datetime.h"
#include "printer/app/reportservers.h"
#include "printer/xls/workbook.h"
#include "printer/xls/xlsfile.h"

extern char** environ;

using namespace vestra;

namespace {

struct ProgramRun {
  int status = -1;     // exit status; -1 when it had to be stopped
  std::string err;     // what it wrote on stderr
};

// Starts the printing program with `args` and the environment changed by
// `env` ("NAME=value" sets, "NAME" removes); stops it after `limit`.
ProgramRun RunPrintProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                    std::chrono::milliseconds limit, const std::string& errFile) {
  std::vector<std::string> envs;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string s = *e;
    bool dropped = false;
    for (const auto& change : env) {
      const std::string name = change.substr(0, change.find('='));
      if (s.compare(0, name.size() + 1, name + "=") == 0) dropped = true;
    }
    if (!dropped) envs.push_back(s);
  }
  for (const auto& change : env)
    if (change.find('=') != std::string::npos) envs.push_back(change);
  std::vector<char*> envp, argv;
  for (auto& s : envs) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = VESTRA_PRINT_PROGRAM;
  argv.push_back(program.data());
  std::vector<std::string> a = args;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  ProgramRun run;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) return run;
  posix_spawn_file_actions_destroy(&actions);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (status != -1 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  std::ifstream in(errFile);
  run.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char kVersionText[] = "Версии программы и модуля печати несовместимы. Обновите модуль печати!";

}  // namespace

class PrintProgram : public HandoverTest {
 protected:
  // Publishes a printer record and a request as the main program does.
  void Publish(const Bytes& request) {
    TMemoryWorker& w = *MainMemoryWorker();
    w.ClearStream();
    const INFORM_PRINTER_DATA printer = BuildPrinterRecord({}, 0);
    w.MemStream.WriteRecord(printer);
    ASSERT_TRUE(w.CreateMappedFile(TMMFFileType::mmf_PRINTER_DATA));
    w.ClearStream();
    w.MemStream.Write(request.data(), request.size());
    ASSERT_TRUE(w.CreateMappedFile(TMMFFileType::mmf_PROTOCOL));
    w.WriteConfig();
  }
  static Bytes Request(uint8_t kind, uint8_t method, bool hidden, const Bytes& payload, uint8_t version = 3) {
    Bytes b(791, 0);
    b[0] = version;
    b[1] = method;
    b[2] = kind;
    b[4] = 1;  // print
    b[5] = hidden ? 1 : 0;
    Append(b, payload);
    return b;
  }
  ProgramRun Start(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
            std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return RunPrintProgram(args, env, limit, home_.File("stderr.txt"));
  }
  std::string Handle() const { return std::to_string(MainMemoryWorker()->MainHandle); }
};

TEST_F(PrintProgram, ArgumentsThatAreNotAHandleTouchNothing) {
  Publish(Request(4, 0, true, Pattern(11681, 1)));
  for (const char* arg : {"0", "-5", "abc", "12x"}) {
    const ProgramRun run = Start({arg}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    EXPECT_NE(run.status, 0) << arg;
    EXPECT_NE(run.status, -1) << arg;  // it ended by itself, without a window
    const TMemConfig c = SharedConfig();
    EXPECT_EQ(c.ProtocolReady, 1) << arg;
    EXPECT_EQ(c.PrinterDataReady, 1) << arg;
  }
}

TEST_F(PrintProgram, RequestsItCannotServeAreAcknowledgedWithAMessage) {
  struct Case { const char* name; Bytes request; const char* message; } cases[] = {
      {"kind 8", Request(8, 0, false, {}), "неизвестный вид отчета"},
      {"kind 9", Request(9, 0, true, {}), "неизвестный вид отчета"},
      {"version 2, hidden", Request(4, 0, true, Pattern(11681, 1), 2), kVersionText},
      {"version 2, shown without a display", Request(4, 0, false, Pattern(11681, 1), 2), kVersionText},
      {"payload cut short", Request(1, 0, true, Slice(ControlStreamBytes(3552, 1586, 193, 5), 0, 3552 + 193)),
       "короче"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Publish(c.request);
    const ProgramRun run = Start({Handle()}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    const TMemConfig config = SharedConfig();
    EXPECT_EQ(config.ProtocolReady, 0);
    EXPECT_EQ(config.PrinterDataReady, 0);
  }
}

// The main program's own hand-over with the real printing program: a waited
// run that the printing program could not serve is a failure, and the next
// request is not refused as busy. The failure is certain: the export's folder
// is a regular file, so no report can be written there, whoever runs the test.
TEST_F(PrintProgram, WaitedRunThatFailsIsReportedAndLeavesTheChannelFree) {
  InstallPrintProgram(VESTRA_PRINT_PROGRAM);
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  const std::string notAFolder = home_.File("not-a-folder");
  { std::ofstream(notAFolder) << "x"; }
  for (uint8_t format : {uint8_t{1}, uint8_t{6}}) {  // the report as PDF, and the table writer's workbook
    SCOPED_TRACE(static_cast<int>(format));
    chrom_.SaveFormat = format;
    const std::string target = notAFolder + "/reference." + std::string(ExportFormatExtension(format));
    SetFieldText(chrom_.SaveFileName, target);
    for (int attempt = 0; attempt < 2; ++attempt) {
      SCOPED_TRACE(attempt);
      LastErrorText.clear();
      EXPECT_FALSE(StartPrintProgram(TReportKind::rk_LIBRARY, TPrintMode::pm_EXPORT, true));
      // Reported as the printing program's failure, never as "busy".
      EXPECT_EQ(LastErrorText, W("Ошибка программы печати - повторите попытку"));
      const TMemConfig config = SharedConfig();
      EXPECT_EQ(config.ProtocolReady, 0);
      EXPECT_EQ(config.PrinterDataReady, 0);
      EXPECT_FALSE(std::filesystem::exists(target));
    }
  }
  // The channel is free: a request that can be served right after succeeds.
  chrom_.SaveFormat = 1;
  const std::string good = home_.File("reference.pdf");
  SetFieldText(chrom_.SaveFileName, good);
  LastErrorText.clear();
  EXPECT_TRUE(StartPrintProgram(TReportKind::rk_LIBRARY, TPrintMode::pm_EXPORT, true)) << Cp1251ToUtf8(LastErrorText);
  EXPECT_TRUE(std::filesystem::exists(good));
}

// Each export the printing program writes is recorded in the data folder as
// the last report written, where the next save or export dialog of either
// program opens; one it could not write moves nothing.
TEST_F(PrintProgram, OnlyAWrittenExportIsRecordedAsTheLastReport) {
  InstallPrintProgram(VESTRA_PRINT_PROGRAM);
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  const std::string notAFolder = home_.File("not-a-folder");
  { std::ofstream(notAFolder) << "x"; }
  std::filesystem::create_directories(home_.File("usb/A"));
  std::filesystem::create_directories(home_.File("usb/B"));
  struct Case {
    uint8_t format;
    std::string target;
    bool written;
  } cases[] = {
      {1, home_.File("usb/A/r1.pdf"), true},
      {1, notAFolder + "/r2.pdf", false},
      {6, notAFolder + "/r3.xls", false},
      {6, home_.File("usb/B/r4.xls"), true},
      {1, notAFolder + "/r5.pdf", false},
  };
  std::string last = "(none)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    chrom_.SaveFormat = c.format;
    SetFieldText(chrom_.SaveFileName, c.target);
    LastErrorText.clear();
    EXPECT_EQ(StartPrintProgram(TReportKind::rk_LIBRARY, TPrintMode::pm_EXPORT, true), c.written)
        << Cp1251ToUtf8(LastErrorText);
    if (c.written) last = c.target + "\n";
    std::ifstream record(home_.File("lastreportvestra.dat"), std::ios::binary);
    const std::string recorded = record ? std::string(std::istreambuf_iterator<char>(record), {}) : "(none)";
    EXPECT_EQ(recorded, last);
  }
}

// A period report served with fewer rows than the period has: the note the
// printing program gives reaches the main program through the status pipe
// (which shows and journals it), and goes to stderr as well.
TEST_F(PrintProgram, PeriodReportThatHoldsLessThanThePeriodIsNoted) {
  InstallPrintProgram(VESTRA_PRINT_PROGRAM);
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  const std::string root = home_.File("Archive1");
  std::filesystem::create_directories(root + "/март/Work");
  // Two work files of 16,000 analyses two seconds apart from 11:00: row
  // 30,001 is the 14,001st of the second day, at 18:46:40.
  constexpr int kPerDay = 16000;
  for (int day : {1, 2}) {
    xls::Workbook book;
    xls::Sheet& s = book.sheets[0];
    s.SetNumber(0, 1, 1);
    s.SetNumber(2, 1, kPerDay);
    for (int i = 0; i < kPerDay; ++i) {
      s.SetNumber(13 + i, 0, EncodeDateTimeOrZero(DateTimeParts{2024, 3, day, 11, 0, 0, 0}) + i * 2.0 / 86400);
      s.SetNumber(13 + i, 1, i);
    }
    ASSERT_TRUE(xls::SaveWorkbook(book, root + "/март/Work/Work0" + std::to_string(day) + ".xls"));
  }
  auto record = std::make_unique<INFORM_ARCHIVE>();
  const std::string file = root + "/март/2024-03-06-10.xls";
  SetFieldText(record->szNameFile, Utf8ToCp1251(file));
  SetFieldText(record->szArchiveDir, Utf8ToCp1251(root));
  record->bArchiveType = 3;
  record->dtBegin = EncodeDateTimeOrZero(DateTimeParts{2024, 3, 1, 10, 0, 0, 0});
  record->dtEnd = EncodeDateTimeOrZero(DateTimeParts{2024, 3, 3, 10, 0, 0, 0});
  ArchiveRecord = record.get();
  EXPECT_TRUE(StartPrintProgram(TReportKind::rk_ARCHIVE, TPrintMode::pm_PREVIEW, false)) << Cp1251ToUtf8(LastErrorText);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(Cp1251ToUtf8(PrintProgramNoteText),
            "Периодический отчет 2024-03-06-10.xls содержит анализы только по 02.03.2024 18:45: анализов за период "
            "больше 30001");
  // A period the table holds: no note.
  record->dtEnd = EncodeDateTimeOrZero(DateTimeParts{2024, 3, 2, 12, 0, 0, 0});
  EXPECT_TRUE(StartPrintProgram(TReportKind::rk_ARCHIVE, TPrintMode::pm_PREVIEW, false)) << Cp1251ToUtf8(LastErrorText);
  EXPECT_EQ(PrintProgramNoteText, "");
}

TEST_F(PrintProgram, ObjectsMissingOrGone) {
  // The main program is gone: nothing to read, nothing acknowledged.
  const ProgramRun gone = Start({"4000000"}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
  EXPECT_NE(gone.status, 0);
  EXPECT_NE(gone.status, -1);

  // The request object is missing: the printer record is taken, the request
  // flag stays set in the record handed back.
  TMemoryWorker& w = *MainMemoryWorker();
  w.ClearStream();
  const INFORM_PRINTER_DATA printer = BuildPrinterRecord({}, 0);
  w.MemStream.WriteRecord(printer);
  ASSERT_TRUE(w.CreateMappedFile(TMMFFileType::mmf_PRINTER_DATA));
  w.Config.ProtocolReady = 1;
  w.Config.ProtocolSize = 1000;
  w.WriteConfig();
  const ProgramRun run = Start({Handle()}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
  EXPECT_EQ(run.status, 1);
  const TMemConfig c = SharedConfig();
  EXPECT_EQ(c.PrinterDataReady, 0);
  EXPECT_EQ(c.ProtocolReady, 1);
}

// DISPLAY names a display that cannot be opened (a stale login, no X
// authority). A shown request writes what its window or box would say to
// stderr, is acknowledged and ends non-zero; it never aborts. A hidden one
// needs no display and is served.
TEST_F(PrintProgram, DisplayThatCannotBeOpened) {
  ASSERT_FALSE(std::filesystem::exists("/tmp/.X11-unix/X4091"));
  Bytes preview = Request(4, 0, false, Pattern(11681, 1));
  preview[4] = 0;  // no print
  preview[6] = 1;  // preview
  struct Case { const char* name; Bytes request; const char* message; } cases[] = {
      {"shown preview", preview, "Просмотр отчета невозможен: нет экрана"},
      {"shown, version 2", Request(4, 0, false, Pattern(11681, 1), 2), kVersionText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Publish(c.request);
    const ProgramRun run = Start({Handle()}, {"DISPLAY=:4091", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, "не удалось открыть экран :4091")) << run.err;
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    const TMemConfig config = SharedConfig();
    EXPECT_EQ(config.ProtocolReady, 0);
    EXPECT_EQ(config.PrinterDataReady, 0);
  }
  // A hidden export through the main program's own hand-over.
  InstallPrintProgram(VESTRA_PRINT_PROGRAM);
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string keep = platform != nullptr ? platform : "";
  ::setenv("DISPLAY", ":4091", 1);
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("QT_QPA_PLATFORM");
  chrom_.SaveFormat = 1;
  const std::string pdf = home_.File("reference.pdf");
  SetFieldText(chrom_.SaveFileName, pdf);
  EXPECT_TRUE(StartPrintProgram(TReportKind::rk_LIBRARY, TPrintMode::pm_EXPORT, true)) << Cp1251ToUtf8(LastErrorText);
  EXPECT_TRUE(std::filesystem::exists(pdf));
  ::unsetenv("DISPLAY");
  if (platform != nullptr) ::setenv("QT_QPA_PLATFORM", keep.c_str(), 1);
}

// A request loads only what it needs (the dynamic loader's list of the
// libraries it opens): an archive step and a table in the program's own
// .xls format load no Qt at all, an export to PDF no print-support plug-in,
// and, with a printer record that names no printer, no CUPS library either.
// No library is ever looked for in the current folder.
TEST_F(PrintProgram, RequestsLoadOnlyWhatTheyNeed) {
  INFORM_ARCHIVE archive{};
  const std::string work = home_.File("Архив/Work/Work05.xls");
  std::filesystem::create_directories(home_.File("Архив/Work"));  // made by the main program's schedule
  SetFieldText(archive.szNameFile, Utf8ToCp1251(work));
  SetFieldText(archive.szArchiveDir, Utf8ToCp1251(home_.File("Архив")));
  archive.iMaxRowParam = 1;
  SetFieldText(archive.szValues[0], "1,5");
  archive.dtBegin = 45356;
  archive.dtDateTimeAnalys = 45356.5;
  Bytes record(sizeof archive);
  std::memcpy(record.data(), &archive, sizeof archive);
  auto exportRequest = [](uint8_t format, const std::string& file) {
    Bytes b = Request(4, 0, true, Pattern(11681, 1));
    b[4] = 0;  // no print
    b[7] = 1;  // export
    b[8] = format;
    const std::string name = Utf8ToCp1251(file);
    std::memcpy(b.data() + 9, name.data(), std::min<std::size_t>(name.size(), 259));
    return b;
  };
  struct Case {
    const char* name;
    Bytes request;
    std::string file;
    std::vector<std::string> notLoaded;
  } cases[] = {
      {"archive step", Request(10, 0, false, record), work, {"libQt6Core", "libcups"}},
      {"table, format 6", exportRequest(6, home_.File("table.xls")), home_.File("table.xls"), {"libQt6Core", "libcups"}},
      {"PDF, format 1", exportRequest(1, home_.File("report.pdf")), home_.File("report.pdf"),
       {"printersupport", "libcups"}},
  };
  // A loader line "trying file=NAME" with a NAME that is not a full path:
  // a library looked for relative to the current folder.
  auto relativeTry = [](const std::string& err) {
    const std::string key = "trying file=";
    for (std::size_t at = err.find(key); at != std::string::npos; at = err.find(key, at + 1)) {
      const std::size_t start = at + key.size();
      if (start < err.size() && err[start] != '/') return err.substr(start, err.find('\n', start) - start);
    }
    return std::string();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Publish(c.request);
    const ProgramRun run =
        Start({Handle()}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LD_DEBUG=files,libs"});
    EXPECT_EQ(run.status, 0) << run.err.substr(run.err.size() > 2000 ? run.err.size() - 2000 : 0);
    EXPECT_TRUE(std::filesystem::exists(c.file));
    for (const std::string& library : c.notLoaded) EXPECT_FALSE(Contains(run.err, library)) << library;
    EXPECT_TRUE(Contains(run.err, "libc.so")) << "the loader's list was written";
    EXPECT_EQ(relativeTry(run.err), "");
  }
}

// Started while its lock file cannot be had (a folder at its name in the
// lock folder it is given): the objects are its main program's own, so the
// request is read and taken without the lock.
TEST_F(PrintProgram, LockFileThatCannotBeHadStopsNothing) {
  Publish(Request(4, 0, true, Pattern(11681, 1)));
  TempFolder other;
  const std::string lock = other.File("QorPrintLockMutex");
  ASSERT_EQ(::mkdir(lock.c_str(), 0700), 0);
  const ProgramRun run =
      Start({Handle()}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR=" + other.Folder()});
  EXPECT_NE(run.status, 2) << run.err;
  EXPECT_FALSE(Contains(run.err, "блокировки")) << run.err;
  const TMemConfig c = SharedConfig();
  EXPECT_EQ(c.ProtocolReady, 0);
  EXPECT_EQ(c.PrinterDataReady, 0);
}

TEST_F(PrintProgram, NoArgumentShowsTheWindowOnlyWhereItCanBeSeen) {
  const ProgramRun headless = Start({}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
  EXPECT_EQ(headless.status, 1);
  EXPECT_TRUE(Contains(headless.err, "Отсутствуют данные для печати отчета")) << headless.err;
  // With a platform, the window stays until it is closed.
  const ProgramRun shown = Start({}, {"QT_QPA_PLATFORM=offscreen"}, std::chrono::milliseconds(1500));
  EXPECT_EQ(shown.status, -1);
}
