// Runs of the real program that overtake one another on one pair of
// chromatograms: a writer stopped at a step of its run while a later run
// computes the pair, then going on; and runs started at once on both files
// of a pair, as a data system that re-processes a batch starts them. A run
// writes into a chromatogram only over what it read: the pair's result that
// a run reported stays in both files, and a run that finds a file written
// since it read it writes nothing and fails saying so. Every wait for a run
// is bounded (tests/sharedstate/programrun.h).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "common/settingsfile.h"
#include "engine/chromstore/chromfile.h"
#include "engine/globals.h"
#include "sharedstate/gaschrom.h"
#include "sharedstate/loopfolder.h"
#include "sharedstate/programrun.h"
#include "sharedstate/runjournal.h"
#include "shell/core/autorun.h"
#include "shell/core/settings.h"
#include "tools/chromsim/chromdesc.h"

namespace vestra {
namespace {

constexpr const char* kComputed =
    "Выполнен расчет по М-МВИ-268-13, файлы: a2.chr, a1.chr. Результат проверки приемлемости - положительный.";
constexpr const char* kPositive = "Результат проверки приемлемости - положительный";
// A pair computed, whether or not its writes went through.
constexpr const char* kComputedPair = "Выполнен расчет по М-МВИ-268-13, файлы: ";
constexpr const char* kTooFewForA1 = "файл: a1.chr. Для расчета нет требуемого количества файлов хроматограмм";
// Why a run that another run overtook fails: the file was written since it
// read it, or its undo record was played back meanwhile.
constexpr const char* kChanged = "хроматограмма изменена другой программой во время расчета";
constexpr const char* kPlayedBack = "файл отката воспроизведен другим расчетом";
constexpr const char* kLeftAsThatRun = "хроматограмма оставлена такой, какой ее оставил тот расчет";
// The stopped writer's clock stands a minute before the later run's, so
// that the protocols they write differ.
constexpr const char* kWriterClock = "2026-12-13 12:29:00";

// What the data system wrote into a chromatogram (its signal, result
// section and tables, which no run may change) and the protocol a run
// wrote.
struct Analysis {
  bool read = false;
  std::vector<uint8_t> data;
  std::vector<uint8_t> protocol;
};

Analysis AnalysisOf(const std::string& path) {
  Analysis a;
  if (!ReadChromFile(path)) return a;
  ChromSections s;
  a.read = ComputeChromSections(ChromFile.Header(), s);
  const std::vector<unsigned char> bytes = ReadBytes(path);
  if (a.read && s.ResultOffset() <= bytes.size())
    a.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(s.headerSize),
                  bytes.begin() + static_cast<std::ptrdiff_t>(s.ResultOffset()));
  for (const auto* part : {&ChromFile.ResultSection(), &ChromFile.DetectorTables(), &ChromFile.CompTable(),
                           &ChromFile.GroupTable(), &ChromFile.ExtraTable(), &ChromFile.LastTable()})
    a.data.insert(a.data.end(), part->begin(), part->end());
  a.protocol.assign(ChromFile.Protocol().begin(), ChromFile.Protocol().end());
  FreeChromFile();
  return a;
}

std::string TextOf(const std::vector<TChromEvent>& events, std::size_t from = 0) {
  std::string all;
  for (std::size_t i = from; i < events.size(); ++i) all += events[i].Text + "\n";
  return all;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A protocol as a failure shows it: the name of the one it is, or its text.
std::string Shown(const std::vector<uint8_t>& protocol,
                  const std::vector<std::pair<const std::vector<uint8_t>*, const char*>>& known) {
  for (const auto& [p, name] : known)
    if (*p == protocol) return name;
  if (protocol.empty()) return "no protocol";
  return "another protocol: " + Cp1251ToUtf8(std::string(protocol.begin(), protocol.end())).substr(0, 1500);
}

class OvertakenRun : public InProcessRunTest {
 protected:
  void SetUp() override {
    InProcessRunTest::SetUp();
    // Method 3 and no archive: the chromatograms are the point here.
    UseMethodWithoutArchive(3);
  }
  // The pair a1.chr (11:20) and a2.chr (12:00), nothing else in the
  // instrument folder (which may be a file system's root), no journal.
  void Pair() {
    for (const auto& e : std::filesystem::directory_iterator(Folder()))
      if (e.path().filename() != "lost+found") std::filesystem::remove_all(e.path());
    PairAgain();
  }
  // The pair made anew beside the other files of the folder, no record,
  // no journal.
  void PairAgain() {
    for (const std::string& record : Records()) std::filesystem::remove(record);
    std::filesystem::remove_all(Home() + "/Journals_Vestra");
    Make("a1.chr", "13.12.2026 11:20:00");
    Make("a2.chr", "13.12.2026 12:00:00");
  }
  // The analysis `name` of the moment `time`, made anew.
  void Make(const std::string& name, const char* time) {
    const std::string desc = root_.File(name + ".txt");
    std::ofstream(desc) << Describe({.time = time});
    std::string error;
    std::filesystem::remove(Path(name));
    ASSERT_TRUE(chromsim::MakeChromFile(desc, Path(name), error)) << error;
  }
  ProgramRun RunOn(const std::string& name, const std::string& errors, bool noLocks,
                   const char* clock = kTestDay) const {
    ProgramRun run;
    run.file = Path(name);
    run.home = Home();
    run.errors = root_.File(errors);
    run.noLocks = noLocks;
    run.clock = clock;
    return run;
  }
  // A folder made anew for the FIFOs of a held run.
  std::string FifoFolder(const std::string& name) const {
    const std::string folder = root_.File(name);
    std::filesystem::create_directories(folder);
    return folder;
  }
  // The protocol a run of `name` at `clock` writes into `name` when the
  // folder holds the pair as `prepare` left it (a fresh pair by default).
  std::vector<uint8_t> ProtocolOfRun(const std::string& name, const char* clock, bool freshPair = true) {
    if (freshPair) Pair();
    const ProgramRun run = RunOn(name, "reference.err", true, clock);
    EXPECT_EQ(EndOf(StartProgram(run)), kExitDone) << TextOfFile(run.errors);
    return AnalysisOf(Path(name)).protocol;
  }
  std::vector<TChromEvent> Journal() const { return ReadRunJournal(Home()); }
};

enum class Step { MakingTheRecord, PartnerSearch, ImageWrite, RemovingTheRecord };

// What a writer overtaken at a step of its run and the later run that
// overtook it did.
struct Overtaking {
  std::string skipped;  // why the step could not be set up here
  int laterStatus = -1, writerStatus = -1;
  std::string laterSaid, writerSaid, laterJournal, writerJournal;
  Analysis a1Before, a2Before, a1, a2;
  std::vector<unsigned char> asTheLaterRunLeftIt, a2Now;  // a2.chr's bytes
  std::size_t recordsLeft = 0;
};

class OvertakenWriter : public OvertakenRun {
 protected:
  void SetUp() override {
    OvertakenRun::SetUp();
    if (!OwnPidNamespacesWork()) GTEST_SKIP() << "a PID namespace of its own needs root (unshare --pid)";
    writers_ = ProtocolOfRun("a2.chr", kWriterClock);
    later_ = ProtocolOfRun("a2.chr", kTestDay);
    ASSERT_FALSE(later_.empty());
    ASSERT_NE(writers_, later_) << "the two clocks give one protocol";
  }
  // A writer of a2.chr on a file system without locks, in a PID namespace
  // of its own (a container on this machine: its pid tells the host
  // nothing), stopped at `step` of its run for longer than a write-back can
  // last (its record, where it has one by then, aged past that); a later
  // run computes the pair; then the writer goes on. Before removing its
  // record the writer is stopped on ext4, which gives a freed inode number
  // again at once: the later run plays the writer's record back and makes
  // its own (under the same number, unless the writer's record is still
  // open), and is stopped before its image write while the writer goes on.
  void Overtake(Step step, Overtaking& o) {
    std::optional<LoopFolder> ext4;
    if (step == Step::RemovingTheRecord) {
      // The folder emptied before the image is mounted over it.
      for (const auto& e : std::filesystem::directory_iterator(Folder())) std::filesystem::remove_all(e.path());
      std::filesystem::remove(root_.File("folder.img"));
      ext4.emplace(root_.File("folder.img"), Folder());
      if (o.skipped = ext4->Mount(); !o.skipped.empty()) return;
    }
    Pair();
    o.a1Before = AnalysisOf(Path("a1.chr"));
    o.a2Before = AnalysisOf(Path("a2.chr"));
    ASSERT_TRUE(o.a1Before.read && o.a2Before.read);

    ProgramRun stale = RunOn("a2.chr", "stale.err", true, kWriterClock);
    stale.ownPidNamespace = true;
    if (step == Step::MakingTheRecord) HoldAtStep(stale, "record");
    if (step == Step::PartnerSearch) HoldAtStep(stale, "open", Path("a1.chr"));
    if (step == Step::ImageWrite) HoldAtStep(stale, "image");
    HeldRun writer(stale, FifoFolder("writer"), step == Step::RemovingTheRecord);
    ASSERT_TRUE(writer.Holds()) << TextOfFile(stale.errors);
    ino_t writersRecord = 0;
    if (step != Step::PartnerSearch) {
      // The writer's records: a2.chr's being made, or both files' (made
      // before the first file is touched).
      ASSERT_EQ(Records().size(), step == Step::MakingTheRecord ? 1u : 2u);
      struct stat st {};
      ASSERT_EQ(stat(RecordOf(Path("a2.chr")).c_str(), &st), 0);
      writersRecord = st.st_ino;
      for (const std::string& record : Records()) ASSERT_TRUE(MakeOlder(record, 700));
    } else {
      ASSERT_TRUE(Records().empty());
    }

    ProgramRun next = RunOn("a2.chr", "later.err", true);
    if (step == Step::RemovingTheRecord) {
      HoldAtStep(next, "image");
      HeldRun laterRun(next, FifoFolder("later"), false);
      ASSERT_TRUE(laterRun.Holds()) << TextOfFile(next.errors);
      ASSERT_EQ(Records().size(), 2u);
      struct stat st {};
      ASSERT_EQ(stat(RecordOf(Path("a2.chr")).c_str(), &st), 0);
      SCOPED_TRACE(st.st_ino == writersRecord ? "the later run's record has the writer's record's number"
                                              : "the later run's record has another number");
      o.writerStatus = writer.LetGo();
      const std::size_t mark = Journal().size();
      o.writerJournal = TextOf(Journal());
      o.laterStatus = laterRun.LetGo();
      o.laterJournal = TextOf(Journal(), mark);
    } else {
      o.laterStatus = EndOf(StartProgram(next));
      const std::size_t mark = Journal().size();
      o.laterJournal = TextOf(Journal());
      o.asTheLaterRunLeftIt = ReadBytes(Path("a2.chr"));
      o.writerStatus = writer.LetGo();
      o.writerJournal = TextOf(Journal(), mark);
    }
    o.laterSaid = TextOfFile(next.errors);
    o.writerSaid = TextOfFile(stale.errors);
    o.recordsLeft = Records().size();
    o.a2Now = ReadBytes(Path("a2.chr"));
    o.a1 = AnalysisOf(Path("a1.chr"));
    o.a2 = AnalysisOf(Path("a2.chr"));
  }
  std::string Shows(const std::vector<uint8_t>& protocol) const {
    return Shown(protocol, {{&later_, "the later run's computed protocol"},
                            {&writers_, "the stale writer's computed protocol"}});
  }

  std::vector<uint8_t> writers_, later_;  // the pair's protocol at each run's clock
};

// At every step the files keep their analyses and the pair's computed
// protocol that the later run reported, and the stale writer reports no
// result of its own: it fails, saying that it was overtaken. Only the gap
// between a writer's last look and its write cannot be closed without
// locks: a writer stopped right before its image write may leave its own
// computation of the same pair in its file.
TEST_F(OvertakenWriter, StaleWriterLeavesThePairALaterRunComputed) {
  struct Case {
    Step step;
    const char* what;
  };
  const std::vector<Case> cases = {
      {Step::MakingTheRecord, "stopped while making its record"},
      {Step::PartnerSearch, "stopped in its search for a2.chr's partner"},
      {Step::ImageWrite, "stopped after its last look at its record, before its image write"},
      {Step::RemovingTheRecord, "stopped before removing its record, on ext4"},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Overtaking o;
    Overtake(c.step, o);
    if (HasFatalFailure()) return;
    if (!o.skipped.empty()) {
      skipped = o.skipped;
      continue;
    }
    EXPECT_EQ(o.laterStatus, kExitDone) << o.laterSaid << o.laterJournal;
    EXPECT_TRUE(Has(o.laterJournal, kComputed)) << o.laterJournal;
    EXPECT_NE(o.writerStatus, kExitDone) << "the stale writer reported success\n" << o.writerSaid << o.writerJournal;
    EXPECT_FALSE(Has(o.writerJournal, kPositive)) << o.writerJournal;
    EXPECT_TRUE(Has(o.writerSaid, kChanged) || Has(o.writerSaid, kPlayedBack))
        << "the stale writer does not say that another run overtook it\n"
        << o.writerSaid;
    EXPECT_EQ(o.recordsLeft, 0u);
    ASSERT_TRUE(o.a1.read && o.a2.read);
    EXPECT_TRUE(o.a1.data == o.a1Before.data) << "a1.chr lost its analysis";
    EXPECT_TRUE(o.a2.data == o.a2Before.data) << "a2.chr lost its analysis";
    EXPECT_TRUE(o.a1.protocol == later_) << "a1.chr does not hold the pair's protocol the later run reported: "
                                         << Shows(o.a1.protocol);
    const bool unguarded = c.step == Step::ImageWrite && o.a2.protocol == writers_;
    EXPECT_TRUE(o.a2.protocol == later_ || unguarded)
        << "a2.chr does not hold the pair's protocol the later run reported: " << Shows(o.a2.protocol);
  }
  if (!skipped.empty()) GTEST_SKIP() << "the case on ext4: " << skipped;
}

// A writer overtaken after its last look at its record has written its
// image over the later run's: it finds that out afterwards (its record
// gone), and says what a2.chr holds, never that it left the file as the
// later run left it.
TEST_F(OvertakenWriter, WriterOvertakenAtItsImageWriteSaysWhatTheFileHolds) {
  Overtaking o;
  Overtake(Step::ImageWrite, o);
  if (HasFatalFailure()) return;
  EXPECT_NE(o.writerStatus, kExitDone) << o.writerSaid << o.writerJournal;
  ASSERT_TRUE(o.a2.read);
  if (o.a2Now != o.asTheLaterRunLeftIt) {
    EXPECT_FALSE(Has(o.writerSaid, kLeftAsThatRun))
        << "the writer says a2.chr is as the later run left it, but it holds " << Shows(o.a2.protocol) << "\n"
        << o.writerSaid;
    EXPECT_FALSE(Has(o.writerJournal, kLeftAsThatRun)) << o.writerJournal;
    const char* holdsItsOwn = "в хроматограмме записан результат этого расчета";
    EXPECT_TRUE(Has(o.writerSaid, holdsItsOwn)) << o.writerSaid;
    EXPECT_TRUE(Has(o.writerJournal, holdsItsOwn)) << o.writerJournal;
  }
}

// With locks: a run of a1.chr (which has no earlier partner: its verdict is
// "too few files") stopped in its search for a partner, after it read its
// file; meanwhile a run of a2.chr computes the pair and writes it into
// both files. The run of a1.chr then goes on: it writes no verdict over
// the pair's result, and fails saying that the file changed.
TEST_F(OvertakenRun, VerdictIsNotWrittenOverAPairComputedMeanwhile) {
  const std::vector<uint8_t> computed = ProtocolOfRun("a2.chr", kTestDay);
  ASSERT_FALSE(computed.empty());
  Pair();
  ProgramRun first = RunOn("a1.chr", "first.err", false);
  HoldAtStep(first, "open", Path("a2.chr"));
  HeldRun held(first, FifoFolder("first"), false);
  ASSERT_TRUE(held.Holds()) << TextOfFile(first.errors);
  const ProgramRun pair = RunOn("a2.chr", "pair.err", false);
  EXPECT_EQ(EndOf(StartProgram(pair)), kExitDone) << TextOfFile(pair.errors);
  const std::size_t mark = Journal().size();
  EXPECT_TRUE(Has(TextOf(Journal()), kComputed)) << TextOf(Journal());
  const int status = held.LetGo();
  const std::string said = TextOfFile(first.errors), journal = TextOf(Journal(), mark);
  EXPECT_NE(status, kExitDone) << said << journal;
  EXPECT_TRUE(Has(said, kChanged)) << said;
  EXPECT_TRUE(Has(journal, kChanged)) << journal;
  const std::vector<std::pair<const std::vector<uint8_t>*, const char*>> known = {
      {&computed, "the pair's computed protocol"}};
  for (const char* name : {"a1.chr", "a2.chr"}) {
    const std::vector<uint8_t> protocol = AnalysisOf(Path(name)).protocol;
    EXPECT_TRUE(protocol == computed) << name << " lost the pair's result: " << Shown(protocol, known);
  }
}

// With locks, four runs started at once on a pair, two on each file, round
// after round on a fresh pair among a day's other analyses. Whatever order their reads and writes take,
// a file ends with a protocol that a run reported for it (a computed pair,
// or a1.chr's "too few files"), and where a run reported the pair computed
// and written, both files hold a computed protocol of the pair, never the
// "too few files" verdict of a run that read a1.chr before the pair was
// computed.
TEST_F(OvertakenRun, FourRunsAtOnceLeaveWhatTheyReported) {
  // The decision that goes wrong falls between two runs' steps a few
  // milliseconds apart: a few rounds in sixty show it.
  constexpr int kRounds = 60;
  // The protocols a run can write: the pair computed by a run of a2.chr,
  // the pair computed again by a run of a1.chr that names it, and a1.chr's
  // own "too few files" verdict.
  const std::vector<uint8_t> byA2 = ProtocolOfRun("a2.chr", kTestDay);
  const std::vector<uint8_t> byA1 = ProtocolOfRun("a1.chr", kTestDay, false);
  const std::vector<uint8_t> tooFew = ProtocolOfRun("a1.chr", kTestDay);
  ASSERT_FALSE(byA2.empty() || byA1.empty() || tooFew.empty());
  ASSERT_NE(tooFew, byA2);
  ASSERT_NE(tooFew, byA1);
  const std::vector<std::pair<const std::vector<uint8_t>*, const char*>> known = {
      {&byA2, "the pair computed by a run of a2.chr"},
      {&byA1, "the pair computed by a run of a1.chr"},
      {&tooFew, "a1.chr's \"too few files\" verdict"}};
  // Analyses of the morning beside the pair, too old to pair with either,
  // as in a laboratory's folder late in its day: every run's search reads
  // each, between its read of its own file and its verdict.
  constexpr int kMorning = 150;
  Pair();
  for (int i = 0; i < kMorning; ++i) Make("m" + std::to_string(i) + ".chr", "13.12.2026 08:00:00");
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    PairAgain();
    const Analysis a1Before = AnalysisOf(Path("a1.chr")), a2Before = AnalysisOf(Path("a2.chr"));
    std::vector<ProgramRun> runs;
    for (const char* name : {"a1.chr", "a2.chr", "a1.chr", "a2.chr"})
      runs.push_back(RunOn(name, "run" + std::to_string(runs.size()) + ".err", false));
    std::vector<pid_t> pids;
    for (const ProgramRun& run : runs) pids.push_back(StartProgram(run));
    std::string said;
    for (std::size_t i = 0; i < pids.size(); ++i) {
      const int status = EndOf(pids[i]);
      EXPECT_NE(status, kRunHung);
      said += runs[i].file + ": exit " + std::to_string(status) + "\n" + TextOfFile(runs[i].errors);
    }
    const std::string journal = TextOf(Journal());
    const Analysis a1 = AnalysisOf(Path("a1.chr")), a2 = AnalysisOf(Path("a2.chr"));
    ASSERT_TRUE(a1.read && a2.read) << said << journal;
    EXPECT_TRUE(a1.data == a1Before.data) << "a1.chr lost its analysis";
    EXPECT_TRUE(a2.data == a2Before.data) << "a2.chr lost its analysis";
    EXPECT_TRUE(Records().empty());
    const std::string found = std::string("a1.chr holds ") + Shown(a1.protocol, known) + ", a2.chr holds " +
                              Shown(a2.protocol, known) + "\n" + said + journal;
    const bool successReported = Has(journal, kPositive);
    const bool pairReported = Has(journal, kComputedPair);
    const bool tooFewReported = Has(journal, kTooFewForA1);
    if (successReported) {
      EXPECT_TRUE(a1.protocol == byA2 || a1.protocol == byA1) << found;
      EXPECT_TRUE(a2.protocol == byA2 || a2.protocol == byA1) << found;
    }
    for (const std::vector<uint8_t>* p : {&a1.protocol, &a2.protocol}) {
      if (*p == byA2 || *p == byA1) {
        EXPECT_TRUE(pairReported) << found;
      }
      if (*p == tooFew) {
        EXPECT_TRUE(tooFewReported) << found;
      }
    }
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace vestra
