// Calibration control of every library method: the worked cases of the
// shared routine (codes 0 to 4), of МИ 01.11.76 (code 8) and of
// МИ ФР.1.31.2013.15152 (code 9), read back at their byte offsets.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calclib/core/grad.h"
#include "common/controlreport.h"
#include "gradwork_fixture.h"
#include "tests/calclib/casenames.h"

using gradtest::EntryName;
using gradtest::GradWork;
namespace e = gradtest;

namespace {

// INFORM_REPORT_GRAD and its line, offsets written out.
constexpr std::size_t kHeader = 3552, kLine = 193;
constexpr std::size_t kCount = 1586, kVerdict = 1590, kFlag = 1690, kSlots = 1752;
enum Cell : std::size_t {
  kName = 0, kCoef1 = 25, kCoef2 = 40, kCoef3 = 55, kMiddle = 70, kSko = 85, kRelSko = 100,
  kNorm = 118, kConcMol = 133, kConcMolGco = 148, kRangeConcMol = 163, kNormConcMol = 178,
};
enum FlagAt : std::size_t { kFlagRelSko = 115, kFlagRangeArea = 116, kFlagMolRange = 117 };

constexpr const char* kPositive = "Результат контроля градуировки удовлетворяет требованиям нормативов";
constexpr const char* kNegative = "Результат контроля градуировки не удовлетворяет требованиям нормативов";

constexpr gradtest::Layout kLayout{kHeader, kLine, kCount, kVerdict, kFlag, kSlots, 6,
                                   kPositive, kNegative};

struct View : gradtest::ResultView {
  explicit View(const GradWork& w) : ResultView(w, kLayout) {}
};

void ExpectFrame(const GradWork& w, uint8_t code, int lines, bool negative) {
  View(w).ExpectFrame(code, lines, negative);
}

void SetPoints(GradWork& w, int i, std::vector<double> values) {
  w.SetGradCount(i, static_cast<int32_t>(values.size()));
  for (std::size_t p = 0; p < values.size() && p < 5; ++p) w.Rec(0).GradPointMeas[p][i] = values[p];
}

// ---------------------------------------------------------------------------
// Codes 0 and 1: calibration points of the first analysis.

TEST(GradControlPoints, FivePointsGiveMeanDeviationAndNormText) {
  GradWork w({e::kMethane, e::kEthane}, 1);
  SetPoints(w, 0, {40, 40, 40, 40, 40});
  SetPoints(w, 1, {50.0, 50.1, 49.9, 50.0, 50.0});
  w.Run(vestra::CalcControlGrad, TMethodType::mt_30);
  View v{w};
  ExpectFrame(w, 0, 2, false);
  EXPECT_EQ(v.Cell(1, kName), "Этан");
  EXPECT_EQ(v.Cell(1, kMiddle), "50,0");
  EXPECT_EQ(v.Cell(1, kSko), "0,07071");
  EXPECT_EQ(v.Cell(1, kRelSko), "0,1414");
  EXPECT_EQ(v.Cell(1, kNorm), "1,5");
  EXPECT_EQ(v.Flag(1, kFlagRelSko), 0);
  // The identical points of methane: a spread of 0.
  EXPECT_EQ(v.Cell(0, kSko), "0,0");
  EXPECT_EQ(v.Cell(0, kRelSko), "0,0");
  EXPECT_EQ(v.Cell(1, kCoef1), "");
  v.ExpectOnlySlots({});
}

// A relative deviation of 1.414 % lies between 1.26 (1.5 × 0.84) and 1.5:
// only МИ 01.11.30 with Coef084 set flags it; МИ 01.11.36 has no factor. The
// setting is on for any stored value but 0 (a stored 2 included), as in the
// calculation and the other controls.
TEST(GradControlPoints, Factor084OnlyInTheLibraryOfCode0) {
  struct Case {
    TMethodType code;
    uint8_t coef084;
    bool flagged;
  } cases[] = {
      {TMethodType::mt_30, 0, false},
      {TMethodType::mt_30, 1, true},
      {TMethodType::mt_30, 2, true},
      {TMethodType::mt_36, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vestra::MethodCaseName(c.code, "Coef084", c.coef084));
    GradWork w({e::kMethane, e::kEthane}, 1);
    w.work.Coef084 = c.coef084;
    SetPoints(w, 0, {40, 40, 40, 40, 40});
    SetPoints(w, 1, {50, 51, 49, 50, 50});
    w.Run(vestra::CalcControlGrad, c.code);
    View v{w};
    ExpectFrame(w, static_cast<uint8_t>(c.code), 2, c.flagged);
    EXPECT_EQ(v.Cell(1, kRelSko), "1,414");
    EXPECT_EQ(v.Cell(1, kNorm), "1,5");   // the text stays whatever the factor
    EXPECT_EQ(v.Flag(1, kFlagRelSko), c.flagged ? 1 : 0);
  }
}

TEST(GradControlPoints, PointCountNoCalibrationNoDataAndRange) {
  // Methane (exempt from the range as the first component), ethane with one
  // point, propane with seven points of which five are stored,
  // 2-methylpentane (no row in МИ 01.11.30), nitrogen without points, carbon
  // dioxide out of its range [0.3, 6].
  GradWork w({e::kMethane, e::kEthane, e::kPropane, e::kMethylpentane, e::kNitrogen,
              e::kCarbonDioxide},
             1);
  SetPoints(w, 0, {99, 99, 99, 99, 99});
  SetPoints(w, 1, {10});
  SetPoints(w, 2, {20, 20, 20, 20, 25});
  w.SetGradCount(2, 7);
  SetPoints(w, 3, {1, 1, 1, 1, 1});
  SetPoints(w, 5, {8, 8, 8, 8, 8});
  w.Run(vestra::CalcControlGrad, TMethodType::mt_30);
  View v{w};
  ExpectFrame(w, 0, 6, true);
  // One point: a mean, no deviation, no flag.
  EXPECT_EQ(v.Cell(1, kMiddle), "10,0");
  EXPECT_EQ(v.Cell(1, kSko), " -");
  EXPECT_EQ(v.Cell(1, kRelSko), " -");
  // Seven points counted, the five stored ones evaluated: mean 21.
  EXPECT_EQ(v.Cell(2, kMiddle), "21,0");
  EXPECT_EQ(v.Cell(4, kMiddle), "0,0");
  EXPECT_EQ(v.Slot(0), "Нет данных в МИ 01.11.30 для компонентов: 2-Метилпентан");
  EXPECT_EQ(v.Slot(1), "Не соответствуют диапазону молярной доли компоненты: Диоксид углерода");
  EXPECT_EQ(v.Slot(2), "Отсутствует градуировка для компонентов: Азот");
  EXPECT_EQ(v.Slot(3), "Количество градуировочных точек не равно пяти для компонентов: Этан, Пропан");
  EXPECT_EQ(v.Slot(4), "");
  EXPECT_EQ(v.Slot(5), "");
}

TEST(GradControlPoints, WrongPointCountAloneLeavesTheVerdictPositive) {
  GradWork w({e::kMethane, e::kEthane}, 1);
  SetPoints(w, 0, {40, 40, 40, 40, 40});
  SetPoints(w, 1, {10, 10, 10, 10});
  w.Run(vestra::CalcControlGrad, TMethodType::mt_36);
  View v{w};
  ExpectFrame(w, 1, 2, false);
  v.ExpectOnlySlots({3});
  EXPECT_EQ(v.Slot(3), "Количество градуировочных точек не равно пяти для компонентов: Этан");
}

TEST(GradControlPoints, OnlyComponentsBeforeTheAppendedOnesGetLines) {
  GradWork w({e::kMethane, e::kEthane, e::kNitrogen}, 1);
  w.Rec(0).AddedCount = 1;
  SetPoints(w, 0, {40, 40, 40, 40, 40});
  SetPoints(w, 1, {10, 10, 10, 10, 10});
  w.Run(vestra::CalcControlGrad, TMethodType::mt_30);
  ExpectFrame(w, 0, 2, false);
}

// ---------------------------------------------------------------------------
// Code 2: calibration factors of up to three analyses.

TEST(GradControlFactors, RelativeRangeAgainstTheMixtureError) {
  GradWork w({e::kMethane, e::kEthane}, 3);
  w.SetMethaneIndex(0);
  w.work.MixIndex[0] = -1;
  const double factors[] = {1.0, 1.1, 0.9};
  for (int k = 0; k < 3; ++k) w.Rec(k).GradFactor[1] = factors[k];
  w.SetGradCount(0, 3);
  w.SetGradCount(1, 3);
  w.SetCertified(1, 5, 0.5);   // relative error 10 %
  w.Run(vestra::CalcControlGrad, TMethodType::mt_59);
  View v{w};
  ExpectFrame(w, 2, 2, true);
  EXPECT_EQ(v.Cell(1, kCoef1), "1,0");
  EXPECT_EQ(v.Cell(1, kCoef2), "1,1");
  EXPECT_EQ(v.Cell(1, kCoef3), "0,9");
  EXPECT_EQ(v.Cell(1, kMiddle), "1,0");
  EXPECT_EQ(v.Cell(1, kSko), "0,2");
  EXPECT_EQ(v.Cell(1, kRelSko), "20,0");
  EXPECT_EQ(v.Cell(1, kNorm), "10,0");
  EXPECT_EQ(v.Flag(1, kFlagRelSko), 1);
  // Methane: no certified value (MixIndex -1), so no norm and no flag.
  EXPECT_EQ(v.Cell(0, kNorm), " -");
  EXPECT_EQ(v.Flag(0, kFlagRelSko), 0);
  EXPECT_EQ(v.Cell(1, kConcMol), "");
  v.ExpectOnlySlots({});
}

TEST(GradControlFactors, HeavyComponentsAreExemptFromTheCalibrationCheck) {
  GradWork w({e::kMethane, e::kEthane, e::kPentane, e::kPropane}, 3);
  w.SetMethaneIndex(0);
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 4; ++i) w.Rec(k).GradFactor[i] = 1;
  }
  w.SetGradCount(0, 3);
  w.SetGradCount(1, 3);
  // н-Пентан (heavy) and Пропан have no calibration; Пропан's certified value
  // lies below its range [1, 40].
  w.SetCertified(1, 5, 0.1);
  w.SetCertified(2, 1, 0.01);
  w.SetCertified(3, 0.5, 0.01);
  w.Run(vestra::CalcControlGrad, TMethodType::mt_59);
  View v{w};
  ExpectFrame(w, 2, 4, true);
  EXPECT_EQ(v.Slot(2), "Отсутствует градуировка для компонентов: Пропан");
  EXPECT_EQ(v.Slot(1), "Не соответствуют диапазону молярной доли компоненты ГСО: Пропан");
  v.ExpectOnlySlots({1, 2});
}

