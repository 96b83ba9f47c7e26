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

#ifdef __cplusplus
#include <climits>
#include <string>

/* The name (last component) of the file the descriptor is open for, a
   removed file's as it was; "?" where it cannot be read. */
inline std::string NameOfDescriptor(int fd) {
  char target[PATH_MAX];
  if (!PathOfDescriptor(fd, target, sizeof target)) return "?";
  std::string path(target);
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
    path.resize(path.size() - deleted.size());
  return path.substr(path.rfind('/') + 1);
}
#endif
