// The real program on chromatograms whose stored pairs the data system
// broke: a stored parallel that another pair has taken since is not the
// run's partner, and a file torn by a write-back cut off under another of
// its names gets nothing through this one. Method 3, no archive, no block:
// the exit status is the run's state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "engine/chromfile.h"
#include "engine/chromrecords.h"
#include "engine/globals.h"
#include "engine/pathnames.h"
#include "sharedstate/gaschrom.h"
#include "sharedstate/programrun.h"
#include "sharedstate/runjournal.h"
#include "shell/core/autorun.h"
#include "support/tempfolder.h"
#include "tools/chromsim/chromdesc.h"

namespace vestra {
namespace {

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

class AutoRunStoredPair : public InProcessRunTest {
 protected:
  void SetUp() override {
    InProcessRunTest::SetUp();
    UseMethodWithoutArchive(3);
  }
  void MakeAt(const std::string& path, const Chrom& c) {
    const std::string desc = root_.File("desc.txt");
    std::ofstream(desc) << Describe(c);
    std::string error;
    ASSERT_TRUE(chromsim::MakeChromFile(desc, path, error)) << error;
  }
  void Make(const std::string& name, const Chrom& c) { MakeAt(Path(name), c); }
  ProgramRun RunOf(const std::string& path) {
    ProgramRun run;
    run.file = path;
    run.home = Home();
    run.errors = root_.File(FileNameOfPath(path) + ".err");
    return run;
  }
  // Runs the program on the file at `path` to its end; its exit status, and
  // its error output into `said`.
  int RunAt(const std::string& path, std::string& said) {
    const ProgramRun run = RunOf(path);
    const int status = EndOf(StartProgram(run));
    said = TextOfFile(run.errors);
    return status;
  }
  int RunOn(const std::string& name, std::string& said) { return RunAt(Path(name), said); }
  std::string Journal() const {
    std::string text;
    for (const TChromEvent& e : ReadRunJournal(Home())) text += e.Text + "\n";
    return text;
  }
  // Every computed chromatogram of the folder names a partner of the folder
  // that names it back; the broken pairs, one a line.
  std::string HalfPairs() const {
    std::string broken;
    for (const auto& e : std::filesystem::directory_iterator(Folder())) {
      const std::string name = e.path().filename().string();
      if (e.path().extension() != ".chr") continue;
      const INFORM_CHROM h = HeaderOf(e.path().string());
      if (h.bCalculated == 0) continue;
      const std::string partner = PartnerName(h);
      const bool back = !partner.empty() && std::filesystem::exists(Path(partner)) &&
                        HeaderOf(Path(partner)).bCalculated != 0 && PartnerName(HeaderOf(Path(partner))) == name;
      if (!back) broken += name + " names " + (partner.empty() ? "nothing" : partner) + "\n";
    }
    return broken;
  }
};

// c.chr and b.chr computed as a pair; the data system renames a new
// analysis b' over b.chr, and a run computes b' with a.chr. A run on c.chr
// then finds its stored parallel b.chr computed with a.chr: it does not take
// it, writes nothing into it and says so; it searches the folder as for a
// stored parallel that is gone. With another analysis there it computes c
// with that one; without, it has too few chromatograms, and its error
// protocol leaves c.chr computed no more. Either way every computed file
// names a partner that names it back, and the pair b'+a stands.
TEST_F(AutoRunStoredPair, StoredParallelComputedWithAnotherFileIsNotTaken) {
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
    EXPECT_EQ(HalfPairs(), "") << Journal();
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
TEST_F(AutoRunStoredPair, TornFileReachedThroughAnotherHardLinkGetsNothing) {
  Clear();
  ASSERT_NO_FATAL_FAILURE(Make("a.chr", {.time = "13.12.2026 10:15:00"}));
  ASSERT_NO_FATAL_FAILURE(Make("b.chr", {.time = "13.12.2026 10:20:00"}));
  const std::string backup = root_.File("Копия");
  std::filesystem::create_directories(backup);
  ASSERT_EQ(link(Path("b.chr").c_str(), (backup + "/b.chr").c_str()), 0);
  ASSERT_TRUE(ReadChromFile(Path("b.chr")));
  const std::vector<uint8_t> comps = ChromFile.CompTable(), peaks = ChromFile.DetectorTables();
  FreeChromFile();
  ASSERT_TRUE(KillInWriteBack(RunOf(Path("b.chr")), root_.Folder()));
  ASSERT_EQ(Records().size(), 1u) << "the killed run left no undo record";
  const std::vector<unsigned char> torn = ReadBytes(Path("b.chr"));
  std::string said;
  EXPECT_EQ(RunAt(backup + "/b.chr", said), kExitUnreadable) << said << Journal();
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
