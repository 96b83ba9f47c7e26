// The automatic run's look at its chromatogram and its search for the related
// earlier chromatograms of the same folder (no data system's block here).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/fixedtext.h"
#include "engine/chromstore/chromfile.h"
#include "engine/globals.h"
#include "engine/shellglobals.h"
#include "shell/core/autorun.h"
#include "shell/core/commandline.h"
#include "support/lockholder.h"
#include "support/tempfolder.h"
#include "tools/chromsim/chromdesc.h"

namespace vestra {
namespace {

double At(int h, int mi, int day = 13) {
  DateTimeParts p;
  p.year = 2026, p.month = 12, p.day = day, p.hour = h, p.minute = mi;
  return EncodeDateTimeOrZero(p);
}

struct ChromSpec {
  double time = 0;
  uint8_t grad = 0, firstGrad = 0, model = 3, calculated = 0, negative = 0;
  std::string parallel1{}, parallel2{};  // names on disk
};

class AutoRunSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineGlobals();
    CurrentMethod = 0;
    CurrentChrom = 0;
    AutomaticRunCalc = AutomaticRunAdditional = 0;
    std::string text;
    ASSERT_TRUE(chromsim::ReadWholeFile(std::string(VESTRA_SOURCE_DIR) + "/demo/natural-gas.txt", text));
    std::string error;
    ASSERT_TRUE(chromsim::ParseChromDescription(text, base_, error)) << error;
  }
  void TearDown() override { ResetEngineGlobals(); }

  std::string Make(const std::string& name, const ChromSpec& s) {
    chromsim::ChromDescription d = base_;
    d.header.dtAnalysis = s.time;
    d.header.bGrad = s.grad;
    d.header.bFirstGrad = s.firstGrad;
    d.header.bModel = s.model;
    d.header.bCalculated = s.calculated;
    d.header.bResultNegative = s.negative;
    SetFieldText(d.header.szParallel1, Utf8ToCp1251(s.parallel1));
    SetFieldText(d.header.szParallel2, Utf8ToCp1251(s.parallel2));
    chromsim::ChromImage image = chromsim::BuildChromImage(d);
    const std::string path = dir_.File(name);
    EXPECT_TRUE(chromsim::WriteWholeFile(path, image.bytes.data(), image.bytes.size()));
    return path;
  }
  // The run's chromatogram as the command line gives it.
  int Start(const std::string& path) {
    ParseCommandLine(std::string(AutomaticRunCalc ? "/R " : "") + (AutomaticRunAdditional ? "/A " : "") +
                     "/F=" + path);
    return CheckRunChrom();
  }
  TempFolder dir_;
  chromsim::ChromDescription base_;
};

TEST_F(AutoRunSearchTest, OnlyTheAnalysisAfterTheLastCalibrationJoins) {
  const double t = At(12, 0);
  Make("a100.chr", {.time = t - 100 / 1440.0});
  const std::string a30 = Make("a30.chr", {.time = t - 30 / 1440.0});
  Make("g60.chr", {.time = t - 60 / 1440.0, .grad = 1});
  ASSERT_EQ(Start(Make("run.chr", {.time = t})), 0);
  EXPECT_TRUE(FindRelatedChroms(2, false));
  EXPECT_EQ(RunChromNames[1], a30);
  EXPECT_EQ(RunChromNames[2], "");
  EXPECT_DOUBLE_EQ(ChromAnalysisTimes[1], t - 30 / 1440.0);
}

