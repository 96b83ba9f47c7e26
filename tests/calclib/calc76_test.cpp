// The calculation of МИ 01.11.76: the difference limit with the 0.84 factor,
// the findings and their slots, the real-gas block of the method's own
// calorific values with its empty ideal rows, and its uncertainties.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calclib/core/librarycalc.h"
#include "calclib/core/numtext.h"
#include "tests/calclib/librarycalc_fixture.h"
#include "tests/calclib/casenames.h"

using namespace calctest;

namespace {

enum Row { kMolMass = 0, kCompress = 1, kRealMolHigh = 12, kRealMasHigh = 14, kRealVolHigh = 16,
           kRealVolLow = 17, kRealRelDensity = 18, kRealDensity = 19, kRealWobbeHigh = 20, kRealWobbeLow = 21 };

void Calc76(CalcFixture& fx) { vestra::CalcControlCalc76(&fx.work, TMethodType::mt_76); }

std::string Deviation(double v) {
  char cell[15];
  vestra::FormatDeviationText(v, cell);
  return cell;
}

struct LimitCase {
  uint8_t coef084;   // the stored setting: on for any value but 0
  const char* normDivergence;
  int flag;
};

}  // namespace

TEST(Calc76, DifferenceLimitTakesTheFactor) {
  // Mean 2 %, analyses 1.9 and 2.1: L = 0.01 · 0.84 · 11 · 2 = 0.1848 with the
  // factor (flagged), 0.22 without; the uncertainty is 0.01 · 2 · 10 either way.
  for (const LimitCase& c : {LimitCase{1, "0,18", 1}, LimitCase{2, "0,18", 1}, LimitCase{0, "0,22", 0}}) {
    SCOPED_TRACE(vestra::MethodCaseName(TMethodType::mt_76, "Coef084", c.coef084));
    CalcFixture fx(TMethodType::mt_76);
    fx.work.Coef084 = c.coef084;
    fx.Components({"Метан", "Этан"});
    fx.Analyses({{{98.1, 1.9}, {}}, {{97.9, 2.1}, {}}});
    Calc76(fx);
    EXPECT_EQ(fx.LineText(1, kDivergence), "0,2");
    EXPECT_EQ(fx.LineText(1, kNormDivergence), c.normDivergence);
    EXPECT_EQ(fx.LineFlag(1, kFlagNormDivergence), c.flag);
    EXPECT_EQ(fx.LineText(1, kExpandError), "0,20");
    EXPECT_EQ(fx.LineText(1, kConc), "2,00");
    EXPECT_EQ(fx.LineText(1, kConcVol), "2,00");  // the volume fraction is the mean
  }
}

TEST(Calc76, ComponentWithoutRowKeepsValuesButNoUncertainty) {
  CalcFixture fx(TMethodType::mt_76);
  fx.Components({"Метан", "Этан", "Этилен"});
  fx.Analyses({{{90, 9, 1}, {}}, {{90, 9, 1}, {}}});
  Calc76(fx);
  EXPECT_EQ(fx.CalcMessage(0), "Нет данных в МИ 01.11.76 для компонентов: Этилен");
  EXPECT_EQ(fx.PropMessage(1), "Нет данных в МИ 01.11.76 для компонентов: Этилен");
  EXPECT_EQ(fx.PropMessage(0), "");
  EXPECT_EQ(fx.LineFlag(2, kFlagNormConc), 1);
  EXPECT_EQ(fx.LineText(2, kDivergence), " -");
  EXPECT_NE(fx.Cell(kRealMolHigh, 0), " -");
  for (int row = 12; row < 22; ++row) EXPECT_EQ(fx.Cell(row, 2), " -") << row;
  for (int row = 4; row < 8; ++row) EXPECT_EQ(fx.KcalCell(row, 2), " -") << row;
}

TEST(Calc76, ZeroMeanIsNamedForTheLineOnly) {
  CalcFixture fx(TMethodType::mt_76);
  fx.Components({"Метан", "Этан", "Азот"});
  fx.Analyses({{{90, 10, 0}, {}}, {{90, 10, 0}, {}}});
  Calc76(fx);
  EXPECT_EQ(fx.CalcMessage(1), "Не соответствуют диапазону молярной доли компоненты: Азот");
  EXPECT_EQ(fx.LineFlag(2, kFlagNormConc), 1);
  EXPECT_EQ(fx.PropMessage(0), "");
  EXPECT_NE(fx.Cell(kRealDensity, 2), " -");
  // Above its range: named in both slots, no uncertainty at all.
  fx.Analyses({{{96, 4, 0}, {}}, {{96, 4, 0}, {}}});
  Calc76(fx);
  EXPECT_EQ(fx.CalcMessage(1), "Не соответствуют диапазону молярной доли компоненты: Метан, Азот");
  EXPECT_EQ(fx.PropMessage(0), "Не соответствуют диапазону молярной доли компоненты: Метан");
  EXPECT_EQ(fx.Cell(kRealMolHigh, 2), " -");
}

