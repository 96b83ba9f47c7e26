// The journal readers' reading of a day file: its whole lines picked out of
// the input, and every line of it decoded into its event when it is whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/journalline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    vestra::TChromEvent event;
    vestra::GetDecodedEvent(text.substr(start, end - start), event);
    start = end + 1;
  }
  for (const std::string& line : vestra::WholeLogLines(text)) {
    vestra::TChromEvent event;
    if (!vestra::GetDecodedEvent(line, event)) std::abort();
  }
  return 0;
}
