// The journal of two real automatic runs on a file system without locks
// (every flock fails): one run is held in the middle of its append (a
// preloaded pread, write and ftruncate wait for the test) while the other
// appends its line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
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
#include "tools/chromsim/chromdesc.h"

namespace vestra {
namespace {

class AutoRunJournal : public NoLockRunTest {
 protected:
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
  std::string a1;
  {
    const std::string desc = root_.File("a1.txt");
    std::ofstream(desc) << Describe({.time = "13.12.2026 12:00:00"});
    std::string error;
    a1 = Path("a1.chr");
    ASSERT_TRUE(chromsim::MakeChromFile(desc, a1, error)) << error;
  }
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
    const std::string held = root_.File("held"), go = root_.File("go");
    std::filesystem::remove(held);
    std::filesystem::remove(go);
    ASSERT_EQ(mkfifo(held.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
    const pid_t first = Start(a1,
                              {"VESTRA_HOLD_FILE=" + day, "VESTRA_HOLD_AT=" + std::string(c.holdAt),
                               "VESTRA_HOLD_HELD=" + held, "VESTRA_HOLD_GO=" + go},
                              root_.File("first.err"), "libvestra_holdatjournal.so");
    ASSERT_GT(first, 0);
    ASSERT_TRUE(ReachesTheHold(first, held)) << TextOfFile(root_.File("first.err"));
    EXPECT_EQ(ExitOf(Start(a1, {}, root_.File("second.err"))), kExitDone) << TextOfFile(root_.File("second.err"));
    const int g = open(go.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(g, 0);
    ASSERT_EQ(write(g, "G", 1), 1);
    close(g);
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

}  // namespace
}  // namespace vestra
