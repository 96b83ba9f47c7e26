// Another run appending to the journal's day file in the middle of this
// run's append: right after this run read how the file ends, or after a
// full disk cut this run's line short; with the day file's lock free, or
// held by another process past the run's bound. The journal is never cut,
// and no line continues another.
//
// This test program's pread and write stand in for the C library's: each
// calls the library's own and then, once, the step a test sets for a file.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "common/sysstate.h"
#include "engine/shellglobals.h"
#include "shell/core/journal.h"
#include "shell/core/shellstate.h"
#include "support/fulldisk.h"
#include "support/lockholder.h"
#include "support/tempfolder.h"

namespace {

// A step to run once, right after a call on the file `path`.
struct Interruption {
  std::string path;
  std::function<void()> step;
};
Interruption AfterRead;        // after a read of the file
Interruption AfterShortWrite;  // after a write into it that wrote less than asked

bool IsFile(int fd, const std::string& path) {
  struct stat opened {}, named {};
  return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

void RunOnceFor(Interruption& at, int fd) {
  if (!at.step || !IsFile(fd, at.path)) return;
  const std::function<void()> step = std::move(at.step);
  at.step = nullptr;
  const int saved = errno;
  step();
  errno = saved;
}

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t pread(int fd, void* data, size_t size, off_t offset) {
  static const auto real = Real<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  const ssize_t n = real(fd, data, size, offset);
  RunOnceFor(AfterRead, fd);
  return n;
}

// The journal's code, built with _FORTIFY_SOURCE, reads through this in
// place of pread when the buffer's size is known to the compiler.
extern "C" ssize_t __pread_chk(int fd, void* data, size_t size, off_t offset, size_t space) {
  static const auto real = Real<ssize_t (*)(int, void*, size_t, off_t, size_t)>("__pread_chk");
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  const ssize_t n = real(fd, data, size, offset, space);
  RunOnceFor(AfterRead, fd);
  return n;
}

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  static const auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  const ssize_t n = real(fd, data, size);
  if (n > 0 && static_cast<size_t>(n) < size) RunOnceFor(AfterShortWrite, fd);
  return n;
}

namespace vestra {
namespace {

// One journal line as the writer makes it, scrambled, without CR LF.
std::string Line(const std::string& plain) {
  std::string line = plain;
  EncodeLogStr(line);
  return line;
}

// Appends `bytes` to `path` from a process of its own, as another run does.
void AppendFromAnotherProcess(const std::string& path, const std::string& bytes) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    _exit(fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) ? 0 : 1);
  }
  int status = -1;
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other run's line was not appended";
}

double At(int y, int mo, int d, int h, int mi) {
  DateTimeParts p;
  p.year = y, p.month = mo, p.day = d, p.hour = h, p.minute = mi;
  return EncodeDateTimeOrZero(p);
}

class JournalRace : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ExeFolder;
    ExeFolder = home_.Folder();
    SetClockForTests([] { return At(2024, 1, 5, 10, 30); });
    ChromLog = TChromLogMaker{};
    ResetEventSlots();
    GeneralState = &general_;
    CurrentChrom = 0;
    LostEventHandler = [this](const std::string& text) { lost_.push_back(text); };
  }
  void TearDown() override {
    AfterRead = {};
    AfterShortWrite = {};
    LostEventHandler = nullptr;
    SetClockForTests({});
    ExeFolder = saved_;
    GeneralState = nullptr;
  }
  std::string Root() const { return home_.File("Journals_Vestra"); }
  std::string Day() const { return Root() + "/Journal1/5-1-2024.g_log"; }
  std::string DayBytes() const {
    const std::vector<unsigned char> bytes = ReadBytes(Day());
    return {bytes.begin(), bytes.end()};
  }
  void SetDayBytes(const std::string& bytes) const {
    WriteBytes(Day(), std::vector<unsigned char>(bytes.begin(), bytes.end()));
  }

  // Whole lines of earlier runs, the torn start of a line whose writer was
  // killed, another run's line (closing a torn line before it with CR LF, as
  // a run without the lock does), and this run's line "mine" at 10:30.
  const std::string whole_ = Line("0,25\t0\t1\t2\tfirst\t") + "\r\n" + Line("0,3\t0\t1\t2\tsecond\t") + "\r\n";
  const std::string torn_ = Line("0,35\t0\t1\t2\tkil");
  const std::string other_ = Line("0,4\t0\t1\t2\tother run\t");
  const std::string mine_ = Line("0,4375\t0\t1\t2\tmine\t");

  TempFolder home_;
  std::string saved_;
  SYSSTATE_GENERAL general_{};
  std::vector<std::string> lost_;
};

