/* Preloaded into a program to list, hold, kill or fail it at each of its
   system calls on one folder's chromatograms (names ending in ".chr"; or a
   few folders', below) and on the program's own files beside them (names
   beginning with ".vestra-"):
   its opens, locks (LOCK_SH or LOCK_EX), name checks (stat, lstat, fstatat,
   statx, access of such a name), writes, syncs (of such a file, or of the folder
   itself), reservations, truncations, removals, renames and links. These
   are the steps; they are counted from 1 in the order the program makes
   them (all threads together).

   VESTRA_STEPS_FOLDER  the folder (its real path is compared); several
                        folders are separated by ":" (a pair whose partner
                        lies in another folder): a file of any of them is
                        listed by its base name, the first folder itself as
                        ".", the second as ".2", and so on
   VESTRA_STEPS_TRACE   each step is appended there before it is made, one
                        line "<call> <base name>" ("." for the folder); a
                        look at such a file that is no step is listed too,
                        where it is not the line before: "read <base name>"
                        (pread, read), "fstat <base name>", "unlock <base
                        name>" (LOCK_UN), "close <base name>", and "list ."
                        (a readdir of the folder): they tell where the
                        program looked at what a file holds, or let its lock
                        go
   VESTRA_STEPS_AT      the number of the step to act at, and
   VESTRA_STEPS_DO      what to do there, before the call is made:
                        "hold"  open the FIFO VESTRA_HOLD_HELD, write a byte,
                                wait for a byte from VESTRA_HOLD_GO, go on;
                        "kill"  end the program with SIGKILL;
                        "fail"  make the call fail without making it: ENOSPC
                                for a write or a reservation, EIO for any
                                other (a sync, a removal, an open, ...). The
                                line "failed" follows the step in the trace.

   The program's own uses of these calls that reach no such file go on as
   usual. A preload that stands for a file system without locks comes after
   this one, so that the flock this one forwards to is that one's. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <dirent.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "fdpath.h"
#include "fifohold.h"

/* Set while this library makes calls of its own. */
static __thread int inside;
static unsigned long steps;
static char lastRead[PATH_MAX + 16];

static void* Real(const char* name) { return dlsym(RTLD_NEXT, name); }

typedef int (*OpenFn)(const char*, int, ...);
typedef ssize_t (*WriteFn)(int, const void*, size_t);

/* The folders' real paths (at most four), and how many there are: read
   once, whichever of the program's threads makes the first step. */
enum { kMaxFolders = 4 };
static char folders[kMaxFolders][PATH_MAX];
static int folderCount;
static pthread_once_t foldersRead = PTHREAD_ONCE_INIT;
static void ReadFolders(void) {
  const char* named = getenv("VESTRA_STEPS_FOLDER");
  char list[kMaxFolders * PATH_MAX];
  snprintf(list, sizeof list, "%s", named != NULL ? named : "");
  for (char *save = NULL, *one = strtok_r(list, ":", &save); one != NULL && folderCount < kMaxFolders;
       one = strtok_r(NULL, ":", &save))
    if (realpath(one, folders[folderCount]) != NULL) ++folderCount;
}
static int Folders(void) {
  pthread_once(&foldersRead, ReadFolders);
  return folderCount;
}

/* The number of the folder whose real path is `dir` (0 for the first), or -1. */
static int FolderNumber(const char* dir) {
  for (int i = 0; i < Folders(); ++i)
    if (strcmp(dir, folders[i]) == 0) return i;
  return -1;
}

/* A chromatogram, a file of the program's own, or an unnamed file made in
   the folder (O_TMPFILE, "#<inode>"), which a link may give a name. */
static int IsStepName(const char* base) {
  const size_t n = strlen(base);
  return (n > 4 && strcmp(base + n - 4, ".chr") == 0) || strncmp(base, ".vestra-", 8) == 0 ||
         (base[0] == '#' && n > 1 && strspn(base + 1, "0123456789") == n - 1);
}

