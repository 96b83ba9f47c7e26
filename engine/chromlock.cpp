#include "engine/chromlock.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "common/cp1251.h"

namespace vestra {

namespace {

constexpr int kChromLockWaitMs = 30000;
// After the bound the timer goes on ticking at this pace, so that a tick
// that came just before the wait began is followed by one that ends it.
constexpr long kTickNs = 20'000'000;

// Set by the timer's signal. Locks are waited for on one thread at a time
// (the engine's), so one flag serves.
volatile sig_atomic_t WaitOver = 0;

void OnWaitOver(int) { WaitOver = 1; }

// The signal that ends a wait: a real-time one nobody else uses, handled
// without SA_RESTART so that it interrupts flock.
int WaitSignal() {
  static const int signal = [] {
    const int s = SIGRTMIN + 4;
    struct sigaction action {};
    action.sa_handler = OnWaitOver;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(s, &action, nullptr);
    return s;
  }();
  return signal;
}

// One try; Held, NoLocks, or TimedOut when another holds it.
LockTake TryOnce(int fd, int operation) {
  for (;;) {
    if (::flock(fd, operation | LOCK_NB) == 0) return LockTake::Held;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? LockTake::TimedOut : LockTake::NoLocks;
  }
}

// Without a timer: tries counted in pauses.
LockTake WaitInPauses(int fd, int operation, int waitMs) {
  constexpr int kPauseMs = 20;
  for (int waited = 0;; waited += kPauseMs) {
    const LockTake r = TryOnce(fd, operation);
    if (r != LockTake::TimedOut || waited >= waitMs) return r;
    ::poll(nullptr, 0, kPauseMs);
  }
}

// What the current run knows of its waits.
struct RunWaits {
  bool active = false;
  bool boundSpent = false;                           // a wait ran into its end
  std::map<std::pair<dev_t, ino_t>, int> held;       // files held past their wait, and that wait
};

RunWaits& Waits() {
  static RunWaits waits;
  return waits;
}

}  // namespace

LockTake TakeChromLock(int fd, int operation, int waitMs) {
  const LockTake first = TryOnce(fd, operation);
  if (first != LockTake::TimedOut || waitMs <= 0) return first;
  const int signal = WaitSignal();
  sigset_t only, before;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_BLOCK, &only, &before);
  sigset_t during = before;
  sigdelset(&during, signal);
  struct sigevent event {};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = signal;
  event._sigev_un._tid = ::gettid();
  timer_t timer{};
  if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return WaitInPauses(fd, operation, waitMs);
  }
  struct itimerspec when {};
  when.it_value.tv_sec = waitMs / 1000;
  when.it_value.tv_nsec = static_cast<long>(waitMs % 1000) * 1'000'000L;
  when.it_interval.tv_nsec = kTickNs;
  WaitOver = 0;
  ::timer_settime(timer, 0, &when, nullptr);
  LockTake result = LockTake::TimedOut;
  for (;;) {
    pthread_sigmask(SIG_SETMASK, &during, nullptr);
    const int r = ::flock(fd, operation);
    const int error = errno;
    pthread_sigmask(SIG_BLOCK, &only, nullptr);
    if (r == 0) {
      result = LockTake::Held;
      break;
    }
    if (error != EINTR) {
      result = LockTake::NoLocks;
      break;
    }
    if (WaitOver != 0) break;
  }
  ::timer_delete(timer);
  // A tick that came meanwhile is taken here, never delivered later to
  // interrupt another call.
  const struct timespec none {};
  while (sigtimedwait(&only, nullptr, &none) == signal) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return result;
}

int ChromLockWaitMs() {
  int ms = kChromLockWaitMs;
  if (const char* v = std::getenv("VESTRA_CHROM_LOCK_WAIT_MS")) {
    int parsed = 0;
    const char* end = v + std::strlen(v);
    const auto [ptr, ec] = std::from_chars(v, end, parsed);
    if (ec == std::errc() && ptr == end && parsed >= 0) ms = parsed;
  }
  return ms;
}

std::string ChromBusyText(int waitedMs) {
  const int seconds = waitedMs / 1000 + (waitedMs % 1000 > 0 ? 1 : 0);
  return W("файл занят другой программой и не освободился за ") + std::to_string(seconds) + W(" с");
}

ChromLockRun::ChromLockRun() {
  Waits() = RunWaits{};
  Waits().active = true;
}

ChromLockRun::~ChromLockRun() { Waits() = RunWaits{}; }

LockTake TakeRunChromLock(int fd, int operation, int* waitedMs) {
  const int bound = ChromLockWaitMs();
  RunWaits& run = Waits();
  struct stat st {};
  const bool known = run.active && ::fstat(fd, &st) == 0;
  const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
  if (known) {
    const auto it = run.held.find(id);
    if (it != run.held.end()) {
      if (waitedMs != nullptr) *waitedMs = it->second;
      return LockTake::TimedOut;
    }
  }
  const int wait = run.active && run.boundSpent ? std::min(kChromShortWaitMs, bound) : bound;
  const LockTake taken = TakeChromLock(fd, operation, wait);
  if (taken == LockTake::TimedOut) {
    if (run.active) run.boundSpent = true;
    if (known) run.held.emplace(id, wait);
    if (waitedMs != nullptr) *waitedMs = wait;
  }
  return taken;
}

}  // namespace vestra
