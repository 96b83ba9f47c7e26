// First calibration control (М-МВИ-268-13, М-МВИ-269-13): analyses grouped
// by reference gas, group sizes, bands of the two gases, the norms of the
// relative deviation and of the common coefficient, read back at their
// byte offsets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calclib/core/grad.h"
#include "gradwork_fixture.h"

using gradtest::GradWork;
namespace e = gradtest;

namespace {

// INFORM_REPORT_FIRSTGRAD and its line, offsets written out.
constexpr std::size_t kHeader = 5388, kLine = 149;
constexpr std::size_t kCount = 3722, kVerdict = 3726, kFlag = 3826, kSlots = 3888;
enum Cell : std::size_t {
  kName = 0, kRelSko1 = 25, kRelSko2 = 40, kNormRelSko1 = 55, kNormRelSko2 = 70,
  kRangeConcMol1 = 89, kRangeConcMol2 = 104, kNormConcMol1 = 119, kNormConcMol2 = 134,
};
enum FlagAt : std::size_t { kFlagRelSko1 = 85, kFlagRelSko2 = 86, kFlagMol1 = 87, kFlagMol2 = 88 };

constexpr const char* kPositive =
    "Результат контроля первичной градуировки удовлетворяет требованиям нормативов";
constexpr const char* kNegative =
    "Результат контроля первичной градуировки не удовлетворяет требованиям нормативов";

constexpr gradtest::Layout kLayout{kHeader, kLine, kCount, kVerdict, kFlag, kSlots, 5,
                                   kPositive, kNegative};

struct View : gradtest::ResultView {
  explicit View(const GradWork& w) : ResultView(w, kLayout) {}
};

void ExpectFrame(const GradWork& w, uint8_t code, int lines, bool negative) {
  View(w).ExpectFrame(code, lines, negative);
}

// Methane and one component (entry) measured with gas 1 (certified x1) in
// the first q1 analyses and gas 2 (x2) in the next q2; responses 100·x by
// default, so that the common coefficient reproduces both gases.
GradWork TwoGases(int entry, double x1, double x2, int q1, int q2) {
  GradWork w({e::kMethane, entry}, q1 + q2);
  w.SetMethaneIndex(0);
  w.work.MixIndex[0] = -1;
  w.SetCertified(1, x1, 0.0001, 1);
  w.SetCertified(1, x2, 0.0001, 2);
  for (int k = 0; k < q1 + q2; ++k) {
    const double x = k < q1 ? x1 : x2;
    w.Rec(k).GradConc[1] = x;
    w.Rec(k).PeakResponse[1] = 100 * x;
    w.Rec(k).PeakResponse[0] = 9000;
  }
  return w;
}

TEST(FirstGradControl, ValuesAndNormsOfTwoGases) {
  // Ethane (r = 3.5) with gases of 4 and 12 %, bands [2.85, 6.3] and
  // [10.185, 13.905]; responses of gas 1 spread by ±1 %.
  GradWork w = TwoGases(e::kEthane, 4, 12, 5, 5);
  w.Rec(1).PeakResponse[1] = 404;
  w.Rec(2).PeakResponse[1] = 396;
  w.Run(vestra::CalcControlFirstGrad, TMethodType::mt_268_13);
  View v{w};
  ExpectFrame(w, 3, 2, false);
  EXPECT_EQ(v.Cell(1, kName), "Этан");
  EXPECT_EQ(v.Cell(1, kRelSko1), "0,7071");
  EXPECT_EQ(v.Cell(1, kRelSko2), "0,0");
  EXPECT_EQ(v.Cell(1, kNormRelSko1), "3,5");
  EXPECT_EQ(v.Cell(1, kNormRelSko2), "3,5");
  EXPECT_EQ(v.Cell(1, kRangeConcMol1), "0,0");
  EXPECT_EQ(v.Cell(1, kRangeConcMol2), "0,0");
  EXPECT_EQ(v.Cell(1, kNormConcMol1), "7,0");
  EXPECT_EQ(v.Cell(1, kNormConcMol2), "7,0");
  v.ExpectOnlySlots({});
  // Methane: its name and " -" cells, in no message.
  EXPECT_EQ(v.Cell(0, kName), "Метан");
  for (Cell c : {kRelSko1, kRelSko2, kNormRelSko1, kNormRelSko2, kRangeConcMol1, kRangeConcMol2,
                 kNormConcMol1, kNormConcMol2}) {
    EXPECT_EQ(v.Cell(0, c), " -");
  }
}

TEST(FirstGradControl, AnalysesPerGas) {
  struct Case {
    int q1, q2;
    int slot;          // the slot naming ethane, -1 for none
    bool negative;
  } cases[] = {{5, 5, -1, false}, {4, 6, 2, true}, {6, 4, 2, true}, {10, 0, 3, true},
               {0, 10, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.q1) + "+" + std::to_string(c.q2));
    GradWork w = TwoGases(e::kEthane, 4, 12, c.q1, c.q2);
    w.Run(vestra::CalcControlFirstGrad, TMethodType::mt_268_13);
    View v{w};
    ExpectFrame(w, 3, 2, c.negative);
    v.ExpectOnlySlots(c.slot < 0 ? std::vector<int>{} : std::vector<int>{c.slot});
    EXPECT_EQ(v.Cell(1, kRelSko1), "0,0");   // an empty group gives 0 as well
    EXPECT_EQ(v.Cell(1, kRelSko2), "0,0");
    if (c.slot == 3) {
      EXPECT_EQ(v.Slot(3), "Компонент не отградуирован или отградуирован по одному ГСО: Этан");
      EXPECT_EQ(v.Cell(1, kNormRelSko1), " -");
      EXPECT_EQ(v.Cell(1, kRangeConcMol1), " -");
    } else {
      if (c.slot == 2) {
        EXPECT_EQ(v.Slot(2),
                  "Количество градуировочных хроматограмм ГСО не равно 5 для компонентов: Этан");
      }
      EXPECT_EQ(v.Cell(1, kNormRelSko1), "3,5");   // still computed
      EXPECT_EQ(v.Cell(1, kRangeConcMol2), "0,0");
    }
  }
}

