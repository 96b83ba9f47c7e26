// The commit mark of a write-back operation (engine/chromstore/chromwrite.h): made,
// found, trusted and retired here, and nowhere else.
//
// The undo records of one operation (engine/chromstore/chromundo.h) are tied by its
// mark, ".vestra-commit-<operation id>", made in the folder of the record
// of the operation's first file once every file holds its new image,
// synced. The mark made, its content written and synced, and its folder
// synced: that is the operation's one commit point.
//
// Its content: "VESTRAC3\n", the id and "\n"; then each record: its name
// and "\n" for a record in the mark's own folder; for one elsewhere, its
// path relative to the mark's folder and "\n" (so that the two find each
// other wherever their common parent is moved or mounted), then its
// absolute path and "\n"; last "end ", the checksum (crc32, 8 lowercase
// hexadecimal digits) of every byte before "end", and "\n". A mark cut
// short (its writer stopped before its content was on the disk) is not
// whole and commits nothing.
//
// Earlier versions' marks are read as they were written. "VESTRAC2": the
// same without relative paths (a record elsewhere by its absolute path
// alone), under the same rules. "VESTRAC1" ("VESTRAC1\n", the id, "\n",
// then each record's absolute path and "\n"; no end line) is judged by its
// version's rule: its presence, as a regular file of one name that nobody
// but its owner may write, of the record's own owner, commits its
// operation (it was made only once every file held its new image, synced);
// whole or cut short, it is spent once none of the records it names (by
// their paths, or by their names in its own folder) is left, nor, cut
// short, any of its operation's among its folder's.
//
// Committed, the one meaning: a record is a committed one when a mark of
// its operation, found by name in the record's own folder (wherever that
// folder is moved or mounted) or else in the folder the record names, is
// trusted as a record is (a regular file of one name that nobody but its
// owner may write, of an owner who could write the chromatogram) and its
// content is whole and names this operation and this record (or is an
// earlier version's mark, as above). Any other file under that name
// commits nothing, and the journal names it. Only a folder that is not
// there holds no mark: a mark, or the folder the record names, that cannot
// be looked at (an I/O error, refused access) leaves the record unknown:
// kept, its file unread.
//
// Spent, the one meaning: no record of its operation is left in any folder
// the mark names. Each line's record is gone when its folder is there and
// holds no entry of that name, or holds a record of another operation
// under it; a record that cannot be looked at, or a folder that is not
// there, keeps the mark (the journal names the folder once a run). A mark
// cut short names only its own folder. One judge (JudgeChromCommitMark)
// says what lies under a mark's name, for the commit decision and for the
// sweep alike. A spent mark is removed by whoever meets it, where it is a
// mark of this program, whole or cut short, of the operation its name
// says, owned by the running account or root: its writer after its
// records, any listing of its folder, the open that removes a committed
// record. Anything else under a mark's name (untrusted, another account's,
// another operation's, or holding anything but a mark's content or a
// beginning of it) is never removed.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/chromstore/chromundo.h"

namespace vestra {

// The largest mark this program writes (two records named by absolute
// paths, with room to spare); a larger file is no mark of its.
constexpr std::size_t kLargestCommitMark = 1 << 16;

// A new operation id: the time, the process and 64 random bits.
std::string NewChromOperationId();
// Whether `id` is an operation id as NewChromOperationId makes them.
bool IsChromOperationId(std::string_view id);
// The name of the commit mark of the operation `id`.
std::string ChromCommitMarkName(const std::string& id);
// Whether a folder entry's name is that of a commit mark.
bool IsChromCommitMarkName(std::string_view name);

// The content of the mark of the operation `id` that names `records` (each
// a record's name in the mark's folder, or an absolute path).
std::string ChromCommitMarkContent(const std::string& id, const std::vector<std::string>& records);
// What a mark's bytes say.
enum class MarkContent {
  Whole,     // its id and its records (`id`, `records`)
  CutShort,  // a beginning of a mark's content, or nothing (zeros): a mark whose writer stopped
  Other,     // anything else: no mark of this program
};
MarkContent ParseChromCommitMark(std::string_view text, std::string& id, std::vector<std::string>& records);
// The same, telling the layout ('3' for the one written now, '2' or '1'
// for an earlier version's) and, where `relatives` is given, each record's
// path from the mark's folder (empty where the mark has none).
MarkContent ParseChromCommitMark(std::string_view text, std::string& id, std::vector<std::string>& records,
                                 char& layout, std::vector<std::string>* relatives = nullptr);

// How a file under a mark's name is met: for a record (the owner rule of
// its layout's writer, against the chromatogram `chrom` when known, else
// the record's owner `recordOwner` or root; an earlier version trusted a
// mark of the record's own owner alone) or by the sweep (`sweep`: only the
// running account's own mark or root's is this run's to remove).
struct ChromMarkTrust {
  const struct stat* chrom = nullptr;
  uid_t recordOwner = 0;
  bool sweep = false;
};
// What lies under a mark's name: nothing; a file that cannot be looked at
// or read (`error`); one refused (`why`, Windows-1251; `foreignOwner` when
// its shape and content are a mark's but its owner is not trusted); or a
// mark of this program, of the operation its name says, of the layout
// `layout`, whole or cut short, naming `records`. The commit decision and
// the sweep both ask it.
struct ChromMarkFile {
  enum class Kind { None, Unreadable, Refused, Mark };
  Kind kind = Kind::None;
  int error = 0;
  std::string why;
  bool foreignOwner = false;
  char layout = 0;
  bool whole = false;
  std::string id;
  std::vector<std::string> records;
  std::vector<std::string> relatives;  // each record's path from the mark's folder ("VESTRAC3"), or empty
  struct stat st {};
};
ChromMarkFile JudgeChromCommitMark(int dir, const std::string& name, const ChromMarkTrust& trust);

// Makes the commit mark of `operation` in its folder (created exclusively,
// never through a link) naming the records at `recordPaths` (UTF-8,
// absolute), writes and syncs it and syncs its folder: its success is the
// operation's commit point. On failure (errno saying why) the mark is
// removed again; `stays` tells that it could not be, and then it stands
// as made.
bool MakeChromCommitMark(const ChromUndoOperation& operation, const std::vector<std::string>& recordPaths,
                         bool& stays);
// Removes the commit mark of `operation` (and syncs its folder): its writer
// does so once every record of the operation is removed.
bool RemoveChromCommitMark(const ChromUndoOperation& operation);

// Whether the record `name` of the folder open as `dir` (its stat
// `record`), of the operation `operation`, belongs to a committed
// operation; `chrom` is the stat of its chromatogram, or nullptr when it is
// not known (then the mark's owner must be the record's or root). A mark
// that cannot be looked at or read (an I/O error) leaves it unknown: the
// record must then be neither played back nor removed.
struct ChromCommitLook {
  enum class State { NotCommitted, Committed, Unknown };
  State state = State::NotCommitted;
  std::string mark;  // Unknown: the mark's path (UTF-8) and the system's error
  int error = 0;
};
ChromCommitLook ChromOperationCommitted(int dir, const std::string& name, const struct stat& record,
                                        const ChromUndoOperation& operation, const struct stat* chrom);

// Removes the mark `name` of the folder open as `dir` when it is spent;
// anything else under a mark's name stays (and the journal names it).
void RetireSpentChromCommitMark(int dir, const std::string& name);

}  // namespace vestra