// ---------------------------------------------------------------------------
// Codes 3 and 4: peak responses against the reference gas.

// Three analyses of ethane (and methane first): responses 100, 101, 99 and
// coefficients that reproduce `certified`; ten calibration points.
GradWork EthaneResponses(double certified, double error = 0.0001) {
  GradWork w({e::kMethane, e::kEthane}, 3);
  w.SetMethaneIndex(0);
  w.work.MixIndex[0] = -1;
  const double responses[] = {100, 101, 99};
  for (int k = 0; k < 3; ++k) {
    w.Rec(k).PeakResponse[1] = responses[k];
    w.Rec(k).GradCoef[1] = certified / 100;
    w.Rec(k).PeakResponse[0] = 1000;
  }
  w.SetGradCount(1, 10);
  w.SetCertified(1, certified, error);
  return w;
}

TEST(GradControlResponses, ValuesAndNormsOfANormedLine) {
  GradWork w = EthaneResponses(3);
  w.Run(vestra::CalcControlGrad, TMethodType::mt_268_13);
  View v{w};
  ExpectFrame(w, 3, 2, false);
  // r = 0·x + 3.5 for ethane: range norm 3.3·r, mole-fraction norm 2.8·r.
  EXPECT_EQ(v.Cell(1, kMiddle), "2,0");
  EXPECT_EQ(v.Cell(1, kNorm), "11,55");
  EXPECT_EQ(v.Cell(1, kConcMol), "3,0");
  EXPECT_EQ(v.Cell(1, kConcMolGco), "3,0");
  EXPECT_EQ(v.Cell(1, kRangeConcMol), "0,0");
  EXPECT_EQ(v.Cell(1, kNormConcMol), "9,8");
  EXPECT_EQ(v.Cell(1, kSko), " -");
  EXPECT_EQ(v.Cell(1, kRelSko), " -");
  // Methane: no norm, no messages, whatever its points.
  EXPECT_EQ(v.Cell(0, kNorm), " -");
  EXPECT_EQ(v.Cell(0, kConcMol), " -");
  v.ExpectOnlySlots({});
}

