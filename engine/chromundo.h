// The undo record of a chromatogram write-back. A write-back rewrites the
// file in place (the data system may hold it open or own it, so the file
// keeps its inode, owner and mode), and the new tail moves the tables behind
// the protocol: until the new header is on the disk the old header would
// point into the new tail. So before anything of the file is overwritten the
// old header and the old tail go into a record next to the file, synced
// together with its folder; the record is removed once the new image is
// synced. Whoever opens the file next (under its exclusive lock, before
// anything is read) plays back a complete record, which puts the file back
// as it was; a torn record means the file was not touched yet and is removed.
//
// A record is played back only onto the write-back that made it: besides the
// old image it keeps a checksum of every block (512 bytes, at file offsets)
// of the new image, and the overwritten part of the file must be, block for
// block, the old or the new image. Otherwise someone wrote the file since
// (the data system re-processed the analysis in place, or a new file got the
// old one's inode): the record is dropped, that is journalled, and the file
// is read as it is. A record of another layout is dropped too.
//
// A record is trusted when nobody but its owner may write it (a plain file
// of one name, no write for group or others) and its owner could have
// written the chromatogram (root, its owner, or a member of its group, by
// the group database, when the group may write it); then every account that
// may write the chromatogram plays it back. A record names its writer's
// boot, host and process: one whose write-back may still be under way (its
// process lives on this machine, or it comes from another one) is left
// alone, locks or not. A chromatogram beside a record that this process
// cannot play back (untrusted, under way, or this account may not write the
// chromatogram) is neither read nor written: the record may hold the only
// copy of its old image. A record of a file that its folder no longer holds
// (the data system put a new file under the name) is removed.
//
// The record is named ".vestra-undo-<device>-<inode>" (hexadecimal), in the
// folder of the name the file was opened by; no listing of chromatograms or
// mixtures takes such a name. It is created exclusively, never through a
// link, and readable by no one the chromatogram's mode does not let read it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vestra {

// The system calls of a write-back (of the record and of the chromatogram).
// Tests replace them to record their order, or to make one step fail as a
// full disk or a power cut would; the defaults are pwrite, fdatasync (fsync
// for a folder) and posix_fallocate.
struct ChromWriteCalls {
  std::function<ssize_t(int fd, const void* data, std::size_t size, off_t offset)> write;
  std::function<int(int fd)> sync;
  std::function<int(int fd, off_t offset, off_t length)> reserve;
};
ChromWriteCalls& ChromWriteBackCalls();

// The old state of the part of a chromatogram that a write-back overwrites.
// The tail covers the old protocol and tables and, when the new tail is
// longer, the old bytes it overwrites up to the old end of the file.
struct ChromUndoImage {
  uint64_t device = 0, inode = 0;
  uint64_t fileSize = 0;                      // the file's size before
  uint64_t resultOffset = 0, resultSize = 0;  // the section no write-back touches
  uint32_t resultCrc = 0;                     // its checksum: the file's identity
  std::vector<uint8_t> header;                // the header bytes, from offset 0
  uint64_t tailOffset = 0;
  std::vector<uint8_t> tail;                  // the protocol and the tables behind it
};

// The record's name in the folder of `path` for the file open as `fd`, and
// for the file of that device and inode.
std::string ChromUndoName(int fd);
std::string ChromUndoName(dev_t device, ino_t inode);

// Outcome of looking for and playing back a record.
enum class UndoPlayBack {
  None,      // no record: the file is as its last write-back left it
  Done,      // a complete record was played back and removed
  Dropped,   // a torn, stale or other-layout record was removed (journalled): the file is read as it is
  Foreign,   // a record this process cannot play back (untrusted, under way, not ours to write): left alone, the file not read
  Failed,    // a complete record could not be played back: the file must not be read
};

// True when a record for the file open as `fd` (by the name `path`) exists.
bool ChromUndoExists(int fd, const std::string& path);
// Plays back the record of the file open as `fd` (read-write) by the name
// `path`. The caller holds the file's exclusive lock.
UndoPlayBack PlayBackChromUndo(int fd, const std::string& path);

// Writes `image` as the record of the file open as `fd` by the name `path`,
// with the block checksums of what the write-back puts in its place (the new
// header at 0, the new tail at image.tailOffset), and syncs it and its
// folder; `record` receives the record's inode. False (nothing left behind)
// when it cannot, or when its name no longer leads to it once written.
bool WriteChromUndo(int fd, const std::string& path, const ChromUndoImage& image,
                    const std::vector<uint8_t>& newHeader, const std::vector<uint8_t>& newTail,
                    ino_t* record = nullptr);
// Puts `image` back into the file open as `fd` and syncs it.
bool RestoreChromImage(int fd, const ChromUndoImage& image);
// Removes the record and syncs its folder.
bool RemoveChromUndo(int fd, const std::string& path);
// The same for the record of inode `record` that this write-back made:
// false, removing nothing, when the record's name leads elsewhere or
// nowhere (another process played it back or replaced it).
bool RemoveOwnChromUndo(int fd, const std::string& path, ino_t record);

// Removes, and journals, the records among `records` (names in `folder`)
// whose file the folder no longer holds: no entry has their inode
// (`inodes`: those of the folder's listing, looked at again by fstat before
// a record goes). A record whose write-back may be under way stays.
void DropReplacedChromUndos(const std::string& folder, const std::set<std::string>& records,
                            std::vector<ino_t> inodes);

// The checksum that ties a record to its file.
uint32_t ChromUndoChecksum(const uint8_t* data, std::size_t size);

// Why the last read or write-back of the chromatogram `path` could not use
// its record (Windows-1251, ": файл отката прерванной записи <path>
// (владелец <account>) <cause>: <what restores the file>"), or empty. The
// read's and the write-back's failure messages end with it.
std::string ChromUndoProblem(const std::string& path);

// Receives the journal lines (Windows-1251) of the records: one dropped
// unplayed, one that cannot be played back (said once per record and
// process).
// Set by the program's journal; unset, the lines are not kept.
std::function<void(const std::string& text)>& ChromUndoNotice();

}  // namespace vestra
