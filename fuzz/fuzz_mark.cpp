// A file under a commit mark's name, beside an undo record of the mark's
// operation and one of another: the mark's reader judges it (whole, cut
// short, or no mark of this program) and retires it when it is spent,
// through the same path a listing of the folder takes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/commitmark.h"
#include "fuzz/chromwalk.h"
#include "fuzz/fuzzinput.h"

namespace {

constexpr char kId[] = "0123456789abcdef0123456789abcdef";

void Put(const std::string& path, const uint8_t* data, std::size_t size, mode_t mode) {
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  vestra::fuzz::SkipSyncs();
  // The reader alone.
  std::string id;
  std::vector<std::string> records;
  vestra::ParseChromCommitMark(std::string_view(reinterpret_cast<const char*>(data), size), id, records);
  // The same bytes under the mark's name in a folder: retired or kept.
  const std::string folder = vestra::fuzz::InputFolder();
  const std::string name = vestra::ChromCommitMarkName(kId);
  const std::string mark = folder + "/" + name;
  Put(mark, data, size, 0644);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    vestra::RetireSpentChromCommitMark(dir, name);
    ::close(dir);
  }
  ::unlink(mark.c_str());
  return 0;
}
