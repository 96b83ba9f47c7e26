// The journal of two real automatic runs: one run is held in the middle of
// its append (a preloaded pread, write, ftruncate and close wait for the
// test) while the other appends its line, on a file system without locks
// (every flock fails) or with the first run holding the day file's lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "sharedstate/gaschrom.h"
#include "sharedstate/nolockrun.h"
#include "sharedstate/programrun.h"
#include "sharedstate/programspawn.h"
#include "sharedstate/runjournal.h"
#include "shell/core/autorun.h"
#include "shell/core/journal.h"
#include "shell/core/settings.h"
#include "support/fulldisk.h"
#include "tools/chromsim/chromdesc.h"

namespace vestra {
namespace {

class AutoRunJournal : public NoLockRunTest {
 protected:
  // The run's chromatogram "a1.chr" of the test day; empty when it could
  // not be made.
  std::string MakeRunChrom() {
    const std::string desc = root_.File("a1.txt");
    std::ofstream(desc) << Describe({.time = "13.12.2026 12:00:00"});
    std::string error;
    const std::string a1 = Path("a1.chr");
    if (!chromsim::MakeChromFile(desc, a1, error)) {
      ADD_FAILURE() << error;
      return {};
    }
    return a1;
  }
  // Starts a run of `chrom` that holds at `holdAt` of its append to the day
  // file `day` (tests/support/holdatjournal.c), with `extra` in its
  // environment, and waits until it holds there; its pid, or -1.
  pid_t StartHeld(const std::string& chrom, const std::string& day, const std::string& holdAt,
                  std::vector<std::string> extra = {}) {
    const std::string held = root_.File("held");
    go_ = root_.File("go");
    std::filesystem::remove(held);
    std::filesystem::remove(go_);
    if (mkfifo(held.c_str(), 0600) != 0 || mkfifo(go_.c_str(), 0600) != 0) return -1;
    extra.insert(extra.end(), {"VESTRA_HOLD_FILE=" + day, "VESTRA_HOLD_AT=" + holdAt, "VESTRA_HOLD_HELD=" + held,
                               "VESTRA_HOLD_GO=" + go_});
    const pid_t pid = Start(chrom, extra, root_.File("first.err"), "libvestra_holdatjournal.so");
    if (pid <= 0) return -1;
    if (!ReachesTheHold(pid, held)) {
      ADD_FAILURE() << "the run did not hold: " << TextOfFile(root_.File("first.err"));
      return -1;
    }
    return pid;
  }
  // Lets the held run go on.
  void LetGo() const {
    const int g = open(go_.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(g, 0);
    ASSERT_EQ(write(g, "G", 1), 1);
    close(g);
  }

 private:
  std::string go_;
};

class AutoRunJournalWithLocks : public AutoRunJournal {
 protected:
  AutoRunJournalWithLocks() { withLocks_ = true; }
};

// The day file ends in a torn line (its writer was killed). The first run
// is held right after it read how the file ends, or just before it first
// changes the file (where it once cut the torn line back); the second run
// appends its line meanwhile; then the first goes on. Nothing is cut: the
// torn line is closed with CR LF, both runs' lines are whole and no line
// continues another. Two runs that closed the same torn line at once leave
// an empty line between theirs.
TEST_F(AutoRunJournal, RunHeldAtItsJournalCutWhileAnotherAppendsLosesNothing) {
  const struct {
    const char* holdAt;
    bool emptyLine;
  } cases[] = {{"read", false}, {"change", true}};
  const std::string a1 = MakeRunChrom();
  ASSERT_FALSE(a1.empty());
  std::string whole = "0,25\t0\t1\t2\tfirst\t", torn = "0,3\t0\t1\t2\tkil";
  EncodeLogStr(whole);
  EncodeLogStr(torn);
  whole += "\r\n";
  const std::string day = RunJournalPath(Home());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.holdAt);
    std::filesystem::remove_all(Home() + "/Journals_Vestra");
    std::filesystem::create_directories(Home() + "/Journals_Vestra/Journal1");
    const std::string before = whole + torn;
    WriteBytes(day, std::vector<unsigned char>(before.begin(), before.end()));
    const pid_t first = StartHeld(a1, day, c.holdAt);
    ASSERT_GT(first, 0);
    EXPECT_EQ(ExitOf(Start(a1, {}, root_.File("second.err"))), kExitDone) << TextOfFile(root_.File("second.err"));
    LetGo();
    EXPECT_EQ(ExitOf(first), kExitDone) << TextOfFile(root_.File("first.err"));
    EXPECT_EQ(TextOfFile(root_.File("first.err")), "");
    EXPECT_EQ(TextOfFile(root_.File("second.err")), "");

