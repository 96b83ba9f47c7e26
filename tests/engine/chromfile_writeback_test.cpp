// A write-back into a chromatogram that is cut off: a kill at each write and
// each sync, a full disk, the file-size limit. Afterwards the file, opened
// the way the next run opens it, holds either the old or the new image:
// header, signal, results, protocol and every table behind it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/chromfile.h"
#include "engine/globals.h"
#include "support/chromfixture.h"
#include "support/tempfolder.h"
#include "tools/chromsim/chromdesc.h"

namespace cs = vestra::chromsim;

namespace {

// Every section present: detector, component, group, extra and last tables.
const char* const kDescription = R"(
bModel=5
dtAnalysis=01.02.2026 10:11:12
szSample=Проба газа
iGroupCount=1
iGroupRecSize=20
bExtraTable=1
iLastCount=2
[components]
Метан; 93; 1000; 100; 0
Этан; 4,25; 200; 20; 0
Азот; 2,75; 300; 30; 2
[detector 2]
peak=7; 8
[result]
bCalcGroup=2
bGasType=9
szMixFile=смесь.grd
[calibration]
szName=Метан
point=1; 2; 90; 0; г1
[signal]
channels=2
points=50
[protocol]
{\rtf1 Старый протокол\par}
[/protocol]
)";

// What the next run reads of a chromatogram, section by section.
struct Image {
  bool read = false;
  std::vector<uint8_t> header, signal, result, protocol, detectors, comps, groups, extra, last;
  bool operator==(const Image&) const = default;
};

Image ReadImage(const std::string& path) {
  Image im;
  if (!vestra::ReadChromFile(path)) return im;
  const vestra::TChromFile& f = vestra::ChromFile;
  const auto* h = reinterpret_cast<const uint8_t*>(&f.Header());
  im.read = true;
  im.header.assign(h, h + sizeof(INFORM_CHROM));
  vestra::ChromSections s;
  EXPECT_TRUE(vestra::ComputeChromSections(f.Header(), s));
  const std::vector<unsigned char> bytes = vestra::ReadBytes(path);
  if (bytes.size() >= s.ResultOffset())
    im.signal.assign(bytes.begin() + static_cast<std::ptrdiff_t>(s.headerSize),
                     bytes.begin() + static_cast<std::ptrdiff_t>(s.ResultOffset()));
  im.result = f.ResultSection();
  im.protocol = f.Protocol();
  im.detectors = f.DetectorTables();
  im.comps = f.CompTable();
  im.groups = f.GroupTable();
  im.extra = f.ExtraTable();
  im.last = f.LastTable();
  vestra::FreeChromFile();
  return im;
}

bool HasUndoRecord(const std::string& folder) {
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().rfind(".vestra-undo-", 0) == 0) return true;
  return false;
}

// A protocol of `n` bytes.
std::string Protocol(std::size_t n) {
  std::string rtf = "{\\rtf1 ";
  while (rtf.size() + 6 < n) rtf += "Новый ";
  rtf.resize(n - 6);
  return rtf + "\\par}";
}

vestra::TChromFile::Update Store(const std::string& path, const std::string& rtf) {
  return vestra::StoreChromProtocol(path, rtf, [](INFORM_CHROM& h) {
    h.bCalculated = 1;
    return true;
  });
}

// Runs `work` in a child and returns its wait status.
template <typename Work>
int InChild(Work work) {
  const pid_t pid = fork();
  if (pid == 0) _exit(work());
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

class ChromWriteBack : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_.File("run.chr");
    original_ = testsupport::WriteChromFixture(path_, kDescription).bytes;
    old_ = ReadImage(path_);
    ASSERT_TRUE(old_.read);
  }
  // The image the write-back of `rtf` is meant to give, made on a copy.
  Image Meant(const std::string& rtf) {
    const std::string copy = folder_.File("copy.chr");
    EXPECT_TRUE(cs::WriteWholeFile(copy, original_.data(), original_.size()));
    EXPECT_EQ(Store(copy, rtf), vestra::TChromFile::Update::Written);
    Image im = ReadImage(copy);
    std::remove(copy.c_str());
    EXPECT_TRUE(im.read);
    EXPECT_NE(im, old_);
    return im;
  }
  void Reset() {
    std::remove(path_.c_str());
    ASSERT_TRUE(cs::WriteWholeFile(path_, original_.data(), original_.size()));
  }

  vestra::TempFolder folder_;
  std::string path_;
  std::vector<uint8_t> original_;
  Image old_;
};

