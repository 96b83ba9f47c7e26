// Calibration stability control (МИ ФР.1.31.2013.15152): the first
// analysis against the certified mole fractions, 5 % at most, read back at
// the byte offsets of its records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calclib/core/grad.h"
#include "gradwork_fixture.h"

using gradtest::GradWork;
namespace e = gradtest;

namespace {

// INFORM_REPORT_STABGRAD and its line, offsets written out.
constexpr std::size_t kHeader = 2116, kLine = 86;
constexpr std::size_t kCount = 1050, kVerdict = 1054, kFlag = 1154, kSlots = 1216;
enum Cell : std::size_t { kName = 0, kConc = 25, kConcGco = 40, kRelRange = 55, kNormRel = 70 };
constexpr std::size_t kFlagRelRange = 85;

constexpr const char* kPositive =
    "Результат контроля стабильности градуировки удовлетворяет требованиям нормативов";
constexpr const char* kNegative =
    "Результат контроля стабильности градуировки не удовлетворяет требованиям нормативов";

constexpr gradtest::Layout kLayout{kHeader, kLine, kCount, kVerdict, kFlag, kSlots, 3,
                                   kPositive, kNegative};

struct View : gradtest::ResultView {
  explicit View(const GradWork& w) : ResultView(w, kLayout) {}
  uint8_t Flag(int line) const { return ResultView::Flag(line, kFlagRelRange); }
};

void ExpectFrame(const GradWork& w, int lines, bool negative) { View(w).ExpectFrame(9, lines, negative); }

// One component (ethane, with its stored Row36) measured at x against a
// certified value, with three calibration points.
TEST(StabGradControl, DeviationAgainstFivePercent) {
  struct Case {
    double measured, certified;
    const char* deviation;
    bool flagged;
  } cases[] = {
      {0.65625, 0.625, "5,0", false},   // exactly 5: equal to the norm
      {2.2, 2.0, "10,0", true},
      {2.05, 2.0, "2,5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.measured);
    GradWork w({e::kEthane}, 1);
    w.Rec(0).Conc[0] = c.measured;
    w.SetGradCount(0, 3);
    w.SetCertified(0, c.certified, 0.01);
    w.Run(vestra::CalcControlStabGrad, TMethodType::mt_15152);
    View v{w};
    ExpectFrame(w, 1, c.flagged);
    EXPECT_EQ(v.Cell(0, kName), "Этан");
    EXPECT_EQ(v.Cell(0, kRelRange), c.deviation);
    EXPECT_EQ(v.Cell(0, kNormRel), "5,0");
    EXPECT_EQ(v.Flag(0), c.flagged ? 1 : 0);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(v.Slot(s), "");
  }
}

TEST(StabGradControl, CalibrationPointsNoDataAndTexts) {
  // Methane without points, ethane with two, propane with three;
  // 2-Метилпентан has no row (Row36 0), nitrogen is appended and has one.
  GradWork w({e::kMethane, e::kEthane, e::kPropane, e::kMethylpentane, e::kNitrogen}, 1);
  w.Rec(0).AddedCount = 1;
  const double measured[] = {90, 2.2, 1, 0.5, 1};
  for (int i = 0; i < 5; ++i) {
    w.Rec(0).Conc[i] = measured[i];
    w.SetCertified(i, i == 1 ? 2.0 : measured[i], 0.01);
  }
  w.SetGradCount(1, 2);
  w.SetGradCount(2, 3);
  w.SetGradCount(3, 3);
  w.Run(vestra::CalcControlStabGrad, TMethodType::mt_15152);
  View v{w};
  ExpectFrame(w, 5, true);
  EXPECT_EQ(v.Slot(0), "Нет данных в МИ ФР.1.31.2013.15152 для компонентов: 2-Метилпентан");
  EXPECT_EQ(v.Slot(1), "Отсутствует градуировка для компонентов: Метан, Азот");
  EXPECT_EQ(v.Slot(2),
            "Количество градуировочных точек не равно трем для компонентов: Метан, Этан, Азот");
  // Ethane with two points is still judged.
  EXPECT_EQ(v.Cell(1, kRelRange), "10,0");
  EXPECT_EQ(v.Flag(1), 1);
  EXPECT_EQ(v.Cell(0, kConc), "90,0");
  EXPECT_EQ(v.Cell(0, kConcGco), "90,0");
  EXPECT_EQ(v.Cell(0, kRelRange), "0,0");
  // No row: name and " -" cells.
  EXPECT_EQ(v.Cell(3, kName), "2-Метилпентан");
  for (Cell c : {kConc, kConcGco, kRelRange, kNormRel}) EXPECT_EQ(v.Cell(3, c), " -");
}

TEST(StabGradControl, OnlyTheFirstAnalysisCounts) {
  GradWork w({e::kEthane}, 2);
  w.Rec(0).Conc[0] = 2.0;
  w.Rec(1).Conc[0] = 9.0;
  w.SetGradCount(0, 3);
  w.SetCertified(0, 2.0, 0.01);
  w.Run(vestra::CalcControlStabGrad, TMethodType::mt_15152);
  View v{w};
  ExpectFrame(w, 1, false);
  EXPECT_EQ(v.Cell(0, kConc), "2,0");
}

// The row bytes are Row36 as the start-up patch of the configured method
// left them: with МИ 01.11.36's stored rows н-Пентан has a row, after a
// patch that clears it the component is named as having no data.
TEST(StabGradControl, RowsAsPatchedForTheConfiguredMethod) {
  for (uint8_t row : {uint8_t{8}, uint8_t{0}}) {
    GradWork w({e::kPentane}, 1);
    w.Entry(e::kPentane).Row36 = row;
    w.Rec(0).Conc[0] = 1;
    w.SetGradCount(0, 3);
    w.SetCertified(0, 1, 0.01);
    w.Run(vestra::CalcControlStabGrad, TMethodType::mt_15152);
    View v{w};
    ExpectFrame(w, 1, row == 0);
    EXPECT_EQ(v.Slot(0).empty(), row != 0);
  }
}

}  // namespace
