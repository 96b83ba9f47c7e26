// Notes the syncs and renames of the test program in their order, so that a
// test can see that a replaced file was synced before its rename and its
// folder after it. Include in exactly one source file of a test program: it
// defines fsync, fdatasync, rename, renameat, renameat2 and linkat for the
// whole program (the product's code and the libraries it loads call these);
// each passes the call on to the C library and, while a SyncLog lives, notes
// it. A link that names an unnamed file counts as its rename.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace testsupport {

struct SyncEvent {
  enum Kind { SyncFile, SyncFolder, Rename } kind;
  std::string path;  // the synced file or folder; the new name of a rename
};

inline std::vector<SyncEvent>* g_syncEvents = nullptr;

class SyncLog {
 public:
  SyncLog() { g_syncEvents = &events_; }
  ~SyncLog() { g_syncEvents = nullptr; }
  SyncLog(const SyncLog&) = delete;
  SyncLog& operator=(const SyncLog&) = delete;
  const std::vector<SyncEvent>& events() const { return events_; }

  // True when `target` was first renamed (or linked) into place after a file
  // sync and its folder `folder` was synced after that.
  bool SyncedAroundRename(const std::string& target, const std::string& folder) const {
    bool fileSynced = false, renamed = false;
    for (const SyncEvent& e : events_) {
      if (!renamed) {
        if (e.kind == SyncEvent::SyncFile) fileSynced = true;
        if (e.kind == SyncEvent::Rename && e.path == target) renamed = fileSynced;
      } else if (e.kind == SyncEvent::SyncFolder && e.path == folder) {
        return true;
      }
    }
    return false;
  }

 private:
  std::vector<SyncEvent> events_;
};

inline void NoteSync(int fd) {
  if (g_syncEvents == nullptr) return;
  char buf[PATH_MAX] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  struct stat st {};
  const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  g_syncEvents->push_back({folder ? SyncEvent::SyncFolder : SyncEvent::SyncFile, n > 0 ? std::string(buf, n) : ""});
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace testsupport

extern "C" int fsync(int fd) {
  static const auto real = testsupport::Next<int (*)(int)>("fsync");
  testsupport::NoteSync(fd);
  return real(fd);
}

extern "C" int fdatasync(int fd) {
  static const auto real = testsupport::Next<int (*)(int)>("fdatasync");
  testsupport::NoteSync(fd);
  return real(fd);
}

namespace testsupport {
inline int NoteRename(int result, const char* to) {
  if (result == 0 && g_syncEvents != nullptr) g_syncEvents->push_back({SyncEvent::Rename, to});
  return result;
}
}  // namespace testsupport

extern "C" int rename(const char* from, const char* to) noexcept {
  static const auto real = testsupport::Next<int (*)(const char*, const char*)>("rename");
  return testsupport::NoteRename(real(from, to), to);
}

extern "C" int renameat(int fromFd, const char* from, int toFd, const char* to) noexcept {
  static const auto real = testsupport::Next<int (*)(int, const char*, int, const char*)>("renameat");
  return testsupport::NoteRename(real(fromFd, from, toFd, to), to);
}

extern "C" int renameat2(int fromFd, const char* from, int toFd, const char* to, unsigned flags) noexcept {
  static const auto real = testsupport::Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  return testsupport::NoteRename(real(fromFd, from, toFd, to, flags), to);
}

extern "C" int linkat(int fromFd, const char* from, int toFd, const char* to, int flags) noexcept {
  static const auto real = testsupport::Next<int (*)(int, const char*, int, const char*, int)>("linkat");
  return testsupport::NoteRename(real(fromFd, from, toFd, to, flags), to);
}
