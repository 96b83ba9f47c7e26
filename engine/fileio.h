// Whole transfers at a file offset.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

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

}  // namespace vestra
