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
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "engine/chromstore/chromfile.h"
#include "engine/globals.h"
#include "engine/protocol.h"
#include "engine/rtfdoc.h"
#include "support/accounts.h"
#include "support/childrun.h"
#include "support/chromfixture.h"
#include "support/lockholder.h"
#include "support/tempfolder.h"
#include "tools/chromsim/chromdesc.h"

namespace cs = vestra::chromsim;

namespace {

// Every section present: detector, component, group, extra and last tables.
const std::string kDescription = testsupport::EverySectionChrom();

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
    if (vestra::IsChromUndoName(e.path().filename().string())) return true;
  return false;
}

// A protocol of `n` bytes.
std::string Protocol(std::size_t n) {
  std::string rtf = "{\\rtf1 ";
  while (rtf.size() + 6 < n) rtf += "Новый ";
  rtf.resize(n - 6);
  return rtf + "\\par}";
}

using Kind = vestra::ChromWriteOutcome::Kind;

vestra::ChromWriteOutcome::Kind Store(const std::string& path, const std::string& rtf) {
  return vestra::StoreChromProtocol(path, rtf, [](INFORM_CHROM& h) {
           h.bCalculated = 1;
           return true;
         }).kind;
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

bool SetCalculated(INFORM_CHROM& h) {
  h.bCalculated = 1;
  return true;
}

// A write-back of `rtf` (with `fields` set in the header) killed as it is
// about to write into the chromatogram: at its header (the record written
// and synced, the new tail written, the header not), or at its first write
// (the file still whole). True when it ended so.
enum class KillAt { HeaderWrite, FirstWrite };
bool KillWriteBack(const std::string& path, const std::string& rtf, KillAt at,
                   const std::function<bool(INFORM_CHROM&)>& fields = SetCalculated) {
  struct stat chrom {};
  if (stat(path.c_str(), &chrom) != 0) return false;
  const int status = InChild([&] {
    vestra::ChromWriteCalls& calls = vestra::ChromWriteBackCalls();
    const vestra::ChromWriteCalls real = calls;
    calls.write = [=](int fd, const void* d, std::size_t n, off_t o) {
      struct stat st {};
      if ((o == 0 || at == KillAt::FirstWrite) && fstat(fd, &st) == 0 && st.st_ino == chrom.st_ino) _exit(9);
      return real.write(fd, d, n, o);
    };
    return vestra::StoreChromProtocol(path, rtf, fields).Written() ? 0 : 1;
  });
  return WIFEXITED(status) && WEXITSTATUS(status) == 9;
}

bool KillAtTheHeaderWrite(const std::string& path, const std::string& rtf,
                          const std::function<bool(INFORM_CHROM&)>& fields = SetCalculated) {
  return KillWriteBack(path, rtf, KillAt::HeaderWrite, fields);
}

// Another analysis of the same calibration (its result section is the
// same): another sample, another composition.
std::string OtherAnalysis() {
  std::string d = kDescription;
  const auto swap = [&](const std::string& from, const std::string& to) { d.replace(d.find(from), from.size(), to); };
  swap("dtAnalysis=01.02.2026 10:11:12", "dtAnalysis=01.02.2026 11:12:13");
  swap("szSample=Проба газа", "szSample=Вторая проба");
  swap("Метан; 93; 1000", "Метан; 91,5; 980");
  swap("Азот; 2,75; 300", "Азот; 4,25; 320");
  return d;
}

// The name of the record of the file at `path`.
std::string RecordPathOf(const std::string& path) {
  struct stat st {};
  const std::string name = stat(path.c_str(), &st) == 0 ? vestra::ChromUndoName(st.st_ino) : std::string();
  return path.substr(0, path.rfind('/') + 1) + name;
}

// The journal lines the chromatogram code asked for, in UTF-8.
struct NoticeCatcher {
  NoticeCatcher() {
    vestra::ChromUndoNotice() = [this](const std::string& text) { lines.push_back(vestra::Cp1251ToUtf8(text)); };
  }
  ~NoticeCatcher() { vestra::ChromUndoNotice() = nullptr; }
  std::string All() const {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
  }
  std::vector<std::string> lines;
};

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
    EXPECT_EQ(Store(copy, rtf), Kind::Written);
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
  // A fresh run.chr and `partner` beside it, holding the same bytes, and an
  // operation on the pair started: RunChromNames {run.chr, partner}.
  void StartPairOperation(const std::string& partner) {
    Reset();
    std::remove(partner.c_str());
    ASSERT_TRUE(cs::WriteWholeFile(partner, original_.data(), original_.size()));
    vestra::StartOperation();
    vestra::RunChromNames = {path_, partner, ""};
    vestra::RunResultNames = vestra::RunChromNames;
    vestra::RunChromWritten = {};
    vestra::LastErrorText.clear();
  }
  // A run's write into the file it read: its protocol stored by name, or the
  // water content written back from the open image (which it then closes).
  vestra::ChromWriteOutcome WriteAsTheRun(bool byName) {
    if (byName) return vestra::StoreChromProtocol(path_, Protocol(300), SetCalculated);
    vestra::ChromFile.Header().dExtraConc[0] = 0.125;
    const vestra::ChromWriteOutcome result = vestra::WriteChromFile(false);
    vestra::FreeChromFile();
    return result;
  }
  // The write found the file changed and said so.
  static void ExpectChangedSaid(const vestra::ChromWriteOutcome& result) {
    EXPECT_EQ(result.kind, Kind::Changed);
    EXPECT_EQ(vestra::Cp1251ToUtf8(vestra::ChromWriteSuffix(result)),
              ": хроматограмма изменена другой программой во время расчета");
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
          return Store(path_, rtf) == Kind::Written ? 0 : 1;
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
    // SIGXFSZ at its default, as a program that does not ignore it gets it.
    const auto outcome = testsupport::RunChildUnderFileSizeLimit(limit, testsupport::PastTheLimit::Kills, [&] {
      return std::string(Store(path_, rtf) == Kind::Failed ? "failed" : "not failed");
    });
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(WIFEXITED(outcome->status)) << "signal " << WTERMSIG(outcome->status);
    EXPECT_EQ(outcome->report, "failed");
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
    if (result == Kind::Written) {
      ++written;
      EXPECT_EQ(now.protocol, std::vector<uint8_t>(rtf.begin(), rtf.end()));
      EXPECT_EQ(now.comps, old.comps);
    } else {
      ++failed;
      EXPECT_EQ(result, Kind::Failed);
      EXPECT_EQ(now, old);
    }
    EXPECT_FALSE(HasUndoRecord(mnt));
  }
  umount(mnt.c_str());
  EXPECT_GT(failed, 0);
  EXPECT_GT(written, 0);
}

// A write-back whose undo record cannot be made writes nothing, and its
// failure names the folder where the record would lie and the system's
// cause: a folder the account may not write, a file system without a free
// inode.
TEST(ChromWriteBackDisk, RecordThatCannotBeMadeNamesItsFolderAndCause) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  vestra::TempFolder outer;
  const struct {
    const char* what;
    const char* tmpfs;  // mount options of a tmpfs on the folder, or nullptr
    std::optional<testsupport::Account> as;
    const char* cause;
  } cases[] = {
      {"a folder the account may not write", nullptr, testsupport::kOutsider, "нет прав доступа"},
      {"a file system without a free inode", "nr_inodes=2", std::nullopt, "нет места на диске"},
  };
  const std::vector<uint8_t> original = testsupport::ChromImageOf(kDescription).bytes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = outer.File(c.tmpfs != nullptr ? "full" : "closed");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    if (c.tmpfs != nullptr && mount("tmpfs", folder.c_str(), "tmpfs", 0, c.tmpfs) != 0)
      GTEST_SKIP() << "needs a tmpfs mount";
    ASSERT_EQ(chmod(outer.Folder().c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    const std::string path = folder + "/run.chr";
    ASSERT_TRUE(cs::WriteWholeFile(path, original.data(), original.size()));
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    const Image old = ReadImage(path);
    const auto outcome = testsupport::RunChildUnderFileSizeLimit(RLIM_INFINITY, testsupport::PastTheLimit::Fails, [&] {
      if (c.as && !testsupport::BecomeAccount(*c.as, 022)) return std::string("no account");
      const vestra::ChromWriteOutcome result = vestra::StoreChromProtocol(path, Protocol(700), SetCalculated);
      return std::string(result.kind == Kind::Failed ? "failed" : "not failed") +
             vestra::Cp1251ToUtf8(vestra::ChromWriteSuffix(result));
    });
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->report, "failed: файл отката не создается в папке " +
                                   std::filesystem::canonical(folder).string() + ": " + c.cause);
    EXPECT_EQ(ReadImage(path), old);
    EXPECT_FALSE(HasUndoRecord(folder));
    if (c.tmpfs != nullptr) umount(folder.c_str());
  }
}