TEST(Calc76, OnlyTheRealGasRowsAreFilled) {
  CalcFixture fx(TMethodType::mt_76);
  fx.Components({"Метан", "Этан", "Азот"});
  fx.Analyses({{{90, 8, 2}, {}}, {{90, 8, 2}, {}}});
  Calc76(fx);
  for (int cell = 0; cell < 4; ++cell) {
    for (int row = 1; row < 12; ++row) EXPECT_EQ(fx.Cell(row, cell), "") << row;  // Compress and the ideal rows
    for (int row = 0; row < 4; ++row) EXPECT_EQ(fx.KcalCell(row, cell), "") << row;
    if (cell > 0) {
      EXPECT_EQ(fx.Cell(kMolMass, cell), "");
    }
    EXPECT_EQ(fx.Cell(kRealWobbeLow, 3), " -");
  }
  EXPECT_EQ(fx.Cell(kCompress, 0), "");
  EXPECT_EQ(fx.Byte(5587), 0);  // no hydrogen sulfide or water texts in the header
}

TEST(Calc76, NoLineInsideItsRangeLeavesTheDensityUncertaintiesEmpty) {
  CalcFixture fx(TMethodType::mt_76);
  fx.Components({"Метан", "Азот"});
  fx.Analyses({{{0, 0}, {}}, {{0, 0}, {}}});
  Calc76(fx);
  for (int row : {kRealRelDensity, kRealDensity, kRealWobbeHigh, kRealWobbeLow})
    EXPECT_EQ(fx.Cell(row, 2), " -") << row;
  EXPECT_EQ(fx.KcalCell(6, 2), " -");
  EXPECT_EQ(fx.KcalCell(7, 2), " -");
  EXPECT_EQ(fx.LineText(0, kConcMas), " -");  // a zero total of the mass fractions
}

// Values and uncertainties from the method's calorific values, computed here.
TEST(Calc76, PropertiesFromTheMethodsOwnValues) {
  CalcFixture fx(TMethodType::mt_76);
  fx.Components({"Метан", "Этан", "Пропан", "Азот"});
  fx.Analyses({{{90, 6, 2, 2}, {}}, {{90, 6, 2, 2}, {}}});
  Calc76(fx);
  struct C { double x, M, Hs, Hv, band; };
  const C comps[] = {
      {90, vestra::kComponentTable[0].MolarMass, 890.63, 37.024, 10},
      {6, vestra::kComponentTable[1].MolarMass, 1560.69, 64.88, 10},
      {2, vestra::kComponentTable[2].MolarMass, 2219.17, 92.25, 10},
      {2, vestra::kComponentTable[EntryOf("Азот")].MolarMass, 0, 0, 10},
  };
  double M = 0, Hs = 0, Hv = 0, A = 0, B = 0, S = 0;
  for (const C& c : comps) {
    M += c.x / 100 * c.M;
    Hs += c.x / 100 * c.Hs;
    Hv += c.x / 100 * c.Hv;
    const double q = c.band / 100;
    A += std::pow(0.01 * c.x * c.Hs * q, 2);
    B += std::pow(0.01 * c.x * c.Hv * q, 2);
    S += std::pow(0.01 * c.x * c.M * q, 2);
  }
  const double d = M * 0.034527286914848806, rho = M * 0.04157351006920056;
  const double W = Hv / std::sqrt(d);
  const double ud = std::sqrt(S) * 0.034527286914848806;
  const double uW = W * std::sqrt(std::pow(ud / (2 * d), 2) + std::pow(std::sqrt(B) / Hv, 2));
  EXPECT_EQ(fx.Cell(kRealMolHigh, 0), vestra::FixedNumberText(Hs, 2));
  EXPECT_EQ(fx.Cell(kRealVolHigh, 0), vestra::FixedNumberText(Hv, 2));
  EXPECT_EQ(fx.Cell(kRealDensity, 0), vestra::FixedNumberText(rho, 4));
  EXPECT_EQ(fx.Cell(kRealWobbeHigh, 0), vestra::FixedNumberText(W, 2));
  EXPECT_EQ(fx.KcalCell(4, 0), vestra::FixedNumberText(Hv * 238.84589662749596, 2));
  EXPECT_EQ(fx.Cell(kRealMolHigh, 2), Deviation(std::sqrt(A)));
  EXPECT_EQ(fx.Cell(kRealVolHigh, 2), Deviation(std::sqrt(B)));
  EXPECT_EQ(fx.Cell(kRealMasHigh, 2), Deviation(std::sqrt(A) / M));
  EXPECT_EQ(fx.Cell(kRealDensity, 2), Deviation(std::sqrt(S) * 0.041570960010311304));
  EXPECT_EQ(fx.Cell(kRealRelDensity, 2), Deviation(ud));
  EXPECT_EQ(fx.Cell(kRealWobbeHigh, 2), Deviation(uW));
  EXPECT_EQ(fx.KcalCell(4, 2), Deviation(std::sqrt(B) * 238.846));
  EXPECT_EQ(fx.KcalCell(6, 2), Deviation(uW * 238.846));
  // Mass concentration at 20 °C from the mean, rounded to the share of the
  // line's uncertainty (10 % of 6) that it inherits: 7.5, no decimals.
  EXPECT_EQ(fx.LineText(1, kMassGramm),
            vestra::FixedNumberText(16.04 * 6 * comps[1].M * 760 / (293.15 * 100), 0));
}

