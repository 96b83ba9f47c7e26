// The main program's StartPrintProgram and a printing program in another
// process that reads the request with the real reader: the bytes that land
// in the receive buffers are the bytes of the main program's streams.
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "common/journalline.h"
#include "handoverfixture.h"
#include "printer/handover/requestreader.h"

using namespace vestra;

namespace {

struct CalcCase {
  const char* name;
  uint8_t method;
  int32_t lines;
  bool summa;
  TReportKind kind;
};

}  // namespace

class HandoverExchange : public HandoverTest {};

TEST_F(HandoverExchange, CalculationsOfEveryLayout) {
  InstallFakePrintProgram();
  const CalcCase cases[] = {
      {"method 0", 0, 12, false, TReportKind::rk_CALC},
      {"method 2 with its 59 records", 2, 20, false, TReportKind::rk_CALC},
      {"method 2 passport", 2, 3, false, TReportKind::rk_CALC_PASPORT},
      {"method 7 with the sum tail", 7, 9, true, TReportKind::rk_CALC},
      {"method 7 without it", 7, 9, false, TReportKind::rk_CALC},
      {"method 8 no lines", 8, 0, false, TReportKind::rk_CALC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearDump();
    CurrentMethod = c.method;
    const Bytes stream = CalcStreamBytes(c.method, c.lines, c.summa);
    LoadStream(CalcReportStream, stream);
    ASSERT_TRUE(StartPrintProgram(c.kind, TPrintMode::pm_PREVIEW, true)) << LastErrorText;
    ASSERT_EQ(Dumped("status.txt"), Bytes({'7'}));  // Ready

    const std::size_t first = 5684 + (c.method == 2 ? 286 : 0);
    const std::size_t lineSize = 177 + (c.method == 2 ? 15 : 0);
    Bytes header = Dumped("header.bin");
    if (c.kind == TReportKind::rk_CALC) {
      EXPECT_EQ(header, Slice(stream, 0, 5684));
    }
    Bytes lines, lines59;
    for (int i = 0; i < c.lines; ++i) {
      Append(lines, Slice(stream, first + lineSize * i, 177));
      if (c.method == 2) Append(lines59, Slice(stream, first + lineSize * i + 177, 15));
    }
    EXPECT_EQ(Dumped("lines.bin"), lines);
    if (c.method == 2) {
      EXPECT_EQ(Dumped("calc59.bin"), Slice(stream, 5684, 286));
      EXPECT_EQ(Dumped("lines59.bin"), lines59);
    }
    const std::size_t pairs = c.method == 7 ? 3 : 1;
    const std::size_t params = first + lineSize * c.lines;
    EXPECT_EQ(Dumped("params.bin"), Slice(stream, params, pairs * 1832));
    EXPECT_EQ(DumpedFile("summa.bin"), c.summa);
    if (c.summa) {
      EXPECT_EQ(Dumped("summa.bin"), Slice(stream, params + 3 * 1832, 139));
    }
    EXPECT_EQ(StreamBytes(CalcReportStream), stream);  // the stream itself is unchanged
  }
}

TEST_F(HandoverExchange, ControlReportsOfEveryKind) {
  InstallFakePrintProgram();
  struct Case {
    const char* name;
    TReportKind kind;
    uint8_t method;
    MemoryStream* stream;
    std::size_t header, countAt, line;
    int32_t lines;
  } cases[] = {
      {"calibration", TReportKind::rk_GRAD, 0, &GradReportStream, 3552, 1586, 193, 7},
      {"quality", TReportKind::rk_ACCURACY, 4, &AccuracyReportStream, 3329, 2219, 118, 5},
      {"acceptability, 103-byte lines", TReportKind::rk_CONTROL, 0, &ControlReportStream, 3068, 1958, 103, 6},
      {"acceptability of method 8, 150-byte lines", TReportKind::rk_CONTROL, 8, &ControlReportStream, 3068, 1958,
       150, 6},
      {"acceptability, 100 lines", TReportKind::rk_CONTROL, 1, &ControlReportStream, 3068, 1958, 103, 100},
      {"first calibration", TReportKind::rk_FIRSTGRAD, 3, &FirstGradReportStream, 5388, 3722, 149, 4},
      {"stability", TReportKind::rk_STABGRAD, 9, &StabGradReportStream, 2116, 1050, 86, 62},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearDump();
    CurrentMethod = c.method;
    const Bytes stream = ControlStreamBytes(c.header, c.countAt, c.line, c.lines);
    LoadStream(*c.stream, stream);
    ASSERT_TRUE(StartPrintProgram(c.kind, TPrintMode::pm_EXPORT, true)) << LastErrorText;
    EXPECT_EQ(Dumped("header.bin"), Slice(stream, 0, c.header));
    EXPECT_EQ(Dumped("lines.bin"), Slice(stream, c.header, c.line * c.lines));
    const Bytes request = Dumped("request.bin");
    ASSERT_EQ(request.size(), 791u);
    EXPECT_EQ(request[2], static_cast<uint8_t>(c.kind));
    EXPECT_EQ(request[1], c.method);
  }
}

// The method was changed in the settings after the result was computed: the
// request carries the method named in the stream's own header, and the
// payload is cut by that method's layout (block and line sizes).
TEST_F(HandoverExchange, RequestCarriesTheMethodTheResultWasComputedWith) {
  InstallFakePrintProgram();
  struct Case {
    const char* name;
    uint8_t computed, current;
  } cases[] = {{"method 2, settings now 0", 2, 0}, {"method 0, settings now 2", 0, 2}, {"method 7, settings now 3", 7, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearDump();
    CurrentMethod = c.current;
    const int32_t count = 5;
    const Bytes stream = CalcStreamBytes(c.computed, count, false);
    LoadStream(CalcReportStream, stream);
    ASSERT_TRUE(StartPrintProgram(TReportKind::rk_CALC, TPrintMode::pm_PREVIEW, true)) << LastErrorText;
    EXPECT_EQ(Dumped("request.bin")[1], c.computed);
    const std::size_t first = 5684 + (c.computed == 2 ? 286 : 0);
    const std::size_t lineSize = 177 + (c.computed == 2 ? 15 : 0);
    Bytes lines;
    for (int i = 0; i < count; ++i) Append(lines, Slice(stream, first + lineSize * static_cast<std::size_t>(i), 177));
    EXPECT_EQ(Dumped("lines.bin"), lines);
    EXPECT_EQ(DumpedFile("calc59.bin"), c.computed == 2);
    const std::size_t pairs = c.computed == 7 ? 3 : 1;
    EXPECT_EQ(Dumped("params.bin"), Slice(stream, first + lineSize * count, pairs * 1832));
  }
  // An acceptability control of method 8 (150-byte lines) sent after a change to method 0.
  ClearDump();
  CurrentMethod = 0;
  Bytes control = ControlStreamBytes(3068, 1958, 150, 4);
  control[20] = 8;
  LoadStream(ControlReportStream, control);
  ASSERT_TRUE(StartPrintProgram(TReportKind::rk_CONTROL, TPrintMode::pm_EXPORT, true)) << LastErrorText;
  EXPECT_EQ(Dumped("request.bin")[1], 8);
  EXPECT_EQ(Dumped("lines.bin"), Slice(control, 3068, 150 * 4));
}

TEST_F(HandoverExchange, ReferenceDataAndArchive) {
  InstallFakePrintProgram();
  SynonymList.assign(kLibCount, std::string());
  SynonymList[0] = W("Метан синоним");
  SynonymList[61] = std::string(24, 'x');
  const Bytes table = Pattern(10106, 7);
  std::memcpy(ComponentTable, table.data(), table.size());
  ASSERT_TRUE(StartPrintProgram(TReportKind::rk_LIBRARY, TPrintMode::pm_PREVIEW, true)) << LastErrorText;
  EXPECT_EQ(StatObject("CorvanixProtocolFile").st_size, 791 + 11681);
  const Bytes lib = Dumped("library.bin");
  ASSERT_EQ(lib.size(), 11681u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(lib.data())), "1.2.10.0");
  int32_t count = 0;
  std::memcpy(&count, lib.data() + 21, 4);
  EXPECT_EQ(count, 62);
  EXPECT_EQ(Slice(lib, 25, 10106), table);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(lib.data() + 10131)), W("Метан синоним"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(lib.data() + 10131 + 61 * 25)), std::string(24, 'x'));

  ClearDump();
  INFORM_ARCHIVE archive;
  const Bytes rec = Pattern(sizeof archive, 9);
  std::memcpy(&archive, rec.data(), rec.size());
  ArchiveRecord = &archive;
  ASSERT_TRUE(StartPrintProgram(TReportKind::rk_ARCHIVE, TPrintMode::pm_PREVIEW, false)) << LastErrorText;
  EXPECT_EQ(Dumped("archive.bin"), rec);
  EXPECT_EQ(Dumped("request.bin")[5], 0);  // bHidden follows the argument, though the run was waited for
}

