// A write-back cut off after its record and new tail were written leaves
// its file torn; the next run's put-back of the old image fails at one call
// (the preloaded tests/support/writesteps.c makes it fail: ENOSPC for a
// pwrite, EIO for a sync or a cut). The record stays for the run after, and
// the journal names the file, its record, the call and the system's error,
// whether the file is the run's own or the partner its search finds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "engine/chromstore/chromfile.h"
#include "engine/chromstore/chromundo.h"
#include "engine/chromstore/undoparty.h"
#include "sharedstate/gaschrom.h"
#include "sharedstate/programrun.h"
#include "sharedstate/runjournal.h"
#include "shell/core/autorun.h"
#include "shell/core/settings.h"
#include "support/writesteptrace.h"
#include "tools/chromsim/chromdesc.h"

namespace vestra {
namespace {

// A protocol longer than the one the files hold: the cut-off write-back
// makes its file grow, so that a put-back cuts it back to its old size.
constexpr const char* kLongProtocol =
    "{\\rtf1 Протокол расчета, намного длиннее прежнего: строка, строка, строка, строка, строка, строка, строка, "
    "строка, строка, строка, строка, строка, строка, строка, строка, строка, строка, строка, строка\\par}";

class AutoRunPutBack : public InProcessRunTest {
 protected:
  void SetUp() override {
    InProcessRunTest::SetUp();
    UseMethodWithoutArchive(3);
  }
  void Make(const std::string& name, const Chrom& c) {
    const std::string desc = root_.File(name + ".txt");
    std::ofstream(desc) << Describe(c);
    std::string error;
    ASSERT_TRUE(chromsim::MakeChromFile(desc, Path(name), error)) << error;
  }
  // a.chr 10:15 and b.chr 10:20, uncomputed; a write-back of `cut` killed
  // as it was about to write the header: its record and new tail are on the
  // disk.
  void Prepare(const std::string& cut) {
    Clear();
    ASSERT_NO_FATAL_FAILURE(Make("a.chr", {.time = "13.12.2026 10:15:00"}));
    ASSERT_NO_FATAL_FAILURE(Make("b.chr", {.time = "13.12.2026 10:20:00"}));
    const std::string path = Path(cut);
    struct stat chrom {};
    ASSERT_EQ(::stat(path.c_str(), &chrom), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ChromWriteCalls& calls = ChromWriteBackCalls();
      const ChromWriteCalls real = calls;
      calls.write = [=](int fd, const void* d, std::size_t n, off_t o) {
        struct stat st {};
        if (o == 0 && ::fstat(fd, &st) == 0 && st.st_ino == chrom.st_ino) _exit(9);
        return real.write(fd, d, n, o);
      };
      StoreChromProtocol(path, kLongProtocol, [](INFORM_CHROM& h) {
        h.bCalculated = 1;
        return true;
      });
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << "the write-back was not cut off";
    ASSERT_EQ(Records().size(), 1u);
    struct stat now {};
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    ASSERT_GT(now.st_size, chrom.st_size) << "the new tail made the file grow";
  }
  // Runs the program on b.chr, its steps traced into `trace`, failing the
  // step `failAt` (0: none). Its exit status; its error output in `said`.
  int RunOnB(const std::string& trace, std::size_t failAt, std::string& said) {
    std::filesystem::remove(trace);
    ProgramRun run;
    run.file = Path("b.chr");
    run.home = Home();
    run.errors = root_.File("run.err");
    run.preload = "libvestra_writesteps.so";
    run.env = {"VESTRA_STEPS_FOLDER=" + Folder(), "VESTRA_STEPS_TRACE=" + trace};
    if (failAt != 0) {
      run.env.push_back("VESTRA_STEPS_AT=" + std::to_string(failAt));
      run.env.push_back("VESTRA_STEPS_DO=fail");
    }
    const int status = EndOf(StartProgram(run));
    said = TextOfFile(run.errors);
    return status;
  }
  std::string Journal() const {
    std::string text;
    for (const TChromEvent& e : ReadRunJournal(Home())) text += e.Text + "\n";
    return text;
  }
};

using testsupport::StepsOfTrace;

// The number (from 1) of the first step `step`, or 0.
std::size_t FirstStep(const std::vector<std::string>& steps, const std::string& step) {
  const auto at = std::find(steps.begin(), steps.end(), step);
  return at == steps.end() ? 0 : static_cast<std::size_t>(at - steps.begin()) + 1;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(AutoRunPutBack, FailedPutBackIsNamedWithItsCallAndError) {
  struct Call {
    const char* step;  // the call as the trace names it
    const char* said;  // what the journal says of it
    const char* error;
  };
  const std::vector<Call> calls = {
      {"pwrite", "прежние байты не записаны в хроматограмму (pwrite)", "нет места на диске"},
      {"fdatasync", "хроматограмма не сохранена на диске (fdatasync)", "ошибка ввода-вывода"},
      {"ftruncate", "хроматограмма не возвращена к прежнему размеру (ftruncate)", "ошибка ввода-вывода"},
  };
  const std::string owner = AccountName(::geteuid());
  for (const bool own : {true, false}) {
    const std::string file = own ? "b.chr" : "a.chr";
    SCOPED_TRACE(own ? "the run's own file b.chr" : "the partner a.chr");
    // The run with nothing failing: the put-back's steps, in order.
    const std::string trace = root_.File("trace");
    ASSERT_NO_FATAL_FAILURE(Prepare(file));
    std::string said;
    RunOnB(trace, 0, said);
    const std::vector<std::string> steps = StepsOfTrace(TextOfFile(trace));
    ASSERT_TRUE(Records().empty()) << said << Journal();
    for (const Call& call : calls) {
      SCOPED_TRACE(call.step);
      const std::size_t at = FirstStep(steps, std::string(call.step) + " " + file);
      ASSERT_NE(at, 0u) << TextOfFile(trace);
      ASSERT_NO_FATAL_FAILURE(Prepare(file));
      const std::string record = Records()[0];
      const std::vector<unsigned char> torn = ReadBytes(Path(file));
      const int status = RunOnB(trace, at, said);
      const std::string journal = Journal();
      ASSERT_NE(TextOfFile(trace).find("\nfailed\n"), std::string::npos) << TextOfFile(trace);
      const std::string line = "файл отката прерванной записи " + record + " (владелец " + owner +
                               ") не воспроизведен: " + call.said + ": " + call.error +
                               ": хроматограмму восстановит по нему следующий расчет, которому удастся запись в нее";
      if (own) {
        EXPECT_EQ(status, kExitUnreadable) << said << journal;
        const std::string failure = "Ошибка чтения файла хроматограммы b.chr: " + line;
        EXPECT_NE(said.find(failure), std::string::npos) << said;
        EXPECT_EQ(Count(journal, failure), 1u) << journal;
      } else {
        EXPECT_EQ(Count(journal, "Хроматограмма a.chr не прочитана: " + line), 1u) << journal;
      }
      // The record stays, and the next run puts the file back unaided.
      EXPECT_EQ(Records(), std::vector<std::string>{record});
      if (call.step != std::string("pwrite")) {
        EXPECT_NE(ReadBytes(Path(file)), torn) << "nothing put back";
      }
      RunOnB(trace, 0, said);
      EXPECT_TRUE(Records().empty()) << said << Journal();
    }
  }
}

}  // namespace
}  // namespace vestra
