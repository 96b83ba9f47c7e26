// Runs a program from an argument list (no shell) and captures its standard
// output; standard error goes to /dev/null. The one way the test helpers
// start a helper program and read what it printed.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

// Runs `argv` and waits for it; its standard output goes to `out`. True when
// it started and exited with 0. `searchPath` looks the program up in PATH;
// `env` (null-terminated) replaces the environment when not null.
inline bool RunCapture(const std::vector<std::string>& argv, std::string* out, bool searchPath = true,
                       char* const* env = nullptr) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipefd[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  char* const* envp = env != nullptr ? env : environ;
  const int rc = searchPath ? ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp)
                            : ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipefd[1]);
  std::string text;
  if (rc == 0) {
    char buf[4096];
    for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(pipefd[0]);
  if (rc != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (out != nullptr) *out = text;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testsupport
