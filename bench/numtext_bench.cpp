#include <benchmark/benchmark.h>

#include "calclib/core/numtext.h"

namespace {

// A spread of values as result cells see them: mole fractions, calorific
// values, small uncertainties and zero.
const double kValues[] = {0.0,      0.0034,  0.0251,   0.123456, 1.5,    12.5,
                          99.99999, 891.56,  1234.567, 38.123,   0.0099, 5.25};

void BM_FormatNumberText(benchmark::State& state) {
  char cell[kNumberCellSize];
  std::size_t i = 0;
  for (auto _ : state) {
    vestra::FormatNumberText(4, kValues[i], cell);
    benchmark::DoNotOptimize(cell);
    i = (i + 1) % (sizeof kValues / sizeof kValues[0]);
  }
}
BENCHMARK(BM_FormatNumberText);

}  // namespace
