// The Р Газпром 5.9-2010 calculation in both of its builds: component lines
// (range, uncertainty, spread of two and three analyses, calibration-gas
// bands), fractions, the property block with its spread and uncertainty
// columns, the messages, and the points where the two builds differ.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "calclib/core/calc59.h"
#include "calclib/core/comptable.h"
#include "calclib/core/numtext.h"
#include "common/calcreport.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"

namespace {

using vestra::Calc59Build;
using vestra::Cp1251ToUtf8;
using vestra::FieldText;
using vestra::W;

// Reference-table entries used here.
constexpr int kMethane = 0, kEthane = 1, kPropane = 2, kButane = 3, kIsobutane = 4, kEthylene = 17,
              kHelium = 48, kNitrogen = 51, kOxygen = 52, kCO2 = 53;

// Description of one component of a test fixture.
struct ComponentDescription {
  const char* name;  // UTF-8
  int entry;         // reference entry, -1 = none
  std::vector<double> x;  // mole fraction in each analysis, %
  double cert = 0;   // certified value of the first calibration point (0 = no calibration)
  double addedUncert = 0;  // appended components: given uncertainty, %
};

// A work record over the reference table with one input record per analysis;
// the last `added` components are appended ones.
class Calc59Run {
 public:
  Calc59Run(const std::vector<ComponentDescription>& comps, int added = 0, int analyses = 0) {
    vestra::LoadLibraryData30DLL(reinterpret_cast<unsigned char*>(table_.data()));
    work_.CompProperty = table_.data();
    work_.StreamIn = &in_;
    work_.StreamOut = &out_;
    work_.NumDigit = 4;
    work_.FireTemp = 1;   // 15 °C
    work_.MesurTemp = 2;  // 20 °C
    work_.PosO2 = -1;
    const int n = analyses > 0 ? analyses : static_cast<int>(comps.front().x.size());
    for (std::size_t i = 0; i < comps.size(); ++i) {
      work_.LibIndex[i] = comps[i].entry;
      if (comps[i].entry == kOxygen) work_.PosO2 = static_cast<int32_t>(i);
    }
    for (int j = 0; j < n; ++j) {
      auto rec = std::make_unique<TYPE_DATA_CHROM_DLL>();
      std::memset(rec.get(), 0, sizeof *rec);
      rec->CompCount = static_cast<int32_t>(comps.size());
      rec->AddedCount = added;
      for (std::size_t i = 0; i < comps.size(); ++i) {
        vestra::SetFieldText(rec->CompName[i], W(comps[i].name));
        rec->Conc[i] = rec->ConcNorm[i] = comps[i].x[static_cast<std::size_t>(j)];
        if (comps[i].cert != 0) {
          rec->GradCount[i] = 3;
          rec->GradPointCert[0][i] = comps[i].cert;
        }
        const std::size_t first = comps.size() - static_cast<std::size_t>(added);
        if (i >= first) rec->AddedUncert[i - first] = comps[i].addedUncert;
      }
      in_.WriteRecord(*rec);
    }
  }

  TYPE_DATA_ALL_DLL& Work() { return work_; }

  const vestra::CalcResult& Run(Calc59Build build) {
    vestra::CalcPetroleumGas59(work_, build, 2);
    EXPECT_TRUE(vestra::ReadCalcResult(out_, result_));
    return result_;
  }
  const vestra::MemoryStream& Out() const { return out_; }

