/* Preloaded into a program to stand for a folder that cannot be opened (a
   network share's I/O error, or access refused, where the test runs as
   root and permissions do not bite): every open of the absolute path
   VESTRA_FAIL_FOLDER (as given, without a trailing "/") fails with the
   errno VESTRA_FAIL_ERRNO. Any other open goes on as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

/* The errno the open of `path` fails with, or 0. */
static int FailureOf(const char* path) {
  const char* folder = getenv("VESTRA_FAIL_FOLDER");
  const char* error = getenv("VESTRA_FAIL_ERRNO");
  if (folder == NULL || error == NULL || path == NULL || path[0] != '/') return 0;
  size_t n = strlen(path);
  while (n > 1 && path[n - 1] == '/') --n;
  if (n != strlen(folder) || strncmp(path, folder, n) != 0) return 0;
  return atoi(error);
}

static mode_t ModeOf(int flags, va_list ap) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

#define OPEN_LIKE(name, params, pathArg, call)                  \
  int name params {                                             \
    va_list ap;                                                 \
    va_start(ap, flags);                                        \
    const mode_t mode = ModeOf(flags, ap);                      \
    va_end(ap);                                                 \
    const int failure = FailureOf(pathArg);                     \
    if (failure != 0) {                                         \
      errno = failure;                                          \
      return -1;                                                \
    }                                                           \
    typedef int (*Real) params;                                 \
    const Real real = (Real)dlsym(RTLD_NEXT, #name);            \
    return call;                                                \
  }
OPEN_LIKE(open, (const char* path, int flags, ...), path, real(path, flags, mode))
OPEN_LIKE(open64, (const char* path, int flags, ...), path, real(path, flags, mode))
OPEN_LIKE(openat, (int dirfd, const char* path, int flags, ...), path, real(dirfd, path, flags, mode))
OPEN_LIKE(openat64, (int dirfd, const char* path, int flags, ...), path, real(dirfd, path, flags, mode))

#define OPEN_CHECKED(name, params, pathArg, args)               \
  int name params {                                             \
    const int failure = FailureOf(pathArg);                     \
    if (failure != 0) {                                         \
      errno = failure;                                          \
      return -1;                                                \
    }                                                           \
    typedef int (*Real) params;                                 \
    const Real real = (Real)dlsym(RTLD_NEXT, #name);            \
    return real args;                                           \
  }
OPEN_CHECKED(__open_2, (const char* path, int flags), path, (path, flags))
OPEN_CHECKED(__open64_2, (const char* path, int flags), path, (path, flags))
OPEN_CHECKED(__openat_2, (int dirfd, const char* path, int flags), path, (dirfd, path, flags))
OPEN_CHECKED(__openat64_2, (int dirfd, const char* path, int flags), path, (dirfd, path, flags))
