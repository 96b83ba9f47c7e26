// The automatic run's floor as a whole process: loading the ten calculation
// libraries and reading and writing the bytes that the run reads and writes
// (its two chromatograms), compared with BM_AutomaticRunProcess.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/processpair.h"
#include "tools/chromsim/chromdesc.h"

namespace {

namespace cs = vestra::chromsim;

void BM_AutomaticRunFloorProcess(benchmark::State& state) {
  char pattern[] = "/tmp/vestra-floor-XXXXXX";
  const std::string root = ::mkdtemp(pattern) != nullptr ? pattern : "/tmp";
  std::vector<std::string> paths;
  for (int k = 1; k <= 2; ++k) {
    std::string text, error;
    cs::ReadWholeFile(std::string(VESTRA_SOURCE_DIR) + "/demo/sequence/analysis-" + std::to_string(k) + ".txt", text);
    cs::ChromDescription d;
    cs::ParseChromDescription(text, d, error);
    const auto bytes = cs::BuildChromImage(d).bytes;
    paths.push_back(root + "/analysis-" + std::to_string(k) + ".chr");
    cs::WriteWholeFile(paths.back(), bytes.data(), bytes.size());
  }
  const std::string program = std::string(VESTRA_BINARY_DIR) + "/bin/vestra_autorun_floor";
  for (auto _ : state) {
    if (!vestra::bench::RunProgram({program, paths[0], paths[1]})) state.SkipWithError("the floor program failed");
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_AutomaticRunFloorProcess)->Unit(benchmark::kMillisecond);

}  // namespace