TEST(GradControlResponses, FlagsOfBothNorms) {
  // Spread of responses 30 % > 11.55; computed 3.6 against certified 3:
  // 20 % > 9.8.
  GradWork w = EthaneResponses(3);
  const double responses[] = {100, 115, 85};
  for (int k = 0; k < 3; ++k) {
    w.Rec(k).PeakResponse[1] = responses[k];
    w.Rec(k).GradCoef[1] = 0.036;
  }
  w.Run(vestra::CalcControlGrad, TMethodType::mt_269_13);
  View v{w};
  ExpectFrame(w, 4, 2, true);
  EXPECT_EQ(v.Cell(1, kMiddle), "30,0");
  EXPECT_EQ(v.Flag(1, kFlagRangeArea), 1);
  EXPECT_EQ(v.Cell(1, kRangeConcMol), "20,0");
  EXPECT_EQ(v.Flag(1, kFlagMolRange), 1);
  EXPECT_EQ(v.Flag(1, kFlagRelSko), 0);
  v.ExpectOnlySlots({});
}

// Ethane's range upper bound 15: bands [3, 6] and [10.5, 13.5] widened to
// [2.85, 6.3] and [10.185, 13.905].
TEST(GradControlResponses, EthaneBands) {
  struct Case {
    double certified;
    bool outside;
  } cases[] = {{7, true}, {3, false}, {12, false}, {2.85, false}, {2.84, true},
               {6.3, false}, {6.31, true}, {10.185, false}, {10.18, true}, {13.905, false},
               {13.91, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.certified);
    GradWork w = EthaneResponses(c.certified);
    w.Run(vestra::CalcControlGrad, TMethodType::mt_268_13);
    View v{w};
    ExpectFrame(w, 3, 2, c.outside);
    EXPECT_EQ(v.Slot(1), c.outside
                             ? "Не соответствуют диапазону градуировки молярной доли компоненты ГСО: Этан"
                             : "");
  }
}

