// The main program's accesses to the data system's shared-state block,
// checked byte by byte against the block's layout.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/journalline.h"
#include "shell/core/journal.h"

#include "common/fixedtext.h"
#include "common/packed.h"
#include "common/cp1251.h"
#include "engine/globals.h"
#include "engine/shellglobals.h"
#include "shell/core/chromshared.h"
#include "shell/core/settings.h"
#include "shell/core/shellstate.h"
#include "support/tempfolder.h"
#include "support/sharedblock.h"

namespace vestra {
namespace {

using Range = std::pair<std::size_t, std::size_t>;  // [first, first + size)

// Each test starts and ends with no mapping open, no block on the machine and CurrentChrom at 0,
// so a block or instrument number left by one test cannot reach the next.
class ChromSharedTest : public ::testing::Test {
 protected:
  // The mapping is closed before the block is removed, so the program never keeps a view of a
  // removed block; CurrentChrom is reset because OpenChromSharedState(true) can overwrite it.
  void SetUp() override {
    CloseChromSharedState();
    RemoveSharedBlock();
    CurrentChrom = 0;
  }
  // Same order as SetUp, so the machine-wide block is not left behind for the next test or another
  // test process.
  void TearDown() override {
    CloseChromSharedState();
    RemoveSharedBlock();
    CurrentChrom = 0;
  }

  // Offsets of the differing bytes that lie outside every allowed range.
  static std::vector<std::size_t> ChangesOutside(const std::vector<unsigned char>& before,
                                                 const std::vector<unsigned char>& after,
                                                 const std::vector<Range>& allowed) {
    // Walks the length of before, so after must be at least as long; both come from Snapshot of
    // the same block.
    std::vector<std::size_t> outside;
    // Ranges are half-open: with allowed {11, 1}, a change at byte 11 passes and a change at byte
    // 12 is reported.
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (before[i] == after[i]) continue;
      bool ok = std::any_of(allowed.begin(), allowed.end(), [i](const Range& r) {
        return i >= r.first && i < r.first + r.second;
      });
      if (!ok) outside.push_back(i);
    }
    return outside;
  }

  // Reads a fixed-size text field through the common FieldText helper, so the expected strings are
  // compared as text rather than as raw bytes.
  static std::string Text(const unsigned char* block, std::size_t off, std::size_t size) {
    return FieldText(reinterpret_cast<const char*>(block) + off, size);
  }

  // Seeds a text field as the data system would have left it, using the common SetFieldText
  // helper.
  static void PutText(unsigned char* block, std::size_t off, std::size_t size, const std::string& s) {
    SetFieldText(reinterpret_cast<char*>(block) + off, size, s);
  }

