/*
 * Defines the base-name, descriptor-path and sync helpers declared beside it; the sync retries
 * interrupted calls and accepts a folder's refused sync.
 */
#include "engine/chromstore/fileio.h"

#include <sys/stat.h>

#include <climits>

#include "engine/chromstore/chromundo.h"

namespace vestra {

std::string BaseNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DescriptorPath(int fd) {
  char link[PATH_MAX];
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(self.c_str(), link, sizeof link - 1);
  // readlink does not terminate its result, so the length n bounds the copy; a target not starting
  // with "/" yields empty.
  if (n <= 0 || link[0] != '/') return {};
  return std::string(link, static_cast<std::size_t>(n));
}

bool UndoSync(int fd) {
  int r;
  while ((r = ChromWriteBackCalls().sync(fd)) != 0 && errno == EINTR) {
  }
  if (r == 0) return true;
  const int error = errno;
  struct stat st {};
  // EINVAL passes only for a folder; errno is restored after, since fstat may change it.
  if (error == EINVAL && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) return true;
  errno = error;
  return false;
}

}  // namespace vestra
