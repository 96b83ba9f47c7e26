// The calculation of МИ 01.11.30 (code 0) and МИ 01.11.36 (code 1): line
// checks at the band edges, the 0.84 factor, the findings and their slots,
// the header texts of hydrogen sulfide and water, and the property
// uncertainties against a computation written out here.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calclib/core/librarycalc.h"
#include "calclib/core/numtext.h"
#include "tests/calclib/librarycalc_fixture.h"

using namespace calctest;

namespace {

enum Row { kMolMass = 0, kIdealMolHigh = 2, kIdealMasHigh = 4, kIdealVolHigh = 6, kIdealVolLow = 7,
           kIdealRelDensity = 8, kIdealDensity = 9, kIdealWobbeHigh = 10, kIdealWobbeLow = 11,
           kRealMolHigh = 12, kRealVolHigh = 16, kRealRelDensity = 18, kRealDensity = 19,
           kRealWobbeHigh = 20, kRealWobbeLow = 21 };

// Runs the calculation on the fixture's work record; the default code mt_30 selects МИ 01.11.30,
// and tests pass mt_36 explicitly for МИ 01.11.36.
void Calc30(CalcFixture& fx, TMethodType code = TMethodType::mt_30) { vestra::CalcControlCalc30(&fx.work, code); }

struct LineCase {
  const char* what;
  const char* name;
  double x1, x2;
  // Any non-zero value turns the 0.84 factor on, as the cases with 1 and 2 show.
  uint8_t coef084;   // the stored setting
  const char* conc;
  const char* expandError;
  const char* divergence;
  const char* normDivergence;
  int flagDivergence;
};

const LineCase kLineCases[] = {
    // |4.0 - 4.2| = 0.2 absolute; limit 0.01 · 8 · 4.1 = 0.328.
    {"absolute difference and its limit", "2-Метилпропан", 4.0, 4.2, 0, "4,1", "0,3", "0,2", "0,33", 0},
    {"difference above the limit", "2-Метилпропан", 4.0, 4.4, 0, "4,2", "0,3", "0,4", "0,34", 1},
    // 30 % with the factor: U = 0.01 · 30 · 8 · 0.84 = 2.016; without it 2.4.
    {"0.84 scales the uncertainty", "Метан", 30, 30, 1, "30,0", "2,0", "0,0", "2,4", 0},
    {"a stored 2 turns 0.84 on as well", "Метан", 30, 30, 2, "30,0", "2,0", "0,0", "2,4", 0},
    {"without 0.84", "Метан", 30, 30, 0, "30,0", "2,4", "0,0", "2,4", 0},
    // 0.1 lies in band 1 (30 %, r 27 %), 0.1000001 in band 2 (15 %, r 14 %).
    {"mean on the upper edge of band 1", "Сульфид водорода", 0.1, 0.1, 0, "0,10", "0,03", "0,0", "0,027", 0},
    {"mean just above it", "Сульфид водорода", 0.1000001, 0.1000001, 0, "0,100", "0,015", "0,0", "0,014", 0},
};

}  // namespace

// Each case builds a fresh fixture, so one case's Coef084 and analyses cannot carry over into the
// next; SCOPED_TRACE names the case that fails.
TEST(Calc30, LineChecksAtBandEdges) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.what);
    CalcFixture fx(TMethodType::mt_30);
    fx.work.Coef084 = c.coef084;
    fx.Components({c.name, "Азот"});
    fx.Analyses({{{c.x1, 100 - c.x1}, {}}, {{c.x2, 100 - c.x2}, {}}});
    Calc30(fx);
    EXPECT_EQ(fx.LineText(0, kConc), c.conc);
    EXPECT_EQ(fx.LineText(0, kExpandError), c.expandError);
    EXPECT_EQ(fx.LineText(0, kDivergence), c.divergence);
    EXPECT_EQ(fx.LineText(0, kNormDivergence), c.normDivergence);
    EXPECT_EQ(fx.LineFlag(0, kFlagNormDivergence), c.flagDivergence);
    // Every mean here lies inside its component's range, so the range flag must stay 0, even at
    // the band edge 0.1.
    EXPECT_EQ(fx.LineFlag(0, kFlagNormConc), 0);
  }
}

