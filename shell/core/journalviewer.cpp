#include "shell/core/journalviewer.h"

#include <unistd.h>

#include <charconv>
#include <cstring>

namespace vestra {

std::string JournalViewerSocketName(int chrom) {
  return std::string(kJournalViewerProgram) + "-" + std::to_string(::getuid()) + "-" + std::to_string(chrom);
}

std::string JournalViewerTitle(int chrom) {
  return "Журнал CorvanixVestra - прибор " + std::to_string(chrom + 1);
}

int JournalViewerInstrument(int argc, const char* const* argv) {
  if (argc < 2 || argv[1] == nullptr) return -1;
  const char* s = argv[1];
  int n = -1;
  const auto [end, ec] = std::from_chars(s, s + std::strlen(s), n);
  if (ec != std::errc() || *end != '\0' || n < 0 || n > 7) return -1;
  if (argc >= 3 && argv[2] != nullptr && std::strcmp(argv[2], "/M") != 0) return -1;
  return n;
}

}  // namespace vestra