TEST_F(AutoRunSearchTest, TimeWindowsAndTheirEdges) {
  struct Case { const char* what; ChromSpec cand; bool calibration; bool joins; } cases[] = {
      {"analysis 120 minutes before", {.time = At(10, 0)}, false, true},
      {"analysis 121 minutes before", {.time = At(9, 59)}, false, false},
      {"same date-time", {.time = At(12, 0)}, false, true},
      {"one minute later", {.time = At(12, 1)}, false, false},
      {"model 13, 90 minutes", {.time = At(10, 30), .model = 13}, false, true},
      {"model 13, 91 minutes", {.time = At(10, 29), .model = 13}, false, false},
      {"calibration 180 minutes", {.time = At(9, 0), .grad = 1}, true, true},
      {"calibration 181 minutes", {.time = At(8, 59), .grad = 1}, true, false},
      {"calibration model 13, 121 minutes", {.time = At(9, 59), .grad = 1, .model = 13}, true, false},
      {"computed in a pair", {.time = At(11, 0), .calculated = 1}, false, false},
      {"pair negative, not additional", {.time = At(11, 0), .calculated = 1, .negative = 1}, false, false},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir_.Folder());
    std::filesystem::create_directories(dir_.Folder());
    const std::string cand = Make("cand.chr", c.cand);
    ASSERT_GE(Start(Make("run.chr", {.time = At(12, 0), .grad = uint8_t(c.calibration)})), 0);
    FindRelatedChroms(2, c.calibration);
    EXPECT_EQ(RunChromNames[1] == cand, c.joins) << c.what;
  }
}

TEST_F(AutoRunSearchTest, NegativePairJoinsAnAdditionalAnalysis) {
  AutomaticRunCalc = AutomaticRunAdditional = 1;
  const std::string cand = Make("cand.chr", {.time = At(11, 0), .calculated = 1, .negative = 1});
  ASSERT_EQ(Start(Make("run.chr", {.time = At(12, 0)})), 0);
  ASSERT_EQ(AutomaticRunAdditional, 1);
  EXPECT_TRUE(FindRelatedChroms(2, false));
  EXPECT_EQ(RunChromNames[1], cand);
}

TEST_F(AutoRunSearchTest, LatestTwoOfTheRunsKindInOrder) {
  const std::string a = Make("a.chr", {.time = At(11, 10)});
  const std::string b = Make("b.chr", {.time = At(11, 50)});
  const std::string c = Make("c.chr", {.time = At(11, 30)});
  Make("d.chr3", {.time = At(10, 30)});
  Make("e.txt", {.time = At(11, 55)});
  ASSERT_EQ(Start(Make("run.chr", {.time = At(12, 0)})), 0);
  EXPECT_TRUE(FindRelatedChroms(3, false));
  EXPECT_EQ(RunChromNames[1], b);
  EXPECT_EQ(RunChromNames[2], c);
  EXPECT_EQ(RunResultNames[2], c);
  (void)a;
}

TEST_F(AutoRunSearchTest, CalibrationTakesCalibrationsAfterTheLastAnalysis) {
  Make("g1.chr", {.time = At(10, 0), .grad = 1});
  Make("a.chr", {.time = At(10, 30)});
  const std::string g2 = Make("g2.chr", {.time = At(11, 0), .grad = 1});
  const std::string g3 = Make("g3.chr3", {.time = At(11, 30), .grad = 1});
  Make("first.chr", {.time = At(9, 0), .grad = 1, .firstGrad = 1});
  ASSERT_EQ(Start(Make("run.chr", {.time = At(12, 0), .grad = 1})), 1);
  EXPECT_TRUE(FindRelatedChroms(3, true));
  EXPECT_EQ(RunChromNames[1], g3);
  EXPECT_EQ(RunChromNames[2], g2);
  EXPECT_EQ(RunResultNames[1], dir_.File("g3.chr")) << "a .chr3 name's result name ends in .chr";
}

TEST_F(AutoRunSearchTest, OnlyRegularFilesAreChromatograms) {
  std::filesystem::create_directories(dir_.File("folder.chr"));
  ASSERT_EQ(::mkfifo(dir_.File("pipe.chr").c_str(), 0600), 0);
  ASSERT_EQ(Start(Make("run.chr", {.time = At(12, 0)})), 0);
  EXPECT_FALSE(FindRelatedChroms(2, false));
  ParseCommandLine("/F=" + dir_.File("pipe.chr"));
  EXPECT_EQ(CheckRunChrom(), -1) << "a pipe is never opened as the run's chromatogram";
  ParseCommandLine("/F=" + dir_.File("folder.chr"));
  EXPECT_EQ(CheckRunChrom(), -1);
}

