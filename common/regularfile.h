// Opening a file that someone else named (a chromatogram, a gas mixture, a
// settings, synonym or staff file, a title page, a work file) without
// hanging on what is not a file: a FIFO opened for reading waits for a
// writer, a device may wait for ever. The file is opened non-blocking, then
// looked at, and anything but a regular file is refused.
#pragma once

#include <cstddef>
#include <string>

namespace vestra {

// Opens `path` (UTF-8) with `flags` (O_RDONLY or O_RDWR; O_CLOEXEC is
// added) and returns the descriptor, in blocking mode again, when it is a
// regular file. -1 otherwise, with `error` (when given) set to the errno of
// the failed open (ENOENT: missing) or EINVAL for what is not a regular file.
int OpenRegularFile(const std::string& path, int flags, int* error = nullptr);

// Reads the whole regular file `path` into `out` when it holds at most
// `maxBytes` bytes. False (with `error` as above, EFBIG for a larger file,
// EIO for a failed read) otherwise.
bool ReadRegularFile(const std::string& path, std::string& out, std::size_t maxBytes, int* error = nullptr);

// Writes `size` bytes of `data` to `fd` at its offset, again after a short
// write or an interrupted call, and returns how many were written: fewer
// than `size` when a write failed (a full disk, a closed pipe; errno says
// why) or wrote nothing.
std::size_t WriteAll(int fd, const char* data, std::size_t size);

}  // namespace vestra
