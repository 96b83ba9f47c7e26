// Whole-file replacement that a reader starting at any moment never sees
// half-written: the new contents go into a temporary file in the same
// folder, which is synced and then renamed over the old file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace vestra {

// Replaces (or creates) `path` with `size` bytes of `data`, the new file
// getting the permission bits `mode`; when `path` is a symbolic link, the
// file it points to is replaced and the link kept. False, with the old file
// untouched and no temporary file left, when any step fails.
bool ReplaceFileAtomically(const std::string& path, const void* data, std::size_t size,
                           mode_t mode);

// Permission bits for a new file of the program: 0666 less the process umask.
mode_t DefaultFileMode();

}  // namespace vestra
