// The block's name is one for the whole machine: test runs of other build
// folders (other checkouts checking at the same time) use it as well, and
// CTest's resource lock serialises only the tests of one run. Every test
// process of this suite therefore holds an exclusive file lock, shared by all
// build folders, for as long as it runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace {

class BlockInterprocessLock : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string path = (std::filesystem::temp_directory_path() / "vestra-chrom-shared-state.lock").string();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

[[maybe_unused]] ::testing::Environment* const kLock =
    ::testing::AddGlobalTestEnvironment(new BlockInterprocessLock);

}  // namespace