// A write-back stopped (a file system without locks) while another process
// played its record back and wrote another analysis into the file, found
// at each step where the write-back would put its old image back: its
// reservation fails, the sync after its header fails, or the file no longer
// holds what it wrote. The file stays as the other process left it, and
// the write-back fails saying that its record was played back.
TEST_F(ChromWriteBack, WriteBackWhoseRecordWasPlayedBackLeavesTheFileAlone) {
  enum class Step { Reserve, Sync };
  struct Case {
    const char* what;
    Step step;
    bool stepFails;
    std::size_t length;
  };
  const Case cases[] = {
      {"the reservation fails", Step::Reserve, true, 900},
      {"the sync fails", Step::Sync, true, 12},
      {"the file holds another image", Step::Sync, false, 12},
  };
  const std::vector<uint8_t> other = testsupport::ChromImageOf(OtherAnalysis()).bytes;
  ASSERT_FALSE(other.empty());
  const vestra::ChromWriteCalls real = vestra::ChromWriteBackCalls();
  struct stat chrom {};
  ASSERT_EQ(stat(path_.c_str(), &chrom), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    ASSERT_EQ(stat(path_.c_str(), &chrom), 0);
    // The other process: the record played back and gone, its own analysis
    // written into the file (the same inode).
    const auto overtake = [&] {
      const int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
      const bool ok = std::remove(RecordPathOf(path_).c_str()) == 0 && fd >= 0 &&
                      pwrite(fd, other.data(), other.size(), 0) == static_cast<ssize_t>(other.size()) &&
                      ftruncate(fd, static_cast<off_t>(other.size())) == 0;
      if (fd >= 0) close(fd);
      return ok;
    };
    bool overtaken = false;
    const auto isChrom = [&](int fd) {
      struct stat st {};
      return fstat(fd, &st) == 0 && st.st_ino == chrom.st_ino;
    };
    vestra::ChromWriteCalls& calls = vestra::ChromWriteBackCalls();
    calls.reserve = [&](int fd, off_t o, off_t n) {
      if (c.step != Step::Reserve || !isChrom(fd)) return real.reserve(fd, o, n);
      overtaken = overtake();
      errno = ENOSPC;
      return -1;
    };
    calls.sync = [&](int fd) {
      if (c.step != Step::Sync || overtaken || !isChrom(fd)) return real.sync(fd);
      overtaken = overtake();
      errno = EIO;
      return c.stepFails ? -1 : 0;
    };
    const vestra::ChromWriteOutcome result = vestra::StoreChromProtocol(path_, Protocol(c.length), SetCalculated);
    calls = real;
    ASSERT_TRUE(overtaken);
    EXPECT_EQ(result.kind, Kind::Overtaken);
    EXPECT_EQ(vestra::ReadBytes(path_), std::vector<unsigned char>(other.begin(), other.end()));
    EXPECT_FALSE(HasUndoRecord(folder_.Folder()));
    EXPECT_EQ(vestra::Cp1251ToUtf8(vestra::ChromWriteSuffix(result)),
              ": файл отката воспроизведен другим расчетом, пока эта запись была приостановлена; хроматограмма "
              "оставлена такой, какой ее оставил тот расчет");
  }
}

// A record left by a write-back that was cut off is played back by the next
// open; a torn one is dropped (the file was not touched yet); a link under
// the record's name is never followed, and the file beside it is not read
// while it is there.
TEST_F(ChromWriteBack, NextOpenPlaysBackCompleteRecordsOnly) {
  const std::string rtf = Protocol(700);
  const Image meant = Meant(rtf);
  // Left behind: the record written and synced, the new tail written, the header not.
  Reset();
  ASSERT_TRUE(KillAtTheHeaderWrite(path_, rtf));
  ASSERT_TRUE(HasUndoRecord(folder_.Folder()));
  EXPECT_EQ(ReadImage(path_), old_);
  EXPECT_FALSE(HasUndoRecord(folder_.Folder()));
  EXPECT_EQ(Store(path_, rtf), Kind::Written);
  EXPECT_EQ(ReadImage(path_), meant);

  // A torn record of this layout (the write-back was cut while writing it:
  // nothing of it, half of it, all but its checksum) is dropped as torn,
  // journalled, and changes nothing: the file was not touched yet. The
  // record is a complete one the write-back made, cut short.
  Reset();
  ASSERT_TRUE(KillAtTheHeaderWrite(path_, rtf));
  const std::vector<unsigned char> whole = vestra::ReadBytes(RecordPathOf(path_));
  ASSERT_GT(whole.size(), 4u);
  ASSERT_EQ(unlink(RecordPathOf(path_).c_str()), 0);
  const struct {
    const char* what;
    std::size_t size;
  } tears[] = {{"nothing written", 0},
               {"half written", whole.size() / 2},
               {"cut before its checksum", whole.size() - 4}};
  for (const auto& tear : tears) {
    SCOPED_TRACE(tear.what);
    Reset();
    const std::string torn = RecordPathOf(path_);
    ASSERT_TRUE(cs::WriteWholeFile(torn, whole.data(), tear.size));
    NoticeCatcher journal;
    EXPECT_EQ(ReadImage(path_), old_);
    EXPECT_FALSE(std::filesystem::exists(torn));
    ASSERT_EQ(journal.lines.size(), 1u) << journal.All();
    EXPECT_NE(journal.lines[0].find("удален без восстановления: файл отката неполный или поврежден"),
              std::string::npos)
        << journal.lines[0];
  }

  // A symbolic link under the record's name: not followed, its target untouched.
  const std::string name = RecordPathOf(path_);
  const std::string target = folder_.File("target");
  ASSERT_TRUE(cs::WriteWholeFile(target, "keep", 4));
  ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
  EXPECT_FALSE(ReadImage(path_).read);
  EXPECT_EQ(Store(path_, rtf), Kind::Held);
  EXPECT_EQ(vestra::ReadBytes(target), (std::vector<unsigned char>{'k', 'e', 'e', 'p'}));
  std::remove(name.c_str());
  EXPECT_EQ(ReadImage(path_), old_);
}

