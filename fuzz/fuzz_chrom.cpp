// A chromatogram file (".chr"): the engine's reader, every accessor the
// drivers use on what it loaded, the header reader of the related-analysis
// search and a write-back of the image into the file.
#include <cstddef>
#include <cstdint>

#include "fuzz/chromwalk.h"
#include "fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  vestra::fuzz::SkipSyncs();
  vestra::fuzz::WalkChromFile(vestra::fuzz::InputFile(data, size, "fuzz.chr"));
  return 0;
}