  // A successful analysis of instrument n with method 3 and a calculation after it: the first name
  // already ends in ".chr3" and the second in ".chr", and the third slot is empty and unwritten,
  // so tests can see which names change.
  static RunOutcome AnalysisRun(int n) {
    RunOutcome run;
    run.instrument = n;
    run.method = 3;
    run.calcAfterAnalysis = true;
    run.kind = RunKind::Analysis;
    run.state = 1;
    run.errorText = "";
    run.calcBits = 0x41;
    run.chromNames = {"/data/Chrom4/a.chr3", "/data/Chrom4/b.chr", ""};
    run.resultNames = {"/data/Chrom4/a.chr", "/data/Chrom4/b.chr", ""};
    run.written = {1, 1, 0};
    return run;
  }
};

// With no block, opening fails even for a window run and leaves CurrentChrom at 0; every writer
// then does nothing, and the readers return false.
TEST_F(ChromSharedTest, WithoutTheBlockNothingIsWrittenAndNothingFails) {
  EXPECT_FALSE(OpenChromSharedState(true));
  EXPECT_EQ(ChromSharedState, nullptr);
  EXPECT_EQ(CurrentChrom, 0);
  WriteRunOutcome(AnalysisRun(3));
  MarkRunNotComputed(3);
  ShareContractHour(7);
  SetSharedArchiveHour(3, 5);
  SetSharedArchiveWorkTime(3, 1.0);
  SetSharedArchiveDayTime(3, 1.0);
  double dt = 0;
  uint8_t hour = 0;
  EXPECT_FALSE(SharedLastAnalysis(3, dt));
  EXPECT_FALSE(SharedArchiveHour(3, hour));
  EXPECT_FALSE(SharedBlockExists());  // never created by the program
}

TEST_F(ChromSharedTest, BlockSmallerThanItsLayoutCountsAsAbsent) {
  // A block one byte shorter than SHARED_CHROM_STATE is refused, so no field can be read or
  // written past its end.
  TestSharedBlock block(sizeof(SHARED_CHROM_STATE) - 1);
  ASSERT_TRUE(block.ok());
  EXPECT_FALSE(OpenChromSharedState(true));
  EXPECT_EQ(ChromSharedState, nullptr);
}

// A block that another account (other than root) made, or that group or
// others may write, is not the data system's: it is not used, and the
// journal says so once it is started. This user's and root's owner-only
// blocks are used.
TEST_F(ChromSharedTest, BlockOfAnotherAccountOrWritableByOthersIsNotUsed) {
  // Giving the block to another owner with chown needs root, so other accounts skip this test.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the block to another account";
  const std::string path = std::string("/dev/shm") + kChromSharedStateName;
  struct Case {
    uid_t owner;
    mode_t mode;
    bool used;
  } cases[] = {{0, 0600, true},     {0, 0644, true},     {0, 0640, true},    {61703, 0600, false},
               {0, 0620, false},    {0, 0602, false},    {0, 0666, false}};
  TempFolder home;
  const std::string savedHome = ExeFolder;
  // The journal is written under ExeFolder, so it is pointed at a fresh folder here and restored
  // at the end.
  ExeFolder = home.Folder();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.owner << " " << std::oct << c.mode);
    TestSharedBlock block;
    ASSERT_TRUE(block.ok());
    ASSERT_EQ(::chown(path.c_str(), c.owner, 0), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    EXPECT_EQ(OpenChromSharedState(false), c.used);
    EXPECT_EQ(ChromSharedState != nullptr, c.used);
    // Removes the previous case's journal, so each case counts only the lines it wrote itself.
    std::filesystem::remove_all(home.File("Journals_Vestra"));
    // A fresh journal maker per case keeps the previous case's state out; VestraMode is set before
    // the journal call.
    ChromLog = TChromLogMaker{};
    ChromLog.VestraMode = true;
    // Called in every case: it must write exactly one line after a refusal and nothing when the
    // block was used.
    JournalRefusedChromSharedState();
    std::vector<std::string> lines;
    // Collects every event text from every journal file under the folder, converted from CP1251
    // for comparison.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Folder())) {
      if (!entry.is_regular_file()) continue;
      std::vector<TChromEvent> events;
      ReadLogFile(entry.path().string(), events);
      for (const TChromEvent& e : events) lines.push_back(Cp1251ToUtf8(e.Text));
    }
    if (c.used) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], "Блок состояния системы сбора данных /5B2E8C41-7A3D-4E96-B0F5-1C8D27A9E063 "
                          "принадлежит другому пользователю или открыт другим на запись: блок не используется");
    }
    // Closed before the next case so each OpenChromSharedState starts with no mapping.
    CloseChromSharedState();
  }
  ChromLog = TChromLogMaker{};
  ExeFolder = savedHome;
}

TEST_F(ChromSharedTest, WindowRunTakesTheDataSystemsInstrument) {
  struct Case {
    int32_t blockInstrument;
    bool windowRun;
    int32_t expected;
  } cases[] = {{5, true, 5}, {0, true, 0}, {8, true, 2}, {-1, true, 2}, {5, false, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.blockInstrument << (c.windowRun ? " window" : " automatic"));
    TestSharedBlock block;
    ASSERT_TRUE(block.ok());
    StoreAt<int32_t>(block.bytes(), 0, c.blockInstrument);
    CurrentChrom = 2;  // as "/N=2" left it
    EXPECT_TRUE(OpenChromSharedState(c.windowRun));
    EXPECT_EQ(CurrentChrom, c.expected);
    CloseChromSharedState();
  }
}