// A zero oxygen mean raises the line flag and CalcMessage slot 1, but PropMessage 0 stays empty
// and the cell 2 uncertainties stay filled; the second half shows that 0.005 % is treated
// differently.
TEST(Calc30, ZeroMeanIsFlaggedForTheLineButNotForTheProperties) {
  CalcFixture fx(TMethodType::mt_30);
  fx.Components({"Метан", "Этан", "Кислород", "Азот"});
  fx.Analyses({{{50, 40, 0, 10}, {}}, {{50, 40, 0, 10}, {}}});
  Calc30(fx);
  // Index 2 is oxygen in the component list.
  EXPECT_EQ(fx.LineFlag(2, kFlagNormConc), 1);
  EXPECT_EQ(fx.CalcMessage(1), "Не соответствуют диапазону молярной доли компоненты: Кислород");
  EXPECT_EQ(fx.PropMessage(0), "");
  // Neither the calorific values nor the density pass are stopped by it.
  EXPECT_NE(fx.Cell(kIdealMolHigh, 2), " -");
  EXPECT_NE(fx.Cell(kMolMass, 2), " -");
  EXPECT_NE(fx.Cell(kRealWobbeLow, 2), " -");

  // A non-zero mean outside the range suppresses every cell 2 and is named.
  fx.Analyses({{{50, 40, 0.005, 9.995}, {}}, {{50, 40, 0.005, 9.995}, {}}});
  Calc30(fx);
  EXPECT_EQ(fx.PropMessage(0), "Не соответствуют диапазону молярной доли компоненты: Кислород");
  EXPECT_EQ(fx.Cell(kIdealMolHigh, 2), " -");
  EXPECT_EQ(fx.Cell(kMolMass, 2), " -");
  EXPECT_NE(fx.Cell(kIdealMolHigh, 0), " -");  // values stay
  EXPECT_NE(fx.Cell(kIdealMolHigh, 1), " -");  // and so does the convergence
}

// The count 1 marks the last component, hydrogen sulfide, as appended; its uncertainty comes from
// each analysis's addedUncert list, where {0} means none was given.
TEST(Calc30, AppendedComponentWithoutUncertainty) {
  CalcFixture fx(TMethodType::mt_30);
  fx.Components({"Метан", "Этан", "Азот", "Сульфид водорода"}, 1);
  fx.Analyses({{{50, 40, 9.5, 0.5}, {0}}, {{50, 40, 9.5, 0.5}, {0}}});
  Calc30(fx);
  EXPECT_EQ(fx.CalcMessage(3), "Не задана неопределенность молярной доли для компонентов: Сульфид водорода");
  EXPECT_EQ(fx.PropMessage(2), "");  // nothing suppressed the uncertainty
  // The appended line without an uncertainty shows " -" but does not block the property
  // uncertainties, since PropMessage 2 is empty and cell 2 is filled.
  EXPECT_EQ(fx.LineText(3, kExpandError), " -");
  EXPECT_NE(fx.Cell(kIdealMolHigh, 2), " -");

  // A measured component without a row suppresses the cell 2 output: then
  // all three property slots are stored.
  fx.Components({"Метан", "Этилен", "Азот", "Сульфид водорода"}, 1);
  fx.Analyses({{{50, 40, 9.5, 0.5}, {0}}, {{50, 40, 9.5, 0.5}, {0}}});
  Calc30(fx);
  EXPECT_EQ(fx.CalcMessage(0), "Нет данных в МИ 01.11.30 для компонентов: Этилен");
  EXPECT_EQ(fx.PropMessage(1), "Нет данных в МИ 01.11.30 для компонентов: Этилен");
  EXPECT_EQ(fx.PropMessage(2), "Не задана неопределенность молярной доли для компонентов: Сульфид водорода");
  EXPECT_EQ(fx.LineFlag(1, kFlagNormConc), 1);
  EXPECT_EQ(fx.Cell(kIdealMolHigh, 2), " -");

  // An appended component with an uncertainty shows it in general form.
  fx.Analyses({{{50, 40, 9.5, 0.5}, {0.04}}, {{50, 40, 9.5, 0.5}, {0.06}}});
  Calc30(fx);
  EXPECT_EQ(fx.LineText(3, kExpandError), "0,05");
  EXPECT_EQ(fx.LineText(3, kConc), "0,5");
  EXPECT_EQ(fx.CalcMessage(3), "");
}

