#include "engine/chromstore/chromlock.h"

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
#include <memory>
#include <mutex>
#include <utility>

#include "common/cp1251.h"

namespace vestra {

namespace {

constexpr int kChromLockWaitMs = 30000;
// After the bound the timer goes on ticking at this pace, so that a tick
// that came just before the wait began is followed by one that ends it.
constexpr long kTickNs = 20'000'000;

// The end of one wait, set by its timer's signal: each wait has its own,
// which its timer carries to the handler, so that waits on several threads
// at once never end one another's.
void OnWaitOver(int, siginfo_t* info, void*) {
  if (info != nullptr && info->si_value.sival_ptr != nullptr)
    *static_cast<volatile sig_atomic_t*>(info->si_value.sival_ptr) = 1;
}

// The signal that ends a wait: a real-time one nobody else uses, handled
// without SA_RESTART so that it interrupts flock.
int WaitSignal() {
  static const int signal = [] {
    const int s = SIGRTMIN + 4;
    struct sigaction action {};
    action.sa_sigaction = OnWaitOver;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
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

thread_local ChromLockRun* currentRun = nullptr;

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
  volatile sig_atomic_t waitOver = 0;
  struct sigevent event {};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = signal;
  event.sigev_value.sival_ptr = const_cast<sig_atomic_t*>(&waitOver);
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
    if (waitOver != 0) break;
  }
  ::timer_delete(timer);
  // A tick that came meanwhile is taken here, never delivered later to
  // interrupt another call or to reach this wait's flag once it is gone.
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

std::string ChromBusyText(int waitedMs, bool heldEarlier) {
  const int ms = std::max(waitedMs, 0);
  const int seconds = ms / 1000 + (ms % 1000 > 0 ? 1 : 0);
  return W("файл занят другой программой и не освободился за ") + std::to_string(seconds) + W(" с") +
         (heldEarlier ? W(" ранее в этой операции; повторно не ожидался") : std::string());
}

// What a run knows of its waits.
struct ChromLockRun::State {
  mutable std::mutex mutex;
  bool boundSpent = false;                      // a wait ran into its end
  std::map<std::pair<dev_t, ino_t>, int> held;  // files held past their wait, and that wait
};

ChromLockRun::ChromLockRun() : state_(std::make_unique<State>()), previous_(currentRun) { currentRun = this; }

ChromLockRun::~ChromLockRun() { currentRun = previous_; }

ChromLockRun* ChromLockRun::Current() { return currentRun; }

ChromLockRun::Joined::Joined(ChromLockRun* run) : previous_(currentRun) { currentRun = run; }

ChromLockRun::Joined::~Joined() { currentRun = previous_; }

int ChromLockRun::NextWaitMs() const {
  const int bound = ChromLockWaitMs();
  const std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->boundSpent ? std::min(kChromShortWaitMs, bound) : bound;
}

int ChromLockRun::HeldMs(const std::string& path) const {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  const std::lock_guard<std::mutex> lock(state_->mutex);
  const auto it = state_->held.find({st.st_dev, st.st_ino});
  return it != state_->held.end() ? it->second : 0;
}

LockTake TakeRunChromLock(int fd, int operation, int* waitedMs, bool* heldEarlier) {
  if (heldEarlier != nullptr) *heldEarlier = false;
  ChromLockRun* run = currentRun;
  if (run == nullptr) {
    const int bound = ChromLockWaitMs();
    const LockTake taken = TakeChromLock(fd, operation, bound);
    if (taken == LockTake::TimedOut && waitedMs != nullptr) *waitedMs = bound;
    return taken;
  }
  ChromLockRun::State& state = *run->state_;
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
  if (known) {
    const std::lock_guard<std::mutex> lock(state.mutex);
    const auto it = state.held.find(id);
    if (it != state.held.end()) {
      // Not tried: the text says the wait was an earlier one.
      if (waitedMs != nullptr) *waitedMs = it->second;
      if (heldEarlier != nullptr) *heldEarlier = true;
      return LockTake::TimedOut;
    }
  }
  // The wait itself holds nothing of the run: another thread of it may
  // wait meanwhile.
  const int wait = run->NextWaitMs();
  const LockTake taken = TakeChromLock(fd, operation, wait);
  if (taken == LockTake::TimedOut) {
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.boundSpent = true;
    if (known) state.held.emplace(id, wait);
    if (waitedMs != nullptr) *waitedMs = wait;
  }
  return taken;
}

}  // namespace vestra
