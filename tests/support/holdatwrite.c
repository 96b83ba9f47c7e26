/* Preloaded into a program to hold it in the middle of a chromatogram
   write-back: at its first write at offset 0 (the header, written after the
   undo record and the new tail) into the file VESTRA_HOLD_FILE names, it
   opens the FIFO VESTRA_HOLD_HELD for writing and writes one byte there
   (which the test waits for), then waits for one byte from the FIFO
   VESTRA_HOLD_GO before the write is made; with VESTRA_HOLD_AFTER set, the
   same once that write is made (the write-back's whole new image is in the
   file, its end not yet checked). Other writes go on as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "fifohold.h"

static int held;

/* Holds at the first write at offset 0 into the file, before the write is
   made (`after` 0) or once it is (`after` 1), as VESTRA_HOLD_AFTER asks. */
static void HoldAtTheHeader(int fd, off_t offset, int after) {
  const char* file = getenv("VESTRA_HOLD_FILE");
  if (held || offset != 0 || file == NULL || after != (getenv("VESTRA_HOLD_AFTER") != NULL)) return;
  char link[64], target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n < 0) return;
  target[n] = '\0';
  if (strcmp(target, file) != 0) return;
  held = 1;
  WaitAtTheHoldFifos();
}

typedef ssize_t (*Pwrite)(int, const void*, size_t, off_t);

static ssize_t Forward(const char* name, int fd, const void* data, size_t size, off_t offset) {
  HoldAtTheHeader(fd, offset, 0);
  const Pwrite real = (Pwrite)dlsym(RTLD_NEXT, name);
  if (real == NULL) {
    errno = ENOSYS;
    return -1;
  }
  const ssize_t written = real(fd, data, size, offset);
  HoldAtTheHeader(fd, offset, 1);
  return written;
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) { return Forward("pwrite", fd, data, size, offset); }
ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
  return Forward("pwrite64", fd, data, size, offset);
}
