// The end-of-run write-back on a block that chromsim created and filled as
// the data system would, compared through chromsim's own dump.
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/cp1251.h"
#include "engine/shellglobals.h"
#include "shell/core/chromshared.h"
#include "support/sharedblock.h"
#include "support/tempfolder.h"

namespace vestra {
namespace {

// Outcome of one chromsim call: its exit status and everything it wrote to standard output.
struct Run {
  int status;
  std::string out;
};

// Runs chromsim through the shell with `args` appended unquoted and its error output discarded;
// output is read to end of file before pclose. Status is -1 when popen fails or chromsim ends by a
// signal.
Run Chromsim(const std::string& args) {
  const std::string cmd = "'" VESTRA_BINARY_DIR "/bin/chromsim' " + args + " 2>/dev/null";
  Run r{-1, {}};
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// The dump as key -> value.
std::map<std::string, std::string> Dump() {
  // Each line is split at its first '=', so a value may itself hold '='. Lines without '=' are
  // skipped, and a repeated key keeps its last value. A failed dump gives an empty map.
  std::map<std::string, std::string> fields;
  std::istringstream in(Chromsim("block-dump").out);
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

class ChromsimBlockTest : public ::testing::Test {
 protected:
  // Closing and removing in both SetUp and TearDown means each test starts without a block and
  // leaves none behind.
  void SetUp() override {
    CloseChromSharedState();
    RemoveSharedBlock();
  }
  void TearDown() override {
    CloseChromSharedState();
    RemoveSharedBlock();
  }
};

TEST_F(ChromsimBlockTest, WriteBackForInstrument3ChangesOnlyItsFields) {
  ASSERT_EQ(Chromsim("block-create").status, 0);
  int fd = ::shm_open(kChromSharedStateName, O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  struct stat st {};
  ::fstat(fd, &st);
  ::close(fd);
  // The block made by chromsim must be readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  TempFolder tmp;
  // Instruments 2 and 4 get fields too, so a write-back for instrument 3 that spills onto a
  // neighbour shows up in the comparison below.
  std::ofstream(tmp.File("state.txt"))
      << "iCurChrom=3\n"
      << "szLastChrom[3]=/data/Хром 4/b.chr\n"
      << "bRunBusy[3]=1\n"
      << "szRunMessage[2]=предыдущий запуск\n"
      << "iRunState[4]=4\n"
      << "szRunChrom[4][0]=/data/other.chr\n"
      << "bRunBusy[4]=1\n"
      << "dtLastAnalysis[3]=05.01.2024 10:30:00\n"
      << "bLastAnalysisSet[3]=1\n";
  ASSERT_EQ(Chromsim("block-fill '" + tmp.File("state.txt") + "'").status, 0);
  const auto before = Dump();
  ASSERT_EQ(before.at("szLastChrom[3]"), "/data/Хром 4/b.chr");

  ASSERT_TRUE(OpenChromSharedState(false));
  RunOutcome run;
  run.instrument = 3;
  run.method = 3;
  run.calcAfterAnalysis = true;
  run.kind = RunKind::Analysis;
  run.state = 2;
  run.errorText = W("Все в порядке");
  run.calcBits = 0x40;
  // Three name slots; only the first two are marked written.
  run.chromNames = {W("/data/Хром 4/c.chr3"), W("/data/Хром 4/b.chr"), ""};
  run.resultNames = {W("/data/Хром 4/c.chr"), W("/data/Хром 4/b.chr"), ""};
  run.written = {1, 1, 0};
  WriteRunOutcome(run);
  CloseChromSharedState();
  const auto after = Dump();

  // Only these instrument-3 keys may change. The loop below requires every other key to keep its
  // value from before.
  const std::set<std::string> allowed = {
      "bRunDone[3]", "iRunState[3]", "szRunMessage[3]", "iCalcFlags[3]", "szCalcChrom[3]",
      "bCalcChromSet[3]", "bLastChromUsed[3]", "bRunBusy[3]", "szRunChrom[3][0]",
      "szRunChrom[3][1]", "szRunResult[3][0]", "szRunResult[3][1]", "bNameChanged[3][0]",
      "bNameChanged[3][1]"};
  // Equal sizes, together with `before.at` throwing on a missing key, make sure the write-back
  // neither adds nor drops fields.
  ASSERT_EQ(before.size(), after.size());
  for (const auto& [key, value] : after) {
    if (!allowed.count(key)) {
      EXPECT_EQ(value, before.at(key)) << key;
    }
  }

  EXPECT_EQ(after.at("bRunDone[3]"), "1");
  EXPECT_EQ(after.at("bRunBusy[3]"), "0");
  EXPECT_EQ(after.at("iRunState[3]"), "2");
  EXPECT_EQ(after.at("szRunMessage[3]"), "Все в порядке");
  // 0x40 as the dump prints it, in decimal.
  EXPECT_EQ(after.at("iCalcFlags[3]"), "64");
  EXPECT_EQ(after.at("szCalcChrom[3]"), "/data/Хром 4/c.chr3");
  EXPECT_EQ(after.at("bCalcChromSet[3]"), "1");
  EXPECT_EQ(after.at("bLastChromUsed[3]"), "1");
  EXPECT_EQ(after.at("szRunResult[3][0]"), "/data/Хром 4/c.chr");
  // Slot 0's chromatogram name (c.chr3) differs from its result name (c.chr), and 1 is expected.
  // Slot 1's two names match, and 0 is expected.
  EXPECT_EQ(after.at("bNameChanged[3][0]"), "1");
  EXPECT_EQ(after.at("bNameChanged[3][1]"), "0");
  // The other instrument's busy flag stays set.
  EXPECT_EQ(after.at("bRunBusy[4]"), "1");
}

TEST_F(ChromsimBlockTest, WithoutABlockTheRunWritesNothing) {
  // With no block, opening fails. The write-back and MarkRunNotComputed that follow must neither
  // create a block nor make a dump succeed.
  ASSERT_EQ(Chromsim("block-remove").status, 0);
  EXPECT_FALSE(OpenChromSharedState(false));
  RunOutcome run;
  run.instrument = 3;
  run.state = 4;
  run.errorText = "x";
  WriteRunOutcome(run);
  MarkRunNotComputed(3);
  EXPECT_NE(Chromsim("block-dump").status, 0);
  EXPECT_FALSE(SharedBlockExists());
}

TEST_F(ChromsimBlockTest, FillRejectsUnknownFieldsAndBadIndexes) {
  ASSERT_EQ(Chromsim("block-create").status, 0);
  TempFolder tmp;
  // One case each: an unknown name, index 8, a two-index field given one index, second index 6, an
  // extra index, value 300, and a line without '='.
  const char* bad[] = {"iNoSuchField=1", "bRunDone[8]=1", "szRunChrom[3]=x",
                       "szRunChrom[3][6]=x", "bRunDone[1][1]=1", "bRunDone[1]=300",
                       "no equals sign"};
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    // The file is rewritten for each case, so chromsim sees one line at a time.
    std::ofstream(tmp.File("bad.txt")) << line << "\n";
    EXPECT_EQ(Chromsim("block-fill '" + tmp.File("bad.txt") + "'").status, 1);
  }
}

}  // namespace
}  // namespace vestra
