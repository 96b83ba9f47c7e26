// The real program's write-back of a pair while the data system or another
// run changes the files between the run's read and its writes: a run writes
// only into the files it read, under the names it read them, while each
// still holds what it read, and it writes its pair whole or not at all; a
// stored parallel that another pair has taken since is not its partner, and
// a file torn under another of its names gets nothing through this one.
// Method 3, no archive, no block: the exit status is the run's state.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "engine/chromstore/chromfile.h"
#include "engine/chromstore/chromrecords.h"
#include "engine/pathnames.h"
#include "sharedstate/gaschrom.h"
#include "sharedstate/programrun.h"
#include "sharedstate/runjournal.h"
#include "shell/core/autorun.h"
#include "support/tempfolder.h"
#include "tools/chromsim/chromdesc.h"

namespace vestra {
namespace {

const char* const kChanged = "хроматограмма изменена другой программой во время расчета";

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The bytes under a name: a regular file's, "-" for none, "|" for another kind.
std::vector<unsigned char> BytesUnder(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return {'-'};
  if (!S_ISREG(st.st_mode)) return {'|'};
  return ReadBytes(path);
}

// The header of the chromatogram at `path` as its bytes give it (zero
// beyond them).
INFORM_CHROM HeaderOf(const std::string& path) {
  INFORM_CHROM h{};
  const std::vector<unsigned char> bytes = ReadBytes(path);
  std::memcpy(&h, bytes.data(), std::min(bytes.size(), sizeof h));
  return h;
}

// The file name a header stores as its first parallel.
std::string PartnerName(const INFORM_CHROM& h) { return FileNameOfPath(Cp1251ToUtf8(FieldText(h.szParallel1))); }

// The computed chromatograms of `folder` that name no partner of the folder
// naming them back, one a line.
std::string HalfPairsIn(const std::string& folder) {
  std::string broken;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() != ".chr") continue;
    const INFORM_CHROM h = HeaderOf(e.path().string());
    if (h.bCalculated == 0) continue;
    const std::string partner = PartnerName(h), at = folder + "/" + partner;
    const bool back = !partner.empty() && std::filesystem::exists(at) && HeaderOf(at).bCalculated != 0 &&
                      PartnerName(HeaderOf(at)) == name;
    if (!back) broken += name + " names " + (partner.empty() ? "nothing" : partner) + "\n";
  }
  return broken;
}

