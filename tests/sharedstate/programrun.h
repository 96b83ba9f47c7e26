// The real program's automatic run started by a test in the conditions a
// laboratory's machine may give it: as another account, on a file system
// without locks (a preloaded flock that fails), in a UTS namespace under
// another host name, with /proc mounted hidepid=2 in a mount namespace of
// its own, in a PID namespace of its own, or held in the middle of a
// chromatogram write-back and killed there. Every wait for a run is
// bounded, so that a run that never ends fails its test instead of hanging
// it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/accounts.h"

extern char** environ;

namespace vestra {

inline constexpr const char* kTestDay = "2026-12-13 12:30:00";

// What a test starts: the program "/R /F=<file>" (or "/R /A /F=<file>") on the test day (faketime,
// at `clock`), its error output into `errors`.
struct ProgramRun {
  std::string file;
  std::string home;    // VESTRA_HOME (and HOME)
  std::string errors;  // the error output, replaced
  std::vector<std::string> env;                 // more "NAME=value"
  bool additional = false;                      // "/A" after "/R": an additional analysis
  bool noLocks = false;                         // every flock fails (ENOLCK)
  std::string preload;                          // another preload from bin/
  std::optional<testsupport::Account> as;       // the account it runs as (umask 002)
  std::string host;                             // nonempty: its own UTS namespace with this host name
  bool hidePids = false;                        // /proc mounted hidepid=2 for it
  bool ownPidNamespace = false;                 // a PID namespace and /proc of its own, as in a
                                                // container on this machine (unshare(1))
  std::string clock = kTestDay;                 // the moment its clock stands at
};

// The environment of a run: `mine` before this process's own entries,
// which it replaces.
inline std::vector<std::string> RunEnvironment(std::vector<std::string> mine, bool otherAccount) {
  std::vector<std::string> all = mine;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view v(*e);
    bool replaced = otherAccount && v.rfind("XDG_RUNTIME_DIR=", 0) == 0;
    for (const std::string& m : mine)
      replaced = replaced || v.rfind(std::string_view(m).substr(0, m.find('=') + 1), 0) == 0;
    if (!replaced) all.emplace_back(*e);
  }
  return all;
}

// The full name of a command on the PATH, or empty.
inline std::string OnPath(const std::string& command) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string full = dir + "/" + command;
    if (access(full.c_str(), X_OK) == 0) return full;
  }
  return {};
}

