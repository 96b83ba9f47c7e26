// The quality and acceptability exports of the built libraries, reached
// through the dynamic loader: each passes its library's method code (and
// VestraCalc15152's quality index) to the core and leaves the core's bytes.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "calclib/core/accuracy.h"
#include "calclib/core/correct.h"
#include "controlwork_fixture.h"

using controltest::ComponentDescription;
using controltest::ControlWork;

namespace {

// The built libraries are loaded from the build tree's bin folder.
const std::filesystem::path kBin = std::filesystem::path(VESTRA_BINARY_DIR) / "bin";

// header and line are the byte sizes of the output's header and of one component line. With the
// three components of kComps the output is header + 3 * line bytes.
struct ExportCase {
  const char* library;
  const char* name;
  TMethodType method;
  bool accuracy;
  std::size_t header, line;
};

const ExportCase kExports[] = {
    {"libVestraCalc30.so", "CalcControlAccuracy30DLL", TMethodType::mt_30, true, 3329, 118},
    {"libVestraCalc30.so", "CalcControlCorrect30DLL", TMethodType::mt_30, false, 3068, 103},
    {"libVestraCalc59.so", "CalcControlAccuracy59DLL", TMethodType::mt_59, true, 3329, 118},
    {"libVestraCalc59.so", "CalcControlCorrect59DLL", TMethodType::mt_59, false, 3068, 103},
    {"libVestraCalc268.so", "CalcControlAccuracy268DLL", TMethodType::mt_268_13, true, 3329, 118},
    {"libVestraCalc269.so", "CalcControlAccuracy269DLL", TMethodType::mt_269_13, true, 3329, 118},
    {"libVestraCalc76.so", "CalcControlAccuracy76DLL", TMethodType::mt_76, true, 3329, 118},
    {"libVestraCalc76.so", "CalcControlCorrect76DLL", TMethodType::mt_76, false, 3068, 150},
    {"libVestraCalc15152.so", "CalcControlAccuracy15152DLL", TMethodType::mt_15152, true, 3329, 118},
    {"libVestraCalc15152.so", "CalcControlCorrect15152DLL", TMethodType::mt_15152, false, 3068, 103},
};

// Components with a finding or two in every method.
const std::vector<ComponentDescription> kComps = {
    {"Метан", 0.05, 0.05, 0.05}, {"Этан", 2.5, 1.5, 2.25, 0, 2}, {"Аргон", 1, 1, 1}};

// Copies the output bytes so that two runs can be compared whole.
std::vector<uint8_t> Bytes(const ControlWork& w) {
  return {w.out.Memory(), w.out.Memory() + w.out.Size()};
}

}  // namespace

TEST(ControlExports, EachExportWritesItsLibrarysResult) {
  for (const auto& c : kExports) {
    SCOPED_TRACE(c.name);
    void* h = dlopen((kBin / c.library).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    void* sym = dlsym(h, c.name);
    ASSERT_NE(sym, nullptr);
    // The 15152 accuracy export runs with one record; every other export runs with two.
    const int records = c.method == TMethodType::mt_15152 && c.accuracy ? 1 : 2;

    // Two identical works: one goes through the export, the other calls the core with the same
    // method code. Their outputs must match byte for byte.
    ControlWork viaLibrary(c.method, kComps, records);
    ControlWork viaCore(c.method, kComps, records);
    if (c.method == TMethodType::mt_15152 && c.accuracy) {
      // This export takes the quality index as an extra double, so it is cast to a different
      // signature and gets the same 3.5 as the core call.
      auto fn = reinterpret_cast<void (*)(TYPE_DATA_ALL_DLL*, double)>(sym);
      viaLibrary.Run([&](TYPE_DATA_ALL_DLL* p) { fn(p, 3.5); });
      viaCore.Run([&](TYPE_DATA_ALL_DLL* p) { vestra::CalcControlAccuracy(p, c.method, 3.5); });
    } else {
      auto fn = reinterpret_cast<void (*)(TYPE_DATA_ALL_DLL*)>(sym);
      viaLibrary.Run([&](TYPE_DATA_ALL_DLL* p) { fn(p); });
      viaCore.Run([&](TYPE_DATA_ALL_DLL* p) {
        if (c.accuracy) {
          vestra::CalcControlAccuracy(p, c.method);
        } else {
          vestra::CalcControlCorrect(p, c.method);
        }
      });
    }
    ASSERT_EQ(viaLibrary.out.Size(), c.header + 3 * c.line);
    // Byte 20 of the output holds the method code passed to the core.
    EXPECT_EQ(viaLibrary.Byte(20), static_cast<uint8_t>(c.method));
    // The second line, Этан's, starts at header + line.
    EXPECT_EQ(viaLibrary.Text(c.header + c.line, 25), "Этан");
    // Этан without calibration in the first analysis: a negative verdict.
    EXPECT_EQ(viaLibrary.Byte(c.accuracy ? 2923 : 2662), 1);
    EXPECT_EQ(Bytes(viaLibrary), Bytes(viaCore));
    // The handle is closed per case; RTLD_LOCAL keeps each library's symbols out of the others'
    // lookups.
    dlclose(h);
  }
}

TEST(ControlExports, QualityIndexReachesTheTruenessLimitOf15152) {
  void* h = dlopen((kBin / "libVestraCalc15152.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  auto fn = reinterpret_cast<void (*)(TYPE_DATA_ALL_DLL*, double)>(
      dlsym(h, "CalcControlAccuracy15152DLL"));
  ASSERT_NE(fn, nullptr);
  // |0.05 - 0.052| = 0.002 against 0.052 * 0.01 * Q.
  struct Case {
    double q;
    uint8_t flag;
  } cases[] = {{10, 0}, {2, 1}};
  // Q = 10 gives a limit of 0.0052, above 0.002, so flag 0. Q = 2 gives 0.00104, below it, so flag
  // 1.
  for (const auto& c : cases) {
    ControlWork w(TMethodType::mt_15152, {{"Этан", 0.05, 0, 0.052}}, 1);
    w.Run([&](TYPE_DATA_ALL_DLL* p) { fn(p, c.q); });
    // 3329 + 117 is the last byte of the first component line, whose size is 118.
    EXPECT_EQ(w.Byte(3329 + 117), c.flag) << c.q;
  }
  dlclose(h);
}
