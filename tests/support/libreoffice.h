// LibreOffice, the independent reader of exported files, converts one file
// set at a time. Under ctest the cases that start it are scheduled one at a
// time by a resource lock (tests/CMakeLists.txt), which sets
// VESTRA_LIBREOFFICE_SCHEDULED to 1 for them and to 0 for every other case:
// such a case waits for nothing here, so its time limit counts only its own
// work, and a case that starts LibreOffice without being scheduled fails,
// naming what to add. A test program run by hand (no variable) waits on a
// lock file that the test programs share.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

class LibreOfficeTurn {
 public:
  LibreOfficeTurn() {
    const char* scheduled = std::getenv("VESTRA_LIBREOFFICE_SCHEDULED");
    if (scheduled != nullptr && std::string(scheduled) == "1") return;
    if (scheduled != nullptr) {
      const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
      ADD_FAILURE() << "this case starts LibreOffice: add "
                    << (test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "it")
                    << " to its suite's LIBREOFFICE_CASES (tests/**/CMakeLists.txt)";
      return;
    }
    const std::string lock = (std::filesystem::temp_directory_path() / "vestra-tests-libreoffice.lock").string();
    fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~LibreOfficeTurn() {
    if (fd_ >= 0) ::close(fd_);
  }
  LibreOfficeTurn(const LibreOfficeTurn&) = delete;
  LibreOfficeTurn& operator=(const LibreOfficeTurn&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace testsupport