// A kill (as kill -9 would: the process ends, what it wrote stays) before
// or after each write, sync and reservation of a write-back whose protocol
// is longer or shorter than the old one, which moves every table.
TEST_F(ChromWriteBack, KillAtAnyStepLeavesTheOldOrTheNewImage) {
  for (const std::size_t length : {std::size_t{900}, std::size_t{12}}) {
    for (const bool afterStep : {false, true}) {
      SCOPED_TRACE("protocol " + std::to_string(length) + (afterStep ? ", kill after the step" : ", kill before"));
      const std::string rtf = Protocol(length);
      const Image meant = Meant(rtf);
      int oldSeen = 0, newSeen = 0;
      bool completed = false;
      for (int killAt = 1; killAt < 40 && !completed; ++killAt) {
        SCOPED_TRACE("step " + std::to_string(killAt));
        Reset();
        const int status = InChild([&] {
          vestra::ChromWriteCalls& calls = vestra::ChromWriteBackCalls();
          const vestra::ChromWriteCalls real = calls;
          auto step = std::make_shared<int>(0);
          auto cut = [=](auto doIt) {
            const bool here = ++*step == killAt;
            if (here && !afterStep) _exit(9);
            const auto r = doIt();
            if (here) _exit(9);
            return r;
          };
          calls.write = [=](int fd, const void* d, std::size_t n, off_t o) { return cut([&] { return real.write(fd, d, n, o); }); };
          calls.sync = [=](int fd) { return cut([&] { return real.sync(fd); }); };
          calls.reserve = [=](int fd, off_t o, off_t n) { return cut([&] { return real.reserve(fd, o, n); }); };
          return Store(path_, rtf) == vestra::TChromFile::Update::Written ? 0 : 1;
        });
        ASSERT_TRUE(WIFEXITED(status));
        completed = WEXITSTATUS(status) == 0;
        if (!completed) {
          ASSERT_EQ(WEXITSTATUS(status), 9);
        }
        const Image now = ReadImage(path_);
        ASSERT_TRUE(now.read);
        EXPECT_TRUE(now == old_ || now == meant);
        (now == old_ ? oldSeen : newSeen) += 1;
        EXPECT_FALSE(HasUndoRecord(folder_.Folder()));
        if (completed) {
          EXPECT_EQ(now, meant);
        }
      }
      EXPECT_TRUE(completed);
      EXPECT_GT(oldSeen, 3);  // the kills while the file was being rewritten
    }
  }
}

