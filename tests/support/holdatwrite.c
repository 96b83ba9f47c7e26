/* Preloaded into a program to hold it at a chosen step of a chromatogram
   write-back, as VESTRA_HOLD_AT names it:
   - unset or "header": at its first write at offset 0 (the header, written
     after the undo record and the new tail) into the file VESTRA_HOLD_FILE
     names, before the write is made; with VESTRA_HOLD_AFTER set, once that
     write is made (the write-back's whole new image is in the file, its end
     not yet checked, its record not yet removed);
   - "image": at its first write into VESTRA_HOLD_FILE after a write into an
     undo record beside it, before the write is made (the record made and
     found standing, nothing of the file overwritten yet; a play-back of
     another's record writes the file before any record of its own);
   - "record": at its first write into an undo record (a file named
     ".vestra-undo-...") in the folder of VESTRA_HOLD_FILE, before the write
     is made (the record's name taken, the record still empty);
   - "open": at its first open of the file VESTRA_HOLD_OPEN names (another
     chromatogram read by the run, as its search for the run's partner reads
     every candidate), before it is opened; with VESTRA_HOLD_NTH=N at its
     Nth open of that file;
   - "write": at its first write into the file VESTRA_HOLD_FILE names (a
     write-back's first write into it, its undo record made), before it is
     made;
   - "lock": at its first exclusive flock of any file in the folder of
     VESTRA_HOLD_FILE other than an undo record (the run has read its
     chromatograms and locks the first it writes), before it is asked for;
   - "filelock": at its first exclusive flock of the file VESTRA_HOLD_FILE names
     (the first try of a write-back's lock), before it is taken. A preload
     that stands for a file system without locks comes after this one, so
     that the flock this one forwards to is that one's.
   There it opens the FIFO VESTRA_HOLD_HELD for writing and writes one byte
   (which the test waits for), then waits for one byte from the FIFO
   VESTRA_HOLD_GO before it goes on. Everything else goes on as usual.

   With VESTRA_HOLD_TRACE set, every step of the program on a chromatogram
   (a file whose name ends in ".chr") is appended to that file, one line
   each, before it is made: "open <path>", "lock <path>" (an exclusive
   flock) and "write <path>" (the first write of a run of writes into the
   file), so that a test can stop a program at each of them in turn. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

#include "fdpath.h"
#include "fifohold.h"

static int held;
static int recordWritten;
static int opensOfTheFile;
static int PathOf(int fd, char* target, size_t size);

typedef ssize_t (*Write)(int, const void*, size_t);
typedef int (*Open)(const char*, int, ...);

static int tracing;
static char lastTraced[PATH_MAX + 16];

/* Appends the step `what` on `path` to VESTRA_HOLD_TRACE, where `path` is a
   chromatogram's; a write right after a write into the same file is the
   same step. */
static void Trace(const char* what, const char* path) {
  const char* trace = getenv("VESTRA_HOLD_TRACE");
  if (trace == NULL || tracing || path == NULL) return;
  const size_t n = strlen(path);
  if (n < 4 || strcmp(path + n - 4, ".chr") != 0) return;
  char line[PATH_MAX + 16];
  snprintf(line, sizeof line, "%s %s\n", what, path);
  if (strcmp(what, "write") == 0 && strcmp(line, lastTraced) == 0) return;
  snprintf(lastTraced, sizeof lastTraced, "%s", line);
  tracing = 1;
  const int errnoBefore = errno;
  const Open realOpen = (Open)dlsym(RTLD_NEXT, "open");
  const Write realWrite = (Write)dlsym(RTLD_NEXT, "write");
  const int fd = realOpen == NULL ? -1 : realOpen(trace, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    if (realWrite(fd, line, strlen(line)) < 0) lastTraced[0] = '\0';
    close(fd);
  }
  errno = errnoBefore;
  tracing = 0;
}

/* The step of a write into `fd`. */
static void TraceWrite(int fd) {
  char target[PATH_MAX];
  if (getenv("VESTRA_HOLD_TRACE") != NULL && !tracing && PathOf(fd, target, sizeof target)) Trace("write", target);
}

static int HoldAt(const char* step) {
  const char* at = getenv("VESTRA_HOLD_AT");
  if (at == NULL || *at == '\0') at = "header";
  return strcmp(at, step) == 0;
}

