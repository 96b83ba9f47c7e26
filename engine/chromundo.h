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
// may write the chromatogram plays it back. A write-back holds the file's
// exclusive lock from before its record exists until after it is removed:
// whoever holds that lock knows that no write-back of the record is under
// way. Only where the file system gives no locks does the record's writer
// block decide: a record of this boot while its process lives, one of
// another boot (or of a process in another PID namespace, or of one this
// account may not see) while it is younger than a write-back can last
// (kUndoWriterLifetimeSeconds), is left alone; a writer that finds its
// record played back meanwhile writes nothing more into the file. A chromatogram beside a record that this process cannot play back
// (untrusted, under way, unreadable to this account, or this account may
// not write the chromatogram) is neither read nor written: the record may
// hold the only copy of its old image. A record that this account cannot
// remove (a sticky folder) is played back, and the file read, but no
// write-back begins beside it.
//
// The record is named ".vestra-undo-<device>-<inode>" (hexadecimal) and
// lies in the folder of the file itself (its path resolved, links
// followed); it keeps the file's name. It is removed unplayed only when it
// restores nothing (torn, another file's, the file written since) or when
// the file it belongs to was replaced under its name; a record whose file
// has left its folder stays, and the journal says so. No listing of
// chromatograms or mixtures takes such a name. It is created exclusively,
// never through a link, and readable by no one the chromatogram's mode does
// not let read it.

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
  Kept,      // played back or restoring nothing, but this account cannot remove it: the file
             // may be read, no write-back may begin (ChromFileProblem says why)
  Foreign,   // a record this process cannot play back (untrusted, under way, not ours to write): left alone, the file not read
  Failed,    // a complete record could not be played back: the file must not be read
};

// How long a write-back can last at most: a record older than this, whose
// writer cannot be seen, has no write-back under way.
constexpr int kUndoWriterLifetimeSeconds = 600;

// The folder (UTF-8, no trailing "/" but for the root) where the record of
// the file open as `fd`, reached by the name `path`, lies: the folder of the
// file itself, `path` with its links resolved.
std::string ChromUndoFolder(int fd, const std::string& path);

// True when a record for the file open as `fd` (by the name `path`) exists.
bool ChromUndoExists(int fd, const std::string& path);
// Plays back the record of the file open as `fd` (read-write) by the name
// `path`. `locked`: the caller holds the file's exclusive lock (no
// write-back can be under way); otherwise the file system gives no locks and
// the record's writer block decides.
UndoPlayBack PlayBackChromUndo(int fd, const std::string& path, bool locked);

// Writes `image` as the record of the file open as `fd` by the name `path`,
// with the block checksums of what the write-back puts in its place (the new
// header at 0, the new tail at image.tailOffset), and syncs it and its
// folder; `record` receives the record's inode. False (nothing left behind)
// when it cannot, or when its name no longer leads to it once written.
bool WriteChromUndo(int fd, const std::string& path, const ChromUndoImage& image,
                    const std::vector<uint8_t>& newHeader, const std::vector<uint8_t>& newTail,
                    ino_t* record = nullptr);
// Whether the record of inode `record` that this write-back made still
// stands under its name. A write-back asks right before it overwrites the
// file: on a file system without locks another process may have played the
// record back meanwhile (a writer stopped for longer than a write-back can
// last), and then nothing of the file is overwritten.
bool OwnChromUndoStands(int fd, const std::string& path, ino_t record);
// Puts `image` back into the file open as `fd` and syncs it.
bool RestoreChromImage(int fd, const ChromUndoImage& image);
// Removes the record and syncs its folder.
bool RemoveChromUndo(int fd, const std::string& path);
// The same for the record of inode `record` that this write-back made:
// false, removing nothing, when the record's name leads elsewhere or
// nowhere (another process played it back or replaced it).
bool RemoveOwnChromUndo(int fd, const std::string& path, ino_t record);

// Looks at the records among `records` (names in `folder`) whose file no
// entry of the folder has (`inodes`: those of the folder's listing, looked
// at again by fstat before a record goes): one that restores nothing, or
// whose file was replaced under its name by another file, is removed and
// journalled; one whose file has left the folder stays, said once per
// process with what restores the file. A record whose write-back may be
// under way is left alone.
void DropReplacedChromUndos(const std::string& folder, const std::set<std::string>& records,
                            std::vector<ino_t> inodes);

// The checksum that ties a record to its file.
uint32_t ChromUndoChecksum(const uint8_t* data, std::size_t size);

// Why the last read or write-back of the chromatogram `path` could not use
// it (Windows-1251), or empty: an undo record (": файл отката прерванной
// записи <path> (владелец <account>) <cause>: <what restores the file>") or
// a lock that another program held past the wait's bound. The read's and
// the write-back's failure messages end with it.
std::string ChromFileProblem(const std::string& path);
void SetChromFileProblem(const std::string& path, const std::string& text);

// Receives the journal lines (Windows-1251) of the records that no read
// says: one dropped unplayed, one kept because its file has left the
// folder. A record that keeps a file unread or unwritten is said by the
// message of that read or write (ChromFileProblem).
// Set by the program's journal; unset, the lines are not kept.
std::function<void(const std::string& text)>& ChromUndoNotice();

}  // namespace vestra