// Under mt_36, PosH2S and PosH2O give the positions of hydrogen sulfide and water in the component
// list; the header texts are checked against the line texts rather than fixed numbers.
TEST(Calc30, HydrogenSulfideAndWaterInTheHeader) {
  // МИ 01.11.36 has a row for water.
  CalcFixture fx(TMethodType::mt_36);
  fx.Components({"Метан", "Этан", "Сульфид водорода", "Вода", "Азот"});
  fx.work.PosH2S = 2;
  fx.work.PosH2O = 3;
  fx.Analyses({{{50, 40, 2, 1, 7}, {}}, {{50, 40, 2, 1, 7}, {}}});
  Calc30(fx, TMethodType::mt_36);
  EXPECT_EQ(fx.Byte(20), 1);
  const std::string h2s = fx.LineText(2, kMassGramm);
  EXPECT_NE(h2s, "");
  // The 15-byte header fields at 5587, 5606 and 5621 must equal the kMassGramm text of hydrogen
  // sulfide and the kConcMas and kMassGramm texts of water.
  EXPECT_EQ(fx.Text(5587, 15), h2s);
  EXPECT_EQ(fx.Text(5606, 15), fx.LineText(3, kConcMas));
  EXPECT_EQ(fx.Text(5621, 15), fx.LineText(3, kMassGramm));
  EXPECT_EQ(fx.CalcMessage(0), "");
}

// The same input is run under both codes: the code decides which component rows exist, and the
// message names the method that was used.
TEST(Calc30, CodeSelectsRowsRangesAndTexts) {
  // 2,2-Диметилпропан has a row in МИ 01.11.36 only.
  for (TMethodType code : {TMethodType::mt_30, TMethodType::mt_36}) {
    CalcFixture fx(code);
    fx.Components({"Метан", "Этан", "2,2-Диметилпропан", "Азот"});
    fx.Analyses({{{50, 40, 1, 9}, {}}, {{50, 40, 1, 9}, {}}});
    Calc30(fx, code);
    if (code == TMethodType::mt_30) {
      EXPECT_EQ(fx.CalcMessage(0), "Нет данных в МИ 01.11.30 для компонентов: 2,2-Диметилпропан");
      EXPECT_EQ(fx.LineFlag(2, kFlagNormConc), 1);
    } else {
      EXPECT_EQ(fx.CalcMessage(0), "");
      // With the band rule used in Independent, U = 1 · 15 / 100 = 0.15.
      EXPECT_EQ(fx.LineText(2, kExpandError), "0,15");  // 1 % lies in band 2
    }
  }
  // Этилен lacks a row in МИ 01.11.36 as well, and both message slots then name МИ 01.11.36.
  CalcFixture fx(TMethodType::mt_36);
  fx.Components({"Метан", "Этан", "Этилен"});
  fx.Analyses({{{50, 40, 10}, {}}, {{50, 40, 10}, {}}});
  Calc30(fx, TMethodType::mt_36);
  EXPECT_EQ(fx.CalcMessage(0), "Нет данных в МИ 01.11.36 для компонентов: Этилен");
  EXPECT_EQ(fx.PropMessage(1), "Нет данных в МИ 01.11.36 для компонентов: Этилен");
}

// One analysis gives no spread and no uncertainty: only value column 0 is filled, cells 1–3 of all
// 22 rows show " -", and no property message is set.
TEST(Calc30, SingleAnalysisGivesValuesOnly) {
  CalcFixture fx(TMethodType::mt_30);
  fx.Components({"Метан", "Этан", "Азот"});
  fx.Analyses({{{50, 40, 10}, {}}});
  Calc30(fx);
  EXPECT_EQ(fx.LineText(0, kBegin2), "");
  EXPECT_EQ(fx.LineText(0, kDivergence), " -");
  for (int row = 0; row < 22; ++row)
    for (int cell = 1; cell < 4; ++cell) EXPECT_EQ(fx.Cell(row, cell), " -") << row << " " << cell;
  EXPECT_NE(fx.Cell(kIdealMolHigh, 0), " -");
  for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(fx.PropMessage(slot), "");
}

// Five stale bytes are written first; the exact size check shows they are not kept, and a second
// run must reproduce the same bytes.
TEST(Calc30, StreamLayoutAndRepeatability) {
  CalcFixture fx(TMethodType::mt_30);
  fx.Components({"Метан", "Этан", "Азот"});
  fx.Analyses({{{50, 40, 10}, {}}, {{50, 40, 10}, {}}});
  fx.out.Write("stale", 5);
  Calc30(fx);
  // A 5684-byte header, then 177 bytes for each of the three component lines, then blocks of 1342
  // and 490 bytes.
  ASSERT_EQ(fx.out.Size(), 5684u + 3 * 177 + 1342 + 490);
  EXPECT_EQ(vestra::LoadAt<int32_t>(fx.out.Memory(), 1959), 3);
  EXPECT_EQ(fx.Byte(3163), 0);  // bFlag_RangeError stays 0
  EXPECT_EQ(fx.LineText(2, kName), "Азот");
  EXPECT_EQ(fx.Cell(1, 3), " -");         // cell 3 of Compress
  EXPECT_EQ(fx.KcalCell(7, 3), " -");     // and of the last kcal row
  EXPECT_EQ(fx.Byte(fx.ParamAt() + 1342 + 1), 0);  // bFlag_Kcal is the driver's
  // This copy of the first output is compared after rerunning on the same fixture; any state left
  // over from the first run would change the bytes.
  std::vector<uint8_t> first(fx.out.Memory(), fx.out.Memory() + fx.out.Size());
  Calc30(fx);
  EXPECT_EQ(std::vector<uint8_t>(fx.out.Memory(), fx.out.Memory() + fx.out.Size()), first);
}

