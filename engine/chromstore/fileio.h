// The chromatogram store's small file helpers: whole transfers at a file
// offset, a descriptor's own closing, a path's base name, what a descriptor
// leads to, and the one sync of a write-back or a play-back step.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace vestra {

// Moves exactly n bytes at `off` with `io` (pread, pwrite or a stand-in with
// their signature), resuming after an interrupted or partial transfer; false
// on an error, the end of the file or a short write.
template <typename Byte, typename Io>
bool TransferAt(int fd, Byte* p, uint64_t n, uint64_t off, Io io) {
  while (n > 0) {
    ssize_t r = io(fd, p, n, static_cast<off_t>(off));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<uint64_t>(r);
    off += static_cast<uint64_t>(r);
  }
  return true;
}

// A descriptor closed when it goes out of scope (-1: none).
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The last component of `path`: the whole of it when it has no "/".
std::string BaseNameOf(const std::string& path);

// The absolute path /proc gives the descriptor `fd`, or empty when it gives
// none (no /proc, or not an absolute path: a pipe, a deleted file's mark).
std::string DescriptorPath(int fd);

// Syncs the file or folder open as `fd` through the write-back's calls
// (fdatasync for a file, fsync for a folder), again after an interrupted
// call. Some file systems refuse to sync a folder (EINVAL): its entries are
// then as durable as that file system makes them, and the folder counts as
// synced. A file's EINVAL is a failure: its bytes are what a record or a
// new image stands on. False otherwise on any failure, errno saying why.
bool UndoSync(int fd);

}  // namespace vestra
