// The lock of a chromatogram (flock, which belongs to the open file and
// survives the closing of other descriptors), taken with a bounded wait: a
// program that holds a chromatogram and never lets go (another account's
// reader, a hung program) makes a read or a write-back give up after the
// bound, never wait for good.
#pragma once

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

// What a read or write-back that gave up says after the file's name and
// ": " (Windows-1251): "файл занят другой программой и не освободился за N с".
std::string ChromBusyText();

}  // namespace vestra
