// The lock of a chromatogram (flock, which belongs to the open file and
// survives the closing of other descriptors), taken with a bounded wait: a
// program that holds a chromatogram and never lets go (another account's
// reader, a hung program) makes a read or a write-back give up after the
// bound, never wait for good.
#pragma once

#include <sys/types.h>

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
// освободился за N с", N the wait in whole seconds, rounded up.
std::string ChromBusyText(int waitedMs);

// The waits of one run (an automatic run; the whole process) for the locks
// of the chromatograms it reads and writes. A held file costs the run one
// bound: a file that another program held for its whole wait is held for the
// rest of the run, and every later lock of it on any path gives up at once,
// without a try. Once one wait has reached the bound, every later file still
// gets a short wait (kChromShortWaitMs) rather than one try, so that a file
// held for a moment (another run's write-back, a backup program reading it)
// is not taken for a held one. Outside a run every wait has the whole bound.
class ChromLockRun {
 public:
  ChromLockRun();
  ~ChromLockRun();
  ChromLockRun(const ChromLockRun&) = delete;
  ChromLockRun& operator=(const ChromLockRun&) = delete;
};

// The wait after the bound was spent. A write-back holds a file's lock while
// it writes and syncs its undo record, the new tail and header and removes
// the record: well under a second on a local disk, about a second where
// each sync goes over the network; a backup program holds a file as long as
// it takes to copy it, which for a chromatogram is a moment too. Two seconds
// cover both, and keep a folder with several files held for good from
// costing many bounds. Never longer than the bound itself.
constexpr int kChromShortWaitMs = 2000;

// TakeChromLock with the wait the current run gives the file `fd` (outside a
// run: the bound). On TimedOut, `waitedMs` (when given) receives how long the
// file was waited for: for a file already held in the run, its first wait.
LockTake TakeRunChromLock(int fd, int operation, int* waitedMs = nullptr);

}  // namespace vestra
