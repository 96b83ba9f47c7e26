// The library calculation of М-МВИ-268-13 and М-МВИ-269-13: the 5683-byte
// header with its fields at their offsets, one and two analyses, the main
// component's combined uncertainty, the divergence norm, the 269 library's
// empty cell 2, and both exports reached through the built libraries.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "calclib/core/librarycalc.h"
#include "calclib/core/numtext.h"
#include "tests/calclib/librarycalc_fixture.h"
#include "tests/calclib/casenames.h"

using namespace calctest;

namespace {

void Calc(CalcFixture& fx, TMethodType code) {
  fx.headerSize = 5683;
  vestra::CalcControlCalc268(&fx.work, code);
}

// Метан (main component), Этан, Пропан, Азот, and Гелий appended.
void NaturalGas(CalcFixture& fx, double ethane1, double ethane2, double heliumUncert = 0.002) {
  fx.Components({"Метан", "Этан", "Пропан", "Азот", "Гелий"}, 1);
  fx.work.MainCompIndex = 0;
  fx.Analyses({{{92, ethane1, 2, 2, 0.05}, {heliumUncert}}, {{92, ethane2, 2, 2, 0.05}, {heliumUncert}}}, 0);
}

}  // namespace

TEST(Calc268, HeaderOf5683BytesAndRecordOffsets) {
  for (TMethodType code : {TMethodType::mt_268_13, TMethodType::mt_269_13}) {
    SCOPED_TRACE(vestra::MethodCaseName(code));
    CalcFixture fx(code);
    fx.Components({"Метан", "Этан", "Этилен", "Азот", "Гелий"}, 1);
    fx.work.MainCompIndex = 0;
    fx.Analyses({{{90, 4, 1, 5, 0}, {0}}, {{90, 4, 1, 5, 0}, {0}}});
    Calc(fx, code);
    const std::string method = code == TMethodType::mt_268_13 ? "М-МВИ-268-13" : "М-МВИ-269-13";
    ASSERT_EQ(fx.out.Size(), 5683u + 5 * 177 + 1342 + 490);
    EXPECT_EQ(fx.Byte(20), static_cast<uint8_t>(code));
    EXPECT_EQ(vestra::LoadAt<int32_t>(fx.out.Memory(), 1959), 5);
    EXPECT_EQ(fx.Text(1963, 300), "Нет данных в " + method + " для компонентов: Этилен");
    EXPECT_EQ(fx.Text(2263, 300), "");
    EXPECT_EQ(fx.Text(2563, 300), "");
    // Гелий has a row in both methods but no uncertainty.
    EXPECT_EQ(fx.Text(2863, 300), "Не задана неопределенность молярной доли для компонентов: Гелий");
    EXPECT_EQ(fx.Text(4680, 300), "");
    EXPECT_EQ(fx.Text(4980, 300), "Нет данных в " + method + " для компонентов: Этилен");
    EXPECT_EQ(fx.Text(5280, 300), "Не задана неопределенность молярной доли для компонентов: Гелий");
    EXPECT_EQ(fx.Text(5683, 25), "Метан");
    EXPECT_EQ(fx.Text(5683 + 177 * 4, 25), "Гелий");
    EXPECT_EQ(fx.Byte(5683 + 177 * 2 + 85), 1);  // Этилен flagged
    // Every byte outside the written fields is 0, bFlag_RangeError included.
    for (std::size_t b : {0u, 21u, 1958u, 3163u, 4663u, 5580u, 5682u}) EXPECT_EQ(fx.Byte(b), 0) << b;
    // The blocks follow the lines; the stopped uncertainty leaves cell 2 " -".
    EXPECT_EQ(fx.Text(5683 + 177 * 5 + 61 * 2 + 30, 15), " -");
    EXPECT_NE(fx.Text(5683 + 177 * 5 + 61 * 2, 15), " -");
    EXPECT_EQ(fx.Text(5683 + 177 * 5 + 1342 + 2 + 61 * 7 + 45, 15), " -");  // last kcal row, cell 3
  }
}

TEST(Calc268, OneAnalysis) {
  CalcFixture fx(TMethodType::mt_268_13);
  fx.Components({"Метан", "Этан", "Азот"});
  fx.work.MainCompIndex = 0;
  fx.work.SingleAnalysis = 1;
  fx.Analyses({{{95, 3, 2}, {}}}, 0);
  Calc(fx, TMethodType::mt_268_13);
  EXPECT_EQ(fx.LineText(1, kBegin1), "3,0");
  EXPECT_EQ(fx.LineText(1, kBegin2), "");
  EXPECT_EQ(fx.LineText(1, kDivergence), " -");
  EXPECT_EQ(fx.LineText(1, kNormDivergence), " -");
  EXPECT_EQ(fx.LineFlag(1, kFlagNormDivergence), 0);
  for (int row = 0; row < 22; ++row)
    for (int cell = 1; cell < 4; ++cell) EXPECT_EQ(fx.Cell(row, cell), " -") << row;
  for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(fx.PropMessage(slot), "");
}