/* The path the descriptor `fd` is open for, or 0. */
static int PathOf(int fd, char* target, size_t size) { return PathOfDescriptor(fd, target, size); }

/* Whether `path` is an undo record in the folder of `file`. */
static int IsRecordBeside(const char* path, const char* file) {
  const char* slash = strrchr(file, '/');
  const size_t folder = slash == NULL ? 0 : (size_t)(slash - file + 1);
  static const char prefix[] = ".vestra-undo-";
  return strncmp(path, file, folder) == 0 && strncmp(path + folder, prefix, sizeof prefix - 1) == 0 &&
         strchr(path + folder, '/') == NULL;
}

/* Holds at a write into `fd` at `offset`, before it is made (`after` 0) or
   once it is (`after` 1), where the step asked for is that write. */
static void HoldAtWrite(int fd, off_t offset, int after) {
  const char* file = getenv("VESTRA_HOLD_FILE");
  if (held || file == NULL) return;
  const int header = HoldAt("header"), image = HoldAt("image"), record = HoldAt("record");
  if (HoldAt("write") && !after) {
    char path[PATH_MAX];
    if (!PathOf(fd, path, sizeof path) || strcmp(path, file) != 0) return;
    held = 1;
    WaitAtTheHoldFifos();
    return;
  }
  if (!header && !image && !record) return;
  if (header && (offset != 0 || after != (getenv("VESTRA_HOLD_AFTER") != NULL))) return;
  if ((image || record) && after) return;
  char target[PATH_MAX];
  if (!PathOf(fd, target, sizeof target)) return;
  if (IsRecordBeside(target, file)) {
    /* The image write of a write-back follows its record; a play-back of
       another's record before it writes the file too. */
    recordWritten = 1;
    if (!record) return;
  } else if (record || strcmp(target, file) != 0 || (image && !recordWritten)) {
    return;
  }
  held = 1;
  WaitAtTheHoldFifos();
}

/* Whether `path`, opened relative to the folder `dirfd` (or the current
   folder), is the file `file`. */
static int IsTheFile(int dirfd, const char* path, const char* file) {
  if (strcmp(path, file) == 0) return 1;
  if (path[0] == '/') return 0;
  const char* slash = strrchr(file, '/');
  if (slash == NULL || strcmp(slash + 1, path) != 0) return 0;
  char folder[PATH_MAX], fileFolder[PATH_MAX], wanted[PATH_MAX];
  const size_t n = (size_t)(slash - file);
  if (n >= sizeof wanted) return 0;
  memcpy(wanted, file, n);
  wanted[n] = '\0';
  const int ok = dirfd == AT_FDCWD ? getcwd(folder, sizeof folder) != NULL : PathOf(dirfd, folder, sizeof folder);
  return ok && realpath(wanted, fileFolder) != NULL && strcmp(folder, fileFolder) == 0;
}

/* Holds before `path` (relative to the folder `dirfd`, or absolute) is
   opened, where the step asked for is the open of that file. */
static void HoldAtOpen(int dirfd, const char* path) {
  Trace("open", path);
  const char* file = getenv("VESTRA_HOLD_OPEN");
  if (held || file == NULL || path == NULL || !HoldAt("open") || !IsTheFile(dirfd, path, file)) return;
  const char* nth = getenv("VESTRA_HOLD_NTH");
  if (++opensOfTheFile < (nth != NULL && atoi(nth) > 1 ? atoi(nth) : 1)) return;
  held = 1;
  WaitAtTheHoldFifos();
}

/* Holds before an exclusive flock of `fd`, where the step asked for is the
   first such lock of a file in the folder of VESTRA_HOLD_FILE ("lock") or
   of that file itself ("filelock"). */
static void HoldAtLock(int fd, int operation) {
  if ((operation & LOCK_EX) != 0 && getenv("VESTRA_HOLD_TRACE") != NULL) {
    char path[PATH_MAX];
    if (PathOf(fd, path, sizeof path)) Trace("lock", path);
  }
  const char* file = getenv("VESTRA_HOLD_FILE");
  if (held || file == NULL || (operation & LOCK_EX) == 0 || !(HoldAt("lock") || HoldAt("filelock"))) return;
  char target[PATH_MAX];
  if (!PathOf(fd, target, sizeof target)) return;
  if (HoldAt("filelock") && strcmp(target, file) != 0) return;
  if (HoldAt("lock")) {
    const char* slash = strrchr(file, '/');
    const size_t folder = slash == NULL ? 0 : (size_t)(slash - file + 1);
    if (strncmp(target, file, folder) != 0 || strchr(target + folder, '/') != NULL ||
        strncmp(target + folder, ".vestra-undo-", 13) == 0)
      return;
  }
  held = 1;
  WaitAtTheHoldFifos();
}