// A record left by a cut write-back, and then the data system wrote the
// file anew: it re-processed the analysis and rewrote the file in place, or
// deleted it and wrote a new one that got the same inode. The file holds
// another analysis of the same calibration (the record's result section
// checksum still fits): the record is dropped, that is journalled, and the
// file is read as it is.
TEST_F(ChromWriteBack, RecordOfAFileWrittenSinceIsDroppedAndJournalled) {
  const std::vector<uint8_t> other = testsupport::ChromImageOf(OtherAnalysis()).bytes;
  const std::string otherCopy = folder_.File("other.chr");
  ASSERT_TRUE(cs::WriteWholeFile(otherCopy, other.data(), other.size()));
  const Image otherImage = ReadImage(otherCopy);
  ASSERT_TRUE(otherImage.read);
  ASSERT_NE(otherImage, old_);
  ASSERT_EQ(otherImage.result, old_.result);
  for (const bool recreated : {false, true}) {
    SCOPED_TRACE(recreated ? "deleted and written anew with the same inode" : "rewritten in place");
    Reset();
    ASSERT_TRUE(KillAtTheHeaderWrite(path_, Protocol(900)));
    const std::string record = RecordPathOf(path_);
    ASSERT_TRUE(std::filesystem::exists(record));
    struct stat before {};
    ASSERT_EQ(stat(path_.c_str(), &before), 0);
    if (recreated) {
      // The data system's new file: a fresh inode, which the file system
      // hands out again once the old one is freed.
      ASSERT_EQ(unlink(path_.c_str()), 0);
      std::vector<std::string> spare;
      bool same = false;
      for (int i = 0; i < 64 && !same; ++i) {
        const std::string name = folder_.File("new" + std::to_string(i) + ".chr");
        ASSERT_TRUE(cs::WriteWholeFile(name, other.data(), other.size()));
        struct stat st {};
        ASSERT_EQ(stat(name.c_str(), &st), 0);
        same = st.st_ino == before.st_ino;
        if (same) {
          ASSERT_EQ(rename(name.c_str(), path_.c_str()), 0);
        } else {
          spare.push_back(name);
        }
      }
      for (const std::string& name : spare) std::remove(name.c_str());
      if (!same) GTEST_SKIP() << "the file system gave no inode twice";
    } else {
      const int fd = open(path_.c_str(), O_WRONLY | O_TRUNC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, other.data(), other.size()), static_cast<ssize_t>(other.size()));
      close(fd);
    }
    struct stat after {};
    ASSERT_EQ(stat(path_.c_str(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    NoticeCatcher journal;
    EXPECT_EQ(ReadImage(path_), otherImage);
    EXPECT_FALSE(std::filesystem::exists(record));
    ASSERT_EQ(journal.lines.size(), 1u) << journal.All();
    EXPECT_NE(journal.lines[0].find(vestra::Cp1251ToUtf8(vestra::Utf8ToCp1251(record))), std::string::npos)
        << journal.lines[0];
    EXPECT_NE(journal.lines[0].find("изменен после прерванной записи"), std::string::npos) << journal.lines[0];
    // The next write-back is of the new analysis.
    EXPECT_EQ(Store(path_, Protocol(300)), Kind::Written);
    Image now = ReadImage(path_);
    EXPECT_EQ(now.comps, otherImage.comps);
    EXPECT_EQ(now.header.size(), otherImage.header.size());
  }
}

// A record that is known to restore nothing is dropped and journalled, and
// the file is read as it is: one of the first layout (it kept no checksums
// of the new image) and one cut off before its magic was whole. A record of
// a layout this version does not know (a later version's, or none it can
// name) may hold the only copy of the file's old image: it stays, the file
// is neither read nor written, and the read's message names it.
TEST_F(ChromWriteBack, OnlyARecordKnownToRestoreNothingIsDropped) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* cause;  // nullptr: dropped
  };
  const auto record = [](const char* start, std::size_t size) {
    std::vector<uint8_t> bytes(size, 0);
    std::memcpy(bytes.data(), start, std::min(size, std::strlen(start)));
    return bytes;
  };
  const std::vector<Case> cases = {
      {"the first layout", record("VESTRAU1", 76 + 16 + 4), nullptr},
      {"empty", {}, nullptr},
      {"cut off in its magic", record("VESTR", 96), nullptr},
      {"a later layout", record("VESTRAU9 written by a later version", 600),
       "сделан более новой версией программы: эта версия его не воспроизводит и не удаляет"},
      {"an unknown layout", record("UNDO-RECORD of another kind", 600), "имеет неизвестный формат"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    const std::string path = RecordPathOf(path_);
    ASSERT_TRUE(cs::WriteWholeFile(path, c.bytes.data(), c.bytes.size()));
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    NoticeCatcher journal;
    if (c.cause == nullptr) {
      EXPECT_EQ(ReadImage(path_), old_);
      EXPECT_FALSE(std::filesystem::exists(path));
      ASSERT_EQ(journal.lines.size(), 1u) << journal.All();
      EXPECT_NE(journal.lines[0].find(path + " удален без восстановления"), std::string::npos) << journal.lines[0];
      continue;
    }
    EXPECT_FALSE(ReadImage(path_).read);
    const std::string text = vestra::Cp1251ToUtf8(vestra::ChromReadErrorText(vestra::W("run.chr")));
    EXPECT_EQ(text.rfind("Ошибка чтения файла хроматограммы run.chr: файл отката прерванной записи " + path +
                             " (владелец ",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find(c.cause), std::string::npos) << text;
    EXPECT_EQ(Store(path_, Protocol(300)), Kind::Held);
    EXPECT_TRUE(journal.lines.empty()) << journal.All();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(vestra::ReadBytes(path_), original_);
    std::filesystem::remove(path);
  }
}

// The record of `path` rewritten into an earlier layout: "VESTRAU2" (the
// 96-byte head alone), "VESTRAU3" (the head and the 120-byte writer block)
// or "VESTRAU4" (and the 256-byte name: the layout the version before
// wrote), from whatever layout the writer made (its fixed part by its
// magic: 96, 216, 472 or 4600 bytes), its closing checksum made anew.
std::vector<unsigned char> InEarlierLayout(const std::vector<unsigned char>& record, char layout) {
  const std::size_t fixed = record.size() < 8   ? 0
                            : record[7] == '2' ? 96
                            : record[7] == '3' ? 216
                            : record[7] == '4' ? 472
                                               : 4600;
  const std::size_t keep = layout == '2' ? 96 : layout == '3' ? 216 : 472;
  if (fixed < keep || record.size() < fixed + 4) return {};
  std::vector<unsigned char> out(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(keep));
  out[7] = static_cast<unsigned char>(layout);
  out.insert(out.end(), record.begin() + static_cast<std::ptrdiff_t>(fixed), record.end() - 4);
  const uint32_t sum = vestra::ChromUndoChecksum(out.data(), out.size());
  const auto* p = reinterpret_cast<const unsigned char*>(&sum);
  out.insert(out.end(), p, p + 4);
  return out;
}

// A run of the previous version was killed in the middle of its write-back;
// the program was upgraded before the next run. Its record, of the previous
// layout, is played back as any record: the file is whole again, nothing is
// journalled, and the next write-back builds on it.
TEST_F(ChromWriteBack, RecordsOfThePreviousLayoutsArePlayedBack) {
  const std::string rtf = Protocol(900);
  const Image meant = Meant(rtf);
  for (const char layout : {'2', '3', '4'}) {
    SCOPED_TRACE(std::string("VESTRAU") + layout);
    Reset();
    ASSERT_TRUE(KillAtTheHeaderWrite(path_, rtf));
    const std::string record = RecordPathOf(path_);
    const std::vector<unsigned char> earlier = InEarlierLayout(vestra::ReadBytes(record), layout);
    ASSERT_FALSE(earlier.empty());
    ASSERT_EQ(unlink(record.c_str()), 0);
    const int fd = open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, earlier.data(), earlier.size()), static_cast<ssize_t>(earlier.size()));
    close(fd);
    ASSERT_NE(vestra::ReadBytes(path_), original_);  // torn
    NoticeCatcher journal;
    EXPECT_EQ(ReadImage(path_), old_);
    EXPECT_FALSE(std::filesystem::exists(record));
    EXPECT_TRUE(journal.lines.empty()) << journal.All();
    EXPECT_EQ(vestra::ReadBytes(path_), original_);
    EXPECT_EQ(Store(path_, rtf), Kind::Written);
    EXPECT_EQ(ReadImage(path_), meant);
  }
}

