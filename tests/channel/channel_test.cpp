#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/channel/memoryworker.h"
#include "support/lockfolder.h"
#include "support/tempfolder.h"

using namespace vestra;
using K = TMMFFileType;

namespace {

// A handle of our own for each test: the test process's id (taken once, so
// forked children use the same), so parallel runs differ.
const uint32_t kTestHandle = static_cast<uint32_t>(::getpid());
uint32_t TestHandle() { return kTestHandle; }

struct stat StatObject(const std::string& name) {
  struct stat st{};
  int fd = ::shm_open(("/" + name).c_str(), O_RDONLY, 0);
  if (fd >= 0) {
    ::fstat(fd, &st);
    ::close(fd);
  } else {
    st.st_mode = 0;
  }
  return st;
}

bool ObjectExists(const std::string& name) {
  int fd = ::shm_open(("/" + name).c_str(), O_RDONLY, 0);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void FillStream(TMemoryWorker& w, std::size_t n, uint8_t seed) {
  w.ClearStream();
  std::vector<uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  w.MemStream.Write(bytes.data(), bytes.size());
}

// Runs `work` in a forked child and returns its exit status (-1 on a crash).
template <typename F>
int InChild(F work) {
  pid_t pid = ::fork();
  if (pid == 0) _exit(work());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(ChannelNames, BaseNameAndDecimalHandle) {
  struct Case { K kind; uint32_t handle; const char* name; } cases[] = {
      {K::mmf_CONFIG, 0, "CorvanixConfigFile"},
      {K::mmf_CONFIG, 1234, "CorvanixConfigFile1234"},
      {K::mmf_PRINTER_DATA, 4294967295u, "CorvanixPrinterData4294967295"},
      {K::mmf_PROTOCOL, 7, "CorvanixProtocolFile7"},
      {K::mmf_PACKET, 7, "CorvanixProtocolFile7"},  // the same object as mmf_PROTOCOL
      {K::mmf_CHROM_SINGLE, 10, "CorvanixChrFile10"},
      {K::mmf_BITMAPGRAD_GROUPS, 0, "CorvanixGradBitmapFile2"},
  };
  for (const auto& c : cases) {
    OwnLockFolder lock;
    TMemoryWorker w;
    w.MainHandle = c.handle;
    // The name is built by every operation; opening a missing object is the
    // one that leaves nothing behind.
    EXPECT_FALSE(w.OpenMappedFile(c.kind));
    EXPECT_EQ(w.CommonFileName, c.name);
  }
  EXPECT_STREQ(MmfBaseName(K::mmf_NONE), "");
  EXPECT_STREQ(MmfBaseName(static_cast<K>(21)), "");
}

TEST(ChannelNone, EveryOperationDoesNothing) {
  TMemoryWorker w;
  w.MainHandle = TestHandle();
  FillStream(w, 10, 1);
  const TMemConfig before = w.Config;
  EXPECT_FALSE(w.CreateMappedFile(K::mmf_NONE));
  EXPECT_FALSE(w.OpenMappedFile(K::mmf_NONE));
  w.CloseFile(K::mmf_NONE);
  EXPECT_FALSE(w.CreateMappedFile(static_cast<K>(200)));
  EXPECT_EQ(std::memcmp(&before, &w.Config, sizeof before), 0);
  EXPECT_EQ(w.MemStream.Size(), 10u);
  EXPECT_TRUE(w.CommonFileName.empty());
}

TEST(ChannelConfig, PublishesExactly380OwnerOnlyBytesAndNoFlag) {
  OwnLockFolder lock;
  TMemoryWorker w;
  w.MainHandle = TestHandle();
  FillStream(w, 5000, 3);  // ignored for the configuration object
  w.Config.ProtocolType = 0;
  w.Config.ChromSingleFileSize = 77;
  ASSERT_TRUE(CreateConfigMapping(w));
  const std::string name = "CorvanixConfigFile" + std::to_string(TestHandle());
  struct stat st = StatObject(name);
  EXPECT_EQ(st.st_size, 380);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(w.Config.ProtocolReady, 0);
  EXPECT_EQ(w.Config.ProtocolSize, 0);
  EXPECT_TRUE(w.IsOpen(K::mmf_CONFIG));

  TMemoryWorker reader;
  reader.MainHandle = TestHandle();
  ASSERT_TRUE(reader.OpenMappedFile(K::mmf_CONFIG));
  EXPECT_EQ(reader.Config.ChromSingleFileSize, 77);

  w.CloseFile(K::mmf_CONFIG);  // the creator removes its object
  EXPECT_FALSE(ObjectExists(name));
}

TEST(ChannelConfig, WriteAndReadBeforeTheObjectExistChangeNothing) {
  TMemoryWorker w;
  w.MainHandle = TestHandle();
  w.Config.ProtocolReady = 1;
  w.WriteConfig();
  EXPECT_FALSE(ObjectExists("CorvanixConfigFile" + std::to_string(TestHandle())));
  w.ReadConfig();
  EXPECT_EQ(w.Config.ProtocolReady, 1);
}

TEST(ChannelData, PublishSetsSizeAndFlagLocallyUntilWriteConfig) {
  OwnLockFolder lock;
  TMemoryWorker pub;
  pub.MainHandle = TestHandle();
  ASSERT_TRUE(CreateConfigMapping(pub));
  FillStream(pub, 36, 9);
  ASSERT_TRUE(pub.CreateMappedFile(K::mmf_PRINTER_DATA));
  EXPECT_EQ(pub.Config.PrinterDataFileSize, 36);
  EXPECT_EQ(pub.Config.PrinterDataReady, 1);
  struct stat st = StatObject("CorvanixPrinterData" + std::to_string(TestHandle()));
  EXPECT_EQ(st.st_size, 36);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  TMemoryWorker other;
  other.MainHandle = TestHandle();
  ASSERT_TRUE(other.OpenMappedFile(K::mmf_CONFIG));
  EXPECT_EQ(other.Config.PrinterDataReady, 0);  // not yet written
  pub.WriteConfig();
  ASSERT_TRUE(other.OpenMappedFile(K::mmf_CONFIG));
  EXPECT_EQ(other.Config.PrinterDataReady, 1);
  EXPECT_EQ(other.Config.PrinterDataFileSize, 36);
}

// The whole exchange with the reader in a second process: it takes both
// objects and hands the record back with both flags cleared.
TEST(ChannelData, ReaderInAnotherProcessTakesBothObjects) {
  OwnLockFolder lock;
  TMemoryWorker pub;
  pub.MainHandle = TestHandle();
  ASSERT_TRUE(CreateConfigMapping(pub));
  FillStream(pub, 36, 1);
  ASSERT_TRUE(pub.CreateMappedFile(K::mmf_PRINTER_DATA));
  FillStream(pub, 791 + 11681, 2);
  ASSERT_TRUE(pub.CreateMappedFile(K::mmf_PROTOCOL));
  pub.WriteConfig();
  std::vector<uint8_t> sent(pub.MemStream.Memory(), pub.MemStream.Memory() + pub.MemStream.Size());

  const int status = InChild([&] {
    TMemoryWorker r;
    r.MainHandle = TestHandle();
    if (!r.OpenMappedFile(K::mmf_CONFIG)) return 10;
    if (!r.OpenMappedFile(K::mmf_PRINTER_DATA) || r.MemStream.Size() != 36) return 11;
    if (r.MemStream.Memory()[0] != 1) return 12;
    if (!r.OpenMappedFile(K::mmf_PROTOCOL)) return 13;
    if (r.MemStream.Size() != sent.size() ||
        std::memcmp(r.MemStream.Memory(), sent.data(), sent.size()) != 0)
      return 14;
    if (r.Config.PrinterDataReady != 0 || r.Config.ProtocolReady != 0) return 15;
    r.WriteConfig();
    return 0;
  });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(pub.Config.ProtocolReady, 1);
  pub.ReadConfig();
  EXPECT_EQ(pub.Config.ProtocolReady, 0);
  EXPECT_EQ(pub.Config.PrinterDataReady, 0);
  EXPECT_EQ(pub.Config.ProtocolSize, 791 + 11681);
}

TEST(ChannelData, MissingObjectLeavesTheFlagAlone) {
  OwnLockFolder lock;
  TMemoryWorker r;
  r.MainHandle = TestHandle();
  r.Config.ProtocolReady = 1;
  r.Config.ProtocolSize = 100;
  EXPECT_FALSE(r.OpenMappedFile(K::mmf_PROTOCOL));
  EXPECT_EQ(r.Config.ProtocolReady, 1);
  EXPECT_FALSE(r.IsOpen(K::mmf_PROTOCOL));
}

// A record that claims more bytes than the object holds (or a negative size)
// is refused; nothing is read past the object.
TEST(ChannelFaults, RecordedSizeAboveTheObjectIsRefused) {
  OwnLockFolder lock;
  TMemoryWorker pub;
  pub.MainHandle = TestHandle();
  FillStream(pub, 100, 5);
  ASSERT_TRUE(pub.CreateMappedFile(K::mmf_PROTOCOL));
  for (int32_t claimed : {101, 1 << 30, -1, std::numeric_limits<int32_t>::max()}) {
    TMemoryWorker r;
    r.MainHandle = TestHandle();
    r.Config.ProtocolSize = claimed;
    r.Config.ProtocolReady = 1;
    EXPECT_FALSE(r.OpenMappedFile(K::mmf_PROTOCOL)) << claimed;
    EXPECT_EQ(r.Config.ProtocolReady, 1) << claimed;
    EXPECT_EQ(r.MemStream.Size(), 0u) << claimed;
  }
  TMemoryWorker r;
  r.MainHandle = TestHandle();
  r.Config.ProtocolSize = 60;  // less than the object: the recorded size is read
  ASSERT_TRUE(r.OpenMappedFile(K::mmf_PROTOCOL));
  EXPECT_EQ(r.MemStream.Size(), 60u);
}

TEST(ChannelFaults, ConfigObjectShorterThanTheRecordIsRefused) {
  const std::string name = "/CorvanixConfigFile" + std::to_string(TestHandle());
  ::shm_unlink(name.c_str());
  int fd = ::shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 100), 0);
  TMemoryWorker r;
  r.MainHandle = TestHandle();
  EXPECT_FALSE(r.OpenMappedFile(K::mmf_CONFIG));
  r.WriteConfig();  // no configuration object open: nothing happens
  ::close(fd);
  ::shm_unlink(name.c_str());
}

// A main program that died left its objects behind; a new one of the same
// handle (a reused process id) publishes its own without confusion.
TEST(ChannelFaults, StaleObjectOfADeadMainProgram) {
  OwnLockFolder lock;
  const int status = InChild([] {
    TMemoryWorker dead;
    dead.MainHandle = TestHandle();
    dead.Config.ProtocolReady = 1;
    dead.Config.PrinterDataReady = 1;
    FillStream(dead, 5000, 4);
    if (!dead.CreateMappedFile(K::mmf_PROTOCOL)) return 1;
    if (!dead.CreateMappedFile(K::mmf_CONFIG)) return 2;
    _exit(0);  // no destructor: the objects stay
  });
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(ObjectExists("CorvanixConfigFile" + std::to_string(TestHandle())));

  TMemoryWorker fresh;
  fresh.MainHandle = TestHandle();
  ASSERT_TRUE(CreateConfigMapping(fresh));
  FillStream(fresh, 40, 8);
  ASSERT_TRUE(fresh.CreateMappedFile(K::mmf_PROTOCOL));
  fresh.WriteConfig();
  EXPECT_EQ(StatObject("CorvanixProtocolFile" + std::to_string(TestHandle())).st_size, 40);

  TMemoryWorker r;
  r.MainHandle = TestHandle();
  ASSERT_TRUE(r.OpenMappedFile(K::mmf_CONFIG));
  EXPECT_EQ(r.Config.PrinterDataReady, 0);
  EXPECT_EQ(r.Config.ProtocolSize, 40);
  ASSERT_TRUE(r.OpenMappedFile(K::mmf_PROTOCOL));
  EXPECT_EQ(r.MemStream.Memory()[0], 8);
}

// Closing never removes an object that another worker published under the
// same name after this one.
TEST(ChannelFaults, CloseRemovesOnlyTheWorkersOwnObject) {
  OwnLockFolder lock;
  const std::string name = "CorvanixPrinterData" + std::to_string(TestHandle());
  TMemoryWorker first, second;
  first.MainHandle = second.MainHandle = TestHandle();
  FillStream(first, 36, 1);
  ASSERT_TRUE(first.CreateMappedFile(K::mmf_PRINTER_DATA));
  FillStream(second, 36, 2);
  ASSERT_TRUE(second.CreateMappedFile(K::mmf_PRINTER_DATA));
  first.CloseFile(K::mmf_PRINTER_DATA);
  EXPECT_TRUE(ObjectExists(name));
  second.CloseFile(K::mmf_PRINTER_DATA);
  EXPECT_FALSE(ObjectExists(name));
}

TEST(ChannelFaults, ObjectOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to hand an object to another user";
  OwnLockFolder lock;
  TMemoryWorker pub;
  pub.MainHandle = TestHandle();
  FillStream(pub, 36, 1);
  ASSERT_TRUE(pub.CreateMappedFile(K::mmf_PRINTER_DATA));
  int fd = ::shm_open(("/CorvanixPrinterData" + std::to_string(TestHandle())).c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
  ::close(fd);
  TMemoryWorker r;
  r.MainHandle = TestHandle();
  r.Config.PrinterDataFileSize = 36;
  EXPECT_FALSE(r.OpenMappedFile(K::mmf_PRINTER_DATA));
}

// While another process holds the lock, a copy waits its full second and then
// completes; the lock it never got is not released by it.
TEST(ChannelLock, CopyProceedsAfterTheWaitWhenAnotherProcessHoldsTheLock) {
  OwnLockFolder lock;
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    int fd = ::open(PrintLockPath().c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) _exit(1);
    char c = 1;
    if (::write(ready[1], &c, 1) != 1) _exit(2);
    if (::read(release[0], &c, 1) < 0) _exit(3);  // hold until the parent says
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);

  TMemoryWorker w;
  w.MainHandle = TestHandle();
  FillStream(w, 36, 6);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(w.CreateMappedFile(K::mmf_PRINTER_DATA));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(kPrintLockWaitMs));
  EXPECT_EQ(w.Config.PrinterDataReady, 1);