// The printer record of each request as the printing program reads it. An
// archive request, in a window run or an automatic run, names no printer
// (-2, zeros, the simple-print setting) and the system's printers are not
// asked; a print request names the default printer with its paper and job.
TEST_F(HandoverExchange, OnlyRequestsThatPrintAskForThePrinters) {
  InstallFakePrintProgram();
  static int asked;
  asked = 0;
  SetSystemPrinterSource([] {
    ++asked;
    return TwoPrinters();
  });
  general_.SimplePrint = 1;
  INFORM_ARCHIVE archive{};
  ArchiveRecord = &archive;
  INFORM_PRINTER_DATA none{};
  none.iPrinterIndex = kPrinterIndexNone;
  none.bSimplePrint = 1;
  std::vector<SystemPrinter> ordered = TwoPrinters();
  OrderPrinters(ordered);
  const INFORM_PRINTER_DATA office = BuildPrinterRecord(ordered, 1);
  ASSERT_EQ(+office.iPrinterIndex, 1) << "the default printer, second by name";
  struct Case {
    TReportKind kind;
    TPrintMode mode;
    bool hidden;
    uint8_t automatic;
    const INFORM_PRINTER_DATA& record;
    int asks;
  } cases[] = {
      {TReportKind::rk_ARCHIVE, TPrintMode::pm_PREVIEW, false, 1, none, 0},
      {TReportKind::rk_ARCHIVE, TPrintMode::pm_PREVIEW, false, 0, none, 0},
      {TReportKind::rk_LIBRARY, TPrintMode::pm_PRINT, true, 1, office, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + (c.automatic ? " automatic run" : " window run"));
    ClearDump();
    asked = 0;
    AutomaticRun = c.automatic;
    ASSERT_TRUE(StartPrintProgram(c.kind, c.mode, c.hidden)) << LastErrorText;
    EXPECT_EQ(asked, c.asks);
    Bytes expected(sizeof c.record);
    std::memcpy(expected.data(), &c.record, sizeof c.record);
    EXPECT_EQ(Dumped("printer.bin"), expected);
  }
}

