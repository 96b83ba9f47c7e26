/* Preloaded into a program to stand for a file system whose folder
   listings number their entries otherwise than a stat of the same files
   does (some FUSE mounts): every entry readdir gives has its number
   (d_ino) changed by a constant, so no listed number is its file's own. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <stddef.h>

#define OTHER_NUMBERING 0x5a5a0000UL

struct dirent* readdir(DIR* dir) {
  static struct dirent* (*next)(DIR*);
  if (next == NULL) next = dlsym(RTLD_NEXT, "readdir");
  struct dirent* e = next(dir);
  if (e != NULL) e->d_ino ^= OTHER_NUMBERING;
  return e;
}

struct dirent64* readdir64(DIR* dir) {
  static struct dirent64* (*next)(DIR*);
  if (next == NULL) next = dlsym(RTLD_NEXT, "readdir64");
  struct dirent64* e = next(dir);
  if (e != NULL) e->d_ino ^= OTHER_NUMBERING;
  return e;
}