TEST_F(ChromSharedTest, RunOfInstrument3ChangesOnlyItsOwnElements) {
  // The 0xA5 fill and the 500 extra bytes let any untouched byte, including those past the layout,
  // be told apart from a written one.
  TestSharedBlock block(sizeof(SHARED_CHROM_STATE) + 500, 0xA5);
  ASSERT_TRUE(block.ok());
  unsigned char* b = block.bytes();
  // Per-instrument text fields are 260 bytes, so instrument 3's szLastChrom starts at 8048 + 780.
  PutText(b, 8048 + 3 * 260, 260, "/data/Chrom4/b.chr");  // szLastChrom[3]: the data system's last file
  // Busy set and done cleared, as the data system leaves them while a run is going.
  b[10136 + 3] = 1;                                        // bRunBusy[3]
  b[8 + 3] = 0;                                            // bRunDone[3]
  ASSERT_TRUE(OpenChromSharedState(false));
  const auto before = block.Snapshot();

  RunOutcome run = AnalysisRun(3);
  run.errorText = "text";
  WriteRunOutcome(run);
  const auto after = block.Snapshot();

  // Each range is one instrument's element: the offset of element 0 plus 3 times the element size,
  // for example 10192 + 3 * 1560 for szRunChrom[3].
  const std::vector<Range> allowed = {
      {8 + 3, 1},              // bRunDone[3]
      {16 + 3 * 4, 4},         // iRunState[3]
      {48 + 3 * 1000, 1000},   // szRunMessage[3]
      {10128 + 3, 1},          // bLastChromUsed[3]
      {10136 + 3, 1},          // bRunBusy[3]
      {10144 + 3 * 6, 6},      // bNameChanged[3]
      {10192 + 3 * 1560, 1560},  // szRunChrom[3]
      {22672 + 3 * 1560, 1560},  // szRunResult[3]
      {35309 + 3, 1},          // bCalcChromSet[3]
      {35317 + 3 * 260, 260},  // szCalcChrom[3]
      {45765 + 3 * 4, 4},      // iCalcFlags[3]
  };
  // No byte outside instrument 3's elements may change, the 500 bytes past the layout included.
  EXPECT_EQ(ChangesOutside(before, after, allowed), std::vector<std::size_t>{});

  // The run is marked done and no longer busy, and iRunState[3] at 16 + 3 * 4 holds the run's
  // state 1.
  EXPECT_EQ(after[8 + 3], 1);
  EXPECT_EQ(after[10136 + 3], 0);
  EXPECT_EQ(LoadAt<int32_t>(after.data(), 16 + 12), 1);
  EXPECT_EQ(Text(after.data(), 48 + 3000, 1000), "text");
  EXPECT_EQ(LoadAt<int32_t>(after.data(), 45765 + 12), 0x41);
  // szLastChrom[3] matches the run's second name "/data/Chrom4/b.chr", so the flag is set to 1.
  EXPECT_EQ(after[10128 + 3], 1);
  // State 1: the result names are the ".chr" forms with "3" appended.
  EXPECT_EQ(Text(after.data(), 10192 + 3 * 1560, 260), "/data/Chrom4/a.chr3");
  EXPECT_EQ(Text(after.data(), 10192 + 3 * 1560 + 260, 260), "/data/Chrom4/b.chr");
  EXPECT_EQ(Text(after.data(), 22672 + 3 * 1560, 260), "/data/Chrom4/a.chr3");
  EXPECT_EQ(Text(after.data(), 22672 + 3 * 1560 + 260, 260), "/data/Chrom4/b.chr3");
  // Rename flags are 6 bytes per instrument: 10144 + 18 is slot 0 of instrument 3 and 10144 + 19
  // is slot 1.
  EXPECT_EQ(after[10144 + 18], 0xA5);  // a.chr3 kept its name: flag left alone
  EXPECT_EQ(after[10144 + 19], 1);     // b.chr became b.chr3
  // Slot 2 has no name: untouched.
  EXPECT_EQ(after[10192 + 3 * 1560 + 520], 0xA5);
  // Negative verdict of method 3: szCalcChrom ends as the last result name.
  EXPECT_EQ(Text(after.data(), 35317 + 3 * 260, 260), "/data/Chrom4/b.chr3");
  EXPECT_EQ(after[35309 + 3], 1);
}

