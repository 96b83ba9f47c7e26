// The lock of a chromatogram (flock, which belongs to the open file and
// survives the closing of other descriptors), taken with a bounded wait: a
// program that holds a chromatogram and never lets go (another account's
// reader, a hung program) makes a read or a write-back give up after the
// bound, never wait for good.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace vestra {

enum class LockTake {
  Held,      // taken
  NoLocks,   // the file system gives no locks (ENOLCK, EOPNOTSUPP, EINVAL): the work goes on without
  TimedOut,  // another program held it for the whole wait
};

// Takes flock `operation` (LOCK_SH or LOCK_EX) on `fd`, waiting at most
// `waitMs` milliseconds (0: one try). The wait is the kernel's own (a
// waiting request shows in /proc/locks), cut at the bound by a timer signal
// aimed at the waiting thread; no clock is read, so a clock that a test
// stands still does not make it endless.
LockTake TakeChromLock(int fd, int operation, int waitMs);

// The bound of one wait for a chromatogram's lock: 30 s, or the
// VESTRA_CHROM_LOCK_WAIT_MS environment variable (milliseconds) when set.
int ChromLockWaitMs();

// What a read or write-back that gave up after waiting `waitedMs` says after
// the file's name and ": " (Windows-1251): "файл занят другой программой и не
// освободился за N с", N the wait in whole seconds, rounded up. For a file
// given up at once because the run had already found it held
// (`heldEarlier`, TakeRunChromLock's answer), `waitedMs` is that earlier
// wait and the text adds that the file was not waited for again: "... за N с
// ранее в этой операции; повторно не ожидался".
std::string ChromBusyText(int waitedMs, bool heldEarlier = false);

// TakeChromLock with the wait the current run gives the file `fd` (outside a
// run: the bound). On TimedOut, `waitedMs` (when given) receives how long the
// file was waited for, never negative; for a file already held in the run,
// which is given up at once, its first wait, and `heldEarlier` (when given)
// is set.
LockTake TakeRunChromLock(int fd, int operation, int* waitedMs = nullptr, bool* heldEarlier = nullptr);

// The waits of one run for the locks of the chromatograms it reads and
// writes: an automatic run (the whole process) or one operation of the
// window (F9, the calculation after the settings' OK). A held file costs the
// run one bound: a file that another program held for its whole wait is held
// for the rest of the run, and every later lock of it on any path gives up at
// once, without a try. Once one wait has reached the bound, every later file
// still gets a short wait (kChromShortWaitMs) rather than one try, so that a
// file held for a moment (another run's write-back, a backup program reading
// it) is not taken for a held one. Outside a run every wait has the whole
// bound.
//
// A run is the run of the thread that made it, for as long as it lives (the
// thread's run before it comes back afterwards); a thread that waits on
// behalf of another thread's run joins it (Joined). Its state is its own and
// guarded: the threads of one run, and the runs of different threads, wait
// at the same time without disturbing one another.
class ChromLockRun {
 public:
  ChromLockRun();
  ~ChromLockRun();
  ChromLockRun(const ChromLockRun&) = delete;
  ChromLockRun& operator=(const ChromLockRun&) = delete;

  // The calling thread's run, or null outside one.
  static ChromLockRun* Current();

  // Makes `run` (may be null) the calling thread's run while it lives.
  class Joined {
   public:
    explicit Joined(ChromLockRun* run);
    ~Joined();
    Joined(const Joined&) = delete;
    Joined& operator=(const Joined&) = delete;

   private:
    ChromLockRun* previous_;
  };

  // How long a file that this run has not found held is waited for now: the
  // bound, or the short wait once a wait has run into its end.
  int NextWaitMs() const;
  // How long the file at `path` was waited for when this run found it held
  // past its wait, or 0 when it did not (or the file cannot be looked at).
  int HeldMs(const std::string& path) const;

 private:
  friend LockTake TakeRunChromLock(int fd, int operation, int* waitedMs, bool* heldEarlier);
  struct State;
  std::unique_ptr<State> state_;
  ChromLockRun* previous_;
};

// The wait after the bound was spent. A write-back holds a file's lock while
// it writes and syncs its undo record, the new tail and header and removes
// the record: well under a second on a local disk, about a second where
// each sync goes over the network; a backup program holds a file as long as
// it takes to copy it, which for a chromatogram is a moment too. Two seconds
// cover both, and keep a folder with several files held for good from
// costing many bounds. Never longer than the bound itself.
constexpr int kChromShortWaitMs = 2000;

}  // namespace vestra
