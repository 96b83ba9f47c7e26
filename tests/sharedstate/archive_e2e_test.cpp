// The Excel archive end to end: chromsim plays a day of analyses by method 0
// across the contract hour (10) and into the first of the next month; the
// real main program and printing program build the work file, then the day
// report and the month report; xlrd reads the rows and averages. The clock
// of each play is set by faketime to a date near the real one (the last day
// of the current month), so the daily clean-up keeps the test's own files.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/cp1251.h"
#include "sharedstate/gaschrom.h"
#include "shell/core/journal.h"
#include "support/accounts.h"
#include "support/journalfiles.h"
#include "support/sharedblock.h"
#include "support/tempfolder.h"

extern char** environ;

namespace vestra {
namespace {

namespace fs = std::filesystem;

const char* const kMonths[12] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                 "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};

struct Day {
  int y, m, d;
};

Day LastDayOfThisMonth() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  tm.tm_mon += 1;
  tm.tm_mday = 0;  // the day before the first of the next month
  tm.tm_hour = 12;
  std::mktime(&tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

Day NextDay(Day x) {
  std::tm tm{};
  tm.tm_year = x.y - 1900;
  tm.tm_mon = x.m - 1;
  tm.tm_mday = x.d + 1;
  tm.tm_hour = 12;
  std::mktime(&tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::string Stamp(Day x, const char* hm, bool forFaketime) {
  char buf[64];
  if (forFaketime)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %s:00", x.y, x.m, x.d, hm);
  else
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %s:00", x.d, x.m, x.y, hm);
  return buf;
}

std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

using Cells = std::map<std::pair<int, int>, std::string>;

// xlrd's cells of sheet 0, "type value" by (row, column).
Cells ReadWithXlrd(const std::string& path) {
  const std::string script = std::string(VESTRA_SOURCE_DIR) + "/tests/xls/xlrd_dump.py";
  std::string cmd = "/usr/bin/python3 '" + script + "' '" + path + "'";
  Cells cells;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return cells;
  char line[4096];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    if (s.rfind("cell 0 ", 0) != 0) continue;
    int row = 0, col = 0, used = 0;
    if (std::sscanf(s.c_str() + 7, "%d %d %n", &row, &col, &used) < 2) continue;
    cells[{row, col}] = s.substr(7 + static_cast<std::size_t>(used));
  }
  ::pclose(p);
  return cells;
}

std::string Cell(const Cells& c, int row, int col) {
  auto it = c.find({row, col});
  return it == c.end() ? std::string() : it->second;
}

double Number(const Cells& c, int row, int col) {
  const std::string s = Cell(c, row, col);
  const auto space = s.find(' ');
  return space == std::string::npos ? NAN : std::stod(s.substr(space + 1));
}

class ArchiveEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/usr/bin/python3", X_OK) != 0 || std::system("/usr/bin/python3 -c 'import xlrd' 2>/dev/null") != 0)
      GTEST_SKIP() << "python3-xlrd is not installed";
    if (!fs::exists(std::string(VESTRA_BINARY_DIR) + "/bin/CorvanixPrintVestra"))
      GTEST_SKIP() << "this build has no printing program";
    RemoveSharedBlock();
    // The program folder holds data only: the main program finds the
    // printing program beside itself.
    fs::create_directories(Home());
  }
  void TearDown() override {
    ::unsetenv("NO_FAKE_STAT");
    RemoveSharedBlock();
  }
  std::string Home() const { return root_.File(homeName_); }
  std::string Archive() const { return Home() + "/Archives_Vestra/Archive1"; }

  // A pair of analyses by method 0 (40 minutes apart) in a folder of their
  // own; the clock stands two minutes after the second.
  int PlayPair(Day day, const char* first, const char* second, const char* clock) {
    return PlayPairAt(day, first, second, day, clock);
  }
  // The same with the clock on another day (a late run).
  int PlayPairAt(Day day, const char* first, const char* second, Day clockDay, const char* clock) {
    const std::string folder = root_.File("play" + std::to_string(++plays_));
    fs::create_directories(folder);
    std::string lines;
    int k = 0;
    for (const char* hm : {first, second}) {
      const std::string name = "a" + std::to_string(++k) + ".chr";
      const std::string desc = folder + "/" + name + ".txt";
      std::ofstream(desc) << Describe({.time = Stamp(day, hm, false), .ethane = 3.0 + 0.1 * plays_, .gasType = 8});
      lines += "analysis=" + desc + " " + name + " " + Stamp(day, hm, false) + "\n";
    }
    const std::string seq = folder + "/sequence.txt";
    std::ofstream(seq) << "program=" << VESTRA_BINARY_DIR << "/bin/CorvanixVestra\nhome=" << Home()
                       << "\nfolder=" << folder << "\nmethod=0\ninstrument=0\nkeys=/R\nblock=1\n"
                       << lines;
    const std::string chromsim = std::string(VESTRA_BINARY_DIR) + "/bin/chromsim";
    const std::string fake = Stamp(clockDay, clock, true);
    std::vector<std::string> args{"faketime", "-f", fake, chromsim, "play", seq};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = folder + "/output.txt";
    const int code = as_ ? PlayAs(*as_, folder, out, argv) : Play(out, argv);
    std::ifstream in(out);
    output_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return code;
  }

  // The play's output, the programs' error output after it.
  static int Play(const std::string& out, std::vector<char*>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    int code = -1;
    if (posix_spawnp(&pid, "faketime", &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return code;
  }

  // The play as another account with its own umask (mask_), as an operator
  // of the laboratory logged in would start it: its own home and temporary
  // folder (the play's folder, which it owns).
  int PlayAs(const testsupport::Account& who, const std::string& folder, const std::string& out,
             std::vector<char*>& argv) {
    if (::chown(folder.c_str(), who.uid, who.gid) != 0) return -1;
    RemoveSharedBlock();  // the data system's block is made by the account that plays
    return testsupport::RunAs(who, mask_, [&] {
      ::setenv("HOME", folder.c_str(), 1);
      ::setenv("TMPDIR", folder.c_str(), 1);
      ::unsetenv("XDG_RUNTIME_DIR");
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0 || ::dup2(fd, 1) != 1 || ::dup2(fd, 2) != 2) return 126;
      ::execvp("faketime", argv.data());
      return 127;
    });
  }

  // The run's journal texts of day `x` (UTF-8), one a line.
  std::string Journal(const Day& x) const {
    std::string journal;
    for (const TChromEvent& e : testsupport::ReadJournalFile(Home() + "/Journals_Vestra/Journal1/" + std::to_string(x.d) +
                                                          "-" + std::to_string(x.m) + "-" + std::to_string(x.y) +
                                                          ".g_log"))
      journal += e.Text + "\n";
    return journal;
  }

  TempFolder root_;
  std::string homeName_ = "home";
  int plays_ = 0;
  std::string output_;
  std::optional<testsupport::Account> as_;  // the account that plays, when not this one
  mode_t mask_ = 022;                       // and its umask
};

TEST_F(ArchiveEndToEnd, DayOfAnalysesGivesWorkFileDayReportAndMonthReport) {
  const Day x = LastDayOfThisMonth();
  const Day first = NextDay(x);
  const std::string month = Archive() + "/" + kMonths[x.m - 1];
  const std::string work = month + "/Work/Work" + Two(x.d) + ".xls";

  ASSERT_EQ(PlayPair(x, "09:40", "10:20", "10:22"), 0) << output_;
  ASSERT_TRUE(fs::exists(work)) << output_;
  Cells w = ReadWithXlrd(work);
  EXPECT_EQ(Cell(w, 2, 1), "number 1.0") << "one row after the first pair";
  const double columns = Number(w, 0, 1);
  EXPECT_GT(columns, 10) << "components and ten properties";

  ASSERT_EQ(PlayPair(x, "11:00", "11:40", "11:42"), 0) << output_;
  ASSERT_EQ(PlayPair(first, "09:00", "09:40", "09:42"), 0) << output_;  // still the archive day x
  w = ReadWithXlrd(work);
  ASSERT_EQ(Cell(w, 2, 1), "number 3.0") << output_;
  EXPECT_EQ(Cell(w, 16, 0), "text Среднее за сутки:");
  EXPECT_FALSE(fs::exists(month + "/Day" + Two(x.d) + ".xls")) << "no day report before the contract hour";
  EXPECT_TRUE(fs::is_directory(Archive() + "/" + kMonths[first.m - 1] + "/Work")) << "the calendar month's folder";

  ASSERT_EQ(PlayPair(first, "10:00", "10:30", "10:32"), 0) << output_;
  const std::string day = month + "/Day" + Two(x.d) + ".xls";
  ASSERT_TRUE(fs::exists(day)) << output_;
  Cells d = ReadWithXlrd(day);
  ASSERT_EQ(Cell(d, 2, 1), "number 3.0") << "hours 10, 11 and 9 of the next morning";
  for (int c = 1; c <= static_cast<int>(columns); ++c) {
    // One analysis per hour: the hourly rows are the work file's rows.
    for (int r = 0; r < 3; ++r) EXPECT_DOUBLE_EQ(Number(d, 13 + r, c), Number(w, 13 + r, c)) << r << "/" << c;
  }
  const std::string monthFile = month + "/" + kMonths[x.m - 1] + ".xls";
  ASSERT_TRUE(fs::exists(monthFile)) << output_;
  Cells m = ReadWithXlrd(monthFile);
  ASSERT_EQ(Cell(m, 2, 1), "number 1.0") << "one day file in the month";
  EXPECT_EQ(Cell(m, 14, 0), "text Среднее за месяц:");
  for (int c = 1; c <= static_cast<int>(columns); ++c)
    EXPECT_DOUBLE_EQ(Number(m, 13, c), Number(d, 16, c)) << "the day's average, column " << c;
  EXPECT_TRUE(fs::exists(Archive() + "/" + kMonths[first.m - 1] + "/Work/Work" + Two(first.d) + ".xls"));
}

// The run's program folder (VESTRA_HOME) holds no programs: the archive
// request still reaches the printing program beside the main program, and
// the row lands in the program folder's archive.
TEST_F(ArchiveEndToEnd, RequestReachesThePrintingProgramBesideTheMainProgram) {
  const Day x = LastDayOfThisMonth();
  const std::string work = Archive() + "/" + kMonths[x.m - 1] + "/Work/Work" + Two(x.d) + ".xls";
  ASSERT_EQ(PlayPair(x, "09:40", "10:20", "10:22"), 0) << output_;
  EXPECT_FALSE(fs::exists(Home() + "/CorvanixPrintVestra"));
  ASSERT_TRUE(fs::exists(work)) << output_;
  EXPECT_EQ(Cell(ReadWithXlrd(work), 2, 1), "number 1.0") << output_;
}

// Takes the Work folder's lock as the printing program does (a write lock of
// the open lock file) and keeps it while the descriptor is open; -1 when it
// could not be had.
int HoldWorkFolderLock(const std::string& folder) {
  const int fd = ::open((folder + "/Work.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0222);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  if (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &whole) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The Work folder's lock held by another process: the printing program waits
// for it no longer than its bound and writes nothing, the run ends, its
// outcome reaches the block and the journal names the failure. Once the lock
// is free, the next run's row is written.
TEST_F(ArchiveEndToEnd, HeldArchiveLockEndsTheRunWithAJournalledFailure) {
  const Day x = LastDayOfThisMonth();
  const std::string folder = Archive() + "/" + kMonths[x.m - 1] + "/Work";
  const std::string work = folder + "/Work" + Two(x.d) + ".xls";
  fs::create_directories(folder);
  const int fd = HoldWorkFolderLock(folder);
  ASSERT_GE(fd, 0);
  ::setenv("VESTRA_ARCHIVE_LOCK_WAIT_MS", "500", 1);
  const int code = PlayPair(x, "09:40", "10:20", "10:22");
  ::unsetenv("VESTRA_ARCHIVE_LOCK_WAIT_MS");
  ::close(fd);
  EXPECT_EQ(code, 0) << output_;
  EXPECT_FALSE(fs::exists(work)) << "no row written without the lock";
  EXPECT_TRUE(output_.find("iRunState[0]=2") != std::string::npos ||
              output_.find("iRunState[0]=1") != std::string::npos)
      << "the outcome reached the block: " << output_;
  const std::string journal = Journal(x);
  EXPECT_NE(journal.find("Ошибка программы печати: Файл архива Work" + Two(x.d) +
                         ".xls занят другой программой - запись не выполнена"),
            std::string::npos)
      << journal;

  ASSERT_EQ(PlayPair(x, "11:00", "11:40", "11:42"), 0) << output_;
  EXPECT_EQ(Cell(ReadWithXlrd(work), 2, 1), "number 1.0");
}

// A printing program that does not end (it waits for the Work folder's lock
// far longer than the main program waits for it) is stopped after the main
// program's bound although the clock stands still, the journal says so, and
// the channel is free for the next run.
TEST_F(ArchiveEndToEnd, PrintingProgramThatDoesNotEndIsStoppedAtTheBoundWithTheClockStill) {
  const Day x = LastDayOfThisMonth();
  const std::string folder = Archive() + "/" + kMonths[x.m - 1] + "/Work";
  const std::string work = folder + "/Work" + Two(x.d) + ".xls";
  fs::create_directories(folder);
  const int fd = HoldWorkFolderLock(folder);
  ASSERT_GE(fd, 0);
  ::setenv("VESTRA_ARCHIVE_LOCK_WAIT_MS", "600000", 1);
  ::setenv("VESTRA_PRINT_WAIT_MS", "500", 1);
  const int code = PlayPair(x, "09:40", "10:20", "10:22");
  ::unsetenv("VESTRA_PRINT_WAIT_MS");
  ::unsetenv("VESTRA_ARCHIVE_LOCK_WAIT_MS");
  ::close(fd);
  EXPECT_EQ(code, 0) << output_;
  EXPECT_FALSE(fs::exists(work)) << "no row written without the lock";
  const std::string journal = Journal(x);
  EXPECT_NE(journal.find("Программа печати не завершила работу за 1 с и остановлена"), std::string::npos) << journal;

  ASSERT_EQ(PlayPair(x, "11:00", "11:40", "11:42"), 0) << output_;
  EXPECT_EQ(Cell(ReadWithXlrd(work), 2, 1), "number 1.0");
}

// A late analysis of a day whose day report is already made (its run comes
// after the contract hour of the next day): its row is appended to the
// day's work file, and the run makes the day report again, and then the
// report of the month that is over, so both hold the late row. The journal
// says so.
TEST_F(ArchiveEndToEnd, LateRowReachesTheDayReportAndTheMonthReport) {
  const Day x = LastDayOfThisMonth();
  const Day first = NextDay(x);
  const std::string month = Archive() + "/" + kMonths[x.m - 1];
  const std::string day = month + "/Day" + Two(x.d) + ".xls";
  const std::string monthFile = month + "/" + kMonths[x.m - 1] + ".xls";
  // The files' times as the file system keeps them (faketime would show
  // every file at the frozen clock).
  ::setenv("NO_FAKE_STAT", "1", 1);

  ASSERT_EQ(PlayPair(x, "11:00", "11:40", "11:42"), 0) << output_;
  ASSERT_EQ(PlayPair(first, "10:00", "10:30", "10:32"), 0) << output_;
  ASSERT_TRUE(fs::exists(day)) << output_;
  ASSERT_TRUE(fs::exists(monthFile)) << output_;
  Cells d = ReadWithXlrd(day);
  ASSERT_EQ(Cell(d, 2, 1), "number 1.0") << "the hour 11";

  // The late pair of the evening of day x, computed at 10:50 of the next day.
  ASSERT_EQ(PlayPairAt(x, "19:00", "19:40", first, "10:50"), 0) << output_;
  EXPECT_EQ(Cell(ReadWithXlrd(month + "/Work/Work" + Two(x.d) + ".xls"), 2, 1), "number 2.0") << output_;
  d = ReadWithXlrd(day);
  ASSERT_EQ(Cell(d, 2, 1), "number 2.0") << "the hours 11 and 19: " << output_;
  EXPECT_EQ(Cell(d, 14, 0).substr(0, 5), "date ") << "the second hourly row";
  const double columns = Number(d, 0, 1);
  const Cells m = ReadWithXlrd(monthFile);
  ASSERT_EQ(Cell(m, 2, 1), "number 1.0");
  for (int c = 1; c <= static_cast<int>(columns); ++c)
    EXPECT_DOUBLE_EQ(Number(m, 13, c), Number(d, 15, c)) << "the new day average, column " << c;
  const std::string journal = Journal(first);
  const std::string monthName = std::string(kMonths[x.m - 1]) + ".xls";
  EXPECT_NE(journal.find("Отчет за сутки Day" + Two(x.d) + ".xls сформирован заново: файл Work" + Two(x.d) +
                         ".xls изменен после него"),
            std::string::npos)
      << journal;
  EXPECT_NE(journal.find("Отчет за месяц " + monthName + " сформирован заново: файл Day" + Two(x.d) +
                         ".xls изменен после него"),
            std::string::npos)
      << journal;

  // Nothing changed since: the next run makes neither again.
  ASSERT_EQ(PlayPair(first, "11:00", "11:40", "11:42"), 0) << output_;
  const std::string again = Journal(first);
  EXPECT_EQ(again.find("сформирован заново", journal.size()), std::string::npos) << again;
  ::unsetenv("NO_FAKE_STAT");
}

// Why an archive row was lost reaches the journal: the printing program's
// own message, naming the file and the cause.
TEST_F(ArchiveEndToEnd, JournalNamesWhyTheArchiveRowWasLost) {
  const Day x = LastDayOfThisMonth();
  const std::string folder = Archive() + "/" + kMonths[x.m - 1] + "/Work";
  const std::string work = folder + "/Work" + Two(x.d) + ".xls";
  // A folder where the work file should be.
  fs::create_directories(work);
  ASSERT_EQ(PlayPair(x, "09:40", "10:20", "10:22"), 0) << output_;
  std::string journal = Journal(x);
  EXPECT_NE(journal.find("Ошибка программы печати: Файл архива Work" + Two(x.d) +
                         ".xls не является обычным файлом - запись не выполнена"),
            std::string::npos)
      << journal;
  fs::remove_all(work);

  // A full disk (a file system of its own, filled up): needs the right to mount.
  const std::string archive = Archive();
  fs::remove_all(archive);
  fs::create_directories(archive);
  if (::geteuid() != 0 || std::system(("mount -t tmpfs -o size=8k tmpfs '" + archive + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no right to mount a small file system";
  fs::create_directories(folder);
  {
    std::ofstream filler(archive + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0; i < 4 && filler.write(block.data(), 4096); ++i) filler.flush();
  }
  const int code = PlayPair(x, "11:00", "11:40", "11:42");
  std::system(("umount '" + archive + "'").c_str());
  ASSERT_EQ(code, 0) << output_;
  journal = Journal(x);
  EXPECT_NE(journal.find("Ошибка программы печати: Ошибка записи файла " + work + ": недостаточно места на диске"),
            std::string::npos)
      << journal;
}

// A data folder whose archive names the hand-over record cannot carry (a
// character outside Windows-1251, or names longer than its 260-byte fields)
// is said once per run; the archive steps are skipped, the calculation and
// its outcome go on.
TEST_F(ArchiveEndToEnd, DataFolderTheArchiveCannotServeIsSaidOnce) {
  const Day x = LastDayOfThisMonth();
  for (const std::string& name : {std::string("home \u2713"), std::string(200, 'h')}) {
    SCOPED_TRACE(name);
    RemoveSharedBlock();
    homeName_ = name;
    fs::create_directories(Home());
    ASSERT_EQ(PlayPair(x, "09:40", "10:20", "10:22"), 0) << output_;
    EXPECT_NE(output_.find("iRunState[0]=2"), std::string::npos) << "computed: " << output_;
    const std::string text = "Путь к папке данных " + Cp1251ToUtf8(Utf8ToCp1251(Home())) +
                             " не может быть передан программе печати: архив не ведется";
    const std::string journal = Journal(x);
    std::size_t said = 0;
    for (std::size_t at = journal.find(text); at != std::string::npos; at = journal.find(text, at + 1)) ++said;
    EXPECT_EQ(said, 2u) << "once in each of the two runs: " << journal;
    EXPECT_EQ(journal.find("Ошибка программы печати"), std::string::npos) << journal;
    EXPECT_NE(journal.find("Выполнен расчет"), std::string::npos) << journal;
    EXPECT_FALSE(fs::exists(Home() + "/Archives_Vestra/Archive1/" + kMonths[x.m - 1] + "/Work/Work" + Two(x.d) + ".xls"));
  }
}

// A printing program killed while it puts the work file in place: the run
// keeps its verdict; the journal, the error output and the block's message
// say that the printing program ended abnormally and which workbook's row
// was not written.
TEST_F(ArchiveEndToEnd, PrintingProgramKilledAtItsRenameIsSaidWithTheWorkbook) {
  const Day x = LastDayOfThisMonth();
  const std::string name = "Work" + Two(x.d) + ".xls";
  ::setenv("LD_PRELOAD", (std::string(VESTRA_BINARY_DIR) + "/bin/libvestra_killatrename.so").c_str(), 1);
  const int code = PlayPair(x, "09:40", "10:20", "10:22");
  ::unsetenv("LD_PRELOAD");
  ASSERT_EQ(code, 0) << output_;
  EXPECT_FALSE(fs::exists(Archive() + "/" + kMonths[x.m - 1] + "/Work/" + name)) << "killed before its rename";
  const std::string said = "Программа печати завершилась аварийно (сигнал 9): запись архива " + name + " не выполнена";
  const std::string journal = Journal(x);
  EXPECT_NE(journal.find(said), std::string::npos) << journal;
  EXPECT_NE(output_.find("CorvanixVestra: " + said), std::string::npos) << output_;
  EXPECT_NE(output_.find("iRunState[0]=2"), std::string::npos) << "the verdict stays: " << output_;
  EXPECT_NE(output_.find("Не записаны: архив " + name), std::string::npos) << output_;
}

// A print service on a loopback port of the test's own that takes every
// connection, counts it and closes it at once.
class PrintServiceStandIn {
 public:
  PrintServiceStandIn() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) != 0 ||
        ::pipe2(stop_, O_CLOEXEC) != 0)
      return;
    port_ = ntohs(a.sin_port);
    server_ = std::thread([this] {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      while (::poll(fds, 2, -1) >= 0 && (fds[1].revents & POLLIN) == 0) {
        const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        ++connections_;
        ::close(c);
      }
    });
  }
  ~PrintServiceStandIn() {
    if (server_.joinable()) {
      (void)!::write(stop_[1], "x", 1);
      server_.join();
    }
    for (int fd : {listener_, stop_[0], stop_[1]})
      if (fd >= 0) ::close(fd);
  }
  int port() const { return port_; }
  int connections() const { return connections_; }

 private:
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::thread server_;
};

// An automatic run that archives asks for no printer: neither the main
// program nor the printing program loads the print system's client library
// (the dynamic loader's own account of every process of the play) or
// connects to the print service (here a stand-in that counts connections),
// and the row is written.
TEST_F(ArchiveEndToEnd, ArchivingRunAsksThePrintSystemNothing) {
  const Day x = LastDayOfThisMonth();
  const std::string work = Archive() + "/" + kMonths[x.m - 1] + "/Work/Work" + Two(x.d) + ".xls";
  PrintServiceStandIn service;
  ASSERT_GT(service.port(), 0);
  const std::string loader = root_.File("loader");
  fs::create_directories(loader);
  ::setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(service.port())).c_str(), 1);
  ::setenv("LD_DEBUG", "files", 1);
  ::setenv("LD_DEBUG_OUTPUT", (loader + "/ld").c_str(), 1);
  const int code = PlayPair(x, "09:40", "10:20", "10:22");
  for (const char* v : {"CUPS_SERVER", "LD_DEBUG", "LD_DEBUG_OUTPUT"}) ::unsetenv(v);
  ASSERT_EQ(code, 0) << output_;
  EXPECT_NE(output_.find("iRunState[0]=2"), std::string::npos) << output_;
  EXPECT_EQ(Cell(ReadWithXlrd(work), 2, 1), "number 1.0") << output_;
  EXPECT_EQ(service.connections(), 0);
  std::size_t accounts = 0;
  bool printProgram = false;
  for (const auto& e : fs::directory_iterator(loader)) {
    std::ifstream in(e.path());
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ++accounts;
    printProgram = printProgram || text.find("CorvanixPrintVestra") != std::string::npos;
    EXPECT_EQ(text.find("libcups"), std::string::npos) << e.path();
  }
  EXPECT_GE(accounts, 3u) << "the loader's account of chromsim, the main program and the printing program";
  EXPECT_TRUE(printProgram) << "the printing program was started";
}

// The operators of a laboratory share a data folder of their group (2775) and
// log in with their own umask: Debian's 022, or a private 077. Their runs
// take turns; every run's archive row and journal line are kept, and what
// one of them created in the data folder the other may write.
TEST_F(ArchiveEndToEnd, OperatorsOfTheGroupLoseNothingWhateverTheirUmask) {
  if (!testsupport::CanActAsOthers()) GTEST_SKIP() << "acting as other accounts needs root";
  const Day x = LastDayOfThisMonth();
  const char* const pairs[4][3] = {
      {"09:40", "10:20", "10:22"}, {"11:00", "11:40", "11:42"}, {"12:00", "12:40", "12:42"}, {"13:00", "13:40", "13:42"}};
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE("umask 0" + std::to_string(mask / 8) + std::to_string(mask % 8));
    homeName_ = "lab" + std::to_string(mask);
    ASSERT_TRUE(testsupport::MakeLabFolder(Home()));
    mask_ = mask;
    for (int i = 0; i < 4; ++i) {
      as_ = i % 2 == 0 ? testsupport::kOperatorA : testsupport::kOperatorB;
      ASSERT_EQ(PlayPair(x, pairs[i][0], pairs[i][1], pairs[i][2]), 0) << output_;
      EXPECT_NE(output_.find("iRunState[0]=2"), std::string::npos) << "run " << i << ": " << output_;
      EXPECT_EQ(output_.find("Не записаны"), std::string::npos) << "run " << i << ": " << output_;
    }
    as_.reset();
    RemoveSharedBlock();
    const std::string folder = Archive() + "/" + kMonths[x.m - 1] + "/Work";
    const std::string work = folder + "/Work" + Two(x.d) + ".xls";
    EXPECT_EQ(Cell(ReadWithXlrd(work), 2, 1), "number 4.0") << "a row of every run";
    const std::string journal = Journal(x);
    std::size_t computed = 0;
    for (std::size_t at = journal.find("Выполнен расчет"); at != std::string::npos;
         at = journal.find("Выполнен расчет", at + 1))
      ++computed;
    EXPECT_EQ(computed, 4u) << journal;
    EXPECT_EQ(journal.find("Ошибка"), std::string::npos) << journal;
    const std::string day = Home() + "/Journals_Vestra/Journal1/" + std::to_string(x.d) + "-" + std::to_string(x.m) +
                            "-" + std::to_string(x.y) + ".g_log";
    for (const std::string& path : {Home() + "/Journals_Vestra", Home() + "/Journals_Vestra/Journal1", day,
                                    Home() + "/Archives_Vestra", Archive(), folder, work, folder + "/Work.lock",
                                    Home() + "/statevestra.dat"}) {
      struct stat st {};
      ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
      const mode_t group = S_ISDIR(st.st_mode) ? 0070 : path.ends_with(".lock") ? 0020 : 0060;
      EXPECT_EQ(st.st_mode & (group | 0002), group) << path << " " << std::oct << (st.st_mode & 07777);
      EXPECT_EQ(st.st_gid, testsupport::kLabGroup) << path;
    }
  }
}

}  // namespace
}  // namespace vestra