// A record that cannot be used (a link, a FIFO, a folder, a file of an
// account that may not write the chromatogram) makes the write-back of that
// chromatogram fail and keeps the file unread, and the failure says which
// record, whose, and why, without advising to delete it (a genuine record
// holds the only copy of the old image).
TEST_F(ChromWriteBack, UnusableRecordIsNamedWithTheReason) {
  struct Case {
    const char* what;
    std::function<bool(const std::string& record)> make;
    const char* reason;
  };
  const std::string target = folder_.File("target");
  const std::vector<Case> cases = {
      {"link", [&](const std::string& r) { return symlink(target.c_str(), r.c_str()) == 0; },
       "является символьной ссылкой"},
      {"fifo", [](const std::string& r) { return mkfifo(r.c_str(), 0600) == 0; }, "не является обычным файлом"},
      {"folder", [](const std::string& r) { return mkdir(r.c_str(), 0700) == 0; }, "является папкой"},
      {"another account's file",
       [](const std::string& r) {
         return cs::WriteWholeFile(r, "VESTRAU3", 8) && chown(r.c_str(), 65534, 65534) == 0;
       },
       "принадлежит пользователю без права записи в хроматограмму"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "another account's file" && geteuid() != 0) continue;  // chown needs root
    Reset();
    const std::string record = RecordPathOf(path_);
    ASSERT_TRUE(c.make(record));
    NoticeCatcher journal;
    vestra::RunChromNames = {};
    vestra::RunResultNames = {};
    vestra::RunChromNames[0] = path_;
    vestra::RunResultNames[0] = path_;
    vestra::LastErrorText.clear();
    vestra::RtfDocument doc;
    doc.AddLine("x");
    int32_t bits = 0;
    EXPECT_FALSE(vestra::WriteRunProtocols(doc, 1, [](int, INFORM_CHROM&) { return true; }, bits, 4));
    const std::string text = vestra::Cp1251ToUtf8(vestra::LastErrorText);
    EXPECT_NE(text.find("Ошибка записи расчета в хроматограмму run.chr"), std::string::npos) << text;
    EXPECT_NE(text.find(record), std::string::npos) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_NE(text.find("(владелец "), std::string::npos) << text;
    EXPECT_EQ(text.find("удалите"), std::string::npos) << text;
    // The failure's own message says it: the record adds no journal line of
    // its own that would say it a second time.
    EXPECT_TRUE(journal.lines.empty()) << journal.All();
    EXPECT_FALSE(ReadImage(path_).read);
    std::filesystem::remove_all(record);
    EXPECT_EQ(ReadImage(path_), old_);
    vestra::RunChromNames = {};
    vestra::RunResultNames = {};
  }
}

// A setgid folder that every account may write (3777): an account outside
// the laboratory's group plants a complete, well-formed record for an
// operator's chromatogram (it gets the folder's group). The operator's next
// open never plays it back nor reads the file, and the next write-back fails
// naming it.
TEST(ChromWriteBackAccounts, ForgedRecordInAnOpenSetgidFolderIsNeverPlayedBack) {
  if (!testsupport::CanActAsOthers()) GTEST_SKIP() << "needs root";
  vestra::TempFolder outer;
  const std::string folder = outer.File("lab");
  ASSERT_TRUE(testsupport::MakeLabFolder(folder));
  ASSERT_EQ(chmod(folder.c_str(), 03777), 0);
  const std::string path = folder + "/run.chr";
  // The operator's chromatogram, as the data system leaves it.
  std::string forged = kDescription;
  const std::string genuineSample = "szSample=Проба газа";
  forged.replace(forged.find(genuineSample), genuineSample.size(), "szSample=Подложная проба");
  const std::vector<uint8_t> forgedBytes = testsupport::ChromImageOf(forged).bytes;
  ASSERT_TRUE(cs::WriteWholeFile(path, forgedBytes.data(), forgedBytes.size()));
  ASSERT_EQ(chown(path.c_str(), testsupport::kOperatorA.uid, testsupport::kLabGroup), 0);
  ASSERT_EQ(chmod(path.c_str(), 0664), 0);
  // A record whose old image holds the forged sample and whose new image is
  // the genuine file: the write-back that sets the genuine sample, cut at
  // its header write; then the genuine file is completed.
  const auto genuine = [](INFORM_CHROM& h) {
    vestra::SetFieldText(h.szSample, vestra::W("Проба газа"));
    return true;
  };
  const std::string rtf = Protocol(800);
  ASSERT_TRUE(KillAtTheHeaderWrite(path, rtf, genuine));
  const std::string record = RecordPathOf(path);
  const std::vector<unsigned char> planted = vestra::ReadBytes(record);
  ASSERT_EQ(unlink(record.c_str()), 0);
  ASSERT_TRUE(cs::WriteWholeFile(path, forgedBytes.data(), forgedBytes.size()));
  ASSERT_TRUE(vestra::StoreChromProtocol(path, rtf, genuine).Written());
  const std::vector<unsigned char> genuineBytes = vestra::ReadBytes(path);
  // The outsider plants it.
  ASSERT_EQ(testsupport::RunAs(testsupport::kOutsider, 022,
                               [&] {
                                 const int fd = open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                                 const bool ok = fd >= 0 && write(fd, planted.data(), planted.size()) ==
                                                                static_cast<ssize_t>(planted.size());
                                 if (fd >= 0) close(fd);
                                 return ok ? 0 : 1;
                               }),
            0);
  struct stat st {};
  ASSERT_EQ(stat(record.c_str(), &st), 0);
  ASSERT_EQ(st.st_gid, testsupport::kLabGroup);
  // The operator (and the other operator of the group) open and write the file.
  for (const testsupport::Account& who : {testsupport::kOperatorA, testsupport::kOperatorB}) {
    SCOPED_TRACE(who.uid);
    EXPECT_EQ(testsupport::RunAs(who, 002,
                                 [&] {
                                   if (vestra::ReadChromFile(path)) return 2;
                                   if (vestra::ChromFile.LastReadFailure() !=
                                       vestra::TChromFile::ReadFailure::UndoRecord)
                                     return 3;
                                   return vestra::StoreChromProtocol(path, Protocol(500), [](INFORM_CHROM&) {
                                            return true;
                                          }).kind == Kind::Held
                                              ? 0
                                              : 4;
                                 }),
              0);
    EXPECT_EQ(vestra::ReadBytes(path), genuineBytes);
  }
  EXPECT_TRUE(std::filesystem::exists(record));
}


// The record of the file at `path` with the 64-bit field at `offset` set to
// `value` and its checksum made to fit again.
std::vector<unsigned char> ForgedRecord(const std::string& path, std::size_t offset, uint64_t value) {
  std::vector<unsigned char> bytes = vestra::ReadBytes(RecordPathOf(path));
  if (bytes.size() < offset + 8 + 4) return {};
  std::memcpy(bytes.data() + offset, &value, 8);
  const uint32_t sum = vestra::ChromUndoChecksum(bytes.data(), bytes.size() - 4);
  std::memcpy(bytes.data() + bytes.size() - 4, &sum, 4);
  return bytes;
}