TEST(Calc268, EqualAnalysesAndTheMainComponent) {
  CalcFixture fx(TMethodType::mt_268_13);
  NaturalGas(fx, 4, 4);
  Calc(fx, TMethodType::mt_268_13);
  EXPECT_EQ(fx.LineText(1, kDivergence), "0,0");   // measured: the text of 0
  EXPECT_EQ(fx.LineText(4, kDivergence), " -");    // appended: none
  // Метан's line carries √Σ U_i², its fractions keep their number texts.
  const double uEthane = 0.11 * 4 + 0.00007, uPropane = 0.1 * 2 + 0.00004, uN2 = 0.14 * 2 + 0.0008;
  const double U = std::sqrt(uEthane * uEthane + uPropane * uPropane + uN2 * uN2 + 0.002 * 0.002);
  const int d = vestra::UncertaintyDecimals(U);
  EXPECT_EQ(fx.LineText(0, kExpandError), vestra::FixedNumberText(U, d));
  EXPECT_EQ(fx.LineText(0, kConc), vestra::FixedNumberText(92, d));
  EXPECT_EQ(fx.LineText(0, kConcMol), vestra::NumberText(4, 92));
  EXPECT_EQ(fx.LineText(0, kNormDivergence), " -");  // MethaneIndex 0
  EXPECT_EQ(fx.LineText(1, kExpandError), vestra::FixedNumberText(uEthane, vestra::UncertaintyDecimals(uEthane)));
  EXPECT_EQ(fx.LineText(4, kExpandError), "0,002");
  EXPECT_EQ(fx.LineText(1, kNormDivergence), vestra::NumberText(3, 2.8 * 3.5));
}

TEST(Calc268, DivergenceAndItsNorm) {
  // Этан 4.0 and 4.4: D = 0.4 · 100 / 4.2 = 9.52 % against 2.8 · 3.5 = 9.8.
  CalcFixture fx(TMethodType::mt_268_13);
  NaturalGas(fx, 4.0, 4.4);
  Calc(fx, TMethodType::mt_268_13);
  char text[15];
  vestra::FormatDeviationText(0.4 * 100 / 4.2, text);
  EXPECT_EQ(fx.LineText(1, kDivergence), text);
  EXPECT_EQ(fx.LineFlag(1, kFlagNormDivergence), 0);
  NaturalGas(fx, 4.0, 4.5);  // 11.76 % > 9.8
  Calc(fx, TMethodType::mt_268_13);
  EXPECT_EQ(fx.LineFlag(1, kFlagNormDivergence), 1);
  // MethaneIndex marks the line without a norm, even when it is not the main component.
  fx.Analyses({{{92, 4, 2, 2, 0.05}, {0.002}}, {{92, 4.5, 2, 2, 0.05}, {0.002}}}, 1);
  Calc(fx, TMethodType::mt_268_13);
  EXPECT_EQ(fx.LineText(1, kNormDivergence), " -");
  EXPECT_EQ(fx.LineFlag(1, kFlagNormDivergence), 0);
  EXPECT_NE(fx.LineText(2, kNormDivergence), " -");
}

TEST(Calc268, RangeBoundsAndTheEightDecimals) {
  // Пропан's range is 0.001 .. 6: both bounds lie inside.
  for (double propane : {0.001, 6.0}) {
    CalcFixture fx(TMethodType::mt_268_13);
    fx.Components({"Метан", "Пропан", "Азот"});
    fx.work.MainCompIndex = 0;
    fx.Analyses({{{90, propane, 10 - propane}, {}}, {{90, propane, 10 - propane}, {}}}, 0);
    Calc(fx, TMethodType::mt_268_13);
    EXPECT_EQ(fx.LineFlag(1, kFlagNormConc), 0) << propane;
    EXPECT_EQ(fx.CalcMessage(1), "") << propane;
  }
  // A line without norms and outside nothing: М-МВИ-268-13 shows the mean with
  // 8 decimals after the divergence, М-МВИ-269-13 keeps its number text.
  for (TMethodType code : {TMethodType::mt_268_13, TMethodType::mt_269_13}) {
    CalcFixture fx(code);
    fx.Components({"Метан", "Этилен"});
    fx.work.MainCompIndex = 0;
    fx.Analyses({{{99, 1}, {}}, {{99, 1}, {}}}, 0);
    Calc(fx, code);
    EXPECT_EQ(fx.LineText(1, kConc), code == TMethodType::mt_268_13 ? "1,00000000" : "1,0");
  }
}

