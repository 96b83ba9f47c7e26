// The data system's block has one name for the whole machine. So that no test
// ever writes into the block of a data system running on this machine, and
// so that test runs of other build folders never disturb each other, every
// test process of this suite first moves into a mount namespace of its own
// with a fresh, empty /dev/shm (shm_open lives there); the programs the tests
// start inherit it. As root this takes a private mount namespace; otherwise a
// user namespace in which the test is root. Where neither is available, the
// process holds an exclusive file lock shared by all build folders instead,
// and when it then finds a block already present it skips every test, never
// touching that block.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "sharedstate/private_block.h"
#include "support/sharedblock.h"

namespace {

bool WriteProcFile(const char* path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  out.flush();
  return static_cast<bool>(out);
}

// A private /dev/shm in a new mount namespace; false when the system allows
// no namespace here.
bool EnterPrivateShm() {
  if (unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    WriteProcFile("/proc/self/setgroups", "deny");
    if (!WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
      return false;
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") == 0;
}

bool privateShm = false;
std::string startNamespace;  // the mount namespace the process started in

std::string MountNamespace() {
  char link[64] = {};
  return readlink("/proc/self/ns/mnt", link, sizeof link - 1) > 0 ? link : "";
}

class PrivateBlockEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    startNamespace = MountNamespace();
    privateShm = EnterPrivateShm();
    if (privateShm) return;
    const std::string path = (std::filesystem::temp_directory_path() / "vestra-chrom-shared-state.lock").string();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    if (vestra::SharedBlockExists())
      GTEST_SKIP() << "No private /dev/shm here, and the machine's data-system block exists: "
                      "the tests leave it alone and are skipped.";
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

[[maybe_unused]] ::testing::Environment* const kPrivateBlock =
    ::testing::AddGlobalTestEnvironment(new PrivateBlockEnvironment);

}  // namespace

namespace vestra {
bool TestsHavePrivateShm() { return privateShm; }
}  // namespace vestra

// The block a test creates is its own: the machine's /dev/shm, as the process
// that started the test sees it, never holds it.
TEST(PrivateBlock, TheBlockOfATestIsNotTheMachines) {
  if (!vestra::TestsHavePrivateShm()) GTEST_SKIP() << "no namespaces here: the file lock serialises the tests";
  vestra::TestSharedBlock block;
  ASSERT_TRUE(block.ok());
  ASSERT_TRUE(vestra::SharedBlockExists());
  EXPECT_TRUE(std::filesystem::exists("/dev/shm" + std::string(kChromSharedStateName)));
  EXPECT_NE(MountNamespace(), startNamespace) << "the test runs in the namespace it started in";
  // Where the kernel lets us look, the starting process's /dev/shm lacks it.
  const std::string outside = "/proc/" + std::to_string(getppid()) + "/root/dev/shm" + kChromSharedStateName;
  std::error_code ec;
  const bool seenOutside = std::filesystem::exists(outside, ec);
  if (!ec) {
    EXPECT_FALSE(seenOutside) << outside;
  }
}
