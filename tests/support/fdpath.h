/* The path a descriptor of the preloading program is open for, as
   /proc/self/fd gives it (a removed file's ends in " (deleted)"). */
#pragma once

#include <stdio.h>
#include <unistd.h>

/* Into `target` (of `size` bytes); 0 where it cannot be read. */
static int PathOfDescriptor(int fd, char* target, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, size - 1);
  if (n < 0) return 0;
  target[n] = '\0';
  return 1;
}
