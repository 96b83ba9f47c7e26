/*
 * Replaces a file atomically: the data, written by a caller's fill callback, goes into a temporary
 * file in the target's own folder, is synced, and is then renamed over the target, after which the
 * folder is synced. WriteUnnamed first tries an O_TMPFILE file that only gets a name once it is
 * complete; where that is unsupported, WriteNamed creates an exclusive named temporary instead.
 * Temporary names are the target plus ".~" and six letters or digits, which IsTemporaryFileName
 * recognises and maps back to the target. LinkRule decides whether a symbolic link is refused,
 * followed or itself replaced.
 */
#include "common/atomicfile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace vestra {

namespace {

constexpr std::size_t kSuffixLength = 6;
// Marks a temporary name as ours: a user's "Work14.xls.backup" has six
// letters after its dot too, but no "~" before them.
constexpr char kTemporaryMark[] = ".~";
// sizeof counts the terminating NUL, so the mark ".~" gives 2.
constexpr std::size_t kMarkLength = sizeof kTemporaryMark - 1;
// There are 62 characters, and each random byte picks one by modulo: byte 200 gives 200 % 62 = 14,
// which is 'O'.
constexpr char kSuffixLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// write may store only part of the buffer, so this loops; EINTR is retried, and an error or a
// zero-byte write returns false.
bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A symbolic link is followed, so the link stays and its target is replaced.
std::string TargetOf(const std::string& path) {
  // If lstat fails or the path is no link, the path is kept; a realpath failure, such as a
  // dangling link, also keeps it, so the link itself gets replaced.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string target(real);
  std::free(real);
  return target;
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// "<path>.~" and six random letters or digits.
std::string TemporaryName(const std::string& path) {
  unsigned char bytes[kSuffixLength] = {};
  // getrandom with GRND_NONBLOCK can fail before the pool is ready; the fallback is a linear
  // congruential generator seeded from monotonic time, pid and a counter, and it uses the top byte
  // because the low bits of such a generator repeat quickly.
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    static unsigned counter = 0;
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    unsigned long long seed = static_cast<unsigned long long>(ts.tv_nsec) ^
                              (static_cast<unsigned long long>(::getpid()) << 20) ^ ++counter;
    for (unsigned char& b : bytes) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      b = static_cast<unsigned char>(seed >> 56);
    }
  }
  std::string name = path + kTemporaryMark;
  for (unsigned char b : bytes) name += kSuffixLetters[b % (sizeof kSuffixLetters - 1)];
  return name;
}

using Fill = std::function<bool(int fd)>;

bool FillAndSync(int fd, const Fill& fill, mode_t mode) {
  // open's mode is masked by umask, and WriteNamed opens with 0600, so fchmod sets the final mode;
  // fsync after fill puts the data on disk before any rename.
  return ::fchmod(fd, mode & 07777) == 0 && fill(fd) && ::fsync(fd) == 0;
}

enum class Written { Done, Failed, Unsupported };

// The data into an unnamed file of the target's folder, named `temp` once
// complete and synced. Unsupported: the file system (or a missing /proc
// without the right to link by descriptor) allows no unnamed file.
Written WriteUnnamed(const std::string& path, const Fill& fill, mode_t mode, std::string& temp) {
#ifdef O_TMPFILE
  const int fd = ::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode & 0777);
  if (fd < 0) return Written::Unsupported;
  if (!FillAndSync(fd, fill, mode)) {
    ::close(fd);
    return Written::Failed;
  }
  // The first linkat goes through /proc and needs no extra privilege; the second links the
  // descriptor directly.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  Written result = Written::Unsupported;
  // EEXIST tries a new name; any other error leaves Unsupported, and the caller then writes the
  // data again into a named file.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryName(path);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
      temp = name;
      result = Written::Done;
      break;
    }
    if (errno != EEXIST) break;
  }
  // A failed close after linking removes the new name and reports Failed.
  if (::close(fd) != 0 && result == Written::Done) {
    ::unlink(temp.c_str());
    return Written::Failed;
  }
  return result;
#else
  (void)path, (void)fill, (void)mode, (void)temp;
  return Written::Unsupported;
#endif
}

// The data into a temporary file named from the start.
bool WriteNamed(const std::string& path, const Fill& fill, mode_t mode, std::string& temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryName(path);
    // O_EXCL and O_NOFOLLOW never open an existing file or a link placed under the chosen name.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    bool ok = FillAndSync(fd, fill, mode);
    // close runs even when the fill failed, and its failure also fails the write.
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
      ::unlink(name.c_str());
      return false;
    }
    temp = name;
    return true;
  }
  return false;
}

}  // namespace

// An fsync on the directory makes a rename in it durable.
bool SyncFolderOf(const std::string& path) {
  int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool ReplaceFileAtomically(const std::string& path, const void* data, std::size_t size, mode_t mode,
                           LinkRule links) {
  return ReplaceFileAtomicallyWith(path, [&](int fd) { return WriteAll(fd, data, size); }, mode, links);
}

bool ReplaceFileAtomicallyWith(const std::string& linkOrPath, const Fill& fill, mode_t mode, LinkRule links) {
  // errno is set so the caller can tell a refused link from an I/O error.
  if (links == LinkRule::Refuse && IsLink(linkOrPath)) {
    errno = ELOOP;
    return false;
  }
  // Unless followed, a link (one that appears after the check included) is
  // itself replaced by the rename, never written through.
  const std::string path = links == LinkRule::Follow ? TargetOf(linkOrPath) : linkOrPath;
  std::string temp;
  const Written unnamed = WriteUnnamed(path, fill, mode, temp);
  if (unnamed == Written::Failed) return false;
  if (unnamed == Written::Unsupported && !WriteNamed(path, fill, mode, temp)) return false;
  // The temporary sits in the target's folder, so rename replaces the target in one step; errno is
  // saved because unlink may overwrite it.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    errno = err;
    return false;
  }
  // The result is ignored because the rename has already taken effect.
  SyncFolderOf(path);
  return true;
}

bool IsTemporaryFileName(const std::string& fileName, std::string* target) {
  // At least one character must precede the mark, so the shortest match is 9 characters.
  if (fileName.size() < kSuffixLength + kMarkLength + 1) return false;
  // For "Work14.xls.~Ab3xYz", 18 - 6 - 2 = 10, so the target is "Work14.xls".
  const std::size_t dot = fileName.size() - kSuffixLength - kMarkLength;
  if (fileName.compare(dot, kMarkLength, kTemporaryMark) != 0) return false;
  for (std::size_t i = dot + kMarkLength; i < fileName.size(); ++i) {
    const char c = fileName[i];
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  if (target != nullptr) *target = fileName.substr(0, dot);
  return true;
}

// "a/b" gives "a", "/x" gives "/", and a bare "x" gives ".".
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace vestra