// A torn line ends the day file. This run appends with the lock free, or
// held by another process past the run's bound (so it appends without it),
// and another run may append its whole line right after this run read how
// the file ends. The torn line is closed with CR LF and stays, with the lock
// or without it; the other run's line always stays, and no line continues
// another.
TEST_F(JournalRace, NoRunCutsALineAppendedWhileItReadTheFileEnd) {
  const struct {
    const char* what;
    bool lockHeld;
    bool otherAppends;
    std::string expected;
  } cases[] = {
      {"lock held past the bound", true, false, whole_ + torn_ + "\r\n" + mine_ + "\r\n"},
      {"lock held past the bound, another run appends", true, true,
       whole_ + torn_ + "\r\n" + other_ + "\r\n" + mine_ + "\r\n"},
      {"lock free, another run without it appends", false, true,
       whole_ + torn_ + "\r\n" + other_ + "\r\n" + mine_ + "\r\n"},
  };
  StartJournal(false);
  std::filesystem::create_directories(Root() + "/Journal1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetDayBytes(whole_ + torn_);
    std::optional<testsupport::LockHolder> holder;
    if (c.lockHeld) {
      holder.emplace(Day(), [](int) {}, [](int) {});
      ASSERT_TRUE(holder->held());
    }
    if (c.otherAppends)
      AfterRead = {Day(), [this] { AppendFromAnotherProcess(Day(), "\r\n" + other_ + "\r\n"); }};
    LogEvent(0, ek_AUTORESULT, "mine");
    EXPECT_FALSE(AfterRead.step) << "the run read the day file";
    AfterRead = {};
    EXPECT_EQ(DayBytes(), c.expected);
    EXPECT_TRUE(lost_.empty());
  }
}

// A full disk cuts this run's line short (a small tmpfs filled up but for
// 10 bytes of the day file's last page). Its torn bytes are never taken
// back, with the lock or without it: when another run appended after them
// (room was made meanwhile), that line stays and has closed them; else the
// next line closes them.
TEST_F(JournalRace, LineCutShortByAFullDiskStaysAndTheNextLineClosesIt) {
  std::filesystem::create_directory(Root());
  if (::geteuid() != 0 || ::mount("tmpfs", Root().c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "needs root and a tmpfs mount";
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount(path.c_str()); }
  } unmount{Root()};
  StartJournal(false);
  std::filesystem::create_directories(Root() + "/Journal1");
  const std::string filler = Root() + "/filler";
  const std::string before = std::string(4096 - 10 - 2, 'x') + "\r\n";
  const std::string written = mine_.substr(0, 10);  // what fits of this run's line
  const struct {
    const char* what;
    bool lockHeld;
    bool otherAppends;
    std::string expected;
  } cases[] = {
      {"lock free, nobody appends", false, false, before + written},
      {"lock free, another run appends", false, true, before + written + "\r\n" + other_ + "\r\n"},
      {"lock held past the bound, nobody appends", true, false, before + written},
      {"lock held past the bound, another run appends", true, true, before + written + "\r\n" + other_ + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lost_.clear();
    std::filesystem::remove(filler);
    SetDayBytes(before);
    ASSERT_TRUE(testsupport::FillUpWith(filler));
    std::optional<testsupport::LockHolder> holder;
    if (c.lockHeld) {
      holder.emplace(Day(), [](int) {}, [](int) {});
      ASSERT_TRUE(holder->held());
    }
    if (c.otherAppends)
      AfterShortWrite = {Day(), [&] {
                           std::filesystem::remove(filler);
                           AppendFromAnotherProcess(Day(), "\r\n" + other_ + "\r\n");
                         }};
    LogEvent(0, ek_AUTORESULT, "mine");
    EXPECT_FALSE(AfterShortWrite.step) << "the line was cut short";
    AfterShortWrite = {};
    EXPECT_EQ(lost_, std::vector<std::string>{"mine"});
    std::string after = DayBytes();
    ASSERT_EQ(after.substr(0, before.size()), before);
    EXPECT_EQ(after.substr(before.size()), c.expected.substr(before.size()));
    // Once there is room the next line starts on a line of its own.
    std::filesystem::remove(filler);
    LogEvent(0, ek_AUTORESULT, "mine");
    EXPECT_EQ(lost_.size(), 1u);
    after = DayBytes();
    const std::string closed = c.expected.size() > before.size() && c.expected.back() != '\n' ? "\r\n" : "";
    ASSERT_EQ(after.substr(0, before.size()), before);
    EXPECT_EQ(after.substr(before.size()), c.expected.substr(before.size()) + closed + mine_ + "\r\n");
  }
}

}  // namespace
}  // namespace vestra