 private:
  std::vector<TYPE_COMP_PROPERTY> table_ = std::vector<TYPE_COMP_PROPERTY>(kLibCount);
  TYPE_DATA_ALL_DLL work_{};
  vestra::MemoryStream in_, out_;
  vestra::CalcResult result_;
};

std::string Text(const char* field, std::size_t n) { return Cp1251ToUtf8(vestra::FieldText(field, n)); }
#define TXT(f) Text(f, sizeof(f))

std::string Cell(const INFORM_REPORT_PARAM& p, ParamRow row, int cell) {
  return TXT(p.Rows[static_cast<int>(row)].szValue[cell]);
}

std::string Deviation(double x) {
  char cell[kNumberCellSize];
  vestra::FormatDeviationText(x, cell);
  return cell;
}

std::string Number(int digits, double x) { return vestra::NumberText(digits, x); }

// A natural gas of seven normed components; ethane 4.0 / 4.2.
std::vector<ComponentDescription> Gas2() {
  return {{"Метан", kMethane, {91.8, 91.6}}, {"Этан", kEthane, {4.0, 4.2}},
          {"Пропан", kPropane, {1.5, 1.5}},  {"н-Бутан", kButane, {0.5, 0.5}},
          {"2-Метилпропан", kIsobutane, {0.6, 0.6}}, {"Азот", kNitrogen, {1.0, 1.0}},
          {"Диоксид углерода", kCO2, {0.6, 0.6}}};
}

std::vector<ComponentDescription> Gas3() {
  return {{"Метан", kMethane, {91.8, 91.6, 91.7}}, {"Этан", kEthane, {4.0, 4.2, 4.1}},
          {"Пропан", kPropane, {1.5, 1.5, 1.5}},  {"н-Бутан", kButane, {0.5, 0.5, 0.5}},
          {"2-Метилпропан", kIsobutane, {0.6, 0.6, 0.6}}, {"Азот", kNitrogen, {1.0, 1.0, 1.0}},
          {"Диоксид углерода", kCO2, {0.6, 0.6, 0.6}}};
}

TEST(Calc59, LinesOfTwoAndThreeAnalyses) {
  struct Case {
    std::vector<ComponentDescription> comps;
    const char* spreadLimit;  // ethane: Spread2 2.2, or 3.3 x Spread3 0.8
    int count;
  } cases[] = {{Gas2(), "2,2", 2}, {Gas3(), "2,64", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Calc59Run run(c.comps);
    const vestra::CalcResult& r = run.Run(Calc59Build::Library);
    EXPECT_EQ(r.header.bMethodCode, 2);
    EXPECT_EQ(int32_t{r.header.iCountComp}, 7);
    EXPECT_EQ(r.calc59.bCountChrom, c.count);
    ASSERT_EQ(r.lines.size(), 7u);
    const INFORM_REPORT_CALC_ONECOMP& ethane = r.lines[1];
    EXPECT_EQ(TXT(ethane.Calc_szNameComp), "Этан");
    EXPECT_EQ(TXT(ethane.Calc_szConcBegin1), "4,0");
    EXPECT_EQ(TXT(ethane.Calc_szConcBegin2), "4,2");
    EXPECT_EQ(TXT(r.lines59[1].Calc_szConcBegin3), c.count == 3 ? "4,1" : "");
    // 0.2 · 200 / 8.2 and 0.2 · 300 / 12.3: both 4.878...
    EXPECT_EQ(TXT(ethane.Calc_szDivergence), Deviation(0.2 * 200 / 8.2));
    EXPECT_EQ(TXT(ethane.Calc_szDivergence), "4,9");
    EXPECT_EQ(TXT(ethane.Calc_szNormDivergence), c.spreadLimit);
    EXPECT_EQ(ethane.Calc_bFlag_NormDivergence, 1);  // 4.9 % above both limits
    // mean 4.1, U = 4.1 · 4 % = 0.164 -> two decimals
    EXPECT_EQ(TXT(ethane.Calc_szExpandError), "0,16");
    EXPECT_EQ(TXT(ethane.Calc_szConc), "4,10");
    EXPECT_EQ(TXT(ethane.Calc_szConcMol), "4,10");
    EXPECT_EQ(ethane.Calc_bFlag_NormConc, 0);
    // Propane with equal analyses: spread 0 within its limit.
    EXPECT_EQ(TXT(r.lines[2].Calc_szDivergence), "0,0");
    EXPECT_EQ(r.lines[2].Calc_bFlag_NormDivergence, 0);
    for (int m = 0; m < 4; ++m) EXPECT_EQ(TXT(r.header.szCalcMessage[m]), "") << m;
    // Properties with spread and uncertainty columns.
    EXPECT_NE(Cell(r.param[0], ParamRow::RealVolFireHigh, 0), " -");
    EXPECT_NE(Cell(r.param[0], ParamRow::RealVolFireHigh, 1), " -");
    EXPECT_NE(Cell(r.param[0], ParamRow::RealVolFireHigh, 2), " -");
    EXPECT_EQ(Cell(r.param[0], ParamRow::MolMass, 2), " -");
    EXPECT_EQ(Cell(r.param[0], ParamRow::Compress, 2), " -");
    EXPECT_EQ(Cell(r.param[0], ParamRow::MolMass, 3), "");
  }
}

TEST(Calc59, MethaneAbove95PercentIsOutOfRange) {
  std::vector<ComponentDescription> comps = {{"Метан", kMethane, {96.1, 95.9}}, {"Этан", kEthane, {3.0, 3.0}},
                             {"Азот", kNitrogen, {1.0, 1.0}}};
  for (Calc59Build build : {Calc59Build::Library, Calc59Build::MainProgram}) {
    Calc59Run run(comps);
    const vestra::CalcResult& r = run.Run(build);
    const INFORM_REPORT_CALC_ONECOMP& m = r.lines[0];
    EXPECT_EQ(TXT(m.Calc_szConc), "Более 95%");
    EXPECT_EQ(TXT(m.Calc_szConcMol), "Более 95%");
    EXPECT_EQ(TXT(m.Calc_szDivergence), " -");
    EXPECT_EQ(TXT(m.Calc_szConcMas), " -");
    EXPECT_EQ(TXT(m.Calc_szConcVol), " -");
    EXPECT_EQ(TXT(m.Calc_szExpandError), " -");
    EXPECT_EQ(m.Calc_bFlag_NormConc, 1);
    EXPECT_EQ(r.calc59.bFlag_NormConc_59[0], 1);
    EXPECT_EQ(TXT(r.header.szCalcMessage[1]),
              "Значение молярной доли за пределами диапазона Р Газпром 5.9-2010: Метан");
    EXPECT_EQ(r.header.bFlag_RangeError, 0);
    // The result is not valid: the library blanks the property block, the
    // main program keeps values and spread.
    const std::string value = Cell(r.param[0], ParamRow::RealDensity, 0);
    if (build == Calc59Build::Library) {
      EXPECT_EQ(value, " -");
      EXPECT_EQ(Cell(r.param[0], ParamRow::RealDensity, 1), " -");
    } else {
      EXPECT_NE(value, " -");
      EXPECT_NE(Cell(r.param[0], ParamRow::RealDensity, 1), " -");
      EXPECT_EQ(Cell(r.param[0], ParamRow::RealDensity, 2), " -");
    }
  }
}

TEST(Calc59, ComponentWithoutNormsDiffersBetweenBuilds) {
  std::vector<ComponentDescription> comps = Gas2();
  comps.push_back({"Этилен", kEthylene, {0.1, 0.1}});
  comps[0].x = {91.7, 91.5};
  for (Calc59Build build : {Calc59Build::Library, Calc59Build::MainProgram}) {
    Calc59Run run(comps);
    const vestra::CalcResult& r = run.Run(build);
    const INFORM_REPORT_CALC_ONECOMP& e = r.lines[7];
    EXPECT_EQ(e.Calc_bFlag_NormConc, 1);
    EXPECT_EQ(TXT(e.Calc_szExpandError), " -");
    EXPECT_EQ(TXT(r.header.szCalcMessage[0]), "Нет данных в Р Газпром 5.9-2010 для компонентов: Этилен");
    EXPECT_EQ(TXT(r.header.szPropMessage[1]), "Нет данных в ГОСТ 31369-2008 для компонентов: Этилен");
    EXPECT_EQ(TXT(r.header.szPropMessage[0]), "");
    for (int row = 0; row < kParamRows; ++row) {
      const auto& cells = r.param[0].Rows[row].szValue;
      if (build == Calc59Build::Library) {
        EXPECT_EQ(TXT(cells[0]), " -") << row;
        EXPECT_EQ(TXT(cells[1]), " -") << row;
      } else {
        EXPECT_NE(TXT(cells[0]), " -") << row;
        if (row != static_cast<int>(ParamRow::Compress)) {
          EXPECT_NE(TXT(cells[1]), " -") << row;
        }
      }
      EXPECT_EQ(TXT(cells[2]), " -") << row;  // the uncertainty needs data for every component
      EXPECT_EQ(TXT(cells[3]), "") << row;
    }
  }
}

TEST(Calc59, ZeroMeansAndOxygen) {
  std::vector<ComponentDescription> comps = Gas2();
  comps.push_back({"Гелий", kHelium, {0.0, 0.0}});     // zero below its range
  comps.push_back({"Кислород", kOxygen, {0.0, 0.0}});  // zero oxygen: air corrected
  Calc59Run run(comps);
  const vestra::CalcResult& r = run.Run(Calc59Build::Library);
  for (int i : {7, 8}) {
    const INFORM_REPORT_CALC_ONECOMP& z = r.lines[static_cast<std::size_t>(i)];
    EXPECT_EQ(TXT(z.Calc_szConc), Number(4, 0)) << i;
    EXPECT_EQ(TXT(z.Calc_szDivergence), "0,0") << i;  // a measured line always shows its spread
    EXPECT_EQ(z.Calc_bFlag_NormConc, 0) << i;
    EXPECT_EQ(TXT(z.Calc_szExpandError), " -") << i;
  }
  EXPECT_EQ(TXT(r.header.szCalcMessage[1]), "");
  EXPECT_EQ(TXT(r.header.szCalcMessage[3]), "Молярная доля азота откорректирована на воздух");
  // Zero means take part in nothing that would stop the uncertainty.
  EXPECT_NE(Cell(r.param[0], ParamRow::RealDensity, 2), " -");
  // Helium's Note 5 interval starts at 0, oxygen's too: no Note 5 flag.
  EXPECT_EQ(r.calc59.bFlag_NormConc_59[7], 0);
  EXPECT_EQ(r.calc59.bFlag_NormConc_59[8], 0);
}

TEST(Calc59, MeanOnTableBounds) {
  // Propane 1.0 lies on the bound of its range (inside) and on the shared
  // bound of calibration-gas bands 1 and 2.
  struct Case {
    double cert;
    const char* message;
  } cases[] = {
      {1.0, ""},
      {1.2, "Не удовлетворяют требованиям относительного отклонения градуировочного газа и пробы: Пропан"},
      {1.6, "Не удовлетворяют требованиям относительного отклонения градуировочного газа и пробы: Пропан, Пропан"},
  };
  for (const Case& c : cases) {
    std::vector<ComponentDescription> comps = Gas2();
    comps[2].x = {1.0, 1.0};
    comps[2].cert = c.cert;
    comps[0].x = {92.3, 92.1};
    Calc59Run run(comps);
    const vestra::CalcResult& r = run.Run(Calc59Build::Library);
    EXPECT_EQ(TXT(r.header.szCalcMessage[2]), c.message) << c.cert;
    EXPECT_EQ(r.lines[2].Calc_bFlag_NormConc, 0);
    EXPECT_EQ(TXT(r.lines[2].Calc_szExpandError), "0,06");  // 1.0 · 6 %
  }
  // Methane exactly 95 and ethane exactly 3 are inside; CO2 just below 0.01 outside.
  std::vector<ComponentDescription> comps = {{"Метан", kMethane, {95.0, 95.0}}, {"Этан", kEthane, {3.0, 3.0}},
                             {"Азот", kNitrogen, {1.995, 1.995}}, {"Диоксид углерода", kCO2, {0.005, 0.005}}};
  Calc59Run run(comps);
  const vestra::CalcResult& r = run.Run(Calc59Build::Library);
  EXPECT_EQ(r.lines[0].Calc_bFlag_NormConc, 0);
  EXPECT_EQ(r.lines[1].Calc_bFlag_NormConc, 0);
  EXPECT_EQ(TXT(r.lines[3].Calc_szConc), "Менее 0,01%");
  EXPECT_EQ(r.lines[3].Calc_bFlag_NormConc, 1);
}

TEST(Calc59, DigitNoGostAndTheBuildsDecimals) {
  // Ethane 7.0: U = 0.28 %, the value where the two decimal rules part.
  std::vector<ComponentDescription> comps = {{"Метан", kMethane, {90.0, 90.0}}, {"Этан", kEthane, {7.0, 7.0}},
                             {"Азот", kNitrogen, {3.0, 3.0}}};
  const int simple = vestra::UncertaintyDecimalsSimple(0.28);
  const int lastDigit3 = vestra::UncertaintyDecimals(0.28);
  ASSERT_NE(simple, lastDigit3);
  for (Calc59Build build : {Calc59Build::Library, Calc59Build::MainProgram}) {
    Calc59Run run(comps);
    const vestra::CalcResult& r = run.Run(build);
    const int d = build == Calc59Build::Library ? simple : lastDigit3;
    EXPECT_EQ(TXT(r.lines[1].Calc_szExpandError), vestra::FixedNumberText(0.28, d));
    EXPECT_EQ(TXT(r.lines[1].Calc_szConc), vestra::FixedNumberText(7.0, d));
    EXPECT_EQ(TXT(r.lines[1].Calc_szConcMol), vestra::FixedNumberText(7.0, d));
  }
  // DigitNoGost: every mean, fraction and property value by NumDigit.
  Calc59Run run(comps);
  run.Work().DigitNoGost = 1;
  run.Work().NumDigit = 3;
  const vestra::CalcResult& r = run.Run(Calc59Build::Library);
  EXPECT_EQ(TXT(r.lines[1].Calc_szConc), Number(3, 7.0));
  EXPECT_EQ(TXT(r.lines[1].Calc_szConcMol), Number(3, 7.0));
  EXPECT_EQ(TXT(r.lines[1].Calc_szExpandError), vestra::FixedNumberText(0.28, simple));
  const std::string density = Cell(r.param[0], ParamRow::IdealDensity, 0);
  double rho = 0;
  ASSERT_TRUE(vestra::ParseNumberText(density, rho));
  EXPECT_EQ(density, Number(3, rho));
}

TEST(Calc59, SingleAnalysisHasNoUncertainties) {
  Calc59Run run({{"Метан", kMethane, {95.0}}, {"Азот", kNitrogen, {5.0}}});
  const vestra::CalcResult& r = run.Run(Calc59Build::Library);
  EXPECT_EQ(r.calc59.bCountChrom, 1);
  EXPECT_NE(Cell(r.param[0], ParamRow::RealDensity, 0), " -");
  for (int row = 0; row < kParamRows; ++row) {
    EXPECT_EQ(TXT(r.param[0].Rows[row].szValue[1]), " -");
    EXPECT_EQ(TXT(r.param[0].Rows[row].szValue[2]), " -");
  }
  for (int m = 0; m < 3; ++m) EXPECT_EQ(TXT(r.header.szPropMessage[m]), "");
}

// Expanded uncertainty of the density and relative density, computed here
// from the method's formulas: S = Σ (M_i · U_i / 100)², U_i = mean_i · u_rel_i / 100,
// uc(ρ) = k √S with k = p / ((t + 273.15) R), uc(d) = uc(ρ) / (k · 28.9626).
TEST(Calc59, DensityUncertaintyAgainstAnIndependentComputation) {
  struct Line {
    double mean, M, urel;
  } lines[] = {{91.7, 16.043, 2}, {4.1, 30.07, 4}, {1.5, 44.097, 6}, {0.5, 58.123, 6},
               {0.6, 58.123, 5.5}, {1.0, 28.0135, 24}, {0.6, 44.01, 16}};
  double S = 0;
  for (const Line& l : lines) {
    const double U = l.mean * l.urel / 100;
    S += std::pow(l.M * U / 100, 2);
  }
  const double k = 101.325 / ((20 + 273.15) * 8.31451);
  const double ucRho = k * std::sqrt(S);
  const double ucD = std::sqrt(S) / 28.9626;
  for (Calc59Build build : {Calc59Build::Library, Calc59Build::MainProgram}) {
    Calc59Run run(Gas2());
    const vestra::CalcResult& r = run.Run(build);
    EXPECT_EQ(Cell(r.param[0], ParamRow::IdealDensity, 2), Deviation(ucRho));
    EXPECT_EQ(Cell(r.param[0], ParamRow::RealDensity, 2), Deviation(ucRho));
    EXPECT_EQ(Cell(r.param[0], ParamRow::IdealRelDensity, 2), Deviation(ucD));
    EXPECT_NE(Deviation(ucRho), Deviation(k * S));  // the unmended form would show another value
  }
}

TEST(Calc59, AppendedComponents) {
  std::vector<ComponentDescription> comps = Gas2();
  comps[0].x = {91.3, 91.1};
  comps.push_back({"Сульфид водорода", 42, {0.3, 0.3}, 0, 0.02});
  comps.push_back({"Неизвестный", -1, {0.2, 0.2}, 0, 0.01});  // no reference entry
  Calc59Run run(comps, 2);
  const vestra::CalcResult& r = run.Run(Calc59Build::MainProgram);
  ASSERT_EQ(r.lines.size(), 9u);
  EXPECT_EQ(TXT(r.lines[7].Calc_szExpandError), "0,02");
  EXPECT_EQ(TXT(r.lines[7].Calc_szConc), "0,3");
  EXPECT_EQ(TXT(r.lines[7].Calc_szDivergence), " -");  // appended line without spread
  EXPECT_EQ(TXT(r.lines[7].Calc_szConcMas), "0,300");  // U 0.02: two significant digits
  // The line without a reference entry is named only among the property data.
  EXPECT_EQ(TXT(r.header.szCalcMessage[0]), "");
  EXPECT_EQ(TXT(r.header.szPropMessage[1]), "Нет данных в ГОСТ 31369-2008 для компонентов: Неизвестный");
  EXPECT_NE(Cell(r.param[0], ParamRow::RealDensity, 0), " -");
  EXPECT_EQ(Cell(r.param[0], ParamRow::RealDensity, 2), " -");
}

TEST(Calc59, MoreLinesThanRangeFlagSlots) {
  // 20 measured lines, the last ones out of range: the 17-slot flag array is
  // never written past its end, and each line keeps its own flag.
  std::vector<ComponentDescription> comps;
  comps.push_back({"Метан", kMethane, {81.0, 81.0}});
  for (int i = 1; i < 20; ++i) comps.push_back({"Пропан", kPropane, {1.0, 1.0}});
  comps[19].x = {0.001, 0.001};  // below propane's range
  comps[18].x = {0.001, 0.001};
  Calc59Run run(comps);
  const vestra::CalcResult& r = run.Run(Calc59Build::Library);
  ASSERT_EQ(r.lines.size(), 20u);
  EXPECT_EQ(r.lines[19].Calc_bFlag_NormConc, 1);
  EXPECT_EQ(r.lines[18].Calc_bFlag_NormConc, 1);
  for (int i = 1; i < kNormConc59Slots; ++i) EXPECT_EQ(r.calc59.bFlag_NormConc_59[i], 0) << i;
  EXPECT_EQ(run.Out().Size(), 5684 + 286 + 20 * 192 + 1342 + 490u);
}

TEST(Calc59, LibraryExportWritesItsCode) {
  Calc59Run run(Gas2());
  vestra::CalcControlCalc59(&run.Work(), TMethodType::mt_59);
  vestra::CalcResult r;
  ASSERT_TRUE(vestra::ReadCalcResult(run.Out(), r));
  EXPECT_EQ(r.header.bMethodCode, 2);
  EXPECT_EQ(int32_t{r.header.iCountComp}, 7);
  const std::size_t size = run.Out().Size();
  vestra::CalcControlCalc59(&run.Work(), TMethodType::mt_59);  // the same bytes again
  EXPECT_EQ(run.Out().Size(), size);
}

}  // namespace
