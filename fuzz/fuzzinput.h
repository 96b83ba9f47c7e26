// What the fuzz targets share: the input written to a file of the target's
// own (for the readers that take a file name) and the offscreen Qt
// application for the readers that use Qt types.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vestra::fuzz {

// A folder of this process's own (mkdtemp, mode 0700) in the temporary
// folder, removed at exit: nobody else can put a link or a FIFO where the
// inputs are written.
inline const std::string& InputFolder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vestra-fuzz-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) std::abort();
    static const std::string made = buf.data();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    return made;
  }();
  return folder;
}

// The file `name` in InputFolder(), holding `data`.
inline const std::string& InputFile(const uint8_t* data, std::size_t size, const char* name) {
  static const std::string path = InputFolder() + "/" + name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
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
