// Who stands behind an undo record (engine/chromstore/chromundo.h): the process that
// writes it, and whether its owner could have written the chromatogram.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vestra {

// The process of a write-back, as its record names it: the machine's boot,
// its host name and the process with its start time (a pid given anew to
// another process has another start time), and the PID namespace its pid
// is a number of (a container on the same machine numbers its processes
// apart from the host).
// It is stored in the record as it stands, packed. The namespace fills what
// earlier versions left as four zero bytes, which they do not read: a
// record of theirs names no namespace.
#pragma pack(push, 1)
struct UndoWriter {
  char boot[40] = {};         // /proc/sys/kernel/random/boot_id, zero padded
  char host[64] = {};         // gethostname, zero padded
  uint32_t pid = 0;
  uint32_t pidNamespace = 0;  // inode of /proc/self/ns/pid, 0 when unknown
  uint64_t start = 0;         // clock ticks after boot, /proc/<pid>/stat field 22
};
#pragma pack(pop)
static_assert(sizeof(UndoWriter) == 120);
static_assert(offsetof(UndoWriter, host) == 40);
static_assert(offsetof(UndoWriter, pid) == 104);
static_assert(offsetof(UndoWriter, pidNamespace) == 108);
static_assert(offsetof(UndoWriter, start) == 112);

// This process.
UndoWriter ThisUndoWriter();

// What is known of a record's writer from here, where no lock tells (a file
// system without locks). Where the chromatogram's lock is held, no write-back
// can be under way and the writer block is not asked at all.
enum class WriterState {
  Gone,        // its process ended (or is another one now), or it is of no process
  ThisProcess, // this very process: none of its write-backs is under way now
  Alive,       // its process runs on this boot: its write-back may be under way
  Unknown,     // another boot (this machine before a restart, or another machine
               // sharing the folder), a process of another PID namespace (a
               // container beside the host, or the host seen from one), or a
               // process this account may not see
};
// `owner` is the record's owner: the writer's process runs under that account,
// which made the record.
WriterState StateOf(const UndoWriter& writer, uid_t owner);

// Whether the account `uid` could write the file `file` (a regular file's
// stat): root, its owner, or a member of its group (by the group database:
// the account's own group or a member list) when that group may write it.
bool AccountMayWriteFile(uid_t uid, const struct stat& file);

// Why a file of the program's own beside a chromatogram (an undo record or
// a commit mark) cannot be trusted (Windows-1251), or empty when it may be:
// it must be a regular file of one name that nobody but its owner may
// write, and its owner one who could have written the chromatogram `chrom`
// (root, its owner, or a member of its group when the group may write it;
// not asked where `chrom` is nullptr).
std::string UntrustedFileReason(const struct stat& file, const struct stat* chrom);

// The account's name, or its number when the database has none.
std::string AccountName(uid_t uid);

}  // namespace vestra
