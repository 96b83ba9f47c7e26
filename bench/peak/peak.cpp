// Starts the program named by VESTRA_PEAK_PROGRAM with this program's own
// arguments, waits for it and writes its peak resident set in KB (its own
// waited-for children included) into the file named by VESTRA_PEAK_OUT.
// The benchmarks put it in place of a program that another program starts,
// to learn that program's peak memory. Its exit status is the program's.
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
  const char* program = std::getenv("VESTRA_PEAK_PROGRAM");
  const char* out = std::getenv("VESTRA_PEAK_OUT");
  if (program == nullptr || out == nullptr || argc < 1) return 125;
  argv[0] = const_cast<char*>(program);
  pid_t pid = 0;
  if (::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return 126;
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return 127;
  if (FILE* f = std::fopen(out, "w")) {
    std::fprintf(f, "%ld\n", usage.ru_maxrss);
    std::fclose(f);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