// A calibration value that differs from the certified one in any digit
// belongs to no gas.
TEST(FirstGradControl, GroupsMatchTheCertifiedValueExactly) {
  GradWork w = TwoGases(e::kEthane, 4, 12, 5, 5);
  for (int k = 5; k < 10; ++k) w.Rec(k).GradConc[1] = 12.0001;
  w.Run(vestra::CalcControlFirstGrad, TMethodType::mt_268_13);
  View v{w};
  ExpectFrame(w, 3, 2, true);
  v.ExpectOnlySlots({3});
}

// н-Гексан in М-МВИ-269-13 (range upper bound 1): the lower gas is held
// against 20-40 % widened to [0.16, 0.48], the higher against 70-90 %
// widened to [0.56, 1.08], whichever file holds which.
TEST(FirstGradControl, LowerGasAgainstTheLowerBandWhicheverComesFirst) {
  struct Case {
    double x1, x2;
    bool outside;
  } cases[] = {{0.8, 0.2, false}, {0.2, 0.8, false}, {0.5, 0.2, true}, {0.2, 0.5, true},
               {1.08, 0.16, false}, {0.48, 0.56, false}, {0.15, 0.8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x1) + "/" + std::to_string(c.x2));
    GradWork w = TwoGases(e::kHexane, c.x1, c.x2, 5, 5);
    w.Run(vestra::CalcControlFirstGrad, TMethodType::mt_269_13);
    View v{w};
    ExpectFrame(w, 4, 2, c.outside);
    EXPECT_EQ(v.Slot(0), c.outside ? "Не соответствуют диапазону градуировки молярной доли "
                                     "компоненты ГСО: н-Гексан"
                                   : "");
  }
}

