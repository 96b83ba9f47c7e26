/* Preloaded into a program to hold it in the middle of a journal append on
   the file VESTRA_HOLD_FILE names: with VESTRA_HOLD_AT=read right after its
   first read of that file (it has seen how the file ends), with
   VESTRA_HOLD_AT=change just before its first write into it or truncation
   of it, with VESTRA_HOLD_AT=aftershort at its next write into it,
   truncation or close of it after a write into it that wrote less than
   asked (a full disk). There it opens the FIFO VESTRA_HOLD_HELD for writing and writes one
   byte (which the test waits for), then waits for one byte from the FIFO
   VESTRA_HOLD_GO before it goes on. Every other call goes on as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fifohold.h"

static int held;
static int cutShort; /* a write into the file wrote less than asked */

static int IsTheFile(int fd, const char* at) {
  const char* file = getenv("VESTRA_HOLD_FILE");
  const char* wanted = getenv("VESTRA_HOLD_AT");
  if (held || file == NULL || wanted == NULL || strcmp(wanted, at) != 0) return 0;
  struct stat opened, named;
  return fstat(fd, &opened) == 0 && stat(file, &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

static void Hold(int fd, const char* at) {
  const int errnoBefore = errno;
  if (!IsTheFile(fd, at)) {
    errno = errnoBefore;
    return;
  }
  held = 1;
  WaitAtTheHoldFifos();
  errno = errnoBefore;
}

static void HoldAfterShortWrite(int fd) {
  if (cutShort) Hold(fd, "aftershort");
}

static void* Next(const char* name) {
  void* real = dlsym(RTLD_NEXT, name);
  if (real == NULL) errno = ENOSYS;
  return real;
}

ssize_t pread(int fd, void* data, size_t size, off_t offset) {
  ssize_t (*real)(int, void*, size_t, off_t) = (ssize_t(*)(int, void*, size_t, off_t))Next("pread");
  if (real == NULL) return -1;
  const ssize_t n = real(fd, data, size, offset);
  Hold(fd, "read");
  return n;
}
ssize_t pread64(int fd, void* data, size_t size, off_t offset) {
  ssize_t (*real)(int, void*, size_t, off_t) = (ssize_t(*)(int, void*, size_t, off_t))Next("pread64");
  if (real == NULL) return -1;
  const ssize_t n = real(fd, data, size, offset);
  Hold(fd, "read");
  return n;
}

/* A program built with _FORTIFY_SOURCE reads through these in place of
   pread when the buffer's size is known to the compiler. */
ssize_t __pread_chk(int fd, void* data, size_t size, off_t offset, size_t space) {
  ssize_t (*real)(int, void*, size_t, off_t, size_t) =
      (ssize_t(*)(int, void*, size_t, off_t, size_t))Next("__pread_chk");
  if (real == NULL) return -1;
  const ssize_t n = real(fd, data, size, offset, space);
  Hold(fd, "read");
  return n;
}
ssize_t __pread64_chk(int fd, void* data, size_t size, off_t offset, size_t space) {
  ssize_t (*real)(int, void*, size_t, off_t, size_t) =
      (ssize_t(*)(int, void*, size_t, off_t, size_t))Next("__pread64_chk");
  if (real == NULL) return -1;
  const ssize_t n = real(fd, data, size, offset, space);
  Hold(fd, "read");
  return n;
}

ssize_t write(int fd, const void* data, size_t size) {
  ssize_t (*real)(int, const void*, size_t) = (ssize_t(*)(int, const void*, size_t))Next("write");
  if (real == NULL) return -1;
  HoldAfterShortWrite(fd);
  Hold(fd, "change");
  const ssize_t n = real(fd, data, size);
  if (n >= 0 && (size_t)n < size) {
    const int errnoAfter = errno;
    if (IsTheFile(fd, "aftershort")) cutShort = 1;
    errno = errnoAfter;
  }
  return n;
}

int close(int fd) {
  int (*real)(int) = (int (*)(int))Next("close");
  if (real == NULL) return -1;
  HoldAfterShortWrite(fd);
  return real(fd);
}

int ftruncate(int fd, off_t length) {
  int (*real)(int, off_t) = (int (*)(int, off_t))Next("ftruncate");
  if (real == NULL) return -1;
  HoldAfterShortWrite(fd);
  Hold(fd, "change");
  return real(fd, length);
}
int ftruncate64(int fd, off_t length) {
  int (*real)(int, off_t) = (int (*)(int, off_t))Next("ftruncate64");
  if (real == NULL) return -1;
  HoldAfterShortWrite(fd);
  Hold(fd, "change");
  return real(fd, length);
}
