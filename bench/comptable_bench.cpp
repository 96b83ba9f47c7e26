#include <benchmark/benchmark.h>

#include <vector>

#include "calclib/core/comptable.h"

namespace {

// The whole-table copy that the main program makes at start and on every
// change of method.
void BM_LoadComponentTable(benchmark::State& state) {
  std::vector<unsigned char> buffer(kCompTableBytes);
  for (auto _ : state) {
    vestra::LoadLibraryData30DLL(buffer.data());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kCompTableBytes);
}
BENCHMARK(BM_LoadComponentTable);

}  // namespace
