/* Preloaded into a program to stand for a file system that refuses locks:
   every flock fails with ENOLCK. */
#include <errno.h>
#include <sys/file.h>

int flock(int fd, int operation) {
  (void)fd;
  (void)operation;
  errno = ENOLCK;
  return -1;
}
