// A chromatogram file (".chr"): the engine's reader, every accessor the
// drivers use on what it loaded, the header reader of the related-analysis
// search and a write-back of the image into the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/chromfile.h"
#include "engine/globals.h"
#include "fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // The write-back's syncs only cost time here: the input is thrown away.
  static const bool unsynced = [] {
    vestra::ChromWriteBackCalls().sync = [](int) { return 0; };
    return true;
  }();
  (void)unsynced;
  const std::string& path = vestra::fuzz::InputFile(data, size, "fuzz.chr");
  INFORM_CHROM header{};
  vestra::ReadChromHeaderFile(path, header, 100, [](const INFORM_CHROM& first, uint64_t fileSize) {
    return std::optional<uint64_t>(std::min<uint64_t>(static_cast<uint32_t>(first.iHeaderSize), fileSize));
  });
  if (!vestra::ReadChromFile(path)) return 0;
  vestra::TChromFile& f = vestra::ChromFile;
  (void)f.Result();
  for (int i = 0; i < f.CompCount(); ++i) {
    CHROM_COMP comp{};
    if (!f.Comp(i, comp)) continue;
    CHROM_PEAK peak{};
    f.Peak(comp.bDetector, comp.iPeak, peak);
    if (vestra::SeekChromResult(2, comp.iBlock)) {
      const int points = f.CurrentBody().iPointCount;
      (void)f.CurrentHead();
      for (int p = 0; p < points && p < 16; ++p)
        if (vestra::SeekChromResult(3, comp.iBlock, p)) (void)f.CurrentPoint();
    }
  }
  vestra::WriteChromFile(false);
  vestra::FreeChromFile();
  return 0;
}