    const std::vector<unsigned char> bytes = ReadBytes(day);
    const std::string after(bytes.begin(), bytes.end());
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = after.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(after.substr(start, end - start));
    EXPECT_EQ(start, after.size()) << "every line ends in CR LF";
    // The earlier line, the torn one closed, and one line of each run, none
    // continuing another (with an empty line between them when both closed
    // the torn line).
    EXPECT_EQ(lines.size(), c.emptyLine ? 5u : 4u);
    if (lines.size() != (c.emptyLine ? 5u : 4u)) continue;
    EXPECT_EQ(lines[0] + "\r\n", whole);
    EXPECT_EQ(lines[1], torn) << "the torn line closed, not cut";
    if (c.emptyLine) {
      EXPECT_EQ(lines[3], "");
      lines.erase(lines.begin() + 3);
    }
    for (std::size_t k = 2; k < lines.size(); ++k) {
      std::string plain = lines[k];
      DecodeLogStr(plain);
      std::vector<std::string> fields;
      StrToStrings(plain, '\t', fields, true);
      ASSERT_EQ(fields.size(), 5u) << Cp1251ToUtf8(plain);
      EXPECT_EQ(fields[0], "0,5208333");
      EXPECT_EQ(fields[3], "2");
      EXPECT_EQ(Cp1251ToUtf8(fields[4]),
                "Расчет после анализа. Расчет по М-МВИ-268-13, файл: a1.chr. "
                "Для расчета нет требуемого количества файлов хроматограмм");
    }
  }
}

// The first run holds the day file's lock and is held in the middle of its
// append: before it changes a file that ends in a torn line (where it once
// cut that line off), or right after a full disk (a small tmpfs) cut its
// own line short (where it once took that back). The second run waits its
// bound for the lock and appends its line without it meanwhile; then the
// first goes on. The journal is never cut: the second run's line stays, the
// torn line stays closed with CR LF, and the journal's readers pass over it.
TEST_F(AutoRunJournalWithLocks, RunHeldAtItsJournalWriteKeepsTheLineAnotherAppendedWithoutTheLock) {
  const std::string result =
      "Расчет после анализа. Расчет по М-МВИ-268-13, файл: a1.chr. "
      "Для расчета нет требуемого количества файлов хроматограмм";
  const struct {
    const char* what;
    const char* holdAt;
    bool fullDisk;
    int results;  // the runs' lines the journal's reader reads after the earlier one
    int firstExit;
  } cases[] = {
      {"a torn line at the file's end, held before the first change", "change", false,
       2, kExitDone},
      {"its line cut short by a full disk, held after the short write", "aftershort", true,
       1, kExitNotWritten},
  };
  // The test day's clock stands still; the bound of the second run's wait
  // for the day file's lock is kept by the monotonic clock, which must move.
  const std::string kMovingMonotonicClock = "FAKETIME_DONT_FAKE_MONOTONIC=1";
  const std::string a1 = MakeRunChrom();
  ASSERT_FALSE(a1.empty());
  const std::string root = Home() + "/Journals_Vestra";
  const std::string day = RunJournalPath(Home());
  const std::string filler = root + "/filler";
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a tmpfs mount";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    struct Unmount {
      std::string path;
      bool mounted = false;
      ~Unmount() {
        if (mounted) ::umount(path.c_str());
      }
    } unmount{root};
    if (c.fullDisk) {
      if (::mount("tmpfs", root.c_str(), "tmpfs", 0, "size=64k") != 0) {
        ADD_FAILURE() << "no tmpfs mount";
        continue;
      }
      unmount.mounted = true;
    }
    std::filesystem::create_directories(root + "/Journal1");
    // A whole line of an earlier run, and after it a torn one or (on the
    // full disk) room for 10 bytes of a line in the file's last page.
    std::string earlier = "first";
    if (c.fullDisk) earlier.resize(4096 - 10 - 2 - std::string("0,25\t0\t1\t2\t\t").size(), ' ');
    std::string before = "0,25\t0\t1\t2\t" + earlier + "\t";
    EncodeLogStr(before);
    before += "\r\n";
    std::string torn = c.fullDisk ? "" : "0,3\t0\t1\t2\tkil";
    EncodeLogStr(torn);
    const std::string content = before + torn;
    WriteBytes(day, std::vector<unsigned char>(content.begin(), content.end()));
    if (c.fullDisk) {
      ASSERT_TRUE(testsupport::FillUpWith(filler));
    }
    const pid_t first = StartHeld(a1, day, c.holdAt, {kMovingMonotonicClock});
    ASSERT_GT(first, 0);
    // Room for the second run's line.
    std::filesystem::remove(filler);
    EXPECT_EQ(ExitOf(Start(a1, {kMovingMonotonicClock}, root_.File("second.err"))), kExitDone)
        << TextOfFile(root_.File("second.err"));
    EXPECT_EQ(TextOfFile(root_.File("second.err")), "");
    LetGo();
    EXPECT_EQ(ExitOf(first), c.firstExit) << TextOfFile(root_.File("first.err"));

    const std::vector<unsigned char> bytes = ReadBytes(day);
    const std::string after(bytes.begin(), bytes.end());
    EXPECT_EQ(after.substr(0, content.size()), content) << "nothing is cut";
    std::vector<std::string> texts;
    for (const TChromEvent& e : ReadRunJournal(Home())) texts.push_back(e.Text);
    std::vector<std::string> expected{earlier};
    expected.insert(expected.end(), static_cast<std::size_t>(c.results), result);
    EXPECT_EQ(texts, expected);
  }
}

}  // namespace
}  // namespace vestra