// ---------------------------------------------------------------------------
// The property uncertainties, computed here from the component data with
// U_i the absolute expanded uncertainty of mean_i (% mol).

namespace {

// Description of one component of a test fixture.
struct ComponentDescription {
  // When appended is set, addedUncert is used directly as the absolute uncertainty in place of the
  // band rule.
  const char* name;
  double x1, x2;
  bool appended;
  double addedUncert;
};

// Absolute expanded uncertainties of the checked properties, named after the symbols in
// Independent; the suffix r marks real-gas values.
struct Expected {
  double uM, uHs, uHi, uHsm, uHsv, uHiv, uHsvr, ud, udr, urho, urhor, uWs, uWi, uWsr, uWir;
};

// Sums the mole-fraction weighted molar mass, sum factor, Hs25 and Hi25, combines each component's
// contribution U_i · property / 100 as a root sum of squares, then derives the volumetric, density
// and Wobbe values through f and Z; factor is 0.84 or 1.
Expected Independent(const std::vector<ComponentDescription>& comps, double factor) {
  // f = p / (R T) = 101.325 / (293.15 · 8.31451), about 0.04157.
  const double f = 101.325 / ((20 + 273.15) * 8.31451);  // kmol/m3 at 20 °C
  // This is the air factor in dr = d · zAir / Z.
  const double zAir = 0.99963;
  double M = 0, b = 0, Hs = 0, Hi = 0, As = 0, Ai = 0, S = 0;
  for (const ComponentDescription& c : comps) {
    const TYPE_COMP_PROPERTY& e = vestra::kComponentTable[EntryOf(c.name)];
    const double mean = (c.x1 + c.x2) / 2;
    const double y = mean / 100;
    M += y * e.MolarMass;
    b += y * e.Temp[2].SumFactor;
    Hs += y * e.Hs25;
    Hi += y * e.Hi25;
    // The bounds are inclusive, as in kLineCases: a mean of 0.1 takes 30 %, 1 takes 15 %, and 4.1
    // takes 8 %, giving U = 0.328.
    double band = mean <= 0.1 ? 30 : (mean <= 1 ? 15 : 8);
    const double U = c.appended ? c.addedUncert : mean * band * factor / 100;
    // U is in % mol, so dividing by 100 turns it into a mole fraction.
    As += std::pow(e.Hs25 * U / 100, 2);
    Ai += std::pow(e.Hi25 * U / 100, 2);
    S += std::pow(e.MolarMass * U / 100, 2);
  }
  // Z = 1 − (Σ y_i b_i)², where b_i is the sum factor at temperature index 2.
  const double Z = 1 - b * b;
  // 28.9626 is the molar mass of dry air, so d is the ideal relative density.
  const double d = M / 28.9626, dr = d * zAir / Z;
  const double Hsv = Hs * f, Hiv = Hi * f, Hsvr = Hsv / Z, Hivr = Hiv / Z;
  const double Ws = Hsv / std::sqrt(d), Wi = Hiv / std::sqrt(d);
  const double Wsr = Hsvr / std::sqrt(dr), Wir = Hivr / std::sqrt(dr);
  Expected x{};
  x.uHs = std::sqrt(As);
  x.uHi = std::sqrt(Ai);
  x.uHsm = x.uHs / M;
  x.uHsv = x.uHs * f;
  x.uHiv = x.uHi * f;
  x.uHsvr = x.uHsv / Z;
  x.uM = std::sqrt(S);
  x.ud = x.uM / 28.9626;
  x.udr = x.ud / Z;
  x.urho = x.uM * f;
  x.urhor = x.urho / Z;
  // Since W = H / √d, the relative uncertainties combine as √((u_d / 2d)² + (u_H / H)²), so d's
  // relative uncertainty counts half.
  auto wobbe = [](double W, double uH, double H, double ud, double dd) {
    return W * std::sqrt(std::pow(ud / (2 * dd), 2) + std::pow(uH / H, 2));
  };
  x.uWs = wobbe(Ws, x.uHsv, Hsv, x.ud, d);
  x.uWi = wobbe(Wi, x.uHiv, Hiv, x.ud, d);
  x.uWsr = wobbe(Wsr, x.uHsvr, Hsvr, x.udr, dr);
  // The real lower Wobbe index scales its heat uncertainty by 1/Z, the same way uHsvr does.
  x.uWir = wobbe(Wir, x.uHiv / Z, Hivr, x.udr, dr);
  return x;
}

// Formats through the same FormatDeviationText the cells use, so the test compares displayed text
// rather than floats.
std::string Deviation(double v) {
  char cell[15];
  vestra::FormatDeviationText(v, cell);
  return cell;
}

}  // namespace