// The file-size limit in the reservation or in the undo record: the
// write-back fails (SIGXFSZ does not end the process) and the file is whole.
TEST_F(ChromWriteBack, FileSizeLimitFailsTheWriteBackAndKeepsTheFile) {
  const std::string rtf = Protocol(3000);
  for (const rlim_t limit : {rlim_t{original_.size()}, rlim_t{original_.size() + 100}, rlim_t{2000}}) {
    SCOPED_TRACE(limit);
    Reset();
    const int status = InChild([&] {
      signal(SIGXFSZ, SIG_DFL);
      rlimit lim{limit, limit};
      setrlimit(RLIMIT_FSIZE, &lim);
      return Store(path_, rtf) == vestra::TChromFile::Update::Failed ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadImage(path_), old_);
    EXPECT_FALSE(HasUndoRecord(folder_.Folder()));
  }
}

// A full disk (a small tmpfs, filled up to a little free space): every
// write-back either succeeds or fails with the old image kept.
TEST(ChromWriteBackDisk, FullDiskKeepsTheOldImage) {
  vestra::TempFolder outer;
  const std::string mnt = outer.File("small");
  std::filesystem::create_directory(mnt);
  if (geteuid() != 0 || mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "needs root and a tmpfs mount";
  const std::string path = mnt + "/run.chr";
  const std::string filler = mnt + "/filler";
  const std::vector<uint8_t> original = testsupport::ChromImageOf(kDescription).bytes;
  const std::string rtf = Protocol(9000);
  int failed = 0, written = 0;
  for (uint64_t slack = 0; slack <= 48 * 1024; slack += 4096) {
    SCOPED_TRACE(slack);
    std::remove(path.c_str());
    std::remove(filler.c_str());
    ASSERT_TRUE(cs::WriteWholeFile(path, original.data(), original.size()));
    const Image old = ReadImage(path);
    struct statvfs vfs {};
    ASSERT_EQ(statvfs(mnt.c_str(), &vfs), 0);
    const uint64_t avail = uint64_t{vfs.f_bavail} * vfs.f_bsize;
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
    if (avail > slack) {
      ASSERT_EQ(posix_fallocate(fd, 0, static_cast<off_t>(avail - slack)), 0);
    }
    close(fd);
    const auto result = Store(path, rtf);
    const Image now = ReadImage(path);
    ASSERT_TRUE(now.read);
    if (result == vestra::TChromFile::Update::Written) {
      ++written;
      EXPECT_EQ(now.protocol, std::vector<uint8_t>(rtf.begin(), rtf.end()));
      EXPECT_EQ(now.comps, old.comps);
    } else {
      ++failed;
      EXPECT_EQ(result, vestra::TChromFile::Update::Failed);
      EXPECT_EQ(now, old);
    }
    EXPECT_FALSE(HasUndoRecord(mnt));
  }
  umount(mnt.c_str());
  EXPECT_GT(failed, 0);
  EXPECT_GT(written, 0);
}

// A record left by a write-back that was cut off is played back by the next
// open; a torn one is dropped (the file was not touched yet); a link under
// the record's name is never followed.
TEST_F(ChromWriteBack, NextOpenPlaysBackCompleteRecordsOnly) {
  const std::string rtf = Protocol(700);
  const Image meant = Meant(rtf);
  // Left behind: the record written and synced, the new tail written, the header not.
  Reset();
  struct stat chrom {};
  ASSERT_EQ(stat(path_.c_str(), &chrom), 0);
  int status = InChild([&] {
    vestra::ChromWriteCalls& calls = vestra::ChromWriteBackCalls();
    const vestra::ChromWriteCalls real = calls;
    calls.write = [=](int fd, const void* d, std::size_t n, off_t o) {
      struct stat st {};
      if (o == 0 && fstat(fd, &st) == 0 && st.st_ino == chrom.st_ino) _exit(9);  // the chromatogram's header
      return real.write(fd, d, n, o);
    };
    return Store(path_, rtf) == vestra::TChromFile::Update::Written ? 0 : 1;
  });
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 9);
  ASSERT_TRUE(HasUndoRecord(folder_.Folder()));
  EXPECT_EQ(ReadImage(path_), old_);
  EXPECT_FALSE(HasUndoRecord(folder_.Folder()));
  EXPECT_EQ(Store(path_, rtf), vestra::TChromFile::Update::Written);
  EXPECT_EQ(ReadImage(path_), meant);

  // A torn record (cut before its checksum) is dropped and changes nothing.
  Reset();
  const int fd = open(path_.c_str(), O_RDONLY);
  const std::string name = folder_.File(vestra::ChromUndoName(fd));
  close(fd);
  ASSERT_TRUE(cs::WriteWholeFile(name, "VESTRAU1\1\2\3", 11));
  EXPECT_EQ(ReadImage(path_), old_);
  EXPECT_FALSE(std::filesystem::exists(name));

  // A symbolic link under the record's name: not followed, its target untouched.
  const std::string target = folder_.File("target");
  ASSERT_TRUE(cs::WriteWholeFile(target, "keep", 4));
  ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
  EXPECT_EQ(ReadImage(path_), old_);
  EXPECT_EQ(Store(path_, rtf), vestra::TChromFile::Update::Failed);
  EXPECT_EQ(ReadImage(path_), old_);
  EXPECT_EQ(vestra::ReadBytes(target), (std::vector<unsigned char>{'k', 'e', 'e', 'p'}));
  std::remove(name.c_str());
}

}  // namespace
