/*
 * Fills a ChromRef by reading one chromatogram of the operation, and gives the loaded gas-mixture
 * file name in Windows-1251.
 */
#include "engine/resultheader.h"

#include "engine/chromstore/chromfile.h"

namespace vestra {

ChromRef ChromOf(TOperationKind kind, int i) {
  ChromRef c;
  const std::string onDisk = OperationChromPath(kind, i);
  // In an automatic run the stored path is the run's result name, not the disk path; an index
  // outside kRunFiles leaves it empty, and FillChroms then skips that slot.
  if (AutomaticRun) {
    if (i >= 0 && i < kRunFiles) c.stored = Utf8ToCp1251(RunResultNames[static_cast<std::size_t>(i)]);
  } else {
    c.stored = Utf8ToCp1251(onDisk);
  }
  // An empty or unreadable path still returns the stored text, with read false and analysis 0.
  if (onDisk.empty() || !ReadChromFile(onDisk)) return c;
  c.read = true;
  c.analysis = ChromFile.Header().dtAnalysis;
  c.noParallel = ChromFile.Header().szParallel1[0] == 0;
  // The chromatogram is freed once its two header fields are copied out.
  FreeChromFile();
  return c;
}

std::string LoadedMixName() { return Utf8ToCp1251(FileNameOfPath(MixFileName)); }

}  // namespace vestra