// Second names of one file, a hard link or a symbolic link in the run's
// folder, never stand as another analysis: not the run's own file, and not a
// partner twice.
TEST_F(AutoRunSearchTest, SecondNamesOfOneFileAreNoPartners) {
  const std::string run = Make("run.chr", {.time = At(12, 0)});
  ASSERT_EQ(::link(run.c_str(), dir_.File("run-hard.chr").c_str()), 0);
  ASSERT_EQ(::symlink(run.c_str(), dir_.File("run-soft.chr").c_str()), 0);
  ASSERT_EQ(::symlink("run.chr", dir_.File("run-rel.CHR").c_str()), 0);
  ASSERT_EQ(Start(run), 0);
  EXPECT_FALSE(FindRelatedChroms(2, false));
  EXPECT_EQ(RunChromNames[1], "");
  EXPECT_EQ(RunChromNames[2], "");

  // A real partner still joins, and its own second name is not the third.
  const std::string a = Make("a.chr", {.time = At(11, 50)});
  ASSERT_EQ(::link(a.c_str(), dir_.File("b.chr").c_str()), 0);
  ASSERT_EQ(Start(run), 0);
  EXPECT_TRUE(FindRelatedChroms(2, false));
  EXPECT_EQ(RunChromNames[1], a);
  EXPECT_EQ(RunChromNames[2], "");
}

// A stored parallel that is the run's own file under another name is not
// taken: the search decides instead.
TEST_F(AutoRunSearchTest, StoredParallelThatIsTheRunItselfIsNotTaken) {
  const std::string run = Make("run.chr", {.time = At(12, 0), .calculated = 1, .parallel1 = "twin.chr"});
  ASSERT_EQ(::link(run.c_str(), dir_.File("twin.chr").c_str()), 0);
  ASSERT_EQ(Start(run), 0);
  EXPECT_FALSE(FindRelatedChroms(2, false));
  EXPECT_EQ(RunChromNames[1], "");
}

TEST_F(AutoRunSearchTest, StoredParallelsAreTakenWithoutSearch) {
  Make("near.chr", {.time = At(11, 50)});
  const std::string stored = Make("old.chr3", {.time = At(8, 0)});
  // Stored in another folder and with the ".chr" form: found in the run's
  // folder under its ".chr3" name.
  ASSERT_EQ(Start(Make("run.chr", {.time = At(12, 0), .calculated = 1, .parallel1 = "/elsewhere/old.chr"})),
            0);
  EXPECT_TRUE(FindRelatedChroms(2, false));
  EXPECT_EQ(RunChromNames[1], stored);
  EXPECT_EQ(RunResultNames[1], dir_.File("old.chr"));
  EXPECT_DOUBLE_EQ(ChromAnalysisTimes[1], At(8, 0));
}

TEST_F(AutoRunSearchTest, MissingFirstStoredParallelFallsBackToSearch) {
  const std::string near = Make("near.chr", {.time = At(11, 50)});
  ASSERT_EQ(Start(Make("run.chr", {.time = At(12, 0), .calculated = 1,
                                   .parallel1 = dir_.File("gone.chr"), .parallel2 = dir_.File("near.chr")})),
            0);
  EXPECT_TRUE(FindRelatedChroms(2, false));
  EXPECT_EQ(RunChromNames[1], near);
  EXPECT_EQ(RunChromNames[2], "");
}

TEST_F(AutoRunSearchTest, SingleAnalysisModeComesFromModelThirteen) {
  struct Case { int method; uint8_t model; uint8_t single; } cases[] = {
      {3, 13, 1}, {5, 13, 1}, {3, 3, 0}, {0, 13, 0}, {4, 13, 0}};
  for (const auto& c : cases) {
    CurrentMethod = static_cast<uint8_t>(c.method);
    ASSERT_EQ(Start(Make("run.chr", {.time = At(12, 0), .model = c.model})), 0);
    EXPECT_EQ(SingleAnalysisMode, c.single) << c.method << "/" << int(c.model);
    EXPECT_DOUBLE_EQ(ChromAnalysisTimes[0], At(12, 0));
  }
  ASSERT_EQ(Start(Make("g.chr", {.time = At(12, 0), .grad = 1, .firstGrad = 1})), 1);
  EXPECT_TRUE(FirstGradChrom);
}