// More lines than the printing program's tables hold: the copy sent carries
// as many as fit and says so in its count; the blocks behind the lines are
// still found.
TEST_F(HandoverExchange, LinesBeyondTheTablesAreCut) {
  InstallFakePrintProgram();
  CurrentMethod = 7;
  const Bytes stream = CalcStreamBytes(7, 70, true);
  LoadStream(CalcReportStream, stream);
  ASSERT_TRUE(StartPrintProgram(TReportKind::rk_CALC, TPrintMode::pm_PRINT, true)) << LastErrorText;
  Bytes header = Dumped("header.bin");
  int32_t sent = 0;
  std::memcpy(&sent, header.data() + 1959, 4);
  EXPECT_EQ(sent, 62);
  EXPECT_EQ(Dumped("lines.bin"), Slice(stream, 5684, 62 * 177));
  EXPECT_EQ(Dumped("params.bin"), Slice(stream, 5684 + 70 * 177, 3 * 1832));
  EXPECT_EQ(Dumped("summa.bin"), Slice(stream, 5684 + 70 * 177 + 3 * 1832, 139));
  int32_t kept = 0;
  std::memcpy(&kept, CalcReportStream.Memory() + 1959, 4);
  EXPECT_EQ(kept, 70);

  ClearDump();
  CurrentMethod = 0;
  LoadStream(ControlReportStream, ControlStreamBytes(3068, 1958, 103, 120));
  ASSERT_TRUE(StartPrintProgram(TReportKind::rk_CONTROL, TPrintMode::pm_PRINT, true));
  header = Dumped("header.bin");
  std::memcpy(&sent, header.data() + 1958, 4);
  EXPECT_EQ(sent, 100);
  EXPECT_EQ(Dumped("lines.bin").size(), 100u * 103);
}