// Instrument 6's message field starts at 48 + 6 * 1000; 999 of the 1500 characters fit before the
// terminating zero.
TEST_F(ChromSharedTest, ErrorTextIsCutTo999Characters) {
  TestSharedBlock block(sizeof(SHARED_CHROM_STATE), 0x77);
  ASSERT_TRUE(block.ok());
  ASSERT_TRUE(OpenChromSharedState(false));
  RunOutcome run = AnalysisRun(6);
  run.state = 4;
  run.errorText = std::string(1500, 'E');
  WriteRunOutcome(run);
  const unsigned char* msg = block.bytes() + 48 + 6 * 1000;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(msg), 999), std::string(999, 'E'));
  EXPECT_EQ(msg[999], 0);
  EXPECT_EQ(msg[1000], 0x77);  // the next instrument's text
}

// A calibration writes iGradFlags and the gradation file names instead of iCalcFlags and
// szCalcChrom.
TEST_F(ChromSharedTest, PositiveCalibrationControlRecordsItsFiles) {
  TestSharedBlock block(sizeof(SHARED_CHROM_STATE), 0);
  ASSERT_TRUE(block.ok());
  ASSERT_TRUE(OpenChromSharedState(false));
  RunOutcome run;
  run.instrument = 1;
  run.method = 4;
  run.calcAfterAnalysis = true;
  run.kind = RunKind::Calibration;
  run.state = 2;
  run.calcBits = 0x10;
  run.gradBits = 0x400;
  run.chromNames = {"/c/g1.chr", "/c/g2.chr", "/c/g3.chr3"};
  run.resultNames = {"/c/g1.chr", "/c/g2.chr", "/c/g3.chr"};
  run.written = {1, 1, 1};
  run.gradMixFile = "/mix/gas.grd";
  WriteRunOutcome(run);
  const unsigned char* b = block.bytes();
  // Int32 flags are 4 bytes per instrument, so instrument 1's element is at offset + 4.
  EXPECT_EQ(LoadAt<int32_t>(b, 45797 + 4), 0x400);   // iGradFlags[1]
  EXPECT_EQ(LoadAt<int32_t>(b, 45765 + 4), 0);       // iCalcFlags[1] untouched
  // The three gradation fields are filled in reverse order: the field at 37397 gets run
  // chromatogram 2, the one at 39477 chromatogram 1, and the one at 41557 chromatogram 0.
  EXPECT_EQ(Text(b, 37397 + 260, 260), "/c/g3.chr3");  // szGradChrom3: run chromatogram 2
  EXPECT_EQ(Text(b, 39477 + 260, 260), "/c/g2.chr");
  EXPECT_EQ(Text(b, 41557 + 260, 260), "/c/g1.chr");
  EXPECT_EQ(Text(b, 43637 + 260, 260), "/mix/gas.grd");
  // State 2: result names are the ".chr" forms; only the third changed.
  EXPECT_EQ(Text(b, 22672 + 1560 + 520, 260), "/c/g3.chr");
  // The block was zero-filled: slot 0 kept its name so its flag stays 0, while "/c/g3.chr3" became
  // "/c/g3.chr", so slot 2's flag is 1.
  EXPECT_EQ(b[10144 + 6 + 0], 0);
  EXPECT_EQ(b[10144 + 6 + 2], 1);
  EXPECT_EQ(b[35309 + 1], 0);  // no calculation chromatogram for a calibration
}

// One row of WhatEachRunWrites: the run's inputs and which fields instrument 0 must end up with.
struct WriteCase {
  const char* name;
  RunKind kind;
  int method;
  bool calc;
  int32_t state;
  bool calcFlags;      // iCalcFlags written
  bool calcChromSet;   // szCalcChrom = input name and bCalcChromSet
  bool names;          // szRunChrom / szRunResult written
  bool lastUsed;       // bLastChromUsed compared
};

