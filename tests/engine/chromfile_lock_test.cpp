// Reads and write-backs of a chromatogram while another process holds the
// file: a helper process takes the lock, the read or write-back must wait for
// it, and what it writes must be built from the file as the helper left it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "engine/chromstore/chromfile.h"
#include "engine/globals.h"
#include "support/chromfixture.h"
#include "support/lockholder.h"
#include "support/tempfolder.h"
#include "tools/chromsim/chromdesc.h"

namespace cs = vestra::chromsim;
using testsupport::LockHolder;
using testsupport::Replace;
using testsupport::RunWhileHeld;

namespace {

std::string Description(const std::string& sample, double ethane, const std::string& protocol) {
  return "bModel=5\ndtAnalysis=01.02.2026 10:11:12\nszSample=" + sample +
         "\niGroupCount=0\niGroupRecSize=20\nbExtraTable=1\niLastCount=2\n"
         "[components]\nМетан; 90,5; 1000; 100; 0\nЭтан; " + std::to_string(ethane).replace(1, 1, ",") +
         "; 200; 20; 0\n[result]\nbCalcGroup=2\nbGasType=9\n[signal]\nchannels=1\npoints=40\n"
         "[protocol]\n" + protocol + "\n[/protocol]\n";
}

std::vector<uint8_t> Image(const std::string& text) { return testsupport::ChromImageOf(text).bytes; }

// What a test compares of a chromatogram as our reader loads it.
struct Loaded {
  bool ok = false;
  std::string sample, parallel1, protocol;
  uint8_t calculated = 0;
  std::vector<uint8_t> result, detectors, comps, groups, extra, last;
};

Loaded Load(const std::string& path) {
  Loaded l;
  l.ok = vestra::ReadChromFile(path);
  if (!l.ok) return l;
  const auto& f = vestra::ChromFile;
  l.sample = vestra::Cp1251ToUtf8(vestra::FieldText(f.Header().szSample));
  l.parallel1 = vestra::FieldText(f.Header().szParallel1);
  l.calculated = f.Header().bCalculated;
  l.protocol.assign(f.Protocol().begin(), f.Protocol().end());
  l.result = f.ResultSection();
  l.detectors = f.DetectorTables();
  l.comps = f.CompTable();
  l.groups = f.GroupTable();
  l.extra = f.ExtraTable();
  l.last = f.LastTable();
  vestra::FreeChromFile();
  return l;
}

class ChromLock : public ::testing::Test {
 protected:
  void TearDown() override { vestra::FreeChromFile(); }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir_.File(name);
    EXPECT_TRUE(cs::WriteWholeFile(path, bytes.data(), bytes.size()));
    return path;
  }
  vestra::TempFolder dir_;
};

// The data system rewrites the chromatogram (other sample text, other
// values, a longer protocol that moves the tables) while our write-back is
// under way: the write-back waits, then keeps all of that and changes only
// its own fields.
TEST_F(ChromLock, WriteBackWaitsAndBuildsOnTheFileAsItIsThen) {
  const std::vector<uint8_t> before = Image(Description("Старая проба", 5.25, "{\\rtf1 a\\par}"));
  const std::vector<uint8_t> changed =
      Image(Description("Новая проба", 7.75, "{\\rtf1 " + std::string(300, 'b') + "\\par}"));
  const std::string path = Write("a.chr", before);
  const Loaded expected = Load(Write("expected.chr", changed));
  ASSERT_TRUE(expected.ok);

  // Our image is read before the change.
  ASSERT_TRUE(vestra::ReadChromFile(path));
  vestra::ChromFile.SetProtocol("{\\rtf1 NEW\\par}");
  vestra::ChromFile.Header().bCalculated = 1;
  vestra::SetFieldText(vestra::ChromFile.Header().szParallel1, "p.chr");
  LockHolder holder(path, [](int) {}, [&](int fd) { Replace(fd, changed); });
  ASSERT_TRUE(holder.held());
  bool written = false;
  EXPECT_TRUE(RunWhileHeld(holder, path, [&] { written = vestra::WriteChromFile(true).Written(); }))
      << "the write-back did not wait for the lock";
  EXPECT_TRUE(written);
  vestra::FreeChromFile();

  const Loaded after = Load(path);
  ASSERT_TRUE(after.ok) << "the chromatogram no longer reads";
  EXPECT_EQ(after.protocol, "{\\rtf1 NEW\\par}");
  EXPECT_EQ(after.calculated, 1);
  EXPECT_EQ(after.parallel1, "p.chr");
  EXPECT_EQ(after.sample, "Новая проба");
  EXPECT_EQ(after.result, expected.result);
  EXPECT_EQ(after.detectors, expected.detectors);
  EXPECT_EQ(after.comps, expected.comps);
  EXPECT_EQ(after.groups, expected.groups);
  EXPECT_EQ(after.extra, expected.extra);
  EXPECT_EQ(after.last, expected.last);
}

// The protocol store of the drivers and of the error protocol takes the same
// lock and the same care.
TEST_F(ChromLock, ProtocolStoreWaitsAndBuildsOnTheFileAsItIsThen) {
  const std::vector<uint8_t> before = Image(Description("Старая проба", 5.25, "{\\rtf1 a\\par}"));
  const std::vector<uint8_t> changed = Image(Description("Новая проба", 7.75, "{\\rtf1 " + std::string(90, 'c') + "\\par}"));
  const std::string path = Write("a.chr", before);
  const Loaded expected = Load(Write("expected.chr", changed));
  LockHolder holder(path, [](int) {}, [&](int fd) { Replace(fd, changed); });
  ASSERT_TRUE(holder.held());
  auto result = vestra::ChromWriteOutcome::Kind::Failed;
  EXPECT_TRUE(RunWhileHeld(holder, path, [&] {
    result = vestra::StoreChromProtocol(path, "{\\rtf1 P\\par}", [](INFORM_CHROM& h) {
      h.bResultNegative = 1;
      return true;
    }).kind;
  }));
  EXPECT_EQ(result, vestra::ChromWriteOutcome::Kind::Written);
  const Loaded after = Load(path);
  ASSERT_TRUE(after.ok);
  EXPECT_EQ(after.protocol, "{\\rtf1 P\\par}");
  EXPECT_EQ(after.sample, "Новая проба");
  EXPECT_EQ(after.comps, expected.comps);
  EXPECT_EQ(after.last, expected.last);
}

// A reader never sees a half-written file: while the writer holds the lock
// the file is cut short, and the read waits until it is whole again.
TEST_F(ChromLock, ReadWaitsForAWriterAndSeesTheWholeFile) {
  const std::vector<uint8_t> changed = Image(Description("Новая проба", 7.75, "{\\rtf1 x\\par}"));
  const std::string path = Write("a.chr", Image(Description("Старая проба", 5.25, "{\\rtf1 a\\par}")));
  LockHolder holder(
      path, [](int fd) { ASSERT_EQ(ftruncate(fd, 50), 0); }, [&](int fd) { Replace(fd, changed); });
  ASSERT_TRUE(holder.held());
  Loaded seen;
  EXPECT_TRUE(RunWhileHeld(holder, path, [&] { seen = Load(path); })) << "the read did not wait for the lock";
  ASSERT_TRUE(seen.ok) << "the read saw the half-written file";
  EXPECT_EQ(seen.sample, "Новая проба");
}

}  // namespace
