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
#include "engine/chromfile.h"
#include "engine/globals.h"
#include "support/tempfolder.h"
#include "tools/chromsim/chromdesc.h"

namespace cs = vestra::chromsim;

namespace {

std::string Description(const std::string& sample, double ethane, const std::string& protocol) {
  return "bModel=5\ndtAnalysis=01.02.2026 10:11:12\nszSample=" + sample +
         "\niGroupCount=0\niGroupRecSize=20\nbExtraTable=1\niLastCount=2\n"
         "[components]\nМетан; 90,5; 1000; 100; 0\nЭтан; " + std::to_string(ethane).replace(1, 1, ",") +
         "; 200; 20; 0\n[result]\nbCalcGroup=2\nbGasType=9\n[signal]\nchannels=1\npoints=40\n"
         "[protocol]\n" + protocol + "\n[/protocol]\n";
}

std::vector<uint8_t> Image(const std::string& text) {
  cs::ChromDescription d;
  std::string error;
  EXPECT_TRUE(cs::ParseChromDescription(text, d, error)) << error;
  return cs::BuildChromImage(d).bytes;
}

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

// True once the kernel lists a request for a lock on `inode` that waits.
bool LockRequestWaits(ino_t inode) {
  std::ifstream locks("/proc/locks");
  const std::string tail = ":" + std::to_string(inode) + " ";
  for (std::string line; std::getline(locks, line);)
    if (line.find("->") != std::string::npos && line.find(tail) != std::string::npos) return true;
  return false;
}

// A helper process that holds an exclusive lock on `path`, runs `before` at
// once, and on the word of the test runs `change` and lets go.
class LockHolder {
 public:
  LockHolder(const std::string& path, const std::function<void(int)>& before,
             const std::function<void(int)>& change) {
    if (pipe(locked_) != 0 || pipe(go_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(path.c_str(), O_RDWR);
      if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
      before(fd);
      char c = 'L';
      if (write(locked_[1], &c, 1) != 1) _exit(1);
      if (read(go_[0], &c, 1) != 1) _exit(1);
      change(fd);
      flock(fd, LOCK_UN);
      _exit(0);
    }
    char c = 0;
    held_ = pid_ > 0 && read(locked_[0], &c, 1) == 1;
  }
  ~LockHolder() {
    Release();
    for (int fd : {locked_[0], locked_[1], go_[0], go_[1]})
      if (fd >= 0) close(fd);
  }
  bool held() const { return held_; }
  void Release() {
    if (pid_ <= 0) return;
    char c = 'G';
    [[maybe_unused]] ssize_t n = write(go_[1], &c, 1);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  int locked_[2] = {-1, -1}, go_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool held_ = false;
};

void Replace(int fd, const std::vector<uint8_t>& bytes) {
  ASSERT_EQ(ftruncate(fd, 0), 0);
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
}

// Runs `work` in a thread while the holder keeps the lock; returns whether
// the work was seen waiting for the lock before the holder let go.
bool RunWhileHeld(LockHolder& holder, const std::string& path, const std::function<void()>& work) {
  struct stat st {};
  stat(path.c_str(), &st);
  std::thread worker(work);
  bool waited = false;
  for (int i = 0; i < 500 && !waited; ++i) {
    waited = LockRequestWaits(st.st_ino);
    if (!waited) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  holder.Release();
  worker.join();
  return waited;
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
  EXPECT_TRUE(RunWhileHeld(holder, path, [&] { written = vestra::WriteChromFile(true); }))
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
  auto result = vestra::TChromFile::Update::Failed;
  EXPECT_TRUE(RunWhileHeld(holder, path, [&] {
    result = vestra::StoreChromProtocol(path, "{\\rtf1 P\\par}", [](INFORM_CHROM& h) {
      h.bResultNegative = 1;
      return true;
    });
  }));
  EXPECT_EQ(result, vestra::TChromFile::Update::Written);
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