// The method's values as published with it: the molar values at 25 °C
// combustion equal the reference table's Hs25/Hi25, the volume-basis values
// come from the method's own data file.
TEST(Calc76, MethodCalorificValuesOfEveryTabulatedEntry) {
  struct V { const char* name; double hs, hi, hvs, hvi; };
  const V values[] = {
      {"Метан", 890.63, 802.6, 37.024, 33.365},
      {"Этан", 1560.69, 1428.64, 64.88, 59.39},
      {"Пропан", 2219.17, 2043.11, 92.25, 84.93},
      {"2-Метилпропан", 2868.2, 2648.12, 119.23, 110.08},
      {"н-Бутан", 2877.4, 2657.32, 119.62, 110.47},
      {"2-Метилбутан", 3528.83, 3264.73, 146.7, 135.72},
      {"н-Пентан", 3535.77, 3271.67, 146.99, 136.01},
      {"2,2-Диметилпропан", 3514.61, 3250.51, 146.11, 135.13},
      {"н-Гексан", 4194.95, 3886.84, 174.39, 161.58},
      {"н-Гептан", 4853.43, 4501.3, 205.42, 190.39},
      {"Сульфид водорода", 562.01, 517.99, 23.78, 21.91},
      {"Вода", 44.016, 0, 1.88, 0},
  };
  for (const V& v : values) {
    SCOPED_TRACE(v.name);
    const vestra::Calorific76 c = vestra::MethodCalorific76(EntryOf(v.name));
    EXPECT_TRUE(c.ownVolume);
    EXPECT_EQ(c.Hs, v.hs);
    EXPECT_EQ(c.Hi, v.hi);
    EXPECT_EQ(c.Hvs, v.hvs);
    EXPECT_EQ(c.Hvi, v.hvi);
  }
  // Any other entry: the reference table's molar values of the 20 °C group.
  const int ethylene = EntryOf("Этилен");
  const vestra::Calorific76 c = vestra::MethodCalorific76(ethylene);
  EXPECT_FALSE(c.ownVolume);
  const TYPE_COMP_TEMP stored = vestra::kComponentTable[ethylene].Temp[2];
  const double storedHs = stored.Hs, storedHi = stored.Hi;   // copies of packed fields
  EXPECT_EQ(c.Hs, storedHs);
  EXPECT_EQ(c.Hi, storedHi);
  EXPECT_EQ(vestra::MethodCalorific76(-1).Hs, 0);
  EXPECT_EQ(vestra::MethodCalorific76(kLibCount).Hvs, 0);
}

TEST(Calc76, ComponentWithoutOwnVolumeValueIsBroughtToTheVolumeBasis) {
  // Этилен has no volume value of the method: its molar value at 25 °C is
  // taken at 20 °C metering, not added as if it were MJ/m3.
  CalcFixture fx(TMethodType::mt_76);
  fx.Components({"Метан", "Этилен"});
  fx.Analyses({{{99, 1}, {}}, {{99, 1}, {}}});
  Calc76(fx);
  const double f = 101.325 / (293.15 * 8.31451);
  const double Hv = 0.99 * 37.024 + 0.01 * vestra::kComponentTable[EntryOf("Этилен")].Hs25 * f;
  EXPECT_EQ(fx.Cell(kRealVolHigh, 0), vestra::FixedNumberText(Hv, 2));
}