TEST(Calc268, Library269StoresNoUncertaintyAndIgnoresSingleAnalysis) {
  std::vector<std::vector<uint8_t>> results;
  for (uint8_t single : {uint8_t{0}, uint8_t{1}}) {
    CalcFixture fx(TMethodType::mt_269_13);
    NaturalGas(fx, 4, 4.1);
    fx.work.SingleAnalysis = single;
    Calc(fx, TMethodType::mt_269_13);
    for (int row = 0; row < 22; ++row) EXPECT_EQ(fx.Cell(row, 2), " -") << row;
    for (int row = 0; row < 8; ++row) EXPECT_EQ(fx.KcalCell(row, 2), " -") << row;
    EXPECT_NE(fx.Cell(2, 1), " -");  // the convergence is there
    results.emplace_back(fx.out.Memory(), fx.out.Memory() + fx.out.Size());
  }
  EXPECT_EQ(results[0], results[1]);

  // М-МВИ-268-13 fills cell 2 and switches to the single-analysis tables.
  CalcFixture fx(TMethodType::mt_268_13);
  NaturalGas(fx, 4, 4.1);
  Calc(fx, TMethodType::mt_268_13);
  EXPECT_NE(fx.Cell(2, 2), " -");
  EXPECT_NE(fx.Cell(0, 2), " -");
  EXPECT_EQ(fx.CalcMessage(0), "");
  fx.work.SingleAnalysis = 1;
  Calc(fx, TMethodType::mt_268_13);
  EXPECT_EQ(fx.CalcMessage(0), "");
  EXPECT_EQ(fx.CalcMessage(3), "");  // Гелий has no row there: not named
  EXPECT_EQ(fx.Text(2863, 300), "");
}

TEST(Calc268, NoNormsWithTwoAnalysesStopsEveryCell2) {
  CalcFixture fx(TMethodType::mt_268_13);
  fx.Components({"Метан", "Этан", "Этилен"});
  fx.work.MainCompIndex = 0;
  fx.Analyses({{{95, 4, 1}, {}}, {{95, 4.1, 1}, {}}}, 0);
  Calc(fx, TMethodType::mt_268_13);
  EXPECT_EQ(fx.CalcMessage(0), "Нет данных в М-МВИ-268-13 для компонентов: Этилен");
  EXPECT_EQ(fx.PropMessage(1), "Нет данных в М-МВИ-268-13 для компонентов: Этилен");
  for (int row = 0; row < 22; ++row) EXPECT_EQ(fx.Cell(row, 2), " -") << row;
  EXPECT_NE(fx.Cell(0, 1), " -");
}

// Every new calculation export, reached through the built library.
TEST(LibraryCalcExports, EachExportThroughItsLibrary) {
  namespace fs = std::filesystem;
  const fs::path bin = fs::path(VESTRA_BINARY_DIR) / "bin";
  struct Export {
    const char* library;
    const char* name;
    TMethodType code;
    std::size_t header;
    const char* noData;  // UTF-8 start of szCalcMessage[0] for Этилен
  };
  const Export exports[] = {
      {"libVestraCalc30.so", "CalcControlCalc30DLL", TMethodType::mt_30, 5684, "Нет данных в МИ 01.11.30 "},
      {"libVestraCalc36.so", "CalcControlCalc36DLL", TMethodType::mt_36, 5684, "Нет данных в МИ 01.11.36 "},
      {"libVestraCalc76.so", "CalcControlCalc76DLL", TMethodType::mt_76, 5684, "Нет данных в МИ 01.11.76 "},
      {"libVestraCalc15152.so", "CalcControlCalc15152DLL", TMethodType::mt_15152, 5684, ""},
      {"libVestraCalc268.so", "CalcControlCalc268DLL", TMethodType::mt_268_13, 5683, "Нет данных в М-МВИ-268-13 "},
      {"libVestraCalc269.so", "CalcControlCalc269DLL", TMethodType::mt_269_13, 5683, "Нет данных в М-МВИ-269-13 "},
  };
  for (const Export& e : exports) {
    SCOPED_TRACE(e.name);
    void* h = dlopen((bin / e.library).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    auto fn = reinterpret_cast<void (*)(TYPE_DATA_ALL_DLL*)>(dlsym(h, e.name));
    ASSERT_NE(fn, nullptr);
    CalcFixture fx(e.code);
    fx.headerSize = e.header;
    fx.Components({"Метан", "Этан", "Этилен", "Азот"});
    fx.work.MainCompIndex = 0;
    fx.Analyses({{{0.05, 0.05, 0.05, 99.85}, {}}, {{0.05, 0.05, 0.05, 99.85}, {}}}, 0);
    fn(&fx.work);
    ASSERT_EQ(fx.out.Size(), e.header + 4 * 177 + 1342 + 490);
    EXPECT_EQ(fx.Byte(20), static_cast<uint8_t>(e.code));
    EXPECT_EQ(vestra::LoadAt<int32_t>(fx.out.Memory(), 1959), 4);
    EXPECT_EQ(fx.LineText(3, kName), "Азот");
    EXPECT_EQ(fx.CalcMessage(0).rfind(e.noData, 0), 0u) << fx.CalcMessage(0);
    dlclose(h);
  }
}
