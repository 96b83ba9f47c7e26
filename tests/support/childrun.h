// Runs a piece of work in a forked child under a file-size limit and returns
// what the work produced. Used to make a write fail after a good read without
// touching the test process's own limits.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace testsupport {

// What a write past the limit does to the child: fail with EFBIG (SIGXFSZ
// ignored) or kill it, as it would kill a program that does not ignore it.
enum class PastTheLimit { Fails, Kills };

struct ChildOutcome {
  int status = 0;      // as waitpid gives it
  std::string report;  // the text the work returned (empty when it was killed)
};

// The child's outcome, or nothing when the child could not be started.
inline std::optional<ChildOutcome> RunChildUnderFileSizeLimit(rlim_t limit, PastTheLimit rule,
                                                              const std::function<std::string()>& work) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipefd[0]);
    close(pipefd[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    close(pipefd[0]);
    signal(SIGXFSZ, rule == PastTheLimit::Fails ? SIG_IGN : SIG_DFL);
    rlimit lim{limit, limit};
    setrlimit(RLIMIT_FSIZE, &lim);
    const std::string report = work();
    if (write(pipefd[1], report.data(), report.size()) < 0) _exit(2);
    close(pipefd[1]);
    _exit(0);
  }
  close(pipefd[1]);
  ChildOutcome outcome;
  char buf[512];
  for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;) outcome.report.append(buf, static_cast<std::size_t>(n));
  close(pipefd[0]);
  waitpid(pid, &outcome.status, 0);
  return outcome;
}

// The child's report when a write past the limit fails instead of killing
// it; nothing when the child could not run or did not exit normally.
inline std::optional<std::string> RunUnderFileSizeLimit(rlim_t limit, const std::function<std::string()>& work) {
  auto outcome = RunChildUnderFileSizeLimit(limit, PastTheLimit::Fails, work);
  if (!outcome || !WIFEXITED(outcome->status)) return std::nullopt;
  return std::move(outcome->report);
}

}  // namespace testsupport
