// The journal viewer's reading of journal lines: every line of the input,
// decoded into its event.
#include <cstddef>
#include <cstdint>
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
  return 0;
}