/* The base name `path` has in its folder ("." for the first folder itself,
   ".2", ".3", ... for the others, where `folderToo`), or NULL where it is no
   file of the steps. */
static const char* InFolder(const char* path, int folderToo) {
  static const char* const selves[kMaxFolders] = {".", ".2", ".3", ".4"};
  if (Folders() == 0 || path == NULL) return NULL;
  if (folderToo && FolderNumber(path) >= 0) return selves[FolderNumber(path)];
  const char* slash = strrchr(path, '/');
  if (slash == NULL || !IsStepName(slash + 1)) return NULL;
  char dir[PATH_MAX], real[PATH_MAX];
  const size_t n = (size_t)(slash - path);
  if (n >= sizeof dir) return NULL;
  memcpy(dir, path, n);
  dir[n] = '\0';
  if (FolderNumber(dir) < 0 && (realpath(n == 0 ? "/" : dir, real) == NULL || FolderNumber(real) < 0)) return NULL;
  return slash + 1;
}

/* The path the descriptor `fd` is open for (a removed file's as it was),
   or 0. */
static int PathOf(int fd, char* target, size_t size) {
  if (!PathOfDescriptor(fd, target, size)) return 0;
  static const char deleted[] = " (deleted)";
  const size_t len = strlen(target), tag = sizeof deleted - 1;
  if (len > tag && strcmp(target + len - tag, deleted) == 0) target[len - tag] = '\0';
  return 1;
}

/* The full path of `path` opened relative to the folder `dirfd`. */
static int PathAt(int dirfd, const char* path, char* full, size_t size) {
  if (path == NULL || path[0] == '\0') return 0;
  if (path[0] == '/') return snprintf(full, size, "%s", path) < (int)size;
  char dir[PATH_MAX];
  if (dirfd == AT_FDCWD ? getcwd(dir, sizeof dir) == NULL : !PathOf(dirfd, dir, sizeof dir)) return 0;
  return snprintf(full, size, "%s/%s", dir, path) < (int)size;
}

