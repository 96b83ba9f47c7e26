/* The handshake of the preloads that hold a program at a chosen call: the
   held program opens the FIFO VESTRA_HOLD_HELD for writing and writes one
   byte there (which the test waits for), then waits for one byte from the
   FIFO VESTRA_HOLD_GO before it goes on. errno is left as it was. */
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

static void WaitAtTheHoldFifos(void) {
  const int errnoBefore = errno;
  char c = 'H';
  int f = open(getenv("VESTRA_HOLD_HELD"), O_WRONLY | O_CLOEXEC);
  if (f >= 0) {
    if (write(f, &c, 1) != 1) c = 0;
    close(f);
  }
  f = open(getenv("VESTRA_HOLD_GO"), O_RDONLY | O_CLOEXEC);
  if (f >= 0) {
    if (read(f, &c, 1) != 1) c = 0;
    close(f);
  }
  errno = errnoBefore;
}
