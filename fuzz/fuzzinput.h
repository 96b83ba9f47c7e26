// What the fuzz targets share: the input written to a file of the target's
// own (for the readers that take a file name) and the offscreen Qt
// application for the readers that use Qt types.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace vestra::fuzz {

// A file in the temporary folder named after this process, holding `data`.
inline const std::string& InputFile(const uint8_t* data, std::size_t size, const char* name) {
  static const std::string path = [name] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vestra-fuzz-" + std::to_string(::getpid()) +
           "-" + name;
  }();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd, data + done, size - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }
  return path;
}

}  // namespace vestra::fuzz