// The passport copy loses everything up to its first ":"; the stream keeps
// the full texts, and the next calculation request sends them whole.
TEST_F(HandoverExchange, PassportCopyCutsAtTheColon) {
  InstallFakePrintProgram();
  CurrentMethod = 0;
  Bytes stream = CalcStreamBytes(0, 2, false);
  auto put = [&](std::size_t at, std::size_t size, const std::string& text) {
    std::memset(stream.data() + at, 0, size);
    std::memcpy(stream.data() + at, text.data(), text.size());
  };
  put(3544, 244, W("Проба: газ сепарации"));
  put(3788, 100, W("Место отбора: Скважина 5"));
  LoadStream(CalcReportStream, stream);
  ASSERT_TRUE(StartPrintProgram(TReportKind::rk_CALC_PASPORT, TPrintMode::pm_PRINT, true));
  Bytes header = Dumped("header.bin");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.data() + 3544)), W(" газ сепарации"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.data() + 3788)), W(" Скважина 5"));
  EXPECT_EQ(StreamBytes(CalcReportStream), stream);

  ClearDump();
  ASSERT_TRUE(StartPrintProgram(TReportKind::rk_CALC, TPrintMode::pm_PRINT, true));
  EXPECT_EQ(Dumped("header.bin"), Slice(stream, 0, 5684));
}

// A shown request is not waited for; until the printing program hands the
// record back, every further request is refused as busy.
TEST_F(HandoverExchange, BusyUntilAcknowledged) {
  InstallFakePrintProgram();
  ::setenv("VESTRA_FAKE_PRINT", "slow", 1);
  LoadStream(GradReportStream, ControlStreamBytes(3552, 1586, 193, 2));
  ASSERT_TRUE(StartPrintProgram(TReportKind::rk_GRAD, TPrintMode::pm_PREVIEW, false));
  while (!DumpedFile("status.txt")) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  shell_.messages.clear();
  EXPECT_FALSE(StartPrintProgram(TReportKind::rk_GRAD, TPrintMode::pm_PREVIEW, false));
  ASSERT_EQ(shell_.messages.size(), 1u);
  EXPECT_EQ(shell_.messages[0].text, W("Программа печати занята - повторите попытку"));
  EXPECT_EQ(shell_.messages[0].caption, W("Ошибка"));
  EXPECT_FALSE(StartPrintProgram(TReportKind::rk_GRAD, TPrintMode::pm_PREVIEW, true));
  EXPECT_EQ(LastErrorText, W("Программа печати занята - повторите попытку"));

  WriteBytes(DumpFile("release"), {1});  // the preview is closed
  for (int i = 0; i < 500 && SharedConfig().ProtocolReady != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::setenv("VESTRA_FAKE_PRINT", "ack", 1);
  std::filesystem::remove(DumpFile("release"));
  EXPECT_TRUE(StartPrintProgram(TReportKind::rk_GRAD, TPrintMode::pm_PREVIEW, true)) << LastErrorText;
}

// A printing program that ends without handing the record back (it crashed
// or refused) never leaves the main program busy, and a waited run that
// ends so, or with a failed step, is a failure.
TEST_F(HandoverExchange, PrintProgramThatDoesNotAcknowledge) {
  InstallFakePrintProgram();
  LoadStream(StabGradReportStream, ControlStreamBytes(2116, 1050, 86, 3));
  struct Case { const char* mode; bool hidden; bool result; } cases[] = {
      {"noack", true, false}, {"crash", true, false}, {"fail", true, false},
      {"noack", false, true}, {"crash", false, true}, {"ack", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.hidden ? " hidden" : " shown"));
    ClearDump();
    LastErrorText.clear();
    shell_.messages.clear();
    ::setenv("VESTRA_FAKE_PRINT", c.mode, 1);
    EXPECT_EQ(StartPrintProgram(TReportKind::rk_STABGRAD, TPrintMode::pm_PRINT, c.hidden), c.result);
    if (c.hidden && !c.result) {
      // One that ended on a signal says so.
      EXPECT_EQ(LastErrorText, std::string(c.mode) == "crash" ? W("Программа печати завершилась аварийно (сигнал 6)")
                                                              : W("Ошибка программы печати - повторите попытку"));
    }
    EXPECT_TRUE(shell_.messages.empty());
    // A shown run is looked after once it has ended.
    for (int i = 0; i < 500 && SharedConfig().ProtocolReady != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      WatchPrintProgram();
    }
    const TMemConfig shared = SharedConfig();
    EXPECT_EQ(shared.ProtocolReady, 0);
    EXPECT_EQ(shared.PrinterDataReady, 0);
  }
  ::setenv("VESTRA_FAKE_PRINT", "ack", 1);
  EXPECT_TRUE(StartPrintProgram(TReportKind::rk_STABGRAD, TPrintMode::pm_PRINT, true)) << LastErrorText;
}