// Compares cell 2 of each property with Independent, with the factor off and then on; helium is
// the appended component, with 0.02 in both analyses.
TEST(Calc30, PropertyUncertaintiesHaveTheUnitsOfTheirProperties) {
  const std::vector<ComponentDescription> comps = {
      {"Метан", 50.0, 50.4, false, 0},   {"Этан", 20.0, 19.8, false, 0},
      {"Пропан", 15.0, 14.9, false, 0},  {"2-Метилпропан", 5.0, 5.0, false, 0},
      {"н-Бутан", 5.0, 4.9, false, 0},   {"Азот", 3.0, 3.0, false, 0},
      {"Диоксид углерода", 1.95, 1.95, false, 0}, {"Гелий", 0.05, 0.05, true, 0.02},
  };
  for (bool coef : {false, true}) {
    SCOPED_TRACE(coef ? "with 0.84" : "without 0.84");
    CalcFixture fx(TMethodType::mt_30);
    fx.work.Coef084 = coef ? 1 : 0;
    std::vector<const char*> names;
    AnalysisDescription a1, a2;
    for (const ComponentDescription& c : comps) {
      names.push_back(c.name);
      a1.conc.push_back(c.x1);
      a2.conc.push_back(c.x2);
    }
    a1.addedUncert = a2.addedUncert = {0.02};
    fx.Components(names, 1);
    fx.Analyses({a1, a2});
    Calc30(fx);
    // ASSERT stops the case here, because any message would suppress cell 2 and make every later
    // comparison fail.
    ASSERT_EQ(fx.PropMessage(0) + fx.PropMessage(1) + fx.PropMessage(2), "");
    const Expected x = Independent(comps, coef ? 0.84 : 1.0);
    EXPECT_EQ(fx.Cell(kMolMass, 2), Deviation(x.uM));
    EXPECT_EQ(fx.Cell(kIdealMolHigh, 2), Deviation(x.uHs));
    // The real molar heat shares the ideal uncertainty, with no division by Z.
    EXPECT_EQ(fx.Cell(kRealMolHigh, 2), Deviation(x.uHs));
    EXPECT_EQ(fx.Cell(kIdealMasHigh, 2), Deviation(x.uHsm));
    EXPECT_EQ(fx.Cell(kIdealVolHigh, 2), Deviation(x.uHsv));
    EXPECT_EQ(fx.Cell(kIdealVolLow, 2), Deviation(x.uHiv));
    EXPECT_EQ(fx.Cell(kRealVolHigh, 2), Deviation(x.uHsvr));
    EXPECT_EQ(fx.Cell(kIdealRelDensity, 2), Deviation(x.ud));
    EXPECT_EQ(fx.Cell(kRealRelDensity, 2), Deviation(x.udr));
    EXPECT_EQ(fx.Cell(kIdealDensity, 2), Deviation(x.urho));
    EXPECT_EQ(fx.Cell(kRealDensity, 2), Deviation(x.urhor));
    EXPECT_EQ(fx.Cell(kIdealWobbeHigh, 2), Deviation(x.uWs));
    EXPECT_EQ(fx.Cell(kIdealWobbeLow, 2), Deviation(x.uWi));
    EXPECT_EQ(fx.Cell(kRealWobbeHigh, 2), Deviation(x.uWsr));
    EXPECT_EQ(fx.Cell(kRealWobbeLow, 2), Deviation(x.uWir));
    // 238.84589662749596 is 1000 / 4.1868, the MJ-to-kcal factor for the international table
    // calorie.
    EXPECT_EQ(fx.KcalCell(0, 2), Deviation(x.uHsv * 238.84589662749596));
    EXPECT_EQ(fx.KcalCell(6, 2), Deviation(x.uWsr * 238.84589662749596));
  }
}
