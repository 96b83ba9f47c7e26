// The undo record of a chromatogram write-back. A write-back rewrites the
// file in place (the data system may hold it open or own it, so the file
// keeps its inode, owner and mode), and the new tail moves the tables behind
// the protocol: until the new header is on the disk the old header would
// point into the new tail. So before anything of the file is overwritten the
// old header and the old tail go into a record next to the file, synced
// together with its folder; the record is removed once its operation is
// committed (engine/chromstore/commitmark.h), every file of it holding its new image.
// Whoever opens the file next (under its exclusive lock, before anything is
// read) plays back a complete record of an operation not committed, which
// puts the file back as it was; a torn record means the file was not
// touched yet and is removed. A play-back writes the old bytes and syncs
// them before it cuts the file to its old size, and the record goes only
// once the restored file is synced: a play-back stopped anywhere (a kill, a
// power cut, a torn sector) leaves the file, sector by sector, the old or
// the new image, and the next open plays the record back again.
//
// The record is named ".vestra-undo-<inode>" (hexadecimal; the versions
// before named it ".vestra-undo-<device>-<inode>", and such names are read
// too) and lies in the folder of the file itself (its path resolved, links
// followed); it keeps the file's name. A device number is never asked: a
// remount may give the file system another. A copy of the folder onto
// another file system numbers its files anew, and another file may take a
// record's number: so a record belongs to the file whose name it keeps when
// that file's bytes match it, and to the file of its number only when that
// file's bytes match it too (or when it keeps that file's name, or no name:
// the layouts before kept none). A file that merely carries a record's
// number is not judged by it: its read neither plays the record back nor
// drops it, and the record stays for its own file. A record is looked for
// by its name (the file's number) and among the folder's records, read from
// one listing of the folder per run (ChromListingScope), never by a look at
// every entry of the folder.
// No listing of chromatograms or mixtures takes a record's name. It is
// created exclusively, never through a link, and readable by no one the
// chromatogram's mode does not let read it. What the next open does with
// it is engine/chromstore/undoplayback.h's.

#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vestra {

