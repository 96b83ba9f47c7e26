// Whole-file replacement that a reader starting at any moment never sees
// half-written: the new contents go into a temporary file in the same
// folder, which is synced and then renamed over the old file; the folder is
// synced after the rename, so a power cut leaves the old or the new file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vestra {

// What a replacement does when the path names a symbolic link.
enum class LinkRule : uint8_t {
  Follow,  // the file the link points to is replaced and the link kept
  Refuse,  // nothing is written (errno ELOOP)
  Replace, // the link itself is replaced by the new file
};

// Replaces (or creates) `path` with `size` bytes of `data`, the new file
// getting the permission bits `mode`. False, with the old file untouched and
// no temporary file left, when any step fails.
//
// Where the file system allows it the data goes into an unnamed file
// (O_TMPFILE) that gets its temporary name only once it is complete and
// synced, just before the rename: a save killed while writing leaves
// nothing. Elsewhere the temporary file is named from the start. Temporary
// names are the target's name, ".~" and six letters or digits
// (IsTemporaryFileName).
bool ReplaceFileAtomically(const std::string& path, const void* data, std::size_t size, mode_t mode,
                           LinkRule links = LinkRule::Follow);

// The same with the contents written by `fill` into the temporary file: it
// gets the descriptor of the new, empty file (open for writing, seekable)
// and returns false to give up, which leaves the old file untouched. The
// descriptor stays the caller's: `fill` does not close it.
bool ReplaceFileAtomicallyWith(const std::string& path, const std::function<bool(int fd)>& fill, mode_t mode,
                               LinkRule links = LinkRule::Follow);

// True for a name that ReplaceFileAtomically gives its temporary files:
// "<name>.~XXXXXX" with six ASCII letters or digits and a non-empty <name>.
// `target` (optional) receives <name>.
bool IsTemporaryFileName(const std::string& fileName, std::string* target = nullptr);

// Syncs the folder of `path` (after a rename into it). False when the
// folder cannot be opened or synced.
bool SyncFolderOf(const std::string& path);

// The folder of the file at `path` ("." for a bare name, "/" for a file of
// the root).
std::string FolderOf(const std::string& path);

}  // namespace vestra