TEST_F(HandoverExchange, ObjectsAreOwnerOnly) {
  InstallFakePrintProgram();
  ::setenv("VESTRA_FAKE_PRINT", "slow", 1);
  ASSERT_TRUE(StartPrintProgram(TReportKind::rk_LIBRARY, TPrintMode::pm_PREVIEW, false));
  for (const char* base : {"CorvanixConfigFile", "CorvanixPrinterData", "CorvanixProtocolFile"}) {
    const struct stat st = StatObject(base);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << base;
    EXPECT_EQ(st.st_uid, ::geteuid()) << base;
  }
  EXPECT_EQ(StatObject("CorvanixPrinterData").st_size, 36);
  WriteBytes(DumpFile("release"), {1});
  for (int i = 0; i < 500 && SharedConfig().ProtocolReady != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ReleaseMemoryWorker();  // the main program exits: its objects go with it
  for (const char* base : {"CorvanixConfigFile", "CorvanixPrinterData", "CorvanixProtocolFile"})
    EXPECT_EQ(::shm_open(ObjectName(base).c_str(), O_RDONLY, 0), -1) << base;
}

// The window's waited run keeps handling its events and ends the wait when
// the main program is terminating.
namespace {
int g_events = 0;
bool g_terminating = false;
void CountEvents() {
  ++g_events;
  if (g_events > 20) g_terminating = true;
}
bool Terminating() { return g_terminating; }
}  // namespace

TEST_F(HandoverExchange, WaitedRunHandlesEventsAndStopsWhenTerminating) {
  InstallFakePrintProgram();
  ::setenv("VESTRA_FAKE_PRINT", "slow", 1);
  SetPrintWaitHooks({&CountEvents, &Terminating});
  ASSERT_TRUE(StartPrintProgram(TReportKind::rk_LIBRARY, TPrintMode::pm_PRINT, true));
  EXPECT_GT(g_events, 20);
  WriteBytes(DumpFile("release"), {1});
  for (int i = 0; i < 500 && SharedConfig().ProtocolReady != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

namespace {
// Children of this process that have not ended.
int LiveChildren() {
  int live = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(e.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid() &&
        state != 'Z' && state != 'X')
      ++live;
  }
  return live;
}
}  // namespace

// The automatic run's wait for a waited printing program has an end: one
// that never finishes is ended after the bound, the request fails with its
// message, and the channel is free again.
TEST_F(HandoverExchange, AutomaticRunEndsAPrintProgramThatNeverFinishes) {
  InstallFakePrintProgram();
  ::setenv("VESTRA_FAKE_PRINT", "slow", 1);
  ::setenv("VESTRA_PRINT_WAIT_MS", "300", 1);
  AutomaticRun = 1;
  // A wait without end would last until this releases the fake, 20 s on.
  std::mutex m;
  std::condition_variable cv;
  bool over = false;
  std::thread releaser([&] {
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return over; })) WriteBytes(DumpFile("release"), {1});
  });
  struct Case {
    TReportKind kind;
    TPrintMode mode;
    bool hidden;
  } cases[] = {{TReportKind::rk_ARCHIVE, TPrintMode::pm_PREVIEW, false},
               {TReportKind::rk_LIBRARY, TPrintMode::pm_PRINT, true}};
  const auto start = std::chrono::steady_clock::now();
  for (const Case& c : cases) {
    LastErrorText.clear();
    ResetPrintWaitBound();  // each case stands for a run of its own
    EXPECT_FALSE(StartPrintProgram(c.kind, c.mode, c.hidden));
    EXPECT_EQ(LastErrorText, W("Программа печати не завершила работу за 1 с и остановлена"));
    EXPECT_EQ(SharedConfig().ProtocolReady, 0);
    EXPECT_EQ(SharedConfig().PrinterDataReady, 0);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_EQ(LiveChildren(), 0) << "no printing program left running";
  {
    std::lock_guard<std::mutex> lock(m);
    over = true;
  }
  cv.notify_one();
  releaser.join();
  ::unsetenv("VESTRA_PRINT_WAIT_MS");
  EXPECT_EQ(PrintWaitMs(), 120000);
}