TEST_F(AutoRunSearchTest, TooFewWhenNothingQualifies) {
  Make("old.chr", {.time = At(9, 0)});
  ASSERT_EQ(Start(Make("run.chr", {.time = At(12, 0)})), 0);
  EXPECT_FALSE(FindRelatedChroms(2, false));
  EXPECT_TRUE(FindRelatedChroms(1, false));
}

}  // namespace
}  // namespace vestra

namespace vestra {
namespace {

// A stored analysis time that is no date (not finite, or beyond 31.12.9999
// either way) makes its file unreadable for the search: never a candidate,
// and the run's own file unreadable as a whole.
TEST_F(AutoRunSearchTest, AnalysisTimesThatAreNoDate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case { const char* what; double time; bool date; } cases[] = {
      {"NaN", nan, false},           {"+1e300", 1e300, false},        {"-1e300", -1e300, false},
      {"-1e14", -1e14, false},       {"infinity", inf, false},         {"-infinity", -inf, false},
      {"one day past 31.12.9999", 2958466.0, false},
      {"one day before the run", At(12, 0) - 1.0 / 24, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir_.Folder());
    std::filesystem::create_directories(dir_.Folder());
    const std::string cand = Make("cand.chr", {.time = c.time});
    ASSERT_EQ(Start(Make("run.chr", {.time = At(12, 0)})), 0);
    EXPECT_EQ(FindRelatedChroms(2, false), c.date);
    EXPECT_EQ(RunChromNames[1] == cand, c.date);
    EXPECT_EQ(Start(Make("own.chr", {.time = c.time})), c.date ? 0 : -1) << "the run's own file";
  }
}

// Only "\" and "/" end a folder: a file name with a colon keeps it, and the
// search looks in the file's real folder.
TEST_F(AutoRunSearchTest, ColonInAFileNameIsPartOfTheName) {
  const std::string partner = Make("Анализ 11:30.chr", {.time = At(11, 30)});
  ASSERT_EQ(Start(Make("Анализ 12:00.chr", {.time = At(12, 0)})), 0);
  EXPECT_TRUE(FindRelatedChroms(2, false));
  EXPECT_EQ(RunChromNames[1], partner);
  EXPECT_EQ(RunResultNames[0], dir_.File("Анализ 12:00.chr"));
}

}  // namespace
}  // namespace vestra

