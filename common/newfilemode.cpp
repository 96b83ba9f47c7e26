#include "common/newfilemode.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/atomicfile.h"

namespace vestra {

namespace {

bool StatFolder(const std::string& folder, struct stat& st) {
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Gives the entry just made and open as `fd` the bits `mode`, keeping the
// set-id and sticky bits it has (a folder's setgid bit from its parent).
bool GiveMode(int fd, mode_t mode) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  const mode_t want = (st.st_mode & 07000) | (mode & 0777);
  return (st.st_mode & 07777) == want || ::fchmod(fd, want) == 0;
}

}  // namespace

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

bool SharedByGroup(const struct stat& folder) {
  return S_ISDIR(folder.st_mode) && (folder.st_mode & S_IWGRP) != 0 && (folder.st_mode & S_IWOTH) == 0;
}

mode_t NewEntryMode(const struct stat& folder, mode_t wanted, mode_t mask) {
  mode_t mode = wanted & ~mask & 0777;
  if (!SharedByGroup(folder)) return mode;
  const mode_t owner = wanted & 0700;
  return (mode | owner | (owner >> 3)) & ~static_cast<mode_t>(S_IWOTH);
}

mode_t NewFileMode(const std::string& path, mode_t wanted) {
  struct stat folder {};
  if (!StatFolder(FolderOf(path), folder)) folder = {};
  return NewEntryMode(folder, wanted, CurrentUmask());
}

int MakeFolder(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const mode_t mode = NewFileMode(trimmed, 0777);
  if (::mkdir(trimmed.c_str(), mode) != 0) return -1;
  // Only the folder this call made, and only while it is ours and no link,
  // gets the bits.
  const int fd = ::open(trimmed.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid()) GiveMode(fd, mode);
  ::close(fd);
  return 0;
}

int OpenCreating(int dir, const std::string& name, int flags, mode_t wanted) {
  flags &= ~(O_CREAT | O_EXCL);
  struct stat folder {};
  const bool known = dir == AT_FDCWD ? StatFolder(FolderOf(name), folder) : ::fstat(dir, &folder) == 0;
  if (!known) folder = {};
  const mode_t mode = NewEntryMode(folder, wanted, CurrentUmask());
  // Made here or opened as it is: a file that goes away between the two
  // attempts is made again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = ::openat(dir, name.c_str(), flags | O_CREAT | O_EXCL, mode);
    if (fd >= 0) {
      GiveMode(fd, mode);
      return fd;
    }
    if (errno != EEXIST) return -1;
    fd = ::openat(dir, name.c_str(), flags);
    if (fd >= 0 || errno != ENOENT) return fd;
  }
  return -1;
}

}  // namespace vestra