// The system calls of a write-back (of the records, the commit mark and the
// chromatograms). Tests replace them to record their order, or to make one
// step fail as a full disk or a power cut would; the defaults are pwrite,
// fdatasync (fsync for a folder), posix_fallocate, openat (of a record or a
// mark, made exclusively), unlinkat and ftruncate (a play-back's cut of a
// file back to its old size).
struct ChromWriteCalls {
  std::function<ssize_t(int fd, const void* data, std::size_t size, off_t offset)> write;
  std::function<int(int fd)> sync;
  std::function<int(int fd, off_t offset, off_t length)> reserve;
  std::function<int(int dir, const char* name, int flags, mode_t mode)> create;
  std::function<int(int dir, const char* name)> remove;
  std::function<int(int fd, off_t length)> truncate;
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

// The operation a record belongs to: its id (32 lowercase hexadecimal
// digits) and the folder (UTF-8, absolute) where its commit mark is made;
// for a record in another folder, that folder also by its path relative to
// the record's own folder, so that the two find each other wherever their
// common parent is moved or mounted.
struct ChromUndoOperation {
  std::string id;
  std::string markFolder;
  std::string markFromRecord;  // relative (e.g. ".." or "../day"), or empty
  bool operator==(const ChromUndoOperation&) const = default;
};
// The name a write-back gives the record of the file of inode `inode`.
std::string ChromUndoName(ino_t inode);
// Whether a folder entry's name is that of an undo record.
bool IsChromUndoName(std::string_view name);
// The inode a record's name gives, in either form, or nothing when the name
// is no record's.
std::optional<ino_t> ChromUndoNameInode(std::string_view name);

// The folder (UTF-8, no trailing "/" but for the root) where the record of
// the file open as `fd`, reached by the name `path`, lies: the folder of the
// file itself, `path` with its links resolved; `entry` receives the file's
// name in it.
std::string ChromUndoFolder(int fd, const std::string& path, std::string* entry = nullptr);

// True when a record for the file open as `fd` (by the name `path`) exists.
bool ChromUndoExists(int fd, const std::string& path);
// The record a write-back made, as that write-back knows it: the record
// kept open (so that no other file can take its inode while the write-back
// lasts) and the bytes written into it. Whether the record under its name
// is still this one is told by these, never by an inode number alone, which
// a file system gives again at once once freed.
class OwnChromUndo {
 public:
  OwnChromUndo() = default;
  ~OwnChromUndo();
  OwnChromUndo(const OwnChromUndo&) = delete;
  OwnChromUndo& operator=(const OwnChromUndo&) = delete;
  bool Made() const { return fd_ >= 0; }
  // The bytes written into it.
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  friend bool WriteChromUndo(int, const std::string&, const ChromUndoImage&, const std::vector<uint8_t>&,
                             const std::vector<uint8_t>&, const ChromUndoOperation&, OwnChromUndo*);
  friend bool IsOwnChromUndo(int dir, const std::string& name, const OwnChromUndo& record);
  int fd_ = -1;
  std::vector<uint8_t> bytes_;
};

// Writes `image` as the record of the file open as `fd` by the name `path`,
// of the operation `operation`, with the block checksums of what the
// write-back puts in its place (the new header at 0, the new tail at
// image.tailOffset), and syncs it and its folder; `record` receives the
// record as made. False (nothing left behind, errno saying why) when it
// cannot, or when its name no longer leads to it once written; EEXIST: the
// name was taken by another writer's record.
bool WriteChromUndo(int fd, const std::string& path, const ChromUndoImage& image,
                    const std::vector<uint8_t>& newHeader, const std::vector<uint8_t>& newTail,
                    const ChromUndoOperation& operation, OwnChromUndo* record = nullptr);
// Whether the entry `name` of the folder open as `dir` is the record
// `record`: the same file as the one kept open, holding what was written.
bool IsOwnChromUndo(int dir, const std::string& name, const OwnChromUndo& record);
// Whether the record `record` that this write-back made still stands under
// its name. A write-back asks right before it overwrites the file: on a file
// system without locks another process may have played the record back
// meanwhile (a writer stopped for longer than a write-back can last), and
// then nothing of the file is overwritten.
bool OwnChromUndoStands(int fd, const std::string& path, const OwnChromUndo& record);
// Whether the file open as `fd` still holds what the write-back of `record`
// left: the old or the new image, block for block (another program's
// writes since make it false).
bool OwnChromUndoImageInFile(int fd, const OwnChromUndo& record);
// The call of a put-back that failed.
enum class RestoreCall {
  Write,     // pwrite of the old bytes
  Sync,      // fdatasync of the file
  Stat,      // fstat, for the file's size
  Truncate,  // ftruncate back to the old size
};
// Puts `image` back into the file open as `fd` and syncs it. False when a
// call fails (errno saying why): `failed` receives which.
bool RestoreChromImage(int fd, const ChromUndoImage& image, RestoreCall* failed = nullptr);
// What became of the removal of a write-back's own record.
enum class UndoRemoval {
  Removed,   // removed, and its folder synced
  Unsynced,  // removed, but its folder could not be synced
  NotOwn,    // nothing removed: the name leads elsewhere or nowhere (another
             // process played the record back or replaced it)
  Failed,    // it stays: the system refused its removal (errno says why)
};
// Removes the record `record` that this write-back made.
UndoRemoval RemoveOwnChromUndo(int fd, const std::string& path, const OwnChromUndo& record);
// The path (UTF-8) of the record of the file open as `fd` by `path`.
std::string ChromUndoPath(int fd, const std::string& path);

// The checksum that ties a record to its file.
uint32_t ChromUndoChecksum(const uint8_t* data, std::size_t size);

// The cause of a write-back whose record could not be made in `folder`
// (UTF-8) for the system's `error`, as said after the file's name and ": "
// (Windows-1251): "файл отката не создается в папке <folder>: <cause>".
std::string ChromUndoNotMadeText(const std::string& folder, int error);
// The same for a commit mark: "файл завершения записи не создается в папке
// <folder>: <cause>".
std::string ChromCommitMarkNotMadeText(const std::string& folder, int error);
// What the system's `error` means, in the words of the program's messages
// (Windows-1251).
std::string ChromSystemErrorText(int error);

// Receives the journal lines (Windows-1251) of the records that no read
// says: one dropped unplayed, one kept because its file has left the
// folder. A record that keeps a file unread or unwritten is said by the
// message of that read or write (UndoOutcomeText).
// Set by the program's journal; unset, the lines are not kept.
std::function<void(const std::string& text)>& ChromUndoNotice();

}  // namespace vestra
