/* Preloaded into a program to stand for a folder that cannot be opened (a
   network share's I/O error, or access refused, where the test runs as
   root and permissions do not bite): every open that reaches the folder
   VESTRA_FAIL_FOLDER (its real path, without a trailing "/"), by whatever
   path, fails with the errno VESTRA_FAIL_ERRNO. Any other open goes on as
   usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <limits.h>
#include <stdio.h>
#include <sys/types.h>
#include <unistd.h>

/* The errno an open that gave `fd` fails with instead (the descriptor then
   closed), or 0. */
static int FailureOf(int fd) {
  const char* folder = getenv("VESTRA_FAIL_FOLDER");
  const char* error = getenv("VESTRA_FAIL_ERRNO");
  if (folder == NULL || error == NULL || fd < 0) return 0;
  char self[64], target[PATH_MAX];
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(self, target, sizeof target - 1);
  if (n <= 0) return 0;
  target[n] = '\0';
  if (strcmp(target, folder) != 0) return 0;
  close(fd);
  return atoi(error);
}

static mode_t ModeOf(int flags, va_list ap) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

#define OPEN_LIKE(name, params, call)                  \
  int name params {                                             \
    va_list ap;                                                 \
    va_start(ap, flags);                                        \
    const mode_t mode = ModeOf(flags, ap);                      \
    va_end(ap);                                                 \
    typedef int (*Real) params;                                 \
    const Real real = (Real)dlsym(RTLD_NEXT, #name);            \
    const int fd = call;                                        \
    const int failure = FailureOf(fd);                          \
    if (failure == 0) return fd;                                \
    errno = failure;                                            \
    return -1;                                                  \
  }
OPEN_LIKE(open, (const char* path, int flags, ...), real(path, flags, mode))
OPEN_LIKE(open64, (const char* path, int flags, ...), real(path, flags, mode))
OPEN_LIKE(openat, (int dirfd, const char* path, int flags, ...), real(dirfd, path, flags, mode))
OPEN_LIKE(openat64, (int dirfd, const char* path, int flags, ...), real(dirfd, path, flags, mode))

#define OPEN_CHECKED(name, params, args)               \
  int name params {                                             \
    typedef int (*Real) params;                                 \
    const Real real = (Real)dlsym(RTLD_NEXT, #name);            \
    const int fd = real args;                                   \
    const int failure = FailureOf(fd);                          \
    if (failure == 0) return fd;                                \
    errno = failure;                                            \
    return -1;                                                  \
  }
OPEN_CHECKED(__open_2, (const char* path, int flags), (path, flags))
OPEN_CHECKED(__open64_2, (const char* path, int flags), (path, flags))
OPEN_CHECKED(__openat_2, (int dirfd, const char* path, int flags), (dirfd, path, flags))
OPEN_CHECKED(__openat64_2, (int dirfd, const char* path, int flags), (dirfd, path, flags))