// Starts the run as the leader of a process group of its own; its pid, or
// -1. A child that could not set up what `run` asks for exits with 120 (the
// host name), 121 (the /proc mount), 125 (the account) or 127 (no program).
inline pid_t StartProgram(const ProgramRun& run) {
  const std::string bin = std::string(VESTRA_BINARY_DIR) + "/bin/";
  // faketime stands the clock still and, through stat and fstat, every
  // file's times with it; the program judges an undo record's age by its
  // file's time against the kernel's clock: the file times stay real.
  std::vector<std::string> mine{"VESTRA_HOME=" + run.home, "HOME=" + run.home, "NO_FAKE_STAT=1"};
  std::string preloads;
  if (run.noLocks) preloads = bin + "libvestra_noflock.so";
  if (!run.preload.empty()) preloads += (preloads.empty() ? "" : " ") + bin + run.preload;
  const char* given = std::getenv("ASAN_OPTIONS");
  std::string asanOptions = given != nullptr ? given : "";
  if (!preloads.empty()) {
    mine.push_back("LD_PRELOAD=" + preloads);
    asanOptions += ":verify_asan_link_order=0";
  }
  // A sanitized program that is the first process of its own PID namespace
  // cannot stop its threads for the leak check, which then ends it with a
  // fatal error: there the leak check is left out.
  if (run.ownPidNamespace) asanOptions += ":detect_leaks=0";
  if (asanOptions != (given != nullptr ? given : "")) mine.push_back("ASAN_OPTIONS=" + asanOptions);
  mine.insert(mine.end(), run.env.begin(), run.env.end());
  std::vector<std::string> env = RunEnvironment(mine, run.as.has_value());
  std::vector<std::string> args{OnPath("faketime"), "-f", run.clock, bin + "CorvanixVestra", "/R", "/F=" + run.file};
  if (run.additional) args.insert(args.end() - 1, "/A");
  const bool found = !args[0].empty() && (!run.ownPidNamespace || !OnPath("unshare").empty());
  if (run.ownPidNamespace) args.insert(args.begin(), {OnPath("unshare"), "--pid", "--fork", "--mount-proc"});
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  for (std::string& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  // A run that needs nothing of its own beyond its environment is spawned
  // without copying the test's process: a test that starts thousands of
  // runs from several threads spends its time otherwise in the copy.
  if (found && run.host.empty() && !run.hidePids && !run.as) {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, run.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return failed == 0 ? pid : -1;
  }
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The child: only system calls from here on.
  setpgid(0, 0);
  if (!run.host.empty() &&
      (unshare(CLONE_NEWUTS) != 0 || sethostname(run.host.data(), run.host.size()) != 0))
    _exit(120);
  if (run.hidePids && (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                       mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, "hidepid=2") != 0))
    _exit(121);
  const int err = open(run.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (err >= 0) dup2(err, 2);
  if (run.as && !testsupport::BecomeAccount(*run.as, 002)) _exit(125);
  if (!found) _exit(127);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

// The safety net of a test's wait for a run: far beyond what any run of
// these tests takes, so that only a run that never ends reaches it.
inline constexpr int kRunSafetyNetMs = 120'000;
inline constexpr int kRunHung = -2;

// Whether the process of `pidfd` ended within `ms`.
inline bool EndsWithin(int pidfd, int ms) {
  pollfd p{pidfd, POLLIN, 0};
  for (;;) {
    const int r = poll(&p, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

// faketime keeps a semaphore and a shared memory object named by its own
// pid while it runs; killed with its program it leaves them, and a later
// faketime given the same pid refuses to start ("sem_open: File exists").
// Removed once the killed run `pid` (faketime itself) is waited for.
inline void ForgetKilledFaketime(pid_t pid) {
  const std::string id = std::to_string(pid);
  unlink(("/dev/shm/sem.faketime_sem_" + id).c_str());
  unlink(("/dev/shm/faketime_shm_" + id).c_str());
}

// The exit status of the run `pid` (-1: it did not exit normally); a run
// that has not ended within the safety net has its process group killed
// and gives kRunHung.
inline int EndOf(pid_t pid, int safetyNetMs = kRunSafetyNetMs) {
  if (pid <= 0) return -1;
  const int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  const bool ended = process < 0 || EndsWithin(process, safetyNetMs);
  if (process >= 0) close(process);
  if (!ended) kill(-pid, SIGKILL);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (WIFSIGNALED(status)) ForgetKilledFaketime(pid);
  if (!ended) return kRunHung;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string TextOfFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits until the run `pid`, started with one of the preloads that hold a
// program (tests/support/fifohold.h), holds: it writes a byte into the FIFO
// `held`. False when it ends without, or the safety net is reached.
inline bool ReachesTheHold(pid_t pid, const std::string& held, int safetyNetMs = kRunSafetyNetMs) {
  const int fifo = open(held.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool reached = false;
  while (fifo >= 0 && process >= 0 && !reached) {
    pollfd fds[2] = {{fifo, POLLIN, 0}, {process, POLLIN, 0}};
    const int r = poll(fds, 2, safetyNetMs);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char c = 0;
    reached = (fds[0].revents & POLLIN) != 0 && read(fifo, &c, 1) == 1;
    if (!reached && (fds[1].revents & POLLIN) != 0) break;
  }
  if (fifo >= 0) close(fifo);
  if (process >= 0) close(process);
  return reached;
}

// Makes `run` hold at the header write of its write-back into `run.file`
// (tests/support/holdatwrite.c): before that write, or once it is made
// (`afterTheHeader`); the FIFOs `held` and `go` are made anew in
// `fifoFolder`. False when they cannot be made.
inline bool HoldAtTheHeader(ProgramRun& run, const std::string& fifoFolder, bool afterTheHeader = false) {
  const std::string held = fifoFolder + "/held", go = fifoFolder + "/go";
  unlink(held.c_str());
  unlink(go.c_str());
  // The FIFOs are opened by the run, which may be another account's.
  if (mkfifo(held.c_str(), 0666) != 0 || mkfifo(go.c_str(), 0666) != 0 || chmod(held.c_str(), 0666) != 0 ||
      chmod(go.c_str(), 0666) != 0)
    return false;
  run.preload = "libvestra_holdatwrite.so";
  run.env.push_back("VESTRA_HOLD_FILE=" + run.file);
  run.env.push_back("VESTRA_HOLD_HELD=" + held);
  run.env.push_back("VESTRA_HOLD_GO=" + go);
  if (afterTheHeader) run.env.push_back("VESTRA_HOLD_AFTER=1");
  return true;
}

// Makes `run` hold at another step than the header write (HoldAtTheHeader
// then gives the FIFOs): "image" before its first write into `run.file`,
// "record" before its first write into an undo record beside it, "open"
// before it opens the file `opened` (tests/support/holdatwrite.c).
inline void HoldAtStep(ProgramRun& run, const std::string& step, const std::string& opened = {}) {
  run.env.push_back("VESTRA_HOLD_AT=" + step);
  if (!opened.empty()) run.env.push_back("VESTRA_HOLD_OPEN=" + opened);
}

// Starts `run` held at the header write of its write-back into `run.file`
// (its FIFOs in `fifoFolder`), waits until it holds there, its undo record
// and new tail written, and kills it: faketime and the program, whose end
// is waited for. True when it held and is gone.
inline bool KillInWriteBack(ProgramRun run, const std::string& fifoFolder) {
  if (!HoldAtTheHeader(run, fifoFolder)) return false;
  const pid_t pid = StartProgram(run);
  if (pid <= 0) return false;
  const bool reached = ReachesTheHold(pid, fifoFolder + "/held");
  // faketime runs the program as its child: both go.
  std::vector<int> programs;
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  for (pid_t child = 0; children >> child;) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (fd >= 0) programs.push_back(fd);
  }
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  ForgetKilledFaketime(pid);
  bool gone = true;
  for (const int fd : programs) {
    gone = gone && EndsWithin(fd, kRunSafetyNetMs);
    close(fd);
  }
  unlink((fifoFolder + "/held").c_str());
  unlink((fifoFolder + "/go").c_str());
  return reached && gone && !programs.empty();
}

// A run held at the header write of its write-back (HoldAtTheHeader) for as
// long as a test needs: Holds() waits until it holds there, LetGo() lets it
// go on and gives its exit status (EndOf). A run not let go is killed with
// its process group when the object goes.
class HeldRun {
 public:
  HeldRun(ProgramRun run, const std::string& fifoFolder, bool afterTheHeader)
      : go_(fifoFolder + "/go") {
    if (HoldAtTheHeader(run, fifoFolder, afterTheHeader)) pid_ = StartProgram(run);
    held_ = fifoFolder + "/held";
  }
  ~HeldRun() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    ForgetKilledFaketime(pid_);
  }
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;
  bool Holds() { return pid_ > 0 && ReachesTheHold(pid_, held_); }
  int LetGo() {
    // Opened for both ends, which never waits for the run: the byte stays
    // in the FIFO until the run has read it, before the run ends.
    const int fifo = open(go_.c_str(), O_RDWR | O_CLOEXEC);
    if (fifo < 0 || write(fifo, "G", 1) != 1) {
      if (fifo >= 0) close(fifo);
      return -1;
    }
    const int status = EndOf(pid_);
    pid_ = -1;
    close(fifo);
    return status;
  }

 private:
  std::string held_, go_;
  pid_t pid_ = -1;
};

}  // namespace vestra