static void Append(const char* line) {
  const char* trace = getenv("VESTRA_STEPS_TRACE");
  if (trace == NULL) return;
  const OpenFn realOpen = (OpenFn)Real("open");
  const WriteFn realWrite = (WriteFn)Real("write");
  const int fd = realOpen == NULL ? -1 : realOpen(trace, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (realWrite(fd, line, strlen(line)) < 0) {
  }
  close(fd);
}

enum Errors { kOtherwiseEio, kWriteEnospc };

/* The step `call` on the file of base name `base` (or none): listed, and
   held, ended or failed there as asked. 0 where the call is to be made,
   else the error it fails with. */
static int StepOn(const char* call, const char* base, enum Errors errors) {
  if (base == NULL) return 0;
  const int errnoBefore = errno;
  inside = 1;
  const unsigned long n = __atomic_add_fetch(&steps, 1, __ATOMIC_SEQ_CST);
  char line[PATH_MAX + 64];
  snprintf(line, sizeof line, "%s %s\n", call, base);
  Append(line);
  lastRead[0] = '\0';
  const char* at = getenv("VESTRA_STEPS_AT");
  const char* what = getenv("VESTRA_STEPS_DO");
  int fail = 0;
  if (at != NULL && what != NULL && strtoul(at, NULL, 10) == n) {
    if (strcmp(what, "hold") == 0) WaitAtTheHoldFifos();
    if (strcmp(what, "kill") == 0) kill(getpid(), SIGKILL);
    if (strcmp(what, "fail") == 0) {
      Append("failed\n");
      fail = errors == kWriteEnospc ? ENOSPC : EIO;
    }
  }
  inside = 0;
  errno = errnoBefore;
  return fail;
}

static int StepOnPath(const char* call, int dirfd, const char* path, enum Errors errors) {
  if (inside) return 0;
  char full[PATH_MAX];
  inside = 1;
  const char* base = PathAt(dirfd, path, full, sizeof full) ? InFolder(full, 0) : NULL;
  inside = 0;
  return StepOn(call, base, errors);
}

static int StepOnFd(const char* call, int fd, int folderToo, enum Errors errors) {
  if (inside) return 0;
  char full[PATH_MAX];
  inside = 1;
  const char* base = PathOf(fd, full, sizeof full) ? InFolder(full, folderToo) : NULL;
  inside = 0;
  return StepOn(call, base, errors);
}

/* A look at such a file (or at the folder's listing) that is no step:
   "<what> <base name>", listed where it is not the line before. */
static void LookAt(const char* what, int fd, int folderToo) {
  if (inside || getenv("VESTRA_STEPS_TRACE") == NULL) return;
  char full[PATH_MAX];
  const int errnoBefore = errno;
  inside = 1;
  const char* base = PathOf(fd, full, sizeof full) ? InFolder(full, folderToo) : NULL;
  if (base != NULL) {
    char line[PATH_MAX + 16];
    snprintf(line, sizeof line, "%s %s\n", what, base);
    if (strcmp(line, lastRead) != 0) Append(line);
    snprintf(lastRead, sizeof lastRead, "%s", line);
  }
  inside = 0;
  errno = errnoBefore;
}

#define FORWARD(type, name, params, args)         \
  typedef type(*name##Fn) params;                 \
  static type Forward_##name params {             \
    const name##Fn real = (name##Fn)Real(#name); \
    if (real == NULL) {                           \
      errno = ENOSYS;                             \
      return (type)-1;                            \
    }                                             \
    return real args;                             \
  }

/* The step is taken once: its errno, where it fails the call, is the one
   the program sees. */
#define FAIL_OR(error, call)            \
  do {                                  \
    const int failWith = (error);       \
    if (failWith != 0) {                \
      errno = failWith;                 \
      return -1;                        \
    }                                   \
    return call;                        \
  } while (0)

/* ----- opens ---------------------------------------------------------- */

static mode_t ModeOf(int flags, va_list ap) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

FORWARD(int, open, (const char* p, int f, mode_t m), (p, f, m))
FORWARD(int, open64, (const char* p, int f, mode_t m), (p, f, m))
FORWARD(int, openat, (int d, const char* p, int f, mode_t m), (d, p, f, m))
FORWARD(int, openat64, (int d, const char* p, int f, mode_t m), (d, p, f, m))
FORWARD(int, __open_2, (const char* p, int f), (p, f))
FORWARD(int, __open64_2, (const char* p, int f), (p, f))
FORWARD(int, __openat_2, (int d, const char* p, int f), (d, p, f))
FORWARD(int, __openat64_2, (int d, const char* p, int f), (d, p, f))

/* The forms with a mode after the flags. */
#define OPEN_WITH_MODE(name, dir, params, args)                                          \
  int name params {                                                                      \
    va_list ap;                                                                          \
    va_start(ap, flags);                                                                 \
    const mode_t mode = ModeOf(flags, ap);                                               \
    va_end(ap);                                                                          \
    FAIL_OR(StepOnPath("open", dir, path, kOtherwiseEio), Forward_##name args);          \
  }
OPEN_WITH_MODE(open, AT_FDCWD, (const char* path, int flags, ...), (path, flags, mode))
OPEN_WITH_MODE(open64, AT_FDCWD, (const char* path, int flags, ...), (path, flags, mode))
OPEN_WITH_MODE(openat, dirfd, (int dirfd, const char* path, int flags, ...), (dirfd, path, flags, mode))
OPEN_WITH_MODE(openat64, dirfd, (int dirfd, const char* path, int flags, ...), (dirfd, path, flags, mode))
/* The checked forms a fortified build calls (never with a mode). */
int __open_2(const char* path, int flags) {
  FAIL_OR(StepOnPath("open", AT_FDCWD, path, kOtherwiseEio), Forward___open_2(path, flags));
}
int __open64_2(const char* path, int flags) {
  FAIL_OR(StepOnPath("open", AT_FDCWD, path, kOtherwiseEio), Forward___open64_2(path, flags));
}
int __openat_2(int dirfd, const char* path, int flags) {
  FAIL_OR(StepOnPath("open", dirfd, path, kOtherwiseEio), Forward___openat_2(dirfd, path, flags));
}
int __openat64_2(int dirfd, const char* path, int flags) {
  FAIL_OR(StepOnPath("open", dirfd, path, kOtherwiseEio), Forward___openat64_2(dirfd, path, flags));
}

/* ----- locks ---------------------------------------------------------- */

FORWARD(int, flock, (int fd, int op), (fd, op))

int flock(int fd, int operation) {
  if ((operation & (LOCK_SH | LOCK_EX)) == 0) {
    LookAt("unlock", fd, 0);
    return Forward_flock(fd, operation);
  }
  FAIL_OR(StepOnFd((operation & LOCK_EX) != 0 ? "flock-ex" : "flock-sh", fd, 0, kOtherwiseEio),
          Forward_flock(fd, operation));
}

/* ----- name checks ---------------------------------------------------- */

FORWARD(int, stat, (const char* p, struct stat* s), (p, s))
FORWARD(int, stat64, (const char* p, struct stat64* s), (p, s))
FORWARD(int, lstat, (const char* p, struct stat* s), (p, s))
FORWARD(int, lstat64, (const char* p, struct stat64* s), (p, s))
FORWARD(int, fstatat, (int d, const char* p, struct stat* s, int f), (d, p, s, f))
FORWARD(int, fstatat64, (int d, const char* p, struct stat64* s, int f), (d, p, s, f))
FORWARD(int, statx, (int d, const char* p, int f, unsigned int m, struct statx* s), (d, p, f, m, s))

int stat(const char* path, struct stat* st) {
  FAIL_OR(StepOnPath("stat", AT_FDCWD, path, kOtherwiseEio), Forward_stat(path, st));
}
int stat64(const char* path, struct stat64* st) {
  FAIL_OR(StepOnPath("stat", AT_FDCWD, path, kOtherwiseEio), Forward_stat64(path, st));
}
int lstat(const char* path, struct stat* st) {
  FAIL_OR(StepOnPath("lstat", AT_FDCWD, path, kOtherwiseEio), Forward_lstat(path, st));
}
int lstat64(const char* path, struct stat64* st) {
  FAIL_OR(StepOnPath("lstat", AT_FDCWD, path, kOtherwiseEio), Forward_lstat64(path, st));
}
/* An empty name with AT_EMPTY_PATH looks at a descriptor: no name check. */
int fstatat(int dirfd, const char* path, struct stat* st, int flags) {
  if (path[0] == '\0') {
    LookAt("fstat", dirfd, 0);
    return Forward_fstatat(dirfd, path, st, flags);
  }
  FAIL_OR(StepOnPath("fstatat", dirfd, path, kOtherwiseEio), Forward_fstatat(dirfd, path, st, flags));
}
int fstatat64(int dirfd, const char* path, struct stat64* st, int flags) {
  if (path[0] == '\0') {
    LookAt("fstat", dirfd, 0);
    return Forward_fstatat64(dirfd, path, st, flags);
  }
  FAIL_OR(StepOnPath("fstatat", dirfd, path, kOtherwiseEio), Forward_fstatat64(dirfd, path, st, flags));
}
int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* st) {
  if (path[0] == '\0') {
    LookAt("fstat", dirfd, 0);
    return Forward_statx(dirfd, path, flags, mask, st);
  }
  FAIL_OR(StepOnPath("statx", dirfd, path, kOtherwiseEio), Forward_statx(dirfd, path, flags, mask, st));
}

FORWARD(int, access, (const char* p, int m), (p, m))
FORWARD(int, faccessat, (int d, const char* p, int m, int f), (d, p, m, f))

int access(const char* path, int mode) {
  FAIL_OR(StepOnPath("access", AT_FDCWD, path, kOtherwiseEio), Forward_access(path, mode));
}
int faccessat(int dirfd, const char* path, int mode, int flags) {
  FAIL_OR(StepOnPath("access", dirfd, path, kOtherwiseEio), Forward_faccessat(dirfd, path, mode, flags));
}

/* Looks that are no steps: at an open file, and at the folder's listing.
   A close may let a lock go. */
FORWARD(int, fstat, (int fd, struct stat* s), (fd, s))
FORWARD(int, fstat64, (int fd, struct stat64* s), (fd, s))
FORWARD(int, close, (int fd), (fd))
int fstat(int fd, struct stat* st) {
  LookAt("fstat", fd, 0);
  return Forward_fstat(fd, st);
}
int fstat64(int fd, struct stat64* st) {
  LookAt("fstat", fd, 0);
  return Forward_fstat64(fd, st);
}
int close(int fd) {
  LookAt("close", fd, 0);
  return Forward_close(fd);
}

typedef struct dirent* (*ReaddirFn)(DIR*);
struct dirent* readdir(DIR* dir) {
  LookAt("list", dirfd(dir), 1);
  const ReaddirFn real = (ReaddirFn)Real("readdir");
  return real == NULL ? NULL : real(dir);
}
typedef struct dirent64* (*Readdir64Fn)(DIR*);
struct dirent64* readdir64(DIR* dir) {
  LookAt("list", dirfd(dir), 1);
  const Readdir64Fn real = (Readdir64Fn)Real("readdir64");
  return real == NULL ? NULL : real(dir);
}

/* ----- writes, syncs, reservations, truncations ----------------------- */

FORWARD(ssize_t, pwrite, (int fd, const void* b, size_t n, off_t o), (fd, b, n, o))
FORWARD(ssize_t, pwrite64, (int fd, const void* b, size_t n, off64_t o), (fd, b, n, o))
FORWARD(ssize_t, write, (int fd, const void* b, size_t n), (fd, b, n))
FORWARD(int, fsync, (int fd), (fd))
FORWARD(int, fdatasync, (int fd), (fd))
FORWARD(int, fallocate, (int fd, int m, off_t o, off_t n), (fd, m, o, n))
FORWARD(int, fallocate64, (int fd, int m, off64_t o, off64_t n), (fd, m, o, n))
FORWARD(int, ftruncate, (int fd, off_t n), (fd, n))
FORWARD(int, ftruncate64, (int fd, off64_t n), (fd, n))
FORWARD(ssize_t, pread, (int fd, void* b, size_t n, off_t o), (fd, b, n, o))
FORWARD(ssize_t, pread64, (int fd, void* b, size_t n, off64_t o), (fd, b, n, o))
FORWARD(ssize_t, read, (int fd, void* b, size_t n), (fd, b, n))

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  FAIL_OR(StepOnFd("pwrite", fd, 0, kWriteEnospc), Forward_pwrite(fd, data, size, offset));
}
ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
  FAIL_OR(StepOnFd("pwrite", fd, 0, kWriteEnospc), Forward_pwrite64(fd, data, size, offset));
}
ssize_t write(int fd, const void* data, size_t size) {
  FAIL_OR(StepOnFd("write", fd, 0, kWriteEnospc), Forward_write(fd, data, size));
}
int fsync(int fd) { FAIL_OR(StepOnFd("fsync", fd, 1, kOtherwiseEio), Forward_fsync(fd)); }
int fdatasync(int fd) { FAIL_OR(StepOnFd("fdatasync", fd, 1, kOtherwiseEio), Forward_fdatasync(fd)); }
int fallocate(int fd, int mode, off_t offset, off_t length) {
  FAIL_OR(StepOnFd("fallocate", fd, 0, kWriteEnospc), Forward_fallocate(fd, mode, offset, length));
}
int fallocate64(int fd, int mode, off64_t offset, off64_t length) {
  FAIL_OR(StepOnFd("fallocate", fd, 0, kWriteEnospc), Forward_fallocate64(fd, mode, offset, length));
}
/* posix_fallocate gives its error instead of setting errno. */
typedef int (*ReserveFn)(int, off_t, off_t);
static int Reserve(const char* name, int fd, off_t offset, off_t length) {
  const int error = StepOnFd("posix_fallocate", fd, 0, kWriteEnospc);
  if (error != 0) return error;
  const ReserveFn real = (ReserveFn)Real(name);
  return real == NULL ? ENOSYS : real(fd, offset, length);
}
int posix_fallocate(int fd, off_t offset, off_t length) { return Reserve("posix_fallocate", fd, offset, length); }
int posix_fallocate64(int fd, off64_t offset, off64_t length) { return Reserve("posix_fallocate64", fd, offset, length); }
int ftruncate(int fd, off_t length) { FAIL_OR(StepOnFd("ftruncate", fd, 0, kOtherwiseEio), Forward_ftruncate(fd, length)); }
int ftruncate64(int fd, off64_t length) {
  FAIL_OR(StepOnFd("ftruncate", fd, 0, kOtherwiseEio), Forward_ftruncate64(fd, length));
}

