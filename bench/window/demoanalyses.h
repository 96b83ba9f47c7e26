// The window benchmarks' folder of analyses: the demo's first analysis
// written again under `count` names, in name order.
#pragma once

#include <string>

#include "tools/chromsim/chromdesc.h"

namespace vestra::bench {

inline void WriteDemoAnalyses(const std::string& folder, int count) {
  namespace cs = vestra::chromsim;
  std::string text, error;
  cs::ReadWholeFile(std::string(VESTRA_SOURCE_DIR) + "/demo/sequence/analysis-1.txt", text);
  cs::ChromDescription d;
  cs::ParseChromDescription(text, d, error);
  const auto bytes = cs::BuildChromImage(d).bytes;
  for (int i = 0; i < count; ++i) {
    const std::string path = folder + "/Анализ_" + std::to_string(10000 + i) + ".chr";
    cs::WriteWholeFile(path, bytes.data(), bytes.size());
  }
}

}  // namespace vestra::bench