// Records whose checksums hold but whose sizes do not fit the record or the
// file, beside a whole file (the write-back was cut before it wrote into
// it): refused before any work they would cause, the file read as it is and
// never cut. A new tail of 2^48 bytes would make a reader that walks its
// blocks run for many minutes (bounded here by CPU time, not the clock).
TEST_F(ChromWriteBack, RecordsWhoseSizesDoNotFitAreRefusedAtOnce) {
  struct Case {
    const char* what;
    std::size_t offset;  // of the field in the record
    uint64_t value;
    const char* cause;   // as the journal gives it
  };
  const Case cases[] = {
      {"new tail of 2^48 bytes", 76, uint64_t{1} << 48, "файл отката неполный или поврежден"},
      {"old file size that would cut the file", 24, 12188, "файл отката неполный или поврежден"},
      {"old file size within the tail", 24, original_.size() - 100, "файл отката неполный или поврежден"},
      {"old file size beyond the file", 24, original_.size() + 4096, "изменен после прерванной записи"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    ASSERT_TRUE(KillWriteBack(path_, Protocol(12), KillAt::FirstWrite));
    const std::vector<unsigned char> forged = ForgedRecord(path_, c.offset, c.value);
    ASSERT_FALSE(forged.empty());
    ASSERT_TRUE(cs::WriteWholeFile(RecordPathOf(path_), forged.data(), forged.size()));
    const int status = InChild([&] {
      const rlimit cpu{20, 20};
      setrlimit(RLIMIT_CPU, &cpu);
      NoticeCatcher journal;
      const bool refused = ReadImage(path_) == old_ && journal.lines.size() == 1 &&
                           journal.lines[0].find(c.cause) != std::string::npos;
      return refused ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(vestra::ReadBytes(path_), original_);
    EXPECT_FALSE(HasUndoRecord(folder_.Folder()));
  }
}

// Runs `work` in a child as `who` and tells whether it returned 0.
bool As(const testsupport::Account& who, const std::function<int()>& work) {
  return testsupport::RunAs(who, 002, work) == 0;
}

// The laboratory's folder shared by its group, with the operator A's
// chromatogram of `mode`, owned by A and the group.
struct LabChrom {
  explicit LabChrom(mode_t chromMode) : mode(chromMode) {
    folder = outer.File("lab");
    path = folder + "/run.chr";
    ok = testsupport::KnowLabAccounts() && testsupport::MakeLabFolder(folder);
    Reset();
  }
  void Reset() {
    std::remove(path.c_str());
    const std::vector<uint8_t> bytes = testsupport::ChromImageOf(kDescription).bytes;
    ok = ok && cs::WriteWholeFile(path, bytes.data(), bytes.size()) &&
         chown(path.c_str(), testsupport::kOperatorA.uid, testsupport::kLabGroup) == 0 &&
         chmod(path.c_str(), mode) == 0;
  }
  mode_t mode;
  vestra::TempFolder outer;
  std::string folder, path;
  bool ok = false;
};

// Operator B, a member of the laboratory's group by the group database,
// computes into operator A's group-writable chromatogram and is killed in
// the middle of the write-back. Its record (owned by B, written by nobody
// else) is played back by every account that may write the file: A, the
// group's third member C and root; each then reads the whole old image.
TEST(ChromWriteBackAccounts, MembersKilledWriteBackIsPlayedBackByEveryoneWhoMayWrite) {
  if (!testsupport::CanActAsOthers()) GTEST_SKIP() << "needs root";
  LabChrom lab(0664);
  ASSERT_TRUE(lab.ok);
  const Image old = ReadImage(lab.path);
  ASSERT_TRUE(old.read);
  const std::string rtf = Protocol(900);
  for (const testsupport::Account& who : {testsupport::kOperatorA, testsupport::kOperatorC, testsupport::kRoot}) {
    SCOPED_TRACE(who.uid);
    lab.Reset();
    ASSERT_TRUE(As(testsupport::kOperatorB, [&] { return KillAtTheHeaderWrite(lab.path, rtf) ? 0 : 1; }));
    const std::string record = RecordPathOf(lab.path);
    struct stat st {};
    ASSERT_EQ(lstat(record.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, testsupport::kOperatorB.uid);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // owner-only write in the group's folder too
    EXPECT_TRUE(As(who, [&] { return ReadImage(lab.path) == old ? 0 : 1; }));
    EXPECT_FALSE(std::filesystem::exists(record));
    EXPECT_EQ(ReadImage(lab.path), old);
  }
}

// Operator B may not write operator A's 0644 chromatogram. B fills a file
// that A owns and the group may write (as every file the programs make in
// the group's folder) with a record whose checksums hold, holding a forged
// sample as the "old image", and renames it to the record's name. Neither
// A nor root plays it back or reads the file: the run's read fails naming
// the record, its owner and the cause; A's write-back fails alike; the file
// stays as it was.
TEST(ChromWriteBackAccounts, RecordForgedInAGroupWritableFileIsNeverPlayedBack) {
  if (!testsupport::CanActAsOthers()) GTEST_SKIP() << "needs root";
  LabChrom lab(0644);
  ASSERT_TRUE(lab.ok);
  std::string forged = kDescription;
  const std::string genuineSample = "szSample=Проба газа";
  forged.replace(forged.find(genuineSample), genuineSample.size(), "szSample=Подложная проба");
  const std::vector<uint8_t> forgedBytes = testsupport::ChromImageOf(forged).bytes;
  // The forged record, made for A's file (its device and inode): the
  // write-back from the forged image to the genuine one, cut at its header
  // write; then the genuine file is completed.
  const auto genuine = [](INFORM_CHROM& h) {
    vestra::SetFieldText(h.szSample, vestra::W("Проба газа"));
    return true;
  };
  const std::string rtf = Protocol(800);
  ASSERT_TRUE(cs::WriteWholeFile(lab.path, forgedBytes.data(), forgedBytes.size()));
  ASSERT_TRUE(KillAtTheHeaderWrite(lab.path, rtf, genuine));
  const std::string record = RecordPathOf(lab.path);
  const std::vector<unsigned char> planted = vestra::ReadBytes(record);
  ASSERT_EQ(unlink(record.c_str()), 0);
  ASSERT_TRUE(cs::WriteWholeFile(lab.path, forgedBytes.data(), forgedBytes.size()));
  ASSERT_TRUE(vestra::StoreChromProtocol(lab.path, rtf, genuine).Written());
  const std::vector<unsigned char> genuineBytes = vestra::ReadBytes(lab.path);
  // A's group-writable file, filled and renamed by B.
  const std::string dayFile = lab.folder + "/day.txt";
  ASSERT_TRUE(As(testsupport::kOperatorA, [&] {
    const int fd = open(dayFile.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0664);
    return fd >= 0 && close(fd) == 0 ? 0 : 1;
  }));
  ASSERT_TRUE(As(testsupport::kOperatorB, [&] {
    const int fd = open(dayFile.c_str(), O_WRONLY | O_TRUNC);
    const bool ok = fd >= 0 && write(fd, planted.data(), planted.size()) == static_cast<ssize_t>(planted.size());
    if (fd >= 0) close(fd);
    return ok && rename(dayFile.c_str(), record.c_str()) == 0 ? 0 : 1;
  }));
  struct stat st {};
  ASSERT_EQ(lstat(record.c_str(), &st), 0);
  ASSERT_EQ(st.st_uid, testsupport::kOperatorA.uid);
  for (const testsupport::Account& who : {testsupport::kOperatorA, testsupport::kRoot}) {
    SCOPED_TRACE(who.uid);
    EXPECT_TRUE(As(who, [&] {
      if (vestra::ReadChromFile(lab.path)) return 2;
      const std::string text = vestra::Cp1251ToUtf8(vestra::ChromReadErrorText(vestra::W("run.chr")));
      if (text.find(record) == std::string::npos || text.find("владелец vestra-a") == std::string::npos ||
          text.find("доступен на запись группе") == std::string::npos || text.find("удалите") != std::string::npos)
        return 3;
      return vestra::StoreChromProtocol(lab.path, Protocol(500), SetCalculated).kind == Kind::Held
                 ? 0
                 : 4;
    }));
    EXPECT_EQ(vestra::ReadBytes(lab.path), genuineBytes);
  }
  EXPECT_TRUE(std::filesystem::exists(record));
}

// A reader that may not write the chromatogram (here an account outside the
// group) cannot play back a member's record: it never reads the torn file,
// by name or as a file of a listed folder (the partner search), and says
// which record keeps it and what restores the file.
TEST(ChromWriteBackAccounts, ReaderThatMayNotWriteNeverReadsATornFile) {
  if (!testsupport::CanActAsOthers()) GTEST_SKIP() << "needs root";
  LabChrom lab(0664);
  ASSERT_TRUE(lab.ok);
  ASSERT_TRUE(As(testsupport::kOperatorB, [&] { return KillAtTheHeaderWrite(lab.path, Protocol(900)) ? 0 : 1; }));
  const std::string record = RecordPathOf(lab.path);
  const auto anyRule = [](const INFORM_CHROM&, uint64_t) -> std::optional<uint64_t> { return 100; };
  EXPECT_TRUE(As(testsupport::kOutsider, [&] {
    INFORM_CHROM h{};
    if (vestra::ReadChromHeaderFile(lab.path, h, 100, anyRule)) return 1;
    vestra::ListedChromFolder listing;
    vestra::StartChromFolderListing(listing, lab.path.substr(0, lab.path.rfind('/')));
    listing.records.insert(record.substr(record.rfind('/') + 1));
    vestra::ChromHold hold;
    if (vestra::ReadListedChromHeader(lab.path, listing, h, 100, anyRule, nullptr, {}, &hold)) return 2;
    const std::string held = vestra::Cp1251ToUtf8(hold.Text());
    return held.find(record) != std::string::npos && held.find("владелец vestra-b") != std::string::npos &&
                   held.find("расчет пользователя с правом записи") != std::string::npos
               ? 0
               : 3;
  }));
  EXPECT_TRUE(std::filesystem::exists(record));
}

}  // namespace

// What another program does to the run's chromatogram between the run's
// read and its write.
enum class Meanwhile {
  OtherWriteBack,    // another run stores its protocol (a write-back of its own)
  OtherAnalysis,     // the data system writes another analysis into the file
  ProtocolByteSame,  // one protocol byte changes, the size and header stay
};

void DoMeanwhile(Meanwhile what, const std::string& path) {
  switch (what) {
    case Meanwhile::OtherWriteBack:
      ASSERT_EQ(InChild([&] { return Store(path, Protocol(400)) == Kind::Written ? 0 : 1; }), 0);
      break;
    case Meanwhile::OtherAnalysis: {
      const std::vector<uint8_t> other = testsupport::ChromImageOf(OtherAnalysis()).bytes;
      ASSERT_TRUE(cs::WriteWholeFile(path, other.data(), other.size()));
      break;
    }
    case Meanwhile::ProtocolByteSame: {
      ASSERT_TRUE(vestra::ReadChromFile(path));
      vestra::ChromSections s;
      ASSERT_TRUE(vestra::ComputeChromSections(vestra::ChromFile.Header(), s));
      vestra::FreeChromFile();
      std::vector<unsigned char> bytes = vestra::ReadBytes(path);
      ASSERT_GT(bytes.size(), s.ProtocolOffset() + 8);
      bytes[s.ProtocolOffset() + 7] ^= 1;
      const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
      close(fd);
      break;
    }
  }
}

// A run reads its chromatogram; another run or the data system writes the
// file; then the run writes into it (its calculation's or error protocol
// by name, or the water content from the open image). The run writes
// nothing over the other's bytes and says that the file was changed, even
// when it read the file again after the change: what it read first is what
// its decisions rest on. Without a run, a write builds on the file as it is.
TEST_F(ChromWriteBack, RunWritesOnlyOverWhatItRead) {
  enum class Writer { ProtocolByName, OpenImage };
  const struct {
    const char* what;
    Meanwhile meanwhile;
    Writer writer;
    bool readAgain;
  } cases[] = {
      {"another run's write-back, the protocol stored by name", Meanwhile::OtherWriteBack, Writer::ProtocolByName, false},
      {"another run's write-back, the image written back", Meanwhile::OtherWriteBack, Writer::OpenImage, false},
      {"another analysis written in place, by name", Meanwhile::OtherAnalysis, Writer::ProtocolByName, false},
      {"another analysis written in place, the image", Meanwhile::OtherAnalysis, Writer::OpenImage, false},
      {"one protocol byte, the size kept, by name", Meanwhile::ProtocolByteSame, Writer::ProtocolByName, false},
      {"another run's write-back, read again since", Meanwhile::OtherWriteBack, Writer::ProtocolByName, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    const vestra::ChromReadRun run;
    ASSERT_TRUE(vestra::ReadChromFile(path_));
    if (c.writer == Writer::ProtocolByName) vestra::FreeChromFile();
    DoMeanwhile(c.meanwhile, path_);
    const std::vector<unsigned char> theirs = vestra::ReadBytes(path_);
    if (c.readAgain) {
      ASSERT_TRUE(vestra::ReadChromFile(path_));
      vestra::FreeChromFile();
    }
    ExpectChangedSaid(WriteAsTheRun(c.writer == Writer::ProtocolByName));
    EXPECT_EQ(vestra::ReadBytes(path_), theirs);
    EXPECT_FALSE(HasUndoRecord(folder_.Folder()));
  }
  // No run: the write builds on the file as it is now.
  Reset();
  ASSERT_TRUE(vestra::ReadChromFile(path_));
  vestra::FreeChromFile();
  DoMeanwhile(Meanwhile::OtherWriteBack, path_);
  EXPECT_EQ(Store(path_, Protocol(300)), Kind::Written);
}

// A run writes the same chromatogram more than once (the water content from
// its image, then its calculation's protocol by name, then its error
// protocol): each of its own writes is what it read from then on. Another
// program's write after them is still a change.
TEST_F(ChromWriteBack, RunsOwnSuccessiveWritesAreNoChange) {
  const vestra::ChromReadRun run;
  ASSERT_TRUE(vestra::ReadChromFile(path_));
  vestra::ChromFile.Header().dExtraConc[0] = 0.25;
  EXPECT_EQ(vestra::WriteChromFile(false).kind, Kind::Written);
  EXPECT_EQ(Store(path_, Protocol(700)), Kind::Written);
  EXPECT_EQ(Store(path_, Protocol(20)), Kind::Written);
  vestra::ChromFile.Header().dExtraConc[0] = 0.5;
  EXPECT_EQ(vestra::WriteChromFile(false).kind, Kind::Written);
  vestra::FreeChromFile();
  EXPECT_EQ(Store(path_, Protocol(300)), Kind::Written);
  ASSERT_TRUE(vestra::ReadChromFile(path_));
  const double extra = vestra::ChromFile.Header().dExtraConc[0];  // a packed field: copied, never bound
  EXPECT_EQ(extra, 0.5);
  vestra::FreeChromFile();
  DoMeanwhile(Meanwhile::OtherWriteBack, path_);
  EXPECT_EQ(Store(path_, Protocol(300)), Kind::Changed);
}

// A write-back whose record's name another writer's record takes while it
// makes its own (a file system without locks): it was overtaken, writes
// nothing, says that the file is being changed, and leaves the other
// writer's record alone.
TEST_F(ChromWriteBack, RecordNameTakenWhileMadeIsAChange) {
  const std::string record = RecordPathOf(path_);
  const std::string theirs = folder_.File("theirs");
  ASSERT_TRUE(cs::WriteWholeFile(theirs, "other writer's record", 21));
  vestra::ChromWriteCalls& calls = vestra::ChromWriteBackCalls();
  const vestra::ChromWriteCalls real = calls;
  bool taken = false;
  calls.write = [&](int fd, const void* d, std::size_t n, off_t o) {
    struct stat st {}, rec {};
    if (!taken && fstat(fd, &st) == 0 && stat(record.c_str(), &rec) == 0 && st.st_ino == rec.st_ino)
      taken = std::rename(theirs.c_str(), record.c_str()) == 0;
    return real.write(fd, d, n, o);
  };
  const vestra::ChromWriteOutcome result = vestra::StoreChromProtocol(path_, Protocol(300), SetCalculated);
  calls = real;
  ASSERT_TRUE(taken);
  EXPECT_EQ(result.kind, Kind::Changed);
  EXPECT_EQ(vestra::Cp1251ToUtf8(vestra::ChromWriteSuffix(result)),
            ": хроматограмма изменена другой программой во время расчета");
  EXPECT_EQ(vestra::ReadBytes(path_), std::vector<unsigned char>(original_.begin(), original_.end()));
  const std::vector<unsigned char> left = vestra::ReadBytes(record);
  EXPECT_EQ(std::string(left.begin(), left.end()), "other writer's record");
}

// While a write-back is stopped after writing its image, its record is
// replaced by another record under the same name: one rewritten in place
// (the same inode), or a new file (which ext4 may give the freed inode).
// Neither is taken for the write-back's own: the write-back does not remove
// it and does not report success.
TEST_F(ChromWriteBack, AnotherRecordUnderTheOwnNameIsNotTheOwn) {
  enum class Replace { InPlace, NewFile };
  for (const Replace how : {Replace::InPlace, Replace::NewFile}) {
    SCOPED_TRACE(how == Replace::InPlace ? "rewritten in place" : "removed and made anew");
    Reset();
    const std::string record = RecordPathOf(path_);
    struct stat chrom {};
    ASSERT_EQ(stat(path_.c_str(), &chrom), 0);
    std::vector<unsigned char> other;
    vestra::ChromWriteCalls& calls = vestra::ChromWriteBackCalls();
    const vestra::ChromWriteCalls real = calls;
    calls.sync = [&](int fd) {
      struct stat st {};
      if (!other.empty() || fstat(fd, &st) != 0 || st.st_ino != chrom.st_ino) return real.sync(fd);
      other = vestra::ReadBytes(record);
      if (other.empty()) return real.sync(fd);
      other.back() ^= 0x5a;  // another write-back's record: other bytes
      if (how == Replace::NewFile) std::remove(record.c_str());
      const int rec = open(record.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      const bool ok = rec >= 0 && write(rec, other.data(), other.size()) == static_cast<ssize_t>(other.size());
      if (rec >= 0) close(rec);
      if (!ok) other.clear();
      return real.sync(fd);
    };
    const vestra::ChromWriteOutcome result = vestra::StoreChromProtocol(path_, Protocol(300), SetCalculated);
    calls = real;
    ASSERT_FALSE(other.empty());
    EXPECT_EQ(result.kind, Kind::Overtaken);
    EXPECT_EQ(vestra::ReadBytes(record), other);
    std::remove(record.c_str());
  }
}

namespace {

// What becomes of the name a run read a chromatogram under, between the
// run's read and its write.
enum class NameChange {
  NewFileRenamedOver,  // the data system renames another analysis's file over it
  MovedAway,           // the file is moved to another name
  Emptied,             // the file is cut to nothing (being written anew)
  FifoInItsPlace,      // a FIFO now carries the name
};

struct NameChangeCase {
  const char* what;
  NameChange change;
};

constexpr NameChangeCase kNameChanges[] = {
    {"another analysis renamed over the name", NameChange::NewFileRenamedOver},
    {"the file moved away", NameChange::MovedAway},
    {"the file emptied", NameChange::Emptied},
    {"a FIFO under the name", NameChange::FifoInItsPlace},
};

// Does `change` to the file under `path`; the file the run read stays
// reachable as `kept` (a second link made before; emptied with it).
void ChangeTheName(NameChange change, const std::string& path, const std::string& kept) {
  ASSERT_EQ(link(path.c_str(), kept.c_str()), 0);
  switch (change) {
    case NameChange::NewFileRenamedOver: {
      const std::vector<uint8_t> other = testsupport::ChromImageOf(OtherAnalysis()).bytes;
      const std::string fresh = path + ".new";
      ASSERT_TRUE(cs::WriteWholeFile(fresh, other.data(), other.size()));
      ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
      break;
    }
    case NameChange::MovedAway:
      ASSERT_EQ(unlink(path.c_str()), 0);
      break;
    case NameChange::Emptied:
      ASSERT_EQ(truncate(path.c_str(), 0), 0);
      break;
    case NameChange::FifoInItsPlace:
      ASSERT_EQ(unlink(path.c_str()), 0);
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
      break;
  }
}

std::vector<unsigned char> BytesUnder(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return {'-'};
  if (!S_ISREG(st.st_mode)) return {'|'};
  return vestra::ReadBytes(path);
}

}  // namespace

// A run reads its chromatogram; then the name it read it under leads to
// another file, to none, to an empty file or to a FIFO. Neither its write by
// name (the calculation's or error protocol) nor its write from the open
// image (the water content) goes into any file: the file now under the name
// and the file the run read keep their bytes, and the write says that the
// chromatogram was changed.
TEST_F(ChromWriteBack, RunWritesOnlyIntoTheFileItReadUnderItsName) {
  for (const NameChangeCase& c : kNameChanges) {
    for (const bool byName : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (byName ? ", the protocol stored by name" : ", the image written back"));
      Reset();
      const std::string kept = folder_.File("kept.chr");
      std::remove(kept.c_str());
      const vestra::ChromReadRun run;
      ASSERT_TRUE(vestra::ReadChromFile(path_));
      if (byName) vestra::FreeChromFile();
      ASSERT_NO_FATAL_FAILURE(ChangeTheName(c.change, path_, kept));
      const std::vector<unsigned char> under = BytesUnder(path_), read = vestra::ReadBytes(kept);
      ExpectChangedSaid(WriteAsTheRun(byName));
      EXPECT_EQ(BytesUnder(path_), under);
      EXPECT_EQ(vestra::ReadBytes(kept), read);
      EXPECT_FALSE(HasUndoRecord(folder_.Folder()));
      std::remove(path_.c_str());
      std::remove(kept.c_str());
    }
  }
}

// During a run, a file it has no reading of gets nothing: not one it never
// read, not one it read under another name.
TEST_F(ChromWriteBack, FileTheRunDidNotReadGetsNothing) {
  const std::string other = folder_.File("other.chr");
  ASSERT_EQ(link(path_.c_str(), other.c_str()), 0);
  for (const bool readUnderOtherName : {false, true}) {
    SCOPED_TRACE(readUnderOtherName ? "read under another name" : "never read");
    const vestra::ChromReadRun run;
    if (readUnderOtherName) {
      ASSERT_TRUE(vestra::ReadChromFile(other));
      vestra::FreeChromFile();
    }
    EXPECT_EQ(Store(path_, Protocol(300)), Kind::NotRead);
    EXPECT_EQ(vestra::ReadBytes(path_), std::vector<unsigned char>(original_.begin(), original_.end()));
  }
}

namespace {

// What happens to the partner of a pair between the run's read and its
// write-back.
enum class PartnerChange { None, OtherRunWroteIt, NewFileRenamedOver, Emptied, MovedAway, Held };

}  // namespace

// A run read both files of its pair; the partner is then written by another
// run, replaced, emptied, moved away or held past the bound. The pair is
// written whole or not at all: the run's own file gets nothing either, the
// run says why with the partner's name, and the operation's outcome is the
// one value the automatic run decides from (no error protocol after a
// change or a hold).
TEST_F(ChromWriteBack, PairIsWrittenWholeOrNotAtAll) {
  using Outcome = vestra::OperationChromOutcome::Kind;
  const struct {
    const char* what;
    PartnerChange change;
    Outcome outcome;
    const char* said;
  } cases[] = {
      {"nothing meanwhile", PartnerChange::None, Outcome::Written, ""},
      {"another run's write-back", PartnerChange::OtherRunWroteIt, Outcome::Changed,
       "Ошибка записи расчета в хроматограмму partner.chr: хроматограмма изменена другой программой во время расчета"},
      {"another analysis renamed over it", PartnerChange::NewFileRenamedOver, Outcome::Changed,
       "Ошибка записи расчета в хроматограмму partner.chr: хроматограмма изменена другой программой во время расчета"},
      {"emptied", PartnerChange::Emptied, Outcome::Changed,
       "Ошибка записи расчета в хроматограмму partner.chr: хроматограмма изменена другой программой во время расчета"},
      {"moved away", PartnerChange::MovedAway, Outcome::Changed,
       "Ошибка записи расчета в хроматограмму partner.chr: хроматограмма изменена другой программой во время расчета"},
      {"held past the bound", PartnerChange::Held, Outcome::Held,
       "Ошибка записи расчета в хроматограмму partner.chr: файл занят другой программой"},
  };
  const std::string partner = folder_.File("partner.chr");
  const std::vector<unsigned char> original(original_.begin(), original_.end());
  setenv("VESTRA_CHROM_LOCK_WAIT_MS", "200", 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(StartPairOperation(partner));
    const vestra::ChromReadRun run;
    for (const std::string& p : {path_, partner}) {
      ASSERT_TRUE(vestra::ReadChromFile(p));
      vestra::FreeChromFile();
    }
    std::unique_ptr<testsupport::LockHolder> holder;
    switch (c.change) {
      case PartnerChange::None:
        break;
      case PartnerChange::OtherRunWroteIt:
        ASSERT_EQ(InChild([&] { return Store(partner, Protocol(400)) == Kind::Written ? 0 : 1; }), 0);
        break;
      case PartnerChange::NewFileRenamedOver: {
        const std::vector<uint8_t> other = testsupport::ChromImageOf(OtherAnalysis()).bytes;
        ASSERT_TRUE(cs::WriteWholeFile(partner + ".new", other.data(), other.size()));
        ASSERT_EQ(std::rename((partner + ".new").c_str(), partner.c_str()), 0);
        break;
      }
      case PartnerChange::Emptied:
        ASSERT_EQ(truncate(partner.c_str(), 0), 0);
        break;
      case PartnerChange::MovedAway:
        ASSERT_EQ(std::rename(partner.c_str(), (partner + ".moved").c_str()), 0);
        break;
      case PartnerChange::Held:
        holder = std::make_unique<testsupport::LockHolder>(partner, [](int) {}, [](int) {});
        ASSERT_TRUE(holder->held());
        break;
    }
    const std::vector<unsigned char> partnerNow = BytesUnder(partner);
    vestra::RtfDocument doc;
    doc.AddLine("x");
    int32_t bits = 0;
    const bool written = vestra::WriteRunProtocols(doc, 2, [](int, INFORM_CHROM& h) { return SetCalculated(h); },
                                                   bits, 4);
    holder.reset();
    EXPECT_EQ(written, c.change == PartnerChange::None);
    EXPECT_EQ(vestra::RunChromOutcome.kind, c.outcome);
    EXPECT_EQ(vestra::RunChromOutcome.ErrorProtocolAllowed(), c.change == PartnerChange::None);
    if (c.change == PartnerChange::None) {
      EXPECT_NE(vestra::ReadBytes(path_), original);
      EXPECT_NE(vestra::ReadBytes(partner), original);
      continue;
    }
    EXPECT_EQ(vestra::Cp1251ToUtf8(vestra::LastErrorText).rfind(c.said, 0), 0u)
        << vestra::Cp1251ToUtf8(vestra::LastErrorText);
    EXPECT_EQ(vestra::ReadBytes(path_), original) << "the run's own file was written";
    EXPECT_EQ(vestra::RunChromWritten[0], 0);
    EXPECT_EQ(BytesUnder(partner), partnerNow);
    EXPECT_EQ(bits, 4);
    std::remove((partner + ".moved").c_str());
  }
  unsetenv("VESTRA_CHROM_LOCK_WAIT_MS");
  vestra::RunChromNames = {};
  vestra::RunResultNames = {};
}

// The pair's files are written under the names in RunChromNames; what the
// run read of each is found under any spelling of the same name (a relative
// name, "./", a doubled slash). A file it has no reading of under the name
// (never read, or read only under another hard link) is never passed over
// while the rest of the pair is written and the write reported done:
// nothing is written, and the operation failed, naming the file.
TEST_F(ChromWriteBack, PairFileReadUnderAnotherSpellingIsWrittenOneNotReadStopsThePair) {
  using Outcome = vestra::OperationChromOutcome::Kind;
  enum class Read { Dotted, DoubledSlash, Relative, NotRead, OtherLink };
  const struct {
    const char* what;
    Read read;
    bool written;
  } cases[] = {
      {"read as folder/./partner.chr", Read::Dotted, true},
      {"read as folder//partner.chr", Read::DoubledSlash, true},
      {"read as partner.chr from the folder", Read::Relative, true},
      {"never read", Read::NotRead, false},
      {"read only under another hard link", Read::OtherLink, false},
  };
  const std::string partner = folder_.File("partner.chr");
  const std::string link = folder_.File("link.chr");
  const std::vector<unsigned char> original(original_.begin(), original_.end());
  const std::filesystem::path here = std::filesystem::current_path();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(StartPairOperation(partner));
    std::remove(link.c_str());
    ASSERT_EQ(::link(partner.c_str(), link.c_str()), 0);
    const vestra::ChromReadRun run;
    ASSERT_TRUE(vestra::ReadChromFile(path_));
    vestra::FreeChromFile();
    std::string readAs;
    switch (c.read) {
      case Read::Dotted: readAs = folder_.Folder() + "/./partner.chr"; break;
      case Read::DoubledSlash: readAs = folder_.Folder() + "//partner.chr"; break;
      case Read::Relative: readAs = "partner.chr"; break;
      case Read::NotRead: break;
      case Read::OtherLink: readAs = link; break;
    }
    if (c.read == Read::Relative) std::filesystem::current_path(folder_.Folder());
    if (!readAs.empty()) {
      ASSERT_TRUE(vestra::ReadChromFile(readAs));
      vestra::FreeChromFile();
    }
    std::filesystem::current_path(here);
    vestra::RtfDocument doc;
    doc.AddLine("x");
    int32_t bits = 0;
    const bool written = vestra::WriteRunProtocols(doc, 2, [](int, INFORM_CHROM& h) { return SetCalculated(h); },
                                                   bits, 4);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(vestra::ReadBytes(path_) != original, c.written) << "the run's own file";
    EXPECT_EQ(vestra::ReadBytes(partner) != original, c.written) << "the partner";
    EXPECT_EQ(vestra::RunChromOutcome.kind, c.written ? Outcome::Written : Outcome::Failed);
    if (c.written) continue;
    EXPECT_EQ(vestra::RunChromOutcome.file, partner);
    EXPECT_EQ(vestra::Cp1251ToUtf8(vestra::LastErrorText),
              "Ошибка записи расчета в хроматограмму partner.chr: хроматограмма не прочитана этим расчетом под этим "
              "именем");
    EXPECT_EQ(bits, 4);
  }
  std::remove(link.c_str());
  vestra::RunChromNames = {};
  vestra::RunResultNames = {};
}

// The data system renames a new file over one name of the pair while the
// run writes the pair (a rename takes no lock): over the partner once the
// run's own image is in its file, or over the run's own file once the
// partner's is. No file keeps the run's image: the file the run read under
// each name holds its old bytes again, the new files are untouched, no
// record stays, and the run says which file was changed.
TEST_F(ChromWriteBack, NameRenamedOverDuringThePairsWritesPutsBothBack) {
  const std::string partner = folder_.File("partner.chr");
  const std::vector<unsigned char> original(original_.begin(), original_.end());
  const std::vector<uint8_t> other = testsupport::ChromImageOf(OtherAnalysis()).bytes;
  for (const bool overThePartner : {true, false}) {
    SCOPED_TRACE(overThePartner ? "over the partner, after the own file's image"
                                : "over the own file, after the partner's image");
    Reset();
    std::remove(partner.c_str());
    ASSERT_TRUE(cs::WriteWholeFile(partner, original_.data(), original_.size()));
    const std::string written = overThePartner ? path_ : partner;  // whose image goes in first
    const std::string renamed = overThePartner ? partner : path_;
    const std::string kept = folder_.File("kept.chr");
    std::remove(kept.c_str());
    ASSERT_EQ(link(renamed.c_str(), kept.c_str()), 0);
    vestra::StartOperation();
    // The partner first, where its image is to go in first.
    vestra::RunChromNames = {overThePartner ? path_ : partner, overThePartner ? partner : path_, ""};
    vestra::RunResultNames = vestra::RunChromNames;
    vestra::LastErrorText.clear();
    const vestra::ChromReadRun run;
    for (const std::string& p : {path_, partner}) {
      ASSERT_TRUE(vestra::ReadChromFile(p));
      vestra::FreeChromFile();
    }
    struct stat first {};
    ASSERT_EQ(stat(written.c_str(), &first), 0);
    vestra::ChromWriteCalls& calls = vestra::ChromWriteBackCalls();
    const vestra::ChromWriteCalls real = calls;
    bool done = false;
    calls.sync = [&](int fd) {
      struct stat st {};
      const int r = real.sync(fd);
      if (!done && fstat(fd, &st) == 0 && st.st_ino == first.st_ino) {
        done = cs::WriteWholeFile(renamed + ".new", other.data(), other.size()) &&
               std::rename((renamed + ".new").c_str(), renamed.c_str()) == 0;
      }
      return r;
    };
    vestra::RtfDocument doc;
    doc.AddLine("x");
    int32_t bits = 0;
    const bool ok = vestra::WriteRunProtocols(doc, 2, [](int, INFORM_CHROM& h) { return SetCalculated(h); }, bits, 4);
    calls = real;
    ASSERT_TRUE(done);
    EXPECT_FALSE(ok);
    EXPECT_EQ(vestra::RunChromOutcome.kind, vestra::OperationChromOutcome::Kind::Changed);
    EXPECT_EQ(vestra::Cp1251ToUtf8(vestra::LastErrorText),
              "Ошибка записи расчета в хроматограмму " + renamed.substr(renamed.rfind('/') + 1) +
                  ": хроматограмма изменена другой программой во время расчета; ни одна хроматограмма не записана");
    EXPECT_EQ(vestra::ReadBytes(written), original) << "the first image stayed";
    EXPECT_EQ(vestra::ReadBytes(kept), original) << "the renamed-away file kept the run's image";
    EXPECT_EQ(vestra::ReadBytes(renamed), std::vector<unsigned char>(other.begin(), other.end()));
    EXPECT_FALSE(HasUndoRecord(folder_.Folder()));
  }
  vestra::RunChromNames = {};
  vestra::RunResultNames = {};
}