// The printing program missing: its message, in a box for a shown request,
// in LastErrorText (and no box) for a hidden one and in the automatic run.
TEST_F(HandoverExchange, MissingPrintProgram) {
  struct Case { bool hidden; uint8_t automatic; bool box; } cases[] = {
      {false, 0, true}, {true, 0, false}, {false, 1, false}, {true, 1, false}};
  for (const auto& c : cases) {
    shell_.messages.clear();
    LastErrorText.clear();
    AutomaticRun = c.automatic;
    EXPECT_FALSE(StartPrintProgram(TReportKind::rk_LIBRARY, TPrintMode::pm_PRINT, c.hidden));
    const std::string text = W("Не найдена программа печати - CorvanixPrintVestra");
    if (c.box) {
      ASSERT_EQ(shell_.messages.size(), 1u);
      EXPECT_EQ(shell_.messages[0].text, text);
      EXPECT_EQ(shell_.messages[0].icon, MessageIcon::Error);
    } else {
      EXPECT_TRUE(shell_.messages.empty());
      EXPECT_EQ(LastErrorText, text);
    }
    EXPECT_EQ(SharedConfig().ProtocolReady, 0);  // nothing published
  }
  AutomaticRun = 0;
}

// A lock file that cannot be had (a folder in its place, as anything that is
// not this user's own file) stops no hand-over: the objects are named after
// this process, so the copies go ahead without the lock, and the journal
// names the lock file once.
TEST_F(HandoverExchange, LockFileThatCannotBeHadIsJournalledOnceAndStopsNothing) {
  InstallFakePrintProgram();
  LoadStream(GradReportStream, ControlStreamBytes(3552, 1586, 193, 2));
  std::filesystem::remove(PrintLockPath());
  ASSERT_EQ(::mkdir(PrintLockPath().c_str(), 0700), 0);
  EXPECT_TRUE(StartPrintProgram(TReportKind::rk_GRAD, TPrintMode::pm_EXPORT, true)) << LastErrorText;
  EXPECT_TRUE(StartPrintProgram(TReportKind::rk_GRAD, TPrintMode::pm_EXPORT, true)) << LastErrorText;
  std::vector<std::string> lines;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.Folder())) {
    if (!entry.is_regular_file() || entry.path().extension().string().find("_log") == std::string::npos) continue;
    std::vector<TChromEvent> events;
    ReadLogFile(entry.path().string(), events);
    for (const TChromEvent& e : events) lines.push_back(e.Text);
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], W("Нет доступа к файлу блокировки печати ") + Utf8ToCp1251(PrintLockPath()) +
                          W(": данные передаются без блокировки"));
  ASSERT_EQ(::rmdir(PrintLockPath().c_str()), 0);
  EXPECT_TRUE(StartPrintProgram(TReportKind::rk_GRAD, TPrintMode::pm_EXPORT, true)) << LastErrorText;
}

// A file in its place that cannot be started: reported, and the main
// program is not left busy.
TEST_F(HandoverExchange, PrintProgramThatCannotStart) {
  WriteBytes(home_.File("CorvanixPrintVestra"), {'M', 'Z', 0, 0});
  ::chmod(home_.File("CorvanixPrintVestra").c_str(), 0700);
  EXPECT_FALSE(StartPrintProgram(TReportKind::rk_LIBRARY, TPrintMode::pm_PREVIEW, true));
  EXPECT_EQ(LastErrorText, W("Ошибка программы печати - повторите попытку"));
  const TMemConfig shared = SharedConfig();
  EXPECT_EQ(shared.ProtocolReady, 0);
  EXPECT_EQ(shared.PrinterDataReady, 0);
}