TEST(FirstGradControl, RelativeDeviationAboveItsNormEndsTheLine) {
  GradWork w = TwoGases(e::kEthane, 4, 12, 5, 5);
  w.Rec(1).PeakResponse[1] = 440;
  w.Rec(2).PeakResponse[1] = 360;
  w.Run(vestra::CalcControlFirstGrad, TMethodType::mt_268_13);
  View v{w};
  ExpectFrame(w, 3, 2, true);
  EXPECT_EQ(v.Cell(1, kRelSko1), "7,071");
  EXPECT_EQ(v.Flag(1, kFlagRelSko1), 1);
  EXPECT_EQ(v.Flag(1, kFlagRelSko2), 0);
  EXPECT_EQ(v.Cell(1, kRangeConcMol1), " -");
  EXPECT_EQ(v.Cell(1, kNormConcMol2), " -");
  v.ExpectOnlySlots({});
}

// Responses of gas 2 too high by 20 %: K = (400·4 + 1440·12)/160 = 118,
// c1 = 3.39 (15.3 % off), c2 = 12.2 (1.7 % off) against 2·r = 7.
TEST(FirstGradControl, CommonCoefficientDeviation) {
  GradWork w = TwoGases(e::kEthane, 4, 12, 5, 5);
  for (int k = 5; k < 10; ++k) w.Rec(k).PeakResponse[1] = 1440;
  w.Run(vestra::CalcControlFirstGrad, TMethodType::mt_268_13);
  View v{w};
  ExpectFrame(w, 3, 2, true);
  EXPECT_EQ(v.Cell(1, kRangeConcMol1), "15,25");
  EXPECT_EQ(v.Cell(1, kRangeConcMol2), "1,695");
  EXPECT_EQ(v.Flag(1, kFlagMol1), 1);
  EXPECT_EQ(v.Flag(1, kFlagMol2), 0);
}

TEST(FirstGradControl, NoDataAndReferenceGasError) {
  // 2-Метилпентан has no row: named, the line keeps an empty name for the
  // driver. A large certified error alone leaves the verdict positive.
  GradWork nodata = TwoGases(e::kMethylpentane, 0.1, 0.2, 5, 5);
  nodata.Run(vestra::CalcControlFirstGrad, TMethodType::mt_269_13);
  View nv{nodata};
  ExpectFrame(nodata, 4, 2, true);
  EXPECT_EQ(nv.Slot(1), "Нет данных в М-МВИ-269-13 для компонентов: 2-Метилпентан");
  EXPECT_EQ(nv.Cell(1, kName), "");
  EXPECT_EQ(nv.Cell(1, kRelSko1), " -");

  // Limit 0.02·4 + 0.00008 = 0.08008; 0.1 scales to 0.09.
  GradWork error = TwoGases(e::kEthane, 4, 12, 5, 5);
  error.SetCertified(1, 4, 0.1, 1);
  error.Run(vestra::CalcControlFirstGrad, TMethodType::mt_268_13);
  View ev{error};
  ExpectFrame(error, 3, 2, false);
  EXPECT_EQ(ev.Slot(4), "Погрешность компонента ГСО не соответствует пределу допускаемой "
                        "погрешности: Этан");
  ev.ExpectOnlySlots({4});
}

// Code 3 with SingleAnalysis takes the single-analysis rows, in which
// Водород has none.
TEST(FirstGradControl, SingleAnalysisRowsOfCode3) {
  for (uint8_t single : {uint8_t{0}, uint8_t{1}}) {
    GradWork w = TwoGases(e::kHydrogen, 0.15, 0.4, 5, 5);
    w.work.SingleAnalysis = single;
    w.Run(vestra::CalcControlFirstGrad, TMethodType::mt_268_13);
    View v{w};
    ExpectFrame(w, 3, 2, single == 1);
    EXPECT_EQ(v.Slot(1).empty(), single == 0);
  }
}

}  // namespace
