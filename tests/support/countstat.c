/* Preloaded into a program to count the calls that ask the file system
   about a file by name (stat, lstat, fstatat, statx), and the listings of
   the folder VESTRA_LISTED_FOLDER names (opendir, fdopendir): each one adds
   1 to its 64-bit count (the first and the second) in the file
   VESTRA_STAT_COUNT names, shared by every process that has it preloaded
   and kept however the process ends. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static uint64_t* count;  /* [0] the stat calls, [1] the listings */

__attribute__((constructor)) static void OpenCount(void) {
  const char* path = getenv("VESTRA_STAT_COUNT");
  if (path == NULL) return;
  const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size < (off_t)(2 * sizeof *count) && ftruncate(fd, 2 * sizeof *count) != 0) {
    close(fd);
    return;
  }
  void* map = mmap(NULL, 2 * sizeof *count, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (map != MAP_FAILED) count = map;
}

static void Count(void) {
  if (count != NULL) __atomic_fetch_add(count, 1, __ATOMIC_RELAXED);
}

#define FORWARD(ret, name, params, args)            \
  ret name params {                                 \
    static ret(*next) params;                       \
    if (next == NULL) next = dlsym(RTLD_NEXT, #name); \
    Count();                                        \
    return next args;                               \
  }

FORWARD(int, stat, (const char* path, struct stat* st), (path, st))
FORWARD(int, lstat, (const char* path, struct stat* st), (path, st))
FORWARD(int, fstatat, (int dir, const char* path, struct stat* st, int flags), (dir, path, st, flags))
FORWARD(int, stat64, (const char* path, struct stat64* st), (path, st))
FORWARD(int, lstat64, (const char* path, struct stat64* st), (path, st))
FORWARD(int, fstatat64, (int dir, const char* path, struct stat64* st, int flags), (dir, path, st, flags))
FORWARD(int, statx, (int dir, const char* path, int flags, unsigned int mask, struct statx* st),
        (dir, path, flags, mask, st))

/* Whether the folder open as `fd` is the one whose listings are counted. */
static int Listed(int fd) {
  const char* folder = getenv("VESTRA_LISTED_FOLDER");
  char self[64], path[PATH_MAX];
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(self, path, sizeof path - 1);
  if (folder == NULL || n <= 0) return 0;
  path[n] = 0;
  return strcmp(path, folder) == 0;
}

DIR* fdopendir(int fd) {
  static DIR* (*next)(int);
  if (next == NULL) next = dlsym(RTLD_NEXT, "fdopendir");
  if (count != NULL && Listed(fd)) __atomic_fetch_add(count + 1, 1, __ATOMIC_RELAXED);
  return next(fd);
}

DIR* opendir(const char* name) {
  static DIR* (*next)(const char*);
  if (next == NULL) next = dlsym(RTLD_NEXT, "opendir");
  DIR* d = next(name);
  if (d != NULL && count != NULL && Listed(dirfd(d))) __atomic_fetch_add(count + 1, 1, __ATOMIC_RELAXED);
  return d;
}