ssize_t pread(int fd, void* data, size_t size, off_t offset) {
  LookAt("read", fd, 0);
  return Forward_pread(fd, data, size, offset);
}
ssize_t pread64(int fd, void* data, size_t size, off64_t offset) {
  LookAt("read", fd, 0);
  return Forward_pread64(fd, data, size, offset);
}
ssize_t read(int fd, void* data, size_t size) {
  LookAt("read", fd, 0);
  return Forward_read(fd, data, size);
}

/* ----- removals, renames, links --------------------------------------- */

FORWARD(int, unlink, (const char* p), (p))
FORWARD(int, unlinkat, (int d, const char* p, int f), (d, p, f))
FORWARD(int, remove, (const char* p), (p))
FORWARD(int, rename, (const char* a, const char* b), (a, b))
FORWARD(int, renameat, (int da, const char* a, int db, const char* b), (da, a, db, b))
FORWARD(int, renameat2, (int da, const char* a, int db, const char* b, unsigned int f), (da, a, db, b, f))
FORWARD(int, link, (const char* a, const char* b), (a, b))
FORWARD(int, linkat, (int da, const char* a, int db, const char* b, int f), (da, a, db, b, f))

int unlink(const char* path) { FAIL_OR(StepOnPath("unlink", AT_FDCWD, path, kOtherwiseEio), Forward_unlink(path)); }
int unlinkat(int dirfd, const char* path, int flags) {
  FAIL_OR(StepOnPath("unlink", dirfd, path, kOtherwiseEio), Forward_unlinkat(dirfd, path, flags));
}
int remove(const char* path) { FAIL_OR(StepOnPath("unlink", AT_FDCWD, path, kOtherwiseEio), Forward_remove(path)); }

