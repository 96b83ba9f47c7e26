/*
 * Opens named files only as regular files, without blocking on FIFOs or devices. ReadRegularFile
 * builds a whole-file read with a size cap on that open, and WriteAll loops until a buffer is
 * written.
 */
#include "common/regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vestra {

namespace {

int Fail(int* error, int code) {
  if (error != nullptr) *error = code;
  return -1;
}

}  // namespace

int OpenRegularFile(const std::string& path, int flags, int* error) {
  int fd;
  do {
    // O_NONBLOCK makes opening a FIFO with no writer return at once instead of waiting; the loop
    // retries only on EINTR.
    fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(error, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fail(error, EINVAL);
  }
  // Regular files never block; the flag is cleared so that nothing later
  // mistakes a short read for the end.
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl != -1) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  if (error != nullptr) *error = 0;
  return fd;
}

bool ReadRegularFile(const std::string& path, std::string& out, std::size_t maxBytes, int* error) {
  const int fd = OpenRegularFile(path, O_RDONLY, error);
  if (fd < 0) return false;
  struct stat st {};
  int code = 0;
  if (::fstat(fd, &st) != 0 || st.st_size < 0) code = EIO;
  else if (static_cast<unsigned long long>(st.st_size) > maxBytes) code = EFBIG;
  std::string data;
  if (code == 0) {
    // Read to the end, whatever the size said: the file may have grown.
    char block[65536];
    for (;;) {
      const ssize_t n = ::read(fd, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) code = EIO;
      if (n <= 0) break;
      // This is checked before appending, so data never holds more than maxBytes even if the file
      // grew after fstat.
      if (data.size() + static_cast<std::size_t>(n) > maxBytes) {
        code = EFBIG;
        break;
      }
      data.append(block, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (error != nullptr) *error = code;
  if (code != 0) return false;
  out = std::move(data);
  return true;
}

std::size_t WriteAll(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write also stops the loop, so it cannot spin; the short count tells the caller.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace vestra
