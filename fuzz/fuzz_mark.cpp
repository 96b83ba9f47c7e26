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

#include "engine/chromstore/commitmark.h"
#include "fuzz/chromwalk.h"
#include "fuzz/fuzzinput.h"

namespace {

constexpr char kId[] = "0123456789abcdef0123456789abcdef";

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
  const std::string& mark = vestra::fuzz::InputFile(data, size, name.c_str());
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    vestra::RetireSpentChromCommitMark(dir, name);
    ::close(dir);
  }
  ::unlink(mark.c_str());
  return 0;
}
