// The calibration-control exports reached through the dynamic loader: each
// library runs the routine of its own method code and frames its result.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gradwork_fixture.h"

namespace fs = std::filesystem;
using gradtest::GradWork;
namespace e = gradtest;

namespace {

using ExportFn = void (*)(TYPE_DATA_ALL_DLL*);

struct ExportCase {
  const char* library;
  const char* name;
  uint8_t code;
  std::size_t header, countAt, line, flagAt;
  bool withAdded;   // the appended component has a line too
};

const ExportCase kExports[] = {
    {"libVestraCalc30.so", "CalcControlGrad30DLL", 0, 3552, 1586, 193, 1690, false},
    {"libVestraCalc36.so", "CalcControlGrad36DLL", 1, 3552, 1586, 193, 1690, false},
    {"libVestraCalc59.so", "CalcControlGrad59DLL", 2, 3552, 1586, 193, 1690, false},
    {"libVestraCalc268.so", "CalcControlGrad268DLL", 3, 3552, 1586, 193, 1690, false},
    {"libVestraCalc269.so", "CalcControlGrad269DLL", 4, 3552, 1586, 193, 1690, false},
    {"libVestraCalc76.so", "CalcControlGrad76DLL", 8, 3552, 1586, 193, 1690, false},
    {"libVestraCalc15152.so", "CalcControlGrad15152DLL", 9, 3552, 1586, 193, 1690, true},
    {"libVestraCalc268.so", "CalcControlFirstGrad268DLL", 3, 5388, 3722, 149, 3826, false},
    {"libVestraCalc269.so", "CalcControlFirstGrad269DLL", 4, 5388, 3722, 149, 3826, false},
    {"libVestraCalc15152.so", "CalcControlStabGrad15152DLL", 9, 2116, 1050, 86, 1154, true},
};

TEST(GradExports, EachLibraryRunsItsOwnCode) {
  const fs::path bin = fs::path(VESTRA_BINARY_DIR) / "bin";
  for (const ExportCase& c : kExports) {
    SCOPED_TRACE(c.name);
    void* h = dlopen((bin / c.library).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    auto fn = reinterpret_cast<ExportFn>(dlsym(h, c.name));
    ASSERT_NE(fn, nullptr);
    // Methane, 2-Метилпентан (which no method has norms for, so that every
    // verdict is negative) and an appended nitrogen, three analyses.
    GradWork w({e::kMethane, e::kMethylpentane, e::kNitrogen}, 3);
    for (int k = 0; k < 3; ++k) {
      w.Rec(k).AddedCount = 1;
      w.Rec(k).GradPointCert[0][1] = 1;
      w.Rec(k).GradPointMeas[0][1] = 1;
      w.Rec(k).PeakResponse[1] = 100;
      w.Rec(k).GradFactor[1] = 1;
    }
    w.Run([fn](TYPE_DATA_ALL_DLL* work, TMethodType) { fn(work); }, TMethodType::mt_30);
    const int lines = c.withAdded ? 3 : 2;
    EXPECT_EQ(w.out.Size(), c.header + c.line * lines);
    EXPECT_EQ(w.ByteAt(20), c.code);
    EXPECT_EQ(w.Int32At(c.countAt), lines);
    EXPECT_EQ(w.ByteAt(c.flagAt), 1);
    EXPECT_EQ(w.TextAt(c.header, 25), "Метан");
    // A second call gives the same bytes.
    const std::string first(reinterpret_cast<const char*>(w.out.Memory()), w.out.Size());
    w.Run([fn](TYPE_DATA_ALL_DLL* work, TMethodType) { fn(work); }, TMethodType::mt_30);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.out.Memory()), w.out.Size()), first);
    dlclose(h);
  }
}

}  // namespace
