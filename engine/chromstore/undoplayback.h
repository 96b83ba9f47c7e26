// Playing back undo records (engine/chromstore/chromundo.h): the next open of a
// chromatogram finds the record of its file, meets it (its name, its file,
// its bytes), judges what it means for the file, and carries that out: puts
// the old image back, drops the record, or keeps the file unread and says
// why. docs/automatic-run.md ("The play-back's steps") gives the steps in
// this order.

#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/chromstore/chromundo.h"

namespace vestra {

struct UndoRecord;

// Why a record restores nothing (and was removed unplayed).
enum class UndoDrop {
  Torn,          // cut off before its file was touched
  OldLayout,     // a layout that kept no checksums of the new image
  OtherFile,     // made for another file than the one of its name
  WrittenSince,  // the file was written since its write-back
  Replaced,      // another file has taken its file's name in the folder
  Committed,     // its operation was committed: the file holds its new image
};

// What makes a file usable again whose record stays.
enum class UndoRemedy {
  Untrusted,     // nothing the programs do: the record is not to be believed
  Writer,        // a run of an account that may write the chromatogram
  Owner,         // a run of the record's owner (or root), who may read it
  Finish,        // the write-back under way, when it ends
  FinishBy,      // the same, at the latest at a given moment
  Remove,        // its removal by its owner's run or by the administrator
  NewerVersion,  // a run of the version that made it, or a later one
  Retry,         // the next run, once the file named (the record, or its
                 // operation's commit mark) can be read
  PutBack,       // the next run whose put-back of the old image succeeds
};

// What a record means for its file, once looked at: the one value that
// the open, the write-back and the partner search act on, and that their
// messages are made from.
struct UndoOutcome {
  enum class Kind {
    None,        // no record: the file is as its last write-back left it
    PlayedBack,  // the file put back as it was before the write-back, the record removed
    Dropped,     // the record restored nothing and was removed (journalled): the file is read as it is
    Kept,        // the file may be read (put back, or the record restores nothing), but the record
                 // stays, as this account cannot remove it: no write-back begins beside it
    Held,        // the record stays and the file is neither read nor written
    NotPutBack,  // the old image could not be put back: the record stays for
                 // the next open, and the file is neither read nor written now
  };
  Kind kind = Kind::None;
  UndoDrop drop = UndoDrop::Torn;  // Dropped: why
  // Kept, Held and NotPutBack: the record (UTF-8), its owner, the cause
  // (Windows-1251; NotPutBack: the call that failed and the system's error)
  // and what makes the file usable again (FinishBy: by the moment `by`).
  std::string record;
  uid_t owner = 0;
  std::string cause;
  UndoRemedy remedy = UndoRemedy::Untrusted;
  std::string by;

  bool FileMayBeRead() const { return kind != Kind::Held && kind != Kind::NotPutBack; }
  bool FileMayBeWritten() const { return FileMayBeRead() && kind != Kind::Kept; }
};

// What the messages say of a record that stays, or of one whose old image
// could not be put back (Windows-1251): "файл отката прерванной записи
// <record> (владелец <account>) <cause>: <what restores the file>"; empty
// for any other outcome.
std::string UndoOutcomeText(const UndoOutcome& outcome);

// How long a write-back can last at most: a record older than this, whose
// writer cannot be seen, has no write-back under way.
constexpr int kUndoWriterLifetimeSeconds = 600;

// One listing of a folder: its entries as the listing gives them, the
// names of its undo records among them, and the time just before it was
// read. Where it holds records, the entries' numbers are those a stat gives
// (on some file systems a listing's own numbers differ: then each entry is
// looked at once); otherwise they are the listing's.
struct ChromFolderEntry {
  std::string name;
  ino_t inode = 0;
  unsigned char type = 0;  // the listing's d_type
};
struct ChromFolderList {
  std::vector<ChromFolderEntry> entries;
  std::set<std::string> records;
  struct timespec listedAt {};
};
// The listing of the folder open as `dir` (nullptr when it cannot be read):
// within a ChromListingScope a folder is listed once and its listing kept;
// outside one it is listed anew at every call.
std::shared_ptr<const ChromFolderList> ListUndoFolder(int dir);
// While one lives (a run, an operation), each folder is listed at most once:
// the records that a write-back makes meanwhile are found by their names,
// which are their files' numbers.
class ChromListingScope {
 public:
  ChromListingScope();
  ~ChromListingScope();
  ChromListingScope(const ChromListingScope&) = delete;
  ChromListingScope& operator=(const ChromListingScope&) = delete;
};

// The name of the record of the file `file` (its stat; open for reading as
// `fd`), the entry `entry` of the folder open as `dir`, or empty when it
// has none: the record of its number unless that one keeps another name
// and does not match the file's bytes, or a record that keeps its name and
// matches them, or, when no file of the folder matches the record that
// keeps its name, that one (the file was replaced under the name).
std::string FindChromUndo(int dir, int fd, const struct stat& file, const std::string& entry);

// What the play-back decides.
//
// A record is played back only onto the write-back that made it: besides the
// old image it keeps a checksum of every block (512 bytes, at file offsets)
// of the new image, and the overwritten part of the file below its old size
// must be, block for block, the old or the new image (bytes past the old
// size are the new tail's, the reservation's zeros or nothing, whichever
// step reached the disk, and are not judged). Otherwise someone wrote the file since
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
// Whether a record belongs to its file is told by what the file holds: the
// result section as it was, the overwritten part block for block the old or
// the new image. It is removed unplayed only when it restores nothing (torn,
// another file's, the file written since, a layout that kept no checksums of
// the new image), when its operation was committed, or when the file it
// belongs to was replaced under its name;
// a record of a layout this version does not know keeps its file unread and
// unwritten; a record whose file has left its folder stays, and the journal
// says so.
//
// The records of one operation (a pair's protocols, written together) are
// tied by its commit mark (engine/chromstore/commitmark.h): a record whose operation
// is committed is removed unplayed, never played back over its new image;
// one of an operation not committed is played back as any.

// Plays back the record of the file open as `fd` (read-write) by the name
// `path`. `locked`: the caller holds the file's exclusive lock (no
// write-back can be under way); otherwise the file system gives no locks and
// the record's writer block decides.
UndoOutcome PlayBackChromUndo(int fd, const std::string& path, bool locked);

// Looks at the records among `records` (names in `folder`) as one listing
// of the folder shows them (`inodes`: the numbers of its entries; no entry
// is looked at beyond it). A record whose file no entry has: one that
// restores nothing, or whose file was replaced under its name by another
// file, is removed and journalled; one whose file has left the folder
// stays, said once per process with what restores the file. A record whose
// write-back may be under way is left alone. The name that a record keeps
// of a file of the folder goes into `named`, for that file's read to look
// for the record (its own file under another number plays it back).
void DropReplacedChromUndos(const std::string& folder, const std::set<std::string>& records,
                            std::vector<ino_t> inodes, std::set<std::string>* named = nullptr);

// Whether the file open as `fd` (its stat `st`) is the one the record's
// write-back left: its result section as it was, its size one that the
// write-back could have left, and the overwritten part, block for block, the
// old or the new image.
bool LeftByUndoWriteBack(int fd, const struct stat& st, const UndoRecord& rec);

}  // namespace vestra
