// A full disk for the tests of what a write does on one: the file system of
// a folder (a small tmpfs the test mounts) filled up by one file.
#pragma once

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace testsupport {

// Makes the file `filler` take every block still free on its file system
// (the pages that files already hold keep the room left in them); false
// when it cannot.
inline bool FillUpWith(const std::string& filler) {
  struct statvfs vfs {};
  const std::string folder = std::filesystem::path(filler).parent_path().string();
  if (::statvfs(folder.c_str(), &vfs) != 0) return false;
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const auto avail = static_cast<off_t>(uint64_t{vfs.f_bavail} * vfs.f_bsize);
  const bool filled = avail == 0 || ::posix_fallocate(fd, 0, avail) == 0;
  ::close(fd);
  return filled;
}

}  // namespace testsupport