namespace vestra {
namespace {

// The search reads a candidate's header under a shared lock: while a
// write-back holds the file (here cut short half-way), the search waits and
// then sees the whole file.
TEST_F(AutoRunSearchTest, SearchWaitsForAWriteBackInProgress) {
  const std::string cand = Make("cand.chr", {.time = At(11, 30)});
  std::string whole;
  ASSERT_TRUE(chromsim::ReadWholeFile(cand, whole));
  ASSERT_EQ(Start(Make("run.chr", {.time = At(12, 0)})), 0);
  testsupport::LockHolder holder(
      cand, [](int fd) { ASSERT_EQ(ftruncate(fd, 500), 0); },
      [&](int fd) { testsupport::Replace(fd, std::vector<uint8_t>(whole.begin(), whole.end())); });
  ASSERT_TRUE(holder.held());
  bool found = false;
  EXPECT_TRUE(testsupport::RunWhileHeld(holder, cand, [&] { found = FindRelatedChroms(2, false); }))
      << "the search did not wait for the lock";
  EXPECT_TRUE(found);
  EXPECT_EQ(RunChromNames[1], cand);
}

}  // namespace
// Where a killed write-back ends: as it is about to write the header (the
// record and the new tail written), or after the new image was synced and
// before its record was removed.
enum class KillAt { HeaderWrite, AfterSync };

// A write-back of the protocol `rtf` into the chromatogram at `path` in a
// process killed at `at`. True when it ended there.
bool KillWriteBack(const std::string& path, const char* rtf, KillAt at) {
  struct stat chrom {};
  if (stat(path.c_str(), &chrom) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    ChromWriteCalls& calls = ChromWriteBackCalls();
    const ChromWriteCalls real = calls;
    auto headerWritten = std::make_shared<bool>(false);
    const auto isChrom = [ino = chrom.st_ino](int fd) {
      struct stat st {};
      return fstat(fd, &st) == 0 && st.st_ino == ino;
    };
    calls.write = [=](int fd, const void* d, std::size_t n, off_t o) {
      if (o == 0 && isChrom(fd)) {
        if (at == KillAt::HeaderWrite) _exit(9);
        *headerWritten = true;
      }
      return real.write(fd, d, n, o);
    };
    calls.sync = [=](int fd) {
      const int r = real.sync(fd);
      if (*headerWritten && isChrom(fd)) _exit(9);  // the new image synced, the record still there
      return r;
    };
    StoreChromProtocol(path, rtf, [](INFORM_CHROM& h) {
      h.bCalculated = 1;
      return true;
    });
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 9;
}

// A write-back into `cand` cut off after its new image was synced: the file
// holds the new image, the record lies beside it.
void CutOffWriteBack(const std::string& cand) {
  ASSERT_TRUE(KillWriteBack(cand, "{\\rtf1 x\\par}", KillAt::AfterSync));
}

bool UndoRecordIn(const std::string& folder) {
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (vestra::IsChromUndoName(e.path().filename().string())) return true;
  return false;
}

// A candidate whose write-back was cut off after its new header was synced
// (the record not yet removed): the search plays the record back before it
// trusts the header, whether the file changed just before the search or
// long enough before it that the folder's listing alone tells of the record.
TEST_F(AutoRunSearchTest, RecordBesideACandidateIsPlayedBackBeforeItsHeaderCounts) {
  for (const bool changedLongBefore : {false, true}) {
    SCOPED_TRACE(changedLongBefore ? "changed seconds before the search" : "changed just before the search");
    std::filesystem::remove_all(dir_.Folder());
    std::filesystem::create_directories(dir_.Folder());
    const std::string cand = Make("cand.chr", {.time = At(11, 0)});
    ASSERT_NO_FATAL_FAILURE(CutOffWriteBack(cand));
    if (changedLongBefore) std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    ASSERT_EQ(Start(Make("run.chr", {.time = At(12, 0)})), 0);
    EXPECT_TRUE(FindRelatedChroms(2, false));
    EXPECT_EQ(RunChromNames[1], cand);
    EXPECT_FALSE(UndoRecordIn(dir_.Folder()));
  }
}

namespace {

std::vector<std::string> UndoRecordsIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (vestra::IsChromUndoName(e.path().filename().string())) names.push_back(e.path().string());
  return names;
}

// The journal lines of the undo records, in UTF-8.
struct UndoJournal {
  UndoJournal() {
    ChromUndoNotice() = [this](const std::string& text) { lines.push_back(Cp1251ToUtf8(text)); };
  }
  ~UndoJournal() { ChromUndoNotice() = nullptr; }
  std::vector<std::string> lines;
};

}  // namespace

// The data system replaced a candidate by a new file under its name (written
// beside it, renamed over it) after a write-back of the old file was cut
// off: the old file's record belongs to no file of the folder any more. The
// search removes it and journals that, and takes the new file.
TEST_F(AutoRunSearchTest, RecordOfAReplacedCandidateIsRemovedAndJournalled) {
  // Every file made while the old one exists: none takes its inode again.
  const std::string run = Make("run.chr", {.time = At(12, 0)});
  const std::string cand = Make("cand.chr", {.time = At(11, 0)});
  ASSERT_TRUE(KillWriteBack(cand, "{\\rtf1 Новый протокол, длиннее старого\\par}", KillAt::HeaderWrite));
  const std::vector<std::string> records = UndoRecordsIn(dir_.Folder());
  ASSERT_EQ(records.size(), 1u);
  const std::string fresh = Make("cand.new", {.time = At(11, 10)});
  ASSERT_EQ(rename(fresh.c_str(), cand.c_str()), 0);
  ASSERT_EQ(Start(run), 0);
  UndoJournal journal;
  EXPECT_TRUE(FindRelatedChroms(2, false));
  EXPECT_EQ(RunChromNames[1], cand);
  EXPECT_DOUBLE_EQ(ChromAnalysisTimes[1], At(11, 10));
  EXPECT_TRUE(UndoRecordsIn(dir_.Folder()).empty());
  ASSERT_EQ(journal.lines.size(), 1u);
  EXPECT_NE(journal.lines[0].find(records[0] + " удален без восстановления: хроматограмма cand.chr заменена в папке "
                                                "другим файлом"),
            std::string::npos)
      << journal.lines[0];
}

// A write-back of a candidate was cut off (the file torn: its record holds
// the old image), then the chromatogram was moved to another folder of the
// same file system. A search in its old folder keeps the record (the file
// it restores still exists) and says once what restores it; moved back, the
// file is played back whole at its next read.
TEST_F(AutoRunSearchTest, RecordOfAFileMovedAwayStaysUntilTheFileComesBack) {
  const std::string run = Make("run.chr", {.time = At(12, 0)});
  const std::string cand = Make("cand.chr", {.time = At(11, 0)});
  const std::vector<unsigned char> whole = ReadBytes(cand);
  ASSERT_TRUE(KillWriteBack(cand, "{\\rtf1 Новый протокол, длиннее старого\\par}", KillAt::HeaderWrite));
  ASSERT_NE(ReadBytes(cand), whole);  // torn
  const std::vector<std::string> records = UndoRecordsIn(dir_.Folder());
  ASSERT_EQ(records.size(), 1u);
  const std::string away = dir_.File("elsewhere");
  std::filesystem::create_directories(away);
  ASSERT_EQ(rename(cand.c_str(), (away + "/cand.chr").c_str()), 0);
  UndoJournal journal;
  for (int search = 0; search < 2; ++search) {
    ASSERT_EQ(Start(run), 0);
    EXPECT_FALSE(FindRelatedChroms(2, false));
    EXPECT_EQ(UndoRecordsIn(dir_.Folder()), records) << "search " << search;
  }
  ASSERT_EQ(journal.lines.size(), 1u) << "said once";
  EXPECT_NE(journal.lines[0].find(records[0] + " сохранен: хроматограммы cand.chr, к которой он относится"),
            std::string::npos)
      << journal.lines[0];
  EXPECT_NE(journal.lines[0].find("верните ее в эту папку"), std::string::npos) << journal.lines[0];
  ASSERT_EQ(rename((away + "/cand.chr").c_str(), cand.c_str()), 0);
  ASSERT_EQ(Start(run), 0);
  EXPECT_TRUE(FindRelatedChroms(2, false));
  EXPECT_EQ(RunChromNames[1], cand);
  EXPECT_TRUE(UndoRecordsIn(dir_.Folder()).empty());
  EXPECT_EQ(ReadBytes(cand), whole);
}

// A run started with "/F=" a symbolic link whose chromatogram lies in another
// folder: its cut-off write-back keeps its record beside the chromatogram
// itself, never beside the link; a search in the link's folder leaves it
// alone, and the next read of the file (by either name) plays it back.
TEST_F(AutoRunSearchTest, RecordOfAFileReachedByALinkLiesBesideTheFile) {
  const std::string real = dir_.File("data");
  std::filesystem::create_directories(real);
  const std::string links = dir_.File("links");
  std::filesystem::create_directories(links);
  const std::string target = real + "/b.chr";
  Make("data/b.chr", {.time = At(11, 40)});
  const std::vector<unsigned char> whole = ReadBytes(target);
  const std::string link = links + "/b.chr";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_TRUE(KillWriteBack(link, "{\\rtf1 Новый протокол, длиннее старого\\par}", KillAt::HeaderWrite));
  EXPECT_TRUE(UndoRecordsIn(links).empty());
  ASSERT_EQ(UndoRecordsIn(real).size(), 1u);
  // A later analysis in the link's folder: its search lists the link.
  Make("links/c.chr", {.time = At(12, 0)});
  ASSERT_EQ(Start(links + "/c.chr"), 0);
  EXPECT_TRUE(FindRelatedChroms(2, false));
  EXPECT_EQ(RunChromNames[1], link);
  EXPECT_TRUE(UndoRecordsIn(real).empty()) << "played back through the link";
  EXPECT_EQ(ReadBytes(target), whole);
}

// A candidate beside a record the search cannot play back (here a link
// under the record's name) is never read: its header might be half of a
// write-back. It does not join the run.
TEST_F(AutoRunSearchTest, CandidateBesideARecordThatCannotBePlayedBackIsNotRead) {
  const std::string cand = Make("cand.chr", {.time = At(11, 0)});
  struct stat st {};
  ASSERT_EQ(stat(cand.c_str(), &st), 0);
  const std::string record = dir_.File(ChromUndoName(st.st_ino));
  ASSERT_EQ(symlink("elsewhere", record.c_str()), 0);
  ASSERT_EQ(Start(Make("run.chr", {.time = At(12, 0)})), 0);
  FindRelatedChroms(2, false);
  EXPECT_EQ(RunChromNames[1], "");
  // What the search's read of the file says of it.
  ListedChromFolder listing;
  StartChromFolderListing(listing, dir_.Folder());
  listing.records.insert(ChromUndoName(st.st_ino));
  INFORM_CHROM h{};
  ChromHold hold;
  const auto any = [](const INFORM_CHROM&, uint64_t) -> std::optional<uint64_t> { return 100; };
  EXPECT_FALSE(ReadListedChromHeader(cand, listing, h, 100, any, nullptr, {}, &hold));
  const std::string problem = Cp1251ToUtf8(hold.Text());
  EXPECT_NE(problem.find(record), std::string::npos) << problem;
  EXPECT_NE(problem.find("является символьной ссылкой"), std::string::npos) << problem;
}

// The folder's files changed just before the search (a folder copied in, a
// data system that has just written): each file's record is looked up in
// the listed folder when it is read, so a write-back cut off after the
// listing is played back before its header counts, and files without a
// record are read as they are.
TEST_F(AutoRunSearchTest, RecordMadeAfterTheListingOfAJustChangedFolderIsPlayedBack) {
  const std::string cut = Make("a-cut.chr", {.time = At(11, 0)});
  const std::string plain = Make("b-plain.chr", {.time = At(11, 10)});
  ListedChromFolder listing;
  StartChromFolderListing(listing, dir_.Folder());
  ASSERT_GE(listing.folder, 0);
  EXPECT_TRUE(listing.records.empty());
  ASSERT_NO_FATAL_FAILURE(CutOffWriteBack(cut));
  ASSERT_TRUE(UndoRecordIn(dir_.Folder()));
  const ChromHeaderRule anyHeader = [](const INFORM_CHROM& h, uint64_t) -> std::optional<uint64_t> {
    return static_cast<uint64_t>(h.iHeaderSize);
  };
  for (const std::string& path : {cut, plain}) {
    SCOPED_TRACE(path);
    auto h = std::make_unique<INFORM_CHROM>();
    std::pair<dev_t, ino_t> id{};
    ASSERT_TRUE(ReadListedChromHeader(path, listing, *h, 1000, anyHeader, &id));
    EXPECT_EQ(h->bCalculated, 0) << "the header of the image before the cut-off write-back";
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(id, std::make_pair(st.st_dev, st.st_ino));
  }
  EXPECT_FALSE(UndoRecordIn(dir_.Folder())) << "played back and removed";
}

}  // namespace vestra