// The certified error, scaled by its last digits, against 0.02·x + 0.00008
// (0.06008 at x = 3): 0.062 scales to 0.0589, 0.1 to 0.09, 0.09 to 0.063.
TEST(GradControlResponses, ReferenceGasErrorScaledByItsLastDigits) {
  struct Case {
    double error;
    bool named;
  } cases[] = {{0.062, false}, {0.1, true}, {0.09, true}, {0.08, false}, {0.06, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    GradWork w = EthaneResponses(3, c.error);
    w.Run(vestra::CalcControlGrad, TMethodType::mt_268_13);
    View v{w};
    ExpectFrame(w, 3, 2, false);   // slot 5 alone leaves the verdict positive
    EXPECT_EQ(v.Slot(5), c.named ? "Погрешность компонента ГСО не соответствует пределу допускаемой "
                                   "погрешности: Этан"
                                 : "");
  }
}

TEST(GradControlResponses, ReferenceGasBelow001IsNotControlled) {
  GradWork w = EthaneResponses(0.005);
  w.SetGradCount(1, 0);                  // would be named in slot 2
  w.SetCertified(1, 0.005, 1);           // and in slot 5
  w.Run(vestra::CalcControlGrad, TMethodType::mt_268_13);
  View v{w};
  ExpectFrame(w, 3, 2, false);
  EXPECT_EQ(v.Slot(4), "Контроль градуировочной характеристики не проводился для компонентов: Этан");
  v.ExpectOnlySlots({4});
  EXPECT_EQ(v.Cell(1, kNorm), "11,55");
  EXPECT_EQ(v.Cell(1, kConcMol), " -");
  EXPECT_EQ(v.Cell(1, kRangeConcMol), " -");
}

TEST(GradControlResponses, ComputedMoleFractionBelow001IsNotControlled) {
  GradWork w = EthaneResponses(3);
  for (int k = 0; k < 3; ++k) w.Rec(k).GradCoef[1] = 0.00001;
  w.Run(vestra::CalcControlGrad, TMethodType::mt_268_13);
  View v{w};
  ExpectFrame(w, 3, 2, false);
  v.ExpectOnlySlots({4});
  EXPECT_EQ(v.Cell(1, kConcMol), " -");
}

TEST(GradControlResponses, WrongPointCountAloneLeavesTheVerdictPositive) {
  GradWork w = EthaneResponses(3);
  w.SetGradCount(1, 9);
  w.SetGradCount(0, 0);   // methane: no message for its points
  w.Run(vestra::CalcControlGrad, TMethodType::mt_268_13);
  View v{w};
  ExpectFrame(w, 3, 2, false);
  EXPECT_EQ(v.Slot(3), "Количество градуировочных точек не равно десяти для компонентов: Этан");
  v.ExpectOnlySlots({3});
}

// Водород has a row in М-МВИ-268-13 and М-МВИ-269-13 but none among the
// single-analysis rows: code 3 switches with SingleAnalysis, code 4 does not.
TEST(GradControlResponses, SingleAnalysisSelectsTheRowsOfCode3Only) {
  struct Case {
    TMethodType code;
    uint8_t single;
    bool noData;
  } cases[] = {
      {TMethodType::mt_268_13, 0, false},
      {TMethodType::mt_268_13, 1, true},
      {TMethodType::mt_269_13, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vestra::MethodCaseName(c.code, "SingleAnalysis", c.single));
    GradWork w({e::kMethane, e::kHydrogen}, 3);
    w.SetMethaneIndex(0);
    w.work.SingleAnalysis = c.single;
    for (int k = 0; k < 3; ++k) {
      w.Rec(k).PeakResponse[1] = 100;
      w.Rec(k).GradCoef[1] = 0.0015;
    }
    w.SetGradCount(1, 10);
    w.SetCertified(1, 0.15, 0.0001);
    w.Run(vestra::CalcControlGrad, c.code);
    View v{w};
    ExpectFrame(w, static_cast<uint8_t>(c.code), 2, c.noData);
    EXPECT_EQ(!v.Slot(0).empty(), c.noData) << v.Slot(0);
    EXPECT_EQ(v.Cell(1, kNorm) == " -", c.noData);
  }
}

// ---------------------------------------------------------------------------
// Code 8: a coefficient common to the three analyses.

// Methane and ethane with rows 1 and 2 as the start-up patch sets them for
// МИ 01.11.76; first calibration point measured m, certified c, response R.
GradWork CommonCoefficientWork(const double (&m)[3], const double (&r)[3], double c = 5) {
  GradWork w({e::kMethane, e::kEthane}, 3);
  w.Entry(e::kMethane).Row36 = 1;
  w.Entry(e::kEthane).Row36 = 2;
  for (int k = 0; k < 3; ++k) {
    w.Rec(k).GradPointMeas[0][0] = 50;
    w.Rec(k).GradPointCert[0][0] = 50;
    w.Rec(k).PeakResponse[0] = 1000;
    w.Rec(k).GradPointMeas[0][1] = m[k];
    w.Rec(k).GradPointCert[0][1] = c;
    w.Rec(k).PeakResponse[1] = r[k];
  }
  return w;
}

TEST(GradControlCommonCoefficient, ValuesNormAndSpread) {
  GradWork w = CommonCoefficientWork({5, 5, 5}, {100, 100, 100});
  w.Run(vestra::CalcControlGrad, TMethodType::mt_76);
  View v{w};
  ExpectFrame(w, 8, 2, false);
  EXPECT_EQ(v.Cell(1, kCoef1), "5,0");
  EXPECT_EQ(v.Cell(1, kCoef3), "5,0");
  EXPECT_EQ(v.Cell(1, kMiddle), "5,0");
  EXPECT_EQ(v.Cell(1, kRelSko), "0,0");
  EXPECT_EQ(v.Cell(1, kNorm), "2,0");
  v.ExpectOnlySlots({});
}

TEST(GradControlCommonCoefficient, SpreadAboveTwoPercentAndNoData) {
  // Responses 100, 110, 90: a relative deviation of 10 %.
  GradWork w = CommonCoefficientWork({5, 5, 5}, {100, 110, 90});
  // Ethane without a row for the method.
  w.Entry(e::kEthane).Row36 = 0;
  w.Run(vestra::CalcControlGrad, TMethodType::mt_76);
  View v{w};
  ExpectFrame(w, 8, 2, true);
  EXPECT_EQ(v.Cell(1, kRelSko), "10,0");
  EXPECT_EQ(v.Flag(1, kFlagRelSko), 1);
  EXPECT_EQ(v.Slot(0), "Нет данных в МИ 01.11.76 для компонентов: Этан");
  EXPECT_EQ(v.Cell(1, kNorm), " -");
}

TEST(GradControlCommonCoefficient, MeanOutsideTheRange) {
  GradWork w = CommonCoefficientWork({5, 5, 5}, {100, 100, 100}, 0.001);
  w.Run(vestra::CalcControlGrad, TMethodType::mt_76);
  View v{w};
  ExpectFrame(w, 8, 2, true);
  EXPECT_EQ(v.Slot(1), "Не соответствуют диапазону молярной доли компоненты: Этан");
  EXPECT_EQ(v.Flag(1, kFlagMolRange), 1);
  EXPECT_EQ(v.Cell(1, kNorm), " -");
}

// An analysis whose first calibration point has a measured value of 0 gives
// no mole fraction and stays out of the mean and the spread: K = 1/6 from
// the other two, x = K·100/5 = 3.33 for both, mean 3.33 (not 2.22).
TEST(GradControlCommonCoefficient, ZeroMeasuredValueLeavesThePointOut) {
  GradWork w = CommonCoefficientWork({5, 0, 5}, {100, 100, 100});
  w.Run(vestra::CalcControlGrad, TMethodType::mt_76);
  View v{w};
  ExpectFrame(w, 8, 2, false);
  EXPECT_EQ(v.Cell(1, kCoef1), "3,333");
  EXPECT_EQ(v.Cell(1, kCoef2), " -");
  EXPECT_EQ(v.Cell(1, kCoef3), "3,333");
  EXPECT_EQ(v.Cell(1, kRelSko), "0,0");
  EXPECT_EQ(v.Cell(1, kNorm), "2,0");
  EXPECT_EQ(v.Flag(1, kFlagMolRange), 0);
  v.ExpectOnlySlots({});
}

TEST(GradControlCommonCoefficient, NoUsablePointIsNamedAsNoData) {
  struct Case {
    double m[3];
    double r[3];
  } cases[] = {{{0, 0, 0}, {100, 100, 100}}, {{5, 5, 5}, {0, 0, 0}}};
  for (const Case& c : cases) {
    GradWork w = CommonCoefficientWork(c.m, c.r);
    w.Run(vestra::CalcControlGrad, TMethodType::mt_76);
    View v{w};
    ExpectFrame(w, 8, 2, true);
    EXPECT_EQ(v.Slot(0), "Нет данных в МИ 01.11.76 для компонентов: Этан");
    EXPECT_EQ(v.Cell(1, kCoef1), " -");
    EXPECT_EQ(v.Cell(1, kRelSko), " -");
    EXPECT_EQ(v.Cell(1, kMiddle), "5,0");
    v.ExpectOnlySlots({0});
  }
}

TEST(GradControlCommonCoefficient, NoCertifiedValueTakesPartInNoCheck) {
  GradWork w = CommonCoefficientWork({5, 5, 5}, {100, 100, 100}, 0);
  w.Entry(e::kEthane).Row36 = 0;   // would be named as no data
  w.Run(vestra::CalcControlGrad, TMethodType::mt_76);
  View v{w};
  ExpectFrame(w, 8, 2, false);
  EXPECT_EQ(v.Cell(1, kName), "Этан");
  for (Cell c : {kCoef1, kCoef2, kCoef3, kMiddle, kRelSko, kNorm}) EXPECT_EQ(v.Cell(1, c), " -");
  v.ExpectOnlySlots({});
}

// ---------------------------------------------------------------------------
// Code 9: a line through the origin fitted over the three analyses.

// Components with the rows that the start-up patch sets for method 9
// (Метан 1, Монооксид углерода 10, Диоксид углерода 12; Азот none); each
// analysis's certified value c_k with response R_k.
struct Fitted {
  int entry;
  double c[3];
  double r[3];
};

GradWork FittedWork(const std::vector<Fitted>& comps) {
  std::vector<int> entries;
  for (const auto& f : comps) entries.push_back(f.entry);
  GradWork w(entries, 3);
  w.Entry(e::kMethane).Row36 = 1;
  w.Entry(e::kCarbonMonoxide).Row36 = 10;
  w.Entry(e::kCarbonDioxide).Row36 = 12;
  w.Entry(e::kNitrogen).Row36 = 0;
  for (std::size_t i = 0; i < comps.size(); ++i) {
    for (int k = 0; k < 3; ++k) {
      w.Rec(k).GradFactor[i] = comps[i].c[k];
      w.Rec(k).PeakResponse[i] = comps[i].r[k];
    }
  }
  return w;
}

// Methane at 0.5 % lies above its bound 0.1: in range (bound 100), and the
// carbon monoxide after it is held against the raised lower bound 0.005.
TEST(GradControlFittedLine, MethaneRule) {
  struct Case {
    double methane;
    bool monoxideOutside;
  } cases[] = {{0.5, true}, {0.05, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.methane);
    GradWork w = FittedWork({{e::kMethane, {c.methane, c.methane, c.methane}, {1000, 1000, 1000}},
                             {e::kCarbonMonoxide, {0.003, 0.003, 0.003}, {10, 10, 10}}});
    w.Run(vestra::CalcControlGrad, TMethodType::mt_15152);
    View v{w};
    ExpectFrame(w, 9, 2, c.monoxideOutside);
    EXPECT_EQ(v.Flag(0, kFlagMolRange), 0);
    EXPECT_EQ(v.Cell(0, kNorm), "5,0");
    EXPECT_EQ(v.Flag(1, kFlagMolRange), c.monoxideOutside ? 1 : 0);
    EXPECT_EQ(v.Slot(0), c.monoxideOutside ? "Не соответствуют диапазону градуировки молярной доли "
                                             "компоненты ГСО: Монооксид углерода"
                                           : "");
    EXPECT_EQ(v.Cell(1, kMiddle), "0,003");
    EXPECT_EQ(v.Cell(1, kNorm), c.monoxideOutside ? " -" : "5,0");
  }
}

TEST(GradControlFittedLine, MonoxideBeforeMethaneKeepsTheStoredBound) {
  GradWork w = FittedWork({{e::kCarbonMonoxide, {0.003, 0.003, 0.003}, {10, 10, 10}},
                           {e::kMethane, {0.5, 0.5, 0.5}, {1000, 1000, 1000}}});
  w.Run(vestra::CalcControlGrad, TMethodType::mt_15152);
  ExpectFrame(w, 9, 2, false);
  // A second call starts again from the stored bound.
  GradWork again = FittedWork({{e::kMethane, {0.05, 0.05, 0.05}, {1000, 1000, 1000}},
                               {e::kCarbonMonoxide, {0.003, 0.003, 0.003}, {10, 10, 10}}});
  again.Run(vestra::CalcControlGrad, TMethodType::mt_15152);
  ExpectFrame(again, 9, 2, false);
}

// Responses 100, 120, 80 for one certified 1 %: the fitted line gives
// mole fractions 20 % apart; that spread is marked but the verdict stays
// positive. Nitrogen has no row: named, negative.
TEST(GradControlFittedLine, SpreadIsOnlyMarkedAndNoDataIsNegative) {
  GradWork w = FittedWork({{e::kCarbonDioxide, {1, 1, 1}, {100, 120, 80}}});
  w.Run(vestra::CalcControlGrad, TMethodType::mt_15152);
  View v{w};
  ExpectFrame(w, 9, 1, false);
  EXPECT_EQ(v.Cell(0, kCoef1), "0,974");
  EXPECT_EQ(v.Cell(0, kCoef2), "1,169");
  EXPECT_EQ(v.Cell(0, kCoef3), "0,7792");
  EXPECT_EQ(v.Cell(0, kMiddle), "0,974");
  EXPECT_EQ(v.Cell(0, kRelSko), "20,0");
  EXPECT_EQ(v.Flag(0, kFlagRelSko), 1);
  EXPECT_EQ(v.Cell(0, kSko), "");

  GradWork n = FittedWork({{e::kCarbonDioxide, {1, 1, 1}, {100, 100, 100}},
                           {e::kNitrogen, {1, 1, 1}, {100, 100, 100}}});
  n.Run(vestra::CalcControlGrad, TMethodType::mt_15152);
  View nv{n};
  ExpectFrame(n, 9, 2, true);
  EXPECT_EQ(nv.Slot(1), "Нет данных в МИ ФР.1.31.2013.15152 для компонентов: Азот");
  nv.ExpectOnlySlots({1});
}

TEST(GradControlFittedLine, AppendedComponentsHaveLinesAndZeroResponsesAreNoData) {
  GradWork w = FittedWork({{e::kCarbonDioxide, {1, 1, 1}, {100, 100, 100}},
                           {e::kCarbonMonoxide, {1, 1, 1}, {0, 0, 0}}});
  for (int k = 0; k < 3; ++k) w.Rec(k).AddedCount = 1;
  w.Run(vestra::CalcControlGrad, TMethodType::mt_15152);
  View v{w};
  ExpectFrame(w, 9, 2, true);
  EXPECT_EQ(v.Slot(1), "Нет данных в МИ ФР.1.31.2013.15152 для компонентов: Монооксид углерода");
  EXPECT_EQ(v.Cell(1, kMiddle), " -");
}

TEST(GradControlFittedLine, NormalEquations) {
  // A line through the origin: k = Σ c·R / Σ R².
  const double r[] = {1, 2, 3}, c[] = {2, 4.5, 5.5};
  double coef[4];
  ASSERT_TRUE(vestra::BuildNormalEquations(r, c, 1, coef, 1, 3));
  EXPECT_DOUBLE_EQ(coef[1], (2 + 9 + 16.5) / 14.0);
  EXPECT_EQ(coef[0], 0);
  // A full quadratic through exact points.
  const double x[] = {0, 1, 2, 3, 4}, y[] = {1, 2.5, 6, 11.5, 19};   // 1 + 0.5x + x²
  ASSERT_TRUE(vestra::BuildNormalEquations(x, y, 2, coef, 0, 5));
  EXPECT_NEAR(coef[0], 1, 1e-9);
  EXPECT_NEAR(coef[1], 0.5, 1e-9);
  EXPECT_NEAR(coef[2], 1, 1e-9);
  // A cubic without constant term.
  const double y3[] = {0, 3, 12, 33, 72};   // 2x + x³
  ASSERT_TRUE(vestra::BuildNormalEquations(x, y3, 3, coef, 1, 5));
  EXPECT_NEAR(coef[1], 2, 1e-9);
  EXPECT_NEAR(coef[2], 0, 1e-9);
  EXPECT_NEAR(coef[3], 1, 1e-9);
  // Nothing to fit: all responses 0.
  const double zeros[] = {0, 0, 0};
  EXPECT_FALSE(vestra::BuildNormalEquations(zeros, c, 1, coef, 1, 3));
  EXPECT_EQ(coef[1], 0);
}

// ---------------------------------------------------------------------------
// Input beyond what the operation handles is never read past its arrays.

TEST(GradControlInput, MoreThanThreeAnalysesAndCountsBeyondTheArrays) {
  for (TMethodType code : {TMethodType::mt_59, TMethodType::mt_268_13, TMethodType::mt_76,
                           TMethodType::mt_15152}) {
    SCOPED_TRACE(vestra::MethodCaseName(code));
    GradWork w({e::kMethane, e::kEthane}, 5);
    for (int k = 0; k < 5; ++k) {
      w.Rec(k).GradCount[1] = 1000;
      w.Rec(k).PeakResponse[1] = 100 + k;
      w.Rec(k).GradFactor[1] = 1;
      w.Rec(k).GradPointCert[0][1] = 1;
      w.Rec(k).GradPointMeas[0][1] = 1;
    }
    w.work.MixIndex[1] = 5000;
    w.Run(vestra::CalcControlGrad, code);
    EXPECT_EQ(w.Int32At(kCount), 2);
    EXPECT_EQ(w.out.Size(), kHeader + 2 * kLine);
  }
  GradWork w({e::kMethane, e::kEthane}, 1);
  w.SetGradCount(1, 1000);
  w.work.LibIndex[1] = -1;
  w.Run(vestra::CalcControlGrad, TMethodType::mt_30);
  View v{w};
  EXPECT_EQ(v.Slot(0), "Нет данных в МИ 01.11.30 для компонентов: Этан");
}

}  // namespace