/* A rename or a link is a step on the file it takes, or else on the name it
   gives. */
static int StepOnTwo(const char* call, int fromDir, const char* from, int toDir, const char* to) {
  if (inside) return 0;
  char full[PATH_MAX];
  inside = 1;
  const char* base = PathAt(fromDir, from, full, sizeof full) ? InFolder(full, 0) : NULL;
  char other[PATH_MAX];
  if (base == NULL) base = PathAt(toDir, to, other, sizeof other) ? InFolder(other, 0) : NULL;
  inside = 0;
  return StepOn(call, base, kOtherwiseEio);
}

int rename(const char* from, const char* to) {
  FAIL_OR(StepOnTwo("rename", AT_FDCWD, from, AT_FDCWD, to), Forward_rename(from, to));
}
int renameat(int fromDir, const char* from, int toDir, const char* to) {
  FAIL_OR(StepOnTwo("rename", fromDir, from, toDir, to), Forward_renameat(fromDir, from, toDir, to));
}
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  FAIL_OR(StepOnTwo("rename", fromDir, from, toDir, to), Forward_renameat2(fromDir, from, toDir, to, flags));
}
int link(const char* from, const char* to) {
  FAIL_OR(StepOnTwo("link", AT_FDCWD, from, AT_FDCWD, to), Forward_link(from, to));
}
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  FAIL_OR(StepOnTwo("link", fromDir, from, toDir, to), Forward_linkat(fromDir, from, toDir, to, flags));
}
