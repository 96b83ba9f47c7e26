// What the chromatogram targets do with a file: the header reader of the
// related-analysis search, the engine's reader, every accessor the drivers
// use on what it loaded and a write-back of the image into the file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/chromstore/chromfile.h"
#include "engine/globals.h"

namespace vestra::fuzz {

// The write-back's syncs only cost time here: the inputs are thrown away.
inline void SkipSyncs() {
  static const bool unsynced = [] {
    ChromWriteBackCalls().sync = [](int) { return 0; };
    return true;
  }();
  (void)unsynced;
}

inline void WalkChromFile(const std::string& path) {
  INFORM_CHROM header{};
  ReadChromHeaderFile(path, header, 100, [](const INFORM_CHROM& first, uint64_t fileSize) {
    return std::optional<uint64_t>(std::min<uint64_t>(static_cast<uint32_t>(first.iHeaderSize), fileSize));
  });
  if (!ReadChromFile(path)) return;
  TChromFile& f = ChromFile;
  (void)f.Result();
  for (int i = 0; i < f.CompCount(); ++i) {
    CHROM_COMP comp{};
    if (!f.Comp(i, comp)) continue;
    CHROM_PEAK peak{};
    f.Peak(comp.bDetector, comp.iPeak, peak);
    if (SeekChromResult(2, comp.iBlock)) {
      const int points = f.CurrentBody().iPointCount;
      (void)f.CurrentHead();
      for (int p = 0; p < points && p < 16; ++p)
        if (SeekChromResult(3, comp.iBlock, p)) (void)f.CurrentPoint();
    }
  }
  WriteChromFile(false);
  FreeChromFile();
}

}  // namespace vestra::fuzz
