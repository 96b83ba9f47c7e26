// The whole in-program natural-gas calculation of two analyses with twenty
// components (eighteen of the chromatogram, two appended).
#include <benchmark/benchmark.h>

#include <vector>

#include "calclib/core/comptable.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "engine/naturalgas.h"

namespace {

// entry is written to work.LibIndex at the component's position; conc is in mole percent, and the
// first entry's value is replaced below.
struct Component {
  const char* name;
  int entry;
  double conc;
};

// М-МВИ-269-13 composition, mole %.
const Component kComponents[] = {
    {"Метан", 0, 0},          {"Этан", 1, 4.1},          {"Пропан", 2, 1.5},
    {"2-Метилпропан", 4, 0.21}, {"н-Бутан", 3, 0.32},     {"2,2-Диметилпропан", 7, 0.002},
    {"2-Метилбутан", 6, 0.06}, {"н-Пентан", 5, 0.05},     {"н-Гексан", 8, 0.03},
    {"н-Гептан", 13, 0.01},    {"н-Октан", 14, 0.004},    {"Бензол", 34, 0.003},
    {"Толуол", 35, 0.002},     {"Диоксид углерода", 53, 0.5}, {"Гелий", 48, 0.015},
    {"Водород", 40, 0.004},    {"Азот", 51, 0.9},         {"Кислород", 52, 0.02},
    {"Сульфид водорода", 42, 0.003}, {"Метантиол", 39, 0.001},
};
// This equals the number of kComponents entries, which the fill loop indexes.
constexpr int kCount = 20;
constexpr int kAdded = 2;

void BM_CalcNaturalGasTwoAnalyses20(benchmark::State& state) {
  std::vector<unsigned char> table(kCompTableBytes);
  vestra::LoadLibraryData30DLL(table.data());
  vestra::MemoryStream in, out;
  // Value-initialised, so every field not set below is zero.
  TYPE_DATA_ALL_DLL work{};
  work.CompProperty = reinterpret_cast<TYPE_COMP_PROPERTY*>(table.data());
  work.StreamIn = &in;
  work.StreamOut = &out;
  work.NumDigit = 4;
  work.FireTemp = 3;
  work.MesurTemp = 2;
  // Two analysis records go into the input stream before timing starts; the timed loop only runs
  // the calculation.
  for (int a = 0; a < 2; ++a) {
    TYPE_DATA_CHROM_DLL rec{};
    rec.CompCount = kCount;
    rec.AddedCount = kAdded;
    double rest = 0;
    for (int i = 0; i < kCount; ++i) {
      vestra::SetFieldText(rec.CompName[i], vestra::W(kComponents[i].name));
      // The second analysis scales every concentration by 1.02, so the two records differ.
      rec.Conc[i] = kComponents[i].conc * (a == 0 ? 1.0 : 1.02);
      rest += rec.Conc[i];
      work.LibIndex[i] = kComponents[i].entry;
    }
    // Methane takes what is left of 100. In the first analysis the others sum to 7.734, giving
    // 92.266; in the second they sum to 7.88868, giving 92.11132.
    rec.Conc[0] = 100 - rest;
    rec.AddedUncert[0] = 0.0005;
    in.WriteRecord(rec);
  }
  for (auto _ : state) {
    vestra::CalcNaturalGas(&work, TMethodType::mt_269_13);
    // The output memory is passed to DoNotOptimize so the calculation's result counts as used.
    benchmark::DoNotOptimize(out.Memory());
  }
}
BENCHMARK(BM_CalcNaturalGasTwoAnalyses20);

}  // namespace