  // The holder still holds it: our copy did not release a lock it never had.
  int probe = ::open(PrintLockPath().c_str(), O_RDWR);
  ASSERT_GE(probe, 0);
  EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
  ::close(probe);

  ASSERT_EQ(::write(release[1], &c, 1), 1);
  int status = 0;
  ::waitpid(holder, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // A holder that is gone holds nothing: the next copy does not wait.
  const auto again = std::chrono::steady_clock::now();
  EXPECT_TRUE(w.CreateMappedFile(K::mmf_PRINTER_DATA));
  EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(kPrintLockWaitMs));
  struct stat st{};
  ASSERT_EQ(::stat(PrintLockPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Another user's file at the lock's name is never locked: the copy goes
// ahead without the lock and says so.
TEST(ChannelLock, LockFileOfAnotherUserIsNeverUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to hand the lock file to another user";
  OwnLockFolder lock;
  int fd = ::open(PrintLockPath().c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
  ::close(fd);
  TMemoryWorker w;
  w.MainHandle = TestHandle();
  FillStream(w, 36, 6);
  EXPECT_TRUE(w.CreateMappedFile(K::mmf_PRINTER_DATA)) << "the copy goes ahead without the lock";
  EXPECT_EQ(w.Config.PrinterDataReady, 1);
  EXPECT_TRUE(w.LockFileRefused());
  w.CloseFile(K::mmf_PRINTER_DATA);
}

namespace {

// A temporary folder of the test's own as TMPDIR, with XDG_RUNTIME_DIR unset,
// while the object lives: the lock file then lies in a folder every account
// can write, as /tmp is.
class SharedTemporaryLockFolder {
 public:
  SharedTemporaryLockFolder() {
    Keep("XDG_RUNTIME_DIR", runtime_);
    Keep("TMPDIR", tmp_);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", folder_.Folder().c_str(), 1);
    ::chmod(folder_.Folder().c_str(), 01777);
  }
  ~SharedTemporaryLockFolder() {
    Restore("XDG_RUNTIME_DIR", runtime_);
    Restore("TMPDIR", tmp_);
  }
  std::string File(const std::string& name) const { return folder_.File(name); }

 private:
  using Saved = std::pair<bool, std::string>;
  static void Keep(const char* name, Saved& saved) {
    const char* v = std::getenv(name);
    saved = {v != nullptr, v != nullptr ? v : ""};
  }
  static void Restore(const char* name, const Saved& saved) {
    saved.first ? ::setenv(name, saved.second.c_str(), 1) : ::unsetenv(name);
  }
  TempFolder folder_;
  Saved runtime_, tmp_;
};

}  // namespace

// Another account's "QorPrintLockMutex" in the shared temporary folder (left
// by its own programs, or planted) stops none of our copies: our lock file
// lies in a 0700 folder of our own there. Whatever another account puts at
// that folder's name (its own folder, a link) is not used: the copies go
// ahead without the lock.
TEST(ChannelLock, AnotherAccountsLockFileInTheSharedTemporaryFolderStopsNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to hand a file to another user";
  SharedTemporaryLockFolder lock;
  const std::string foreign = lock.File("QorPrintLockMutex");
  int fd = ::open(foreign.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
  ::close(fd);
  TMemoryWorker w;
  w.MainHandle = TestHandle();
  FillStream(w, 36, 6);
  EXPECT_TRUE(w.CreateMappedFile(K::mmf_PRINTER_DATA));
  EXPECT_EQ(w.Config.PrinterDataReady, 1);
  EXPECT_FALSE(w.LockFileRefused());
  EXPECT_EQ(PrintLockPath(), lock.File("vestra-run-0/QorPrintLockMutex"));
  struct stat st{};
  ASSERT_EQ(::lstat(PrintLockPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::lstat(lock.File("vestra-run-0").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  w.CloseFile(K::mmf_PRINTER_DATA);

  struct Case {
    const char* what;
    bool (*plant)(const std::string& folder);
  } cases[] = {
      {"another account's folder", [](const std::string& f) {
         return ::mkdir(f.c_str(), 0700) == 0 && ::chown(f.c_str(), 61703, 61703) == 0;
       }},
      {"a folder others can write", [](const std::string& f) {
         return ::mkdir(f.c_str(), 0700) == 0 && ::chmod(f.c_str(), 0777) == 0;
       }},
      {"a link to our folder elsewhere", [](const std::string& f) {
         return ::symlink("/root", f.c_str()) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(lock.File("vestra-run-0"));
    ASSERT_TRUE(c.plant(lock.File("vestra-run-0")));
    EXPECT_EQ(PrintLockPath(), "");
    EXPECT_TRUE(w.CreateMappedFile(K::mmf_PRINTER_DATA));
    EXPECT_EQ(w.Config.PrinterDataReady, 1);
    EXPECT_TRUE(w.LockFileRefused());
    w.CloseFile(K::mmf_PRINTER_DATA);
  }
  std::filesystem::remove_all(lock.File("vestra-run-0"));
}

// What stands at our own lock file's name and is not our regular file
// (a folder, a symbolic link) is never used: the copy goes ahead without
// it, and the worker says that the lock file could not be had.
TEST(ChannelLock, LockFileThatCannotBeUsedIsTheReasonGiven) {
  SharedTemporaryLockFolder lock;
  const std::string path = PrintLockPath();
  struct Case {
    const char* name;
    bool (*plant)(const std::string& path, const std::string& other);
  } cases[] = {
      {"folder", [](const std::string& p, const std::string&) { return ::mkdir(p.c_str(), 0700) == 0; }},
      {"symbolic link", [](const std::string& p, const std::string& other) {
         std::ofstream(other) << "x";
         return ::symlink(other.c_str(), p.c_str()) == 0;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.plant(path, lock.File("target")));
    TMemoryWorker w;
    w.MainHandle = TestHandle();
    FillStream(w, 36, 6);
    EXPECT_TRUE(w.CreateMappedFile(K::mmf_PRINTER_DATA)) << "the copy goes ahead without the lock";
    EXPECT_TRUE(w.LockFileRefused());
    w.CloseFile(K::mmf_PRINTER_DATA);
    std::filesystem::remove(path);
    EXPECT_TRUE(w.CreateMappedFile(K::mmf_PRINTER_DATA));  // our own file again
    EXPECT_FALSE(w.LockFileRefused());
    w.CloseFile(K::mmf_PRINTER_DATA);
    std::filesystem::remove(path);
  }
}

// XDG_RUNTIME_DIR is used only when it is this user's own folder that no
// one else can write (an inherited one of another account is not);
// otherwise the lock lies in the owner-checked folder "vestra-run-<uid>" of
// the temporary folder.
TEST(ChannelLock, LockFolderFromTheEnvironment) {
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string keep = old ? old : "", keepTmp = oldTmp ? oldTmp : "";
  TempFolder runtime, tmp;
  ::setenv("TMPDIR", tmp.Folder().c_str(), 1);
  const std::string fallback = tmp.File("vestra-run-" + std::to_string(::geteuid()) + "/QorPrintLockMutex");
  ::setenv("XDG_RUNTIME_DIR", runtime.Folder().c_str(), 1);
  EXPECT_EQ(PrintLockPath(), runtime.File("QorPrintLockMutex"));
  ASSERT_EQ(::chmod(runtime.Folder().c_str(), 0770), 0);
  EXPECT_EQ(PrintLockPath(), fallback) << "a runtime folder the group can write";
  ASSERT_EQ(::chmod(runtime.Folder().c_str(), 0700), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(runtime.Folder().c_str(), 61703, 61703), 0);
    EXPECT_EQ(PrintLockPath(), fallback) << "another account's runtime folder";
    ASSERT_EQ(::chown(runtime.Folder().c_str(), 0, 0), 0);
  }
  ::setenv("XDG_RUNTIME_DIR", runtime.File("missing").c_str(), 1);
  EXPECT_EQ(PrintLockPath(), fallback);
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(PrintLockPath(), fallback);
  ::unsetenv("TMPDIR");
  EXPECT_EQ(PrintLockPath(), "/tmp/vestra-run-" + std::to_string(::geteuid()) + "/QorPrintLockMutex");
  old ? ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
  oldTmp ? ::setenv("TMPDIR", keepTmp.c_str(), 1) : ::unsetenv("TMPDIR");
}
