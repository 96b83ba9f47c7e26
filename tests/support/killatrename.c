/* Preloaded into the programs of a run to stand for a printing program
   killed at the last moment of an archive save: CorvanixPrintVestra ends on
   SIGKILL when it renames a finished workbook into its place (the rename is
   not made). Other programs and other renames go on as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>

static int IsWorkbookSaveOfThePrintingProgram(const char* to) {
  const size_t n = to != NULL ? strlen(to) : 0;
  return strcmp(program_invocation_short_name, "CorvanixPrintVestra") == 0 && n > 4 &&
         strcmp(to + n - 4, ".xls") == 0;
}

int rename(const char* from, const char* to) {
  if (IsWorkbookSaveOfThePrintingProgram(to)) raise(SIGKILL);
  int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  if (real == NULL) {
    errno = ENOSYS;
    return -1;
  }
  return real(from, to);
}