class AutoRunPairWhole : public InProcessRunTest {
 protected:
  void SetUp() override {
    InProcessRunTest::SetUp();
    UseMethodWithoutArchive(3);
  }
  // The chromatogram `c` made at `path`.
  void MakeAt(const std::string& path, const Chrom& c) {
    const std::string desc = root_.File("desc.txt");
    std::ofstream(desc) << Describe(c);
    std::string error;
    ASSERT_TRUE(chromsim::MakeChromFile(desc, path, error)) << error;
  }
  void Make(const std::string& name, const Chrom& c) { MakeAt(Path(name), c); }
  ProgramRun RunOf(const std::string& name) {
    ProgramRun run;
    run.file = Path(name);
    run.home = Home();
    run.errors = root_.File(name + ".err");
    return run;
  }
  // Runs the program on `name` to its end; its exit status, its error output.
  int RunOn(const std::string& name, std::string& said) {
    const ProgramRun run = RunOf(name);
    const int status = EndOf(StartProgram(run));
    said = TextOfFile(run.errors);
    return status;
  }
  std::string Journal() const {
    std::string text;
    for (const TChromEvent& e : ReadRunJournal(Home())) text += e.Text + "\n";
    return text;
  }
  // Writes `bytes` into the file under `name` in place (the same file).
  void RewriteInPlace(const std::string& name, const std::vector<unsigned char>& bytes) {
    const int fd = open(Path(name).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
};

// What the data system does between the run's read and its first exclusive
// lock of a chromatogram.
enum class Meanwhile {
  NewAnalysisOverThePartner,   // another analysis (10:17) renamed over a.chr
  PartnerEmptied,              // a.chr cut to nothing
  PartnerMovedAway,            // a.chr moved to another name
  FifoUnderThePartnersName,    // a FIFO now under a.chr
  ReprocessedOverTheOwnFile,   // a re-processed b.chr renamed over b.chr
};

// a.chr 10:15 and b.chr 10:20, none computed; the run on b.chr has read
// both and is stopped before its first exclusive lock, or once its own
// file's new image is in the file. Whatever the data system did to one of
// the names meanwhile, the run leaves no file written: the files under both
// names and the files it read keep their bytes, it fails (exit 4) saying
// which file was changed, and writes no error protocol.
TEST_F(AutoRunPairWhole, NameReplacedEmptiedOrMovedBeforeTheWritesGetsNothingOfThePair) {
  const struct {
    const char* what;
    Meanwhile meanwhile;
    bool afterItsOwnWrite;  // held once b.chr's new header is written
    const char* changed;    // the file the run names
  } cases[] = {
      {"a new analysis renamed over the partner", Meanwhile::NewAnalysisOverThePartner, false, "a.chr"},
      {"a new analysis renamed over the partner after the run's own write", Meanwhile::NewAnalysisOverThePartner,
       true, "a.chr"},
      {"the partner emptied", Meanwhile::PartnerEmptied, false, "a.chr"},
      {"the partner moved away", Meanwhile::PartnerMovedAway, false, "a.chr"},
      {"a FIFO under the partner's name", Meanwhile::FifoUnderThePartnersName, false, "a.chr"},
      {"a re-processed file renamed over the run's own", Meanwhile::ReprocessedOverTheOwnFile, false, "b.chr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    ASSERT_NO_FATAL_FAILURE(Make("a.chr", {.time = "13.12.2026 10:15:00"}));
    ASSERT_NO_FATAL_FAILURE(Make("b.chr", {.time = "13.12.2026 10:20:00"}));
    const std::vector<unsigned char> a = ReadBytes(Path("a.chr")), b = ReadBytes(Path("b.chr"));
    // The files the run read stay reachable under second names.
    ASSERT_EQ(link(Path("a.chr").c_str(), Path("a.read").c_str()), 0);
    ASSERT_EQ(link(Path("b.chr").c_str(), Path("b.read").c_str()), 0);
    ProgramRun run = RunOf("b.chr");
    if (!c.afterItsOwnWrite) run.env.push_back("VESTRA_HOLD_AT=lock");
    HeldRun held(run, root_.Folder(), c.afterItsOwnWrite);
    ASSERT_TRUE(held.Holds());
    switch (c.meanwhile) {
      case Meanwhile::NewAnalysisOverThePartner:
        ASSERT_NO_FATAL_FAILURE(MakeAt(Path("a.new"), {.time = "13.12.2026 10:17:00", .ethane = 3.3}));
        ASSERT_EQ(std::rename(Path("a.new").c_str(), Path("a.chr").c_str()), 0);
        break;
      case Meanwhile::PartnerEmptied:
        ASSERT_EQ(truncate(Path("a.chr").c_str(), 0), 0);
        break;
      case Meanwhile::PartnerMovedAway:
        ASSERT_EQ(unlink(Path("a.chr").c_str()), 0);
        break;
      case Meanwhile::FifoUnderThePartnersName:
        ASSERT_EQ(unlink(Path("a.chr").c_str()), 0);
        ASSERT_EQ(mkfifo(Path("a.chr").c_str(), 0644), 0);
        break;
      case Meanwhile::ReprocessedOverTheOwnFile:
        ASSERT_NO_FATAL_FAILURE(MakeAt(Path("b.new"), {.time = "13.12.2026 10:20:00", .ethane = 3.2}));
        ASSERT_EQ(std::rename(Path("b.new").c_str(), Path("b.chr").c_str()), 0);
        break;
    }
    const bool ownName = c.meanwhile == Meanwhile::ReprocessedOverTheOwnFile;
    const std::vector<unsigned char> underA = ownName ? a : BytesUnder(Path("a.chr"));
    const std::vector<unsigned char> underB = ownName ? BytesUnder(Path("b.chr")) : b;
    const std::vector<unsigned char> readA = c.meanwhile == Meanwhile::PartnerEmptied ? std::vector<unsigned char>{} : a;
    const int status = held.LetGo();
    const std::string said = TextOfFile(run.errors), journal = Journal();
    EXPECT_EQ(status, kExitFailed) << said << journal;
    const std::string failure = std::string("Ошибка записи расчета в хроматограмму ") + c.changed + ": " + kChanged;
    EXPECT_NE(said.find(failure), std::string::npos) << said;
    EXPECT_EQ(Count(journal, failure), 1u) << journal;
    EXPECT_EQ(Count(journal, "протокола ошибки"), 0u) << journal;
    EXPECT_TRUE(BytesUnder(Path("a.chr")) == underA) << "the file under a.chr was written";
    EXPECT_TRUE(BytesUnder(Path("b.chr")) == underB) << "the file under b.chr was written";
    EXPECT_TRUE(ReadBytes(Path("a.read")) == readA) << "the a.chr the run read was written";
    EXPECT_TRUE(ReadBytes(Path("b.read")) == b) << "the b.chr the run read was written";
    EXPECT_TRUE(Records().empty());
  }
}

// b.chr computed with a.chr, which is being written anew (empty) when the
// run on b.chr reads it: the run fails on a.chr. Before its error protocol
// is written, the data system has written a.chr whole, naming b.chr. The run
// did not read that a.chr: it gets no error protocol; nor does the run's own
// file, whose partner the run could not read (it may hold a computed pair,
// as it does now).
TEST_F(AutoRunPairWhole, StoredParallelTakenUnreadGetsNoErrorProtocol) {
  Clear();
  ASSERT_NO_FATAL_FAILURE(Make("b.chr", {.time = "13.12.2026 10:20:00", .parallel1 = "a.chr", .calculated = 1}));
  ASSERT_NO_FATAL_FAILURE(MakeAt(root_.File("a.whole"), {.time = "13.12.2026 10:15:00", .parallel1 = "b.chr",
                                                         .calculated = 1}));
  const std::vector<unsigned char> whole = ReadBytes(root_.File("a.whole"));
  const std::vector<unsigned char> b = ReadBytes(Path("b.chr"));
  std::ofstream(Path("a.chr")).close();
  ProgramRun run = RunOf("b.chr");
  // Held at the error protocol's exclusive lock of a.chr.
  run.env.push_back("VESTRA_HOLD_AT=lock");
  HeldRun held(run, root_.Folder(), false);
  ASSERT_TRUE(held.Holds());
  ASSERT_NO_FATAL_FAILURE(RewriteInPlace("a.chr", whole));
  const int status = held.LetGo();
  const std::string said = TextOfFile(run.errors), journal = Journal();
  EXPECT_EQ(status, kExitFailed) << said << journal;
  EXPECT_NE(said.find("Ошибка чтения файла хроматограммы a.chr"), std::string::npos) << said;
  EXPECT_TRUE(ReadBytes(Path("a.chr")) == whole) << "the error protocol went into a file the run did not read";
  EXPECT_TRUE(ReadBytes(Path("b.chr")) == b) << "the error protocol went into a file that may hold a computed pair";
  EXPECT_EQ(Count(journal, "протокола ошибки"), 0u) << journal;
}

// a.chr 10:15, b.chr 10:20, c.chr 10:20:30, none computed. The run on
// c.chr (pair c+b) has read its files and is stopped before its first
// exclusive lock; the run on b.chr computes b+a meanwhile. The run on c.chr
// then finds b.chr changed and writes nothing, not even into c.chr: no half
// pair. Re-run on c.chr, as one does after a failed run, it finds no
// partner, and the pair b+a that a run reported stands, byte for byte.
TEST_F(AutoRunPairWhole, RunOvertakenAtThePartnerLeavesNoHalfPairForItsReRun) {
  Clear();
  ASSERT_NO_FATAL_FAILURE(Make("a.chr", {.time = "13.12.2026 10:15:00"}));
  ASSERT_NO_FATAL_FAILURE(Make("b.chr", {.time = "13.12.2026 10:20:00"}));
  ASSERT_NO_FATAL_FAILURE(Make("c.chr", {.time = "13.12.2026 10:20:30"}));
  const std::vector<unsigned char> c = ReadBytes(Path("c.chr"));
  ProgramRun onC = RunOf("c.chr");
  onC.env.push_back("VESTRA_HOLD_AT=lock");
  HeldRun held(onC, root_.Folder(), false);
  ASSERT_TRUE(held.Holds());
  std::string saidB;
  ASSERT_EQ(RunOn("b.chr", saidB), kExitDone) << saidB << Journal();
  const std::vector<unsigned char> a = ReadBytes(Path("a.chr")), b = ReadBytes(Path("b.chr"));
  const int status = held.LetGo();
  const std::string saidC = TextOfFile(onC.errors);
  EXPECT_EQ(status, kExitFailed) << saidC << Journal();
  EXPECT_NE(saidC.find(std::string("Ошибка записи расчета в хроматограмму b.chr: ") + kChanged), std::string::npos)
      << saidC;
  EXPECT_TRUE(ReadBytes(Path("c.chr")) == c) << "the run that wrote nothing of its pair left c.chr computed";
  EXPECT_TRUE(ReadBytes(Path("b.chr")) == b && ReadBytes(Path("a.chr")) == a) << "the pair b+a changed";
  std::string said;
  RunOn("c.chr", said);
  EXPECT_TRUE(ReadBytes(Path("b.chr")) == b) << "the re-run wrote over the pair b+a: " << said;
  EXPECT_TRUE(ReadBytes(Path("a.chr")) == a) << "the re-run wrote over the pair b+a: " << said;
}

// c.chr and b.chr computed as a pair; the data system renames a new
// analysis b' over b.chr, and a run computes b' with a.chr. A run on c.chr
// then finds its stored parallel b.chr computed with a.chr: it does not take
// it, writes nothing into it and says so; it searches the folder as for a
// stored parallel that is gone. With another analysis there it computes c
// with that one; without, it has too few chromatograms, and its error
// protocol leaves c.chr computed no more. Either way every computed file
// names a partner that names it back, and the pair b'+a stands.
TEST_F(AutoRunPairWhole, StoredParallelComputedWithAnotherFileIsNotTaken) {
  const struct {
    const char* what;
    bool anotherAnalysis;  // d.chr, 10:18, beside them
    int status;            // of the run on c.chr
  } cases[] = {
      {"no other analysis: too few", false, kExitDone},
      {"another analysis: computed with it", true, kExitDone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    ASSERT_NO_FATAL_FAILURE(Make("a.chr", {.time = "13.12.2026 10:10:00"}));
    ASSERT_NO_FATAL_FAILURE(Make("b.chr", {.time = "13.12.2026 10:15:00"}));
    ASSERT_NO_FATAL_FAILURE(Make("c.chr", {.time = "13.12.2026 10:20:00"}));
    std::string said;
    ASSERT_EQ(RunOn("c.chr", said), kExitDone) << said << Journal();
    ASSERT_EQ(PartnerName(HeaderOf(Path("c.chr"))), "b.chr") << Journal();
    ASSERT_EQ(PartnerName(HeaderOf(Path("b.chr"))), "c.chr") << Journal();
    // The data system's new analysis b' under b.chr, computed with a.chr.
    ASSERT_NO_FATAL_FAILURE(MakeAt(Path("b.new"), {.time = "13.12.2026 10:30:00", .ethane = 3.3}));
    ASSERT_EQ(std::rename(Path("b.new").c_str(), Path("b.chr").c_str()), 0);
    ASSERT_EQ(RunOn("b.chr", said), kExitDone) << said << Journal();
    ASSERT_EQ(PartnerName(HeaderOf(Path("b.chr"))), "a.chr") << Journal();
    ASSERT_EQ(PartnerName(HeaderOf(Path("a.chr"))), "b.chr") << Journal();
    if (c.anotherAnalysis) {
      ASSERT_NO_FATAL_FAILURE(Make("d.chr", {.time = "13.12.2026 10:18:00"}));
    }
    const std::vector<unsigned char> a = ReadBytes(Path("a.chr")), b = ReadBytes(Path("b.chr"));
    EXPECT_EQ(RunOn("c.chr", said), c.status) << said << Journal();
    EXPECT_TRUE(ReadBytes(Path("b.chr")) == b) << "the re-run wrote into the pair b'+a";
    EXPECT_TRUE(ReadBytes(Path("a.chr")) == a) << "the re-run wrote into the pair b'+a";
    EXPECT_EQ(HalfPairsIn(Folder()), "") << Journal();
    EXPECT_NE(Journal().find("Хроматограмма b.chr не взята в пару к c.chr: она рассчитана в паре с a.chr"),
              std::string::npos)
        << Journal();
    const INFORM_CHROM own = HeaderOf(Path("c.chr"));
    if (c.anotherAnalysis) {
      EXPECT_EQ(own.bCalculated, 1);
      EXPECT_EQ(PartnerName(own), "d.chr");
    } else {
      EXPECT_EQ(own.bCalculated, 0) << "c.chr stays computed naming b.chr";
      EXPECT_NE(Journal().find("Для расчета нет требуемого количества файлов хроматограмм"), std::string::npos);
    }
  }
}

// a.chr and b.chr in the instrument's folder, b.chr hard-linked into a
// backup folder. A run on b.chr is killed in the middle of its write-back:
// b.chr holds the new protocol behind the old header, and its undo record
// lies beside the name written. A run through the backup's name finds no
// record there and reads a torn file: it writes nothing into it (no error
// protocol either) and says the file cannot be read. The next run through
// the first name then plays the record back and computes the pair from the
// analysis as it was, every table of it kept.
TEST_F(AutoRunPairWhole, TornFileReachedThroughAnotherHardLinkGetsNothing) {
  Clear();
  ASSERT_NO_FATAL_FAILURE(Make("a.chr", {.time = "13.12.2026 10:15:00"}));
  ASSERT_NO_FATAL_FAILURE(Make("b.chr", {.time = "13.12.2026 10:20:00"}));
  const std::string backup = root_.File("Копия");
  std::filesystem::create_directories(backup);
  ASSERT_EQ(link(Path("b.chr").c_str(), (backup + "/b.chr").c_str()), 0);
  ASSERT_TRUE(ReadChromFile(Path("b.chr")));
  const std::vector<uint8_t> comps = ChromFile.CompTable(), peaks = ChromFile.DetectorTables();
  FreeChromFile();
  ASSERT_TRUE(KillInWriteBack(RunOf("b.chr"), root_.Folder()));
  ASSERT_FALSE(Records().empty()) << "the killed run left no undo record";
  const std::vector<unsigned char> torn = ReadBytes(Path("b.chr"));
  std::string said;
  ProgramRun throughBackup = RunOf("b.chr");
  throughBackup.file = backup + "/b.chr";
  EXPECT_EQ(EndOf(StartProgram(throughBackup)), kExitUnreadable) << TextOfFile(throughBackup.errors) << Journal();
  said = TextOfFile(throughBackup.errors);
  EXPECT_TRUE(ReadBytes(Path("b.chr")) == torn) << "the run through the backup's name wrote into the torn file";
  EXPECT_NE(said.find("Ошибка чтения файла хроматограммы b.chr"), std::string::npos) << said;
  EXPECT_EQ(RunOn("b.chr", said), kExitDone) << said << Journal();
  EXPECT_EQ(Journal().find("изменен после прерванной записи"), std::string::npos) << Journal();
  ASSERT_TRUE(ReadChromFile(Path("b.chr")));
  EXPECT_TRUE(ChromFile.CompTable() == comps) << "the analysis's component table is gone";
  EXPECT_TRUE(ChromFile.DetectorTables() == peaks) << "the analysis's peak tables are gone";
  EXPECT_EQ(ChromFile.Header().bCalculated, 1);
  FreeChromFile();
  EXPECT_TRUE(Records().empty());
}

}  // namespace
}  // namespace vestra
