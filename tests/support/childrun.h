// Runs a piece of work in a forked child under a file-size limit (with
// SIGXFSZ ignored, so a write past the limit fails instead of killing the
// child) and returns the text the work produced. Used to make a write fail
// after a good read without touching the test process's own limits.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace testsupport {

// The child's report, or nothing when the child could not run or did not
// exit normally.
inline std::optional<std::string> RunUnderFileSizeLimit(rlim_t limit, const std::function<std::string()>& work) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    close(pipefd[0]);
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{limit, limit};
    setrlimit(RLIMIT_FSIZE, &lim);
    const std::string report = work();
    if (write(pipefd[1], report.data(), report.size()) < 0) _exit(2);
    close(pipefd[1]);
    _exit(0);
  }
  close(pipefd[1]);
  std::string report;
  char buf[512];
  for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return std::nullopt;
  return report;
}

}  // namespace testsupport
