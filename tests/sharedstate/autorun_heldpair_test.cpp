// A re-run of a computed pair whose other file cannot be used: held by
// another program past the wait's bound, or kept unread by an undo record
// this version cannot play back. The real program, with a wait bound of
// 1.5 s; a.chr 10:15 and b.chr 10:20 computed as a pair, c.chr 10:10 of the
// same kind beside them. The run is the operation's failure on a.chr: no
// other analysis stands in for it, nothing is written into any file, the
// stored pairs stay as they were.
// And a new pair whose partner the calculation cannot read the first time
// and can later (a passing I/O error on one open, made by the preloaded
// tests/support/writesteps.c): the run fails on the partner's read rather
// than compute a pair whose checks were never made.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "engine/chromstore/chromrecords.h"
#include "engine/chromstore/chromundo.h"
#include "sharedstate/gaschrom.h"
#include "sharedstate/programrun.h"
#include "sharedstate/runjournal.h"
#include "shell/core/autorun.h"
#include "shell/core/settings.h"
#include "support/lockholder.h"
#include "support/tempfolder.h"
#include "support/writesteptrace.h"
#include "tools/chromsim/chromdesc.h"

namespace vestra {
namespace {

constexpr const char* kBoundMs = "1500";

class AutoRunHeldPair : public InProcessRunTest {
 protected:
  void SetUp() override {
    InProcessRunTest::SetUp();
    UseMethodWithoutArchive(3);
  }
  void Make(const std::string& name, const Chrom& c, const std::string& extra = "") {
    const std::string desc = root_.File(name + ".txt");
    std::ofstream(desc) << extra << Describe(c);
    std::string error;
    ASSERT_TRUE(chromsim::MakeChromFile(desc, Path(name), error)) << error;
  }
  // Runs the program on b.chr; its exit status, its error output.
  int RunOnB(bool additional, std::string& said) {
    ProgramRun run;
    run.file = Path("b.chr");
    run.home = Home();
    run.errors = root_.File("run.err");
    run.env = {std::string("VESTRA_CHROM_LOCK_WAIT_MS=") + kBoundMs};
    run.additional = additional;
    const int status = EndOf(StartProgram(run));
    said = TextOfFile(run.errors);
    return status;
  }
  std::string Journal() const {
    std::string text;
    for (const TChromEvent& e : ReadRunJournal(Home())) text += e.Text + "\n";
    return text;
  }
  // The undo record's name of the file `name`.
  std::string RecordOf(const std::string& name) const {
    struct stat st {};
    EXPECT_EQ(::stat(Path(name).c_str(), &st), 0);
    return Path(ChromUndoName(st.st_ino));
  }
};

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// What keeps a.chr from the run.
enum class Keep { Lock, LaterVersionRecord, LinkRecord };

TEST_F(AutoRunHeldPair, StoredParallelThatCannotBeUsedFailsTheRunAndChangesNoFile) {
  struct Case {
    Keep keep;
    bool additional;  // "/A"; c.chr was computed in a negative pair
    bool withC;       // c.chr lies beside the pair
  };
  const std::vector<Case> cases = {
      {Keep::Lock, false, true},
      {Keep::Lock, true, true},
      {Keep::Lock, false, false},
      {Keep::LaterVersionRecord, false, true},
      {Keep::LaterVersionRecord, true, true},
      {Keep::LaterVersionRecord, false, false},
      {Keep::LinkRecord, false, true},
      {Keep::LinkRecord, true, true},
  };
  const std::map<Keep, const char*> keeps = {
      {Keep::Lock, "a.chr held"},
      {Keep::LaterVersionRecord, "a.chr kept by a later version's record"},
      {Keep::LinkRecord, "a.chr kept by a link under its record's name"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(keeps.at(c.keep)) + (c.additional ? ", /R /A" : ", /R") +
                 (c.withC ? ", c.chr beside" : ", no other analysis"));
    Clear();
    ASSERT_NO_FATAL_FAILURE(Make("a.chr", {.time = "13.12.2026 10:15:00", .parallel1 = "b.chr", .calculated = 1}));
    ASSERT_NO_FATAL_FAILURE(Make("b.chr", {.time = "13.12.2026 10:20:00", .parallel1 = "a.chr", .calculated = 1}));
    if (c.withC) {
      if (c.additional)
        ASSERT_NO_FATAL_FAILURE(Make("c.chr", {.time = "13.12.2026 10:10:00", .parallel1 = "x.chr", .calculated = 1},
                                     "bResultNegative=1\n"));
      else
        ASSERT_NO_FATAL_FAILURE(Make("c.chr", {.time = "13.12.2026 10:10:00"}));
    }
    std::unique_ptr<testsupport::LockHolder> holder;
    std::string cause;
    const std::string record = RecordOf("a.chr");
    switch (c.keep) {
      case Keep::Lock:
        holder = std::make_unique<testsupport::LockHolder>(Path("a.chr"), [](int) {}, [](int) {});
        ASSERT_TRUE(holder->held());
        cause = "файл занят другой программой и не освободился за 2 с";
        break;
      case Keep::LaterVersionRecord: {
        std::vector<char> bytes(700, '\x5a');
        std::memcpy(bytes.data(), "VESTRAU9", 8);
        std::ofstream(record, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_EQ(chmod(record.c_str(), 0600), 0);
        cause = "файл отката прерванной записи " + record;
        break;
      }
      case Keep::LinkRecord:
        ASSERT_EQ(symlink("elsewhere", record.c_str()), 0);
        cause = "файл отката прерванной записи " + record;
        break;
    }
    std::map<std::string, std::vector<unsigned char>> before;
    for (const char* name : {"a.chr", "b.chr", "c.chr"})
      if (std::filesystem::exists(Path(name))) before[name] = ReadBytes(Path(name));
    std::string said;
    const int status = RunOnB(c.additional, said);
    holder.reset();
    const std::string journal = Journal();
    EXPECT_EQ(status, kExitFailed) << said << journal;
    const std::string failure = "Ошибка чтения файла хроматограммы a.chr: " + cause;
    EXPECT_NE(said.find(failure), std::string::npos) << said;
    EXPECT_EQ(Count(journal, failure), 1u) << journal;
    EXPECT_EQ(Count(journal, "Выполнен расчет"), Count(journal, failure)) << "no verdict: " << journal;
    EXPECT_EQ(Count(journal, "Для расчета нет требуемого количества файлов хроматограмм"), 0u) << journal;
    EXPECT_EQ(Count(said + journal, "c.chr"), 0u) << said << journal;
    for (const auto& [name, bytes] : before) EXPECT_TRUE(ReadBytes(Path(name)) == bytes) << name << " changed";
  }
}

// The run's own file held shared by another program while the run would
// write its result back: the run fails on its own file and writes nothing
// into the partner it read.
TEST_F(AutoRunHeldPair, OwnFileHeldAtItsWriteBackWritesNothingIntoThePartner) {
  Clear();
  ASSERT_NO_FATAL_FAILURE(Make("a.chr", {.time = "13.12.2026 10:15:00"}));
  ASSERT_NO_FATAL_FAILURE(Make("b.chr", {.time = "13.12.2026 10:20:00"}));
  const std::vector<unsigned char> a = ReadBytes(Path("a.chr")), b = ReadBytes(Path("b.chr"));
  testsupport::LockHolder holder(Path("b.chr"), [](int) {}, [](int) {}, LOCK_SH);
  ASSERT_TRUE(holder.held());
  std::string said;
  const int status = RunOnB(false, said);
  holder.Release();
  const std::string journal = Journal();
  EXPECT_EQ(status, kExitFailed) << said << journal;
  const std::string failure =
      "Ошибка записи расчета в хроматограмму b.chr: файл занят другой программой и не освободился за 2 с";
  EXPECT_NE(said.find(failure), std::string::npos) << said;
  EXPECT_EQ(Count(journal, failure), 1u) << journal;
  EXPECT_EQ(Count(journal, "протокола ошибки"), 0u) << journal;
  EXPECT_TRUE(ReadBytes(Path("a.chr")) == a) << "the partner changed";
  EXPECT_TRUE(ReadBytes(Path("b.chr")) == b) << "the run's own file changed";
}

using testsupport::StepsOfTrace;

// The number (from 1) of the step at which a run on c.chr opens its partner
// b.chr for the calculation's first read of it, or 0. The search for the
// partner opens c.chr and then b.chr for their headers; the calculation then
// reads the operation's files in order, the run's own first: its first open
// of b.chr is the first one after an open of c.chr that follows the search's
// open of b.chr. Later passes and the write-back open both files again.
std::size_t FirstCalculationOpenOfPartner(const std::vector<std::string>& steps) {
  const auto from = [&](std::size_t at, const char* step) {
    return static_cast<std::size_t>(std::find(steps.begin() + static_cast<std::ptrdiff_t>(std::min(at, steps.size())),
                                              steps.end(), step) -
                                    steps.begin());
  };
  const std::size_t searched = from(0, "open b.chr");
  const std::size_t own = from(searched + 1, "open c.chr");
  const std::size_t partner = from(own + 1, "open b.chr");
  return partner < steps.size() ? partner + 1 : 0;
}

// Whether the chromatogram `path` holds a computed result (bCalculated) or
// names a parallel (szParallel1): what a computed pair leaves in each file.
std::string PairedIn(const std::string& path) {
  const std::vector<unsigned char> bytes = ReadBytes(path);
  INFORM_CHROM h{};
  if (bytes.size() < sizeof h) return "unreadable";
  std::memcpy(&h, bytes.data(), sizeof h);
  std::string paired;
  if (h.bCalculated != 0) paired += "computed";
  const std::string parallel = Cp1251ToUtf8(FieldText(h.szParallel1));
  if (!parallel.empty()) paired += (paired.empty() ? "" : ", ") + std::string("names ") + parallel;
  return paired;
}

// A run on c.chr (10:20:30, gas mixture mix.grd) whose partner b.chr (10:20)
// names another gas mixture (other.grd). With nothing failing the run
// refuses the pair for the mixtures. When the calculation's first read of
// b.chr fails (EIO on that one open, a passing I/O error) and its later
// reads succeed, the mixtures were never compared: the run fails on b.chr's
// read rather than compute the pair. Either way neither file is computed.
TEST_F(AutoRunHeldPair, PartnerUnreadableAtTheFirstReadOfTheCalculationFailsTheRun) {
  struct Case {
    const char* what;
    bool failFirstRead;   // EIO on the calculation's first open of b.chr
    std::string failure;  // in the error output, once in the journal
    std::string notSaid;  // nowhere
  };
  const std::vector<Case> cases = {
      {"nothing fails", false, "В хроматограммах разные файлы поверочной газовой смеси - mix.grd и other.grd",
       "Ошибка чтения"},
      {"the first read of b.chr fails", true, "Ошибка чтения файла хроматограммы b.chr", "разные файлы"},
  };
  // Found in the run with nothing failing, the first case.
  std::size_t firstRead = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    ASSERT_NO_FATAL_FAILURE(Make("c.chr", {.time = "13.12.2026 10:20:30"}));
    ASSERT_NO_FATAL_FAILURE(Make("b.chr", {.time = "13.12.2026 10:20:00", .mixFile = "other.grd"}));
    const std::string trace = root_.File("trace");
    std::filesystem::remove(trace);
    ProgramRun run;
    run.file = Path("c.chr");
    run.home = Home();
    run.errors = root_.File("run.err");
    run.preload = "libvestra_writesteps.so";
    run.env = {"VESTRA_STEPS_FOLDER=" + Folder(), "VESTRA_STEPS_TRACE=" + trace};
    if (c.failFirstRead) {
      ASSERT_NE(firstRead, 0u);
      run.env.push_back("VESTRA_STEPS_AT=" + std::to_string(firstRead));
      run.env.push_back("VESTRA_STEPS_DO=fail");
    }
    const int status = EndOf(StartProgram(run));
    const std::string said = TextOfFile(run.errors), journal = Journal(), steps = TextOfFile(trace);
    if (!c.failFirstRead) {
      firstRead = FirstCalculationOpenOfPartner(StepsOfTrace(steps));
      ASSERT_NE(firstRead, 0u) << "no first read of b.chr by the calculation:\n" << steps;
    } else {
      // The step made to fail is the one found: an open of b.chr.
      const std::vector<std::string> made = StepsOfTrace(steps.substr(0, steps.find("\nfailed\n") + 1));
      ASSERT_NE(steps.find("\nfailed\n"), std::string::npos) << steps;
      ASSERT_EQ(made.size(), firstRead) << steps;
      ASSERT_EQ(made.back(), "open b.chr") << steps;
    }
    EXPECT_EQ(status, kExitFailed) << said << journal;
    EXPECT_NE(Count(said, c.failure), 0u) << "the error output: " << said;
    EXPECT_EQ(Count(journal, c.failure), 1u) << journal;
    EXPECT_EQ(Count(said + journal, c.notSaid), 0u) << said << journal;
    EXPECT_EQ(Count(journal, "Результат проверки приемлемости"), 0u) << journal;
    for (const char* name : {"c.chr", "b.chr"}) EXPECT_EQ(PairedIn(Path(name)), "") << name;
  }
}

}  // namespace
}  // namespace vestra
