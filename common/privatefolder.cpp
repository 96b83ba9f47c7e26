/*
 * Finds this user's folder for locks and sockets: $XDG_RUNTIME_DIR when OwnPrivateFolder accepts
 * it, else "vestra-run-<euid>" under $TMPDIR or /tmp, created with mode 0700 and then checked the
 * same way.
 */
#include "common/privatefolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vestra {
namespace {

// True when `path` is a folder of this user, not a link, that no one else
// can write.
bool OwnPrivateFolder(const std::string& path) {
  // O_NOFOLLOW fails on a link and O_DIRECTORY on a non-folder; fstat then inspects the object
  // actually opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool own = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                   (st.st_mode & 022) == 0;
  ::close(fd);
  return own;
}

std::string WithSlash(std::string folder) {
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

std::string PrivateRuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0' && OwnPrivateFolder(runtime)) return WithSlash(runtime);
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder =
      WithSlash(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "vestra-run-" + std::to_string(::geteuid());
  // EEXIST is accepted because the folder may already exist, perhaps as someone else's; the next
  // line judges it.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return OwnPrivateFolder(folder) ? folder + "/" : std::string();
}

}  // namespace vestra