TEST_F(ChromSharedTest, WhatEachRunWrites) {
  const WriteCase cases[] = {
      {"method 3 positive", RunKind::Analysis, 3, true, 2, true, true, true, true},
      {"method 5 too few", RunKind::Analysis, 5, true, 0, true, false, false, true},
      {"method 0 with /R", RunKind::Analysis, 0, true, 2, false, false, true, true},
      {"method 3 without /R", RunKind::Analysis, 3, false, 2, false, false, true, false},
      {"unreadable", RunKind::Unreadable, 3, true, 3, false, false, true, true},
      {"failed", RunKind::Analysis, 4, true, 4, true, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestSharedBlock block(sizeof(SHARED_CHROM_STATE), 0);
    ASSERT_TRUE(block.ok());
    unsigned char* b = block.bytes();
    // szLastChrom[0] equals the run's first name, so bLastChromUsed shows whether the comparison
    // was made at all.
    PutText(b, 8048, 260, "/d/a.chr");  // szLastChrom[0]
    ASSERT_TRUE(OpenChromSharedState(false));
    RunOutcome run;
    run.instrument = 0;
    run.method = c.method;
    run.calcAfterAnalysis = c.calc;
    run.kind = c.kind;
    run.state = c.state;
    run.calcBits = 0x20;
    run.chromNames = {"/d/a.chr", "", ""};
    run.resultNames = {"/d/a.chr", "", ""};
    run.written = {1, 0, 0};
    WriteRunOutcome(run);
    // Every case writes bRunDone and iRunState, whatever the kind, method or state.
    EXPECT_EQ(LoadAt<int32_t>(b, 16), c.state);
    EXPECT_EQ(b[8], 1);
    EXPECT_EQ(LoadAt<int32_t>(b, 45765), c.calcFlags ? 0x20 : 0);
    EXPECT_EQ(b[35309], c.calcChromSet ? 1 : 0);
    EXPECT_EQ(Text(b, 35317, 260), c.calcChromSet ? "/d/a.chr" : "");
    EXPECT_EQ(Text(b, 10192, 260), c.names ? "/d/a.chr" : "");
    // When names are written, state 2 gives the ".chr" result name and any other state gives the
    // ".chr3" form.
    EXPECT_EQ(Text(b, 22672, 260), !c.names ? "" : c.state == 2 ? "/d/a.chr" : "/d/a.chr3");
    EXPECT_EQ(b[10128], c.lastUsed ? 1 : 0);
    CloseChromSharedState();
  }
}

// MarkRunNotComputed(7) sets only bRunDone[7] and iRunState[7] (at 16 + 28) to 5; the busy flag
// keeps the data system's 0x11.
TEST_F(ChromSharedTest, CalibrationNotComputedWritesOnlyDoneAndState) {
  TestSharedBlock block(sizeof(SHARED_CHROM_STATE), 0x11);
  ASSERT_TRUE(block.ok());
  ASSERT_TRUE(OpenChromSharedState(false));
  const auto before = block.Snapshot();
  MarkRunNotComputed(7);
  const auto after = block.Snapshot();
  const std::vector<Range> allowed = {{8 + 7, 1}, {16 + 28, 4}};
  EXPECT_EQ(ChangesOutside(before, after, allowed), std::vector<std::size_t>{});
  EXPECT_EQ(after[8 + 7], 1);
  EXPECT_EQ(LoadAt<int32_t>(after.data(), 16 + 28), 5);
  EXPECT_EQ(after[10136 + 7], 0x11);  // busy flag as the data system set it
}

// Instruments 8 and -1 lie outside 0..7; each writer, MarkRunNotComputed and SetSharedArchiveHour
// included, leaves the whole block unchanged for them.
TEST_F(ChromSharedTest, InstrumentOutOfRangeIsIgnored) {
  TestSharedBlock block(sizeof(SHARED_CHROM_STATE), 0x22);
  ASSERT_TRUE(block.ok());
  ASSERT_TRUE(OpenChromSharedState(false));
  const auto before = block.Snapshot();
  WriteRunOutcome(AnalysisRun(8));
  WriteRunOutcome(AnalysisRun(-1));
  MarkRunNotComputed(8);
  SetSharedArchiveHour(-1, 3);
  EXPECT_EQ(block.Snapshot(), before);
}

TEST_F(ChromSharedTest, ArchiveTimesContractHourAndLastAnalysis) {
  TestSharedBlock block;
  ASSERT_TRUE(block.ok());
  unsigned char* b = block.bytes();
  b[35152 + 2] = 1;                          // bLastAnalysisSet[2]
  // Doubles are 8 bytes per instrument, so dtLastAnalysis[2] is at 35160 + 16.
  StoreAt<double>(b, 35160 + 16, 45296.5);   // dtLastAnalysis[2]
  b[45831 + 2] = 24;                         // bArchHour[2]: none yet
  ASSERT_TRUE(OpenChromSharedState(false));
  double dt = 0;
  EXPECT_TRUE(SharedLastAnalysis(2, dt));
  EXPECT_EQ(dt, 45296.5);
  // Instrument 1's set flag is not raised here, so no time is reported for it.
  EXPECT_FALSE(SharedLastAnalysis(1, dt));
  uint8_t hour = 0;
  EXPECT_TRUE(SharedArchiveHour(2, hour));
  // The stored 24 is passed back as it is; the caller tells "none yet" from a real hour.
  EXPECT_EQ(hour, 24);
  SetSharedArchiveHour(2, 9);
  SetSharedArchiveWorkTime(2, 45296.375);
  SetSharedArchiveDayTime(2, 45295.25);
  ShareContractHour(8);
  EXPECT_EQ(b[45831 + 2], 9);
  EXPECT_EQ(LoadAt<double>(b, 45839 + 16), 45296.375);
  EXPECT_EQ(LoadAt<double>(b, 45903 + 16), 45295.25);
  // The contract hour is one byte for the whole block at 45829, not one per instrument.
  EXPECT_EQ(b[45829], 8);
}

// RunOutcomeFromGlobals copies the run's engine globals: CurrentChrom becomes the instrument, and
// a nonzero AutomaticRunCalc becomes calcAfterAnalysis.
TEST_F(ChromSharedTest, OutcomeFromTheRunsGlobals) {
  CurrentChrom = 6;
  CurrentMethod = 4;
  AutomaticRunCalc = 1;
  LastErrorText = W("Ошибка");
  CalcErrorBits = 0x22;
  GradErrorBits = 0x44;
  RunChromNames = {"/d/Хром/a.chr3", "/d/b.chr", ""};
  RunResultNames = {"/d/Хром/a.chr", "/d/b.chr", ""};
  RunChromWritten = {1, 0, 0};
  MixFileName = "/d/смесь.grd";
  RunOutcome run = RunOutcomeFromGlobals(RunKind::Calibration, 2);
  EXPECT_EQ(run.instrument, 6);
  EXPECT_EQ(run.method, 4);
  EXPECT_TRUE(run.calcAfterAnalysis);
  EXPECT_EQ(run.kind, RunKind::Calibration);
  EXPECT_EQ(run.state, 2);
  EXPECT_EQ(run.errorText, W("Ошибка"));
  EXPECT_EQ(run.calcBits, 0x22);
  EXPECT_EQ(run.gradBits, 0x44);
  EXPECT_EQ(run.chromNames[0], W("/d/Хром/a.chr3"));
  EXPECT_EQ(run.resultNames[0], W("/d/Хром/a.chr"));
  EXPECT_EQ(run.written, (std::array<uint8_t, 3>{1, 0, 0}));
  EXPECT_EQ(run.gradMixFile, W("/d/смесь.grd"));
  // Globals are put back so later tests start from defaults; AutomaticRunCalc and CurrentMethod
  // are also cleared explicitly.
  ResetEngineGlobals();
  AutomaticRunCalc = 0;
  CurrentMethod = 0;
}

TEST_F(ChromSharedTest, SettingsLoadSharesTheContractHour) {
  TempFolder tmp;
  ExeFolder = tmp.Folder();
  {
    // The 0xFF fill shows that LoadSettings itself wrote the contract hour byte.
    TestSharedBlock block(sizeof(SHARED_CHROM_STATE), 0xFF);
    ASSERT_TRUE(block.ok());
    ASSERT_TRUE(OpenChromSharedState(false));
    LoadSettings();  // a new settings file: contract hour 10
    EXPECT_EQ(block.bytes()[45829], 10);
    CloseChromSharedState();
  }
  // With the mapping closed, LoadSettings has nowhere to share the hour and must not create the
  // block.
  LoadSettings();  // without the block: nothing to share, nothing fails
  EXPECT_FALSE(SharedBlockExists());
  ExeFolder.clear();
}

}  // namespace
}  // namespace vestra