typedef int (*Flock)(int, int);

int flock(int fd, int operation) {
  HoldAtLock(fd, operation);
  const Flock real = (Flock)dlsym(RTLD_NEXT, "flock");
  if (real == NULL) {
    errno = ENOSYS;
    return -1;
  }
  return real(fd, operation);
}

typedef ssize_t (*Pwrite)(int, const void*, size_t, off_t);
typedef int (*OpenAt)(int, const char*, int, ...);

static ssize_t ForwardPwrite(const char* name, int fd, const void* data, size_t size, off_t offset) {
  TraceWrite(fd);
  HoldAtWrite(fd, offset, 0);
  const Pwrite real = (Pwrite)dlsym(RTLD_NEXT, name);
  if (real == NULL) {
    errno = ENOSYS;
    return -1;
  }
  const ssize_t written = real(fd, data, size, offset);
  HoldAtWrite(fd, offset, 1);
  return written;
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  return ForwardPwrite("pwrite", fd, data, size, offset);
}
ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
  return ForwardPwrite("pwrite64", fd, data, size, offset);
}

/* A plain write is one at the descriptor's offset: only the image and the
   record steps look at it. */
ssize_t write(int fd, const void* data, size_t size) {
  TraceWrite(fd);
  if (!held && (HoldAt("image") || HoldAt("record") || HoldAt("write"))) {
    const off_t at = lseek(fd, 0, SEEK_CUR);
    HoldAtWrite(fd, at < 0 ? 1 : at, 0);
  }
  const Write real = (Write)dlsym(RTLD_NEXT, "write");
  if (real == NULL) {
    errno = ENOSYS;
    return -1;
  }
  return real(fd, data, size);
}

static mode_t ModeOf(int flags, va_list ap) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

static int ForwardOpen(const char* name, const char* path, int flags, mode_t mode) {
  HoldAtOpen(AT_FDCWD, path);
  const Open real = (Open)dlsym(RTLD_NEXT, name);
  if (real == NULL) {
    errno = ENOSYS;
    return -1;
  }
  return real(path, flags, mode);
}

static int ForwardOpenAt(const char* name, int dirfd, const char* path, int flags, mode_t mode) {
  HoldAtOpen(dirfd, path);
  const OpenAt real = (OpenAt)dlsym(RTLD_NEXT, name);
  if (real == NULL) {
    errno = ENOSYS;
    return -1;
  }
  return real(dirfd, path, flags, mode);
}

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  return ForwardOpen("open", path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  return ForwardOpen("open64", path, flags, mode);
}
int openat(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  return ForwardOpenAt("openat", dirfd, path, flags, mode);
}
int openat64(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  return ForwardOpenAt("openat64", dirfd, path, flags, mode);
}
/* The checked forms a fortified build calls (never with a mode). */
typedef int (*Open2)(const char*, int);
typedef int (*OpenAt2)(int, const char*, int);

static int ForwardOpen2(const char* name, const char* path, int flags) {
  HoldAtOpen(AT_FDCWD, path);
  const Open2 real = (Open2)dlsym(RTLD_NEXT, name);
  if (real == NULL) {
    errno = ENOSYS;
    return -1;
  }
  return real(path, flags);
}

static int ForwardOpenAt2(const char* name, int dirfd, const char* path, int flags) {
  HoldAtOpen(dirfd, path);
  const OpenAt2 real = (OpenAt2)dlsym(RTLD_NEXT, name);
  if (real == NULL) {
    errno = ENOSYS;
    return -1;
  }
  return real(dirfd, path, flags);
}

int __open_2(const char* path, int flags) { return ForwardOpen2("__open_2", path, flags); }
int __open64_2(const char* path, int flags) { return ForwardOpen2("__open64_2", path, flags); }
int __openat_2(int dirfd, const char* path, int flags) { return ForwardOpenAt2("__openat_2", dirfd, path, flags); }
int __openat64_2(int dirfd, const char* path, int flags) {
  return ForwardOpenAt2("__openat64_2", dirfd, path, flags);
}
