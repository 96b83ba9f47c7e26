// What the chromatogram reader (engine/chromstore/chromfile.cpp), the run's readings
// (engine/chromstore/chromreadings.cpp) and the write-back transaction
// (engine/chromstore/chromwrite.cpp) share. Not for other users: they go through
// engine/chromstore/chromfile.h and engine/chromstore/chromwrite.h.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/chromstore/chromfile.h"
#include "engine/chromstore/chromlock.h"
#include "engine/chromstore/chromundo.h"

namespace vestra {

// An flock held for one read or one write-back, waited for as the run
// gives it (TakeRunChromLock: at most the bound, once per held file), or
// tried once (`oneTry`: a look that must not wait). A file system that
// refuses locks (ENOLCK, EOPNOTSUPP, EINVAL) gives none, and the work goes
// on. A file held at the first try is waited for through the program's
// hook, when it has one (SetChromLockWaitHook).
class FileLock {
 public:
  FileLock(int fd, const std::string& path, int operation, bool oneTry = false);
  ~FileLock() { Release(); }
  LockTake Take(int operation);
  void Release();
  // Whether this lock is held: no write-back of the file is under way.
  bool Held() const { return taken_ == LockTake::Held; }
  // Whether another program held the file for the whole wait.
  bool TimedOut() const { return taken_ == LockTake::TimedOut; }
  // With TimedOut: what the hold says of the wait.
  ChromHold Busy() const;
  // The descriptor is closed next, which releases the lock without a call.
  void LeaveToClose() { taken_ = LockTake::NoLocks; }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
  const std::string& path_;
  bool oneTry_;
  LockTake taken_ = LockTake::NoLocks;
  int waitedMs_ = 0;
  bool heldEarlier_ = false;
};

// A file's write-back from its undo record on (TChromFile::KeepOldImage) to
// the end of its transaction: the old image and its record, the new image
// built in memory.
struct TChromFile::PendingImage {
  ChromUndoImage old;
  OwnChromUndo record;
  std::vector<uint8_t> head, tail;
  uint64_t newEnd = 0;   // the file's end behind the new tail
  bool touched = false;  // a write into the file began
};

// What a read or write-back says of a file another program held for the
// whole wait of `waitedMs` (`heldEarlier`: a wait earlier in the run).
inline ChromHold BusyHold(int waitedMs, bool heldEarlier) {
  ChromHold hold;
  hold.busy = true;
  hold.waitedMs = waitedMs;
  hold.heldEarlier = heldEarlier;
  return hold;
}

inline ChromHold FileLock::Busy() const { return BusyHold(waitedMs_, heldEarlier_); }

// What a read or write-back says of a file whose record stays.
inline ChromHold RecordHold(const UndoOutcome& record) {
  ChromHold hold;
  hold.record = record;
  return hold;
}

inline ChromWriteOutcome WriteOutcome(ChromWriteOutcome::Kind kind) {
  ChromWriteOutcome outcome;
  outcome.kind = kind;
  return outcome;
}

inline ChromWriteOutcome HeldOutcome(ChromHold hold) {
  ChromWriteOutcome outcome = WriteOutcome(ChromWriteOutcome::Kind::Held);
  outcome.hold = std::move(hold);
  return outcome;
}

inline ChromWriteOutcome FailedOutcome(std::string cause = {}) {
  ChromWriteOutcome outcome = WriteOutcome(ChromWriteOutcome::Kind::Failed);
  outcome.cause = std::move(cause);
  return outcome;
}

// The device and inode of the file open as `fd`.
std::optional<std::pair<dev_t, ino_t>> FileIdOf(int fd);

// The one checksum of a header, whichever reader read it: the bytes the
// header's own size gives (at most the 12188 kept), as the file holds them
// before the sizes of older layouts are replaced.
uint32_t HeaderSum(const INFORM_CHROM& h);

// A read of the file `id` under the name `path` during a run
// (ChromReadRun): the run's first read under that name is what it read; a
// whole read of the same file completes a read of the same header alone.
void NoteRunRead(const std::string& path, std::pair<dev_t, ino_t> id, const ChromReading& reading);

// A committed write of this run into the file `id` under the name `path`:
// what it wrote is what it read from now on.
void NoteRunWrite(const std::string& path, std::pair<dev_t, ino_t> id, const ChromReading& reading);

// What the run knows of the file under `path`, checked right before a write.
enum class RunCheck {
  NoRun,     // no run is under way: nothing of an earlier read to check
  NotRead,   // the run has no reading of a file under this name
  AsRead,    // the same file under the same name, holding what the run read
  Changed,   // another file under the name now, or the file holds other bytes,
             // or it cannot be read (`now` null)
};

// Whether the file open as `fd`, found as `now` (null: it cannot be opened
// or read), is the one the run read under `path`: the name still leads to
// it and it holds what the run read.
RunCheck CheckRunRead(const std::string& path, int fd, const ChromReading* now);

}  // namespace vestra
