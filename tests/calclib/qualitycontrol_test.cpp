// Measurement quality control of every library, read back from the output
// stream at the offsets of INFORM_REPORT_ACCURACY (3329 bytes) and its
// 118-byte lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calclib/core/accuracy.h"
#include "controlwork_fixture.h"
#include "tests/calclib/casenames.h"

using controltest::ComponentDescription;
using controltest::ControlWork;

namespace {

// Header.
constexpr std::size_t kHeader = 3329;
constexpr std::size_t kLine = 118;
constexpr std::size_t kCountAt = 2219;
constexpr std::size_t kResultAt = 2223;
constexpr std::size_t kFlagAt = 2923;
constexpr std::size_t kSlotAt[5] = {1319, 1619, 1919, 2323, 2623};
// Line fields.
constexpr std::size_t kName = 0, kBegin1 = 25, kBegin2 = 40, kConc = 55, kControl = 70,
                      kFlagConc = 85, kFlagControl = 86, kDiv = 87, kNormDiv = 102,
                      kFlagDiv = 117;

const char* const kQualityOk = "Результат контроля качества измерений удовлетворяет требованиям нормативов";
const char* const kQualityBad = "Результат контроля качества измерений не удовлетворяет требованиям нормативов";
const char* const kTruenessOk = "Результат контроля правильности измерений удовлетворяет требованиям нормативов";
const char* const kTruenessBad = "Результат контроля правильности измерений не удовлетворяет требованиям нормативов";
const char* const kRange = "Не соответствуют диапазону молярной доли компоненты: ";
const char* const kNoCal = "Отсутствует градуировка для компонентов: ";
const char* const kCount = "Количество градуировочных хроматограмм не равно трем для компонентов: ";

bool TruenessControl(TMethodType m) {
  return m == TMethodType::mt_268_13 || m == TMethodType::mt_269_13 || m == TMethodType::mt_15152;
}

int RecordsOf(TMethodType m) { return m == TMethodType::mt_15152 ? 1 : 2; }

void RunAccuracy(ControlWork& w, TMethodType m, double q = 10.0) {
  w.Run([&](TYPE_DATA_ALL_DLL* p) { vestra::CalcControlAccuracy(p, m, q); });
}

std::string Cell(const ControlWork& w, int line, std::size_t field) {
  return w.Text(kHeader + kLine * line + field, field == kName ? 25 : 15);
}
uint8_t Flag(const ControlWork& w, int line, std::size_t field) {
  return w.Byte(kHeader + kLine * line + field);
}
std::string Slot(const ControlWork& w, int slot) { return w.Text(kSlotAt[slot], 300); }
std::string Verdict(const ControlWork& w) { return w.Text(kResultAt, 100); }

}  // namespace

TEST(QualityControl, FrameHoldsHeaderAndOneLinePerOwnComponent) {
  const std::vector<ComponentDescription> comps = {{"Метан", 90, 90, 90}, {"Этан", 5, 5, 5}, {"Азот", 1, 1, 1}};
  struct Case {
    TMethodType method;
    int lines;   // the third component was appended from the extra list
  } cases[] = {{TMethodType::mt_30, 2},     {TMethodType::mt_59, 2},
               {TMethodType::mt_268_13, 2}, {TMethodType::mt_269_13, 2},
               {TMethodType::mt_76, 2},     {TMethodType::mt_15152, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(vestra::MethodCaseName(c.method));
    ControlWork w(c.method, comps, RecordsOf(c.method));
    for (auto& rec : w.recs) rec.AddedCount = 1;
    w.out.Write("stale", 5);
    RunAccuracy(w, c.method);
    ASSERT_EQ(w.out.Size(), kHeader + kLine * c.lines);
    EXPECT_EQ(w.Int(kCountAt), c.lines);
    EXPECT_EQ(w.Byte(20), static_cast<uint8_t>(c.method));
    EXPECT_EQ(Cell(w, 1, kName), "Этан");
    const std::vector<uint8_t> first(w.out.Memory(), w.out.Memory() + w.out.Size());
    RunAccuracy(w, c.method);
    EXPECT_EQ(std::vector<uint8_t>(w.out.Memory(), w.out.Memory() + w.out.Size()), first);
  }
}

TEST(QualityControl, ZeroInBothAnalysesIsOutOfRange) {
  // No exception for zero: the measured 0 lies below every range's low bound.
  struct Case {
    TMethodType method;
    ComponentDescription comp;   // certified value inside the range
  } cases[] = {
      {TMethodType::mt_30, {"Метан", 0, 0, 50}},
      {TMethodType::mt_59, {"Метан", 0, 0, 90}},
      {TMethodType::mt_76, {"Метан", 0, 0, 90}},
      {TMethodType::mt_15152, {"Метан", 0, 0, 0.05}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(vestra::MethodCaseName(c.method));
    ControlWork w(c.method, {c.comp}, RecordsOf(c.method));
    RunAccuracy(w, c.method);
    EXPECT_EQ(Flag(w, 0, kFlagConc), 1);
    EXPECT_EQ(Flag(w, 0, kFlagControl), 0);
    EXPECT_EQ(Flag(w, 0, kFlagDiv), 0);
    EXPECT_EQ(Cell(w, 0, kNormDiv), " -");
    EXPECT_EQ(Slot(w, 3), std::string(kRange) + "Метан");
    EXPECT_EQ(w.Byte(kFlagAt), 1);
    EXPECT_EQ(Verdict(w), TruenessControl(c.method) ? kTruenessBad : kQualityBad);
  }
  // М-МВИ-268/269-13: a mean below 0.01 % is caught first, by the minimum
  // content: the control is not done for it, and the verdict stays positive.
  for (TMethodType m : {TMethodType::mt_268_13, TMethodType::mt_269_13}) {
    ControlWork w(m, {{"Этан", 0, 0, 5}});
    RunAccuracy(w, m);
    EXPECT_EQ(Slot(w, 2), "Контроль правильности измерений не проводился для компонентов: Этан");
    EXPECT_EQ(Slot(w, 3), "");
    EXPECT_EQ(Flag(w, 0, kFlagConc), 0);
    EXPECT_EQ(Cell(w, 0, kDiv), " -");
    EXPECT_EQ(Cell(w, 0, kNormDiv), " -");
    EXPECT_EQ(w.Byte(kFlagAt), 0);
    EXPECT_EQ(Verdict(w), kTruenessOk);
  }
}

TEST(QualityControl, Factor084NarrowsTruenessOnlyIn30AndBothLimitsIn76) {
  // Mean 2 % (third band) in both analyses, certified 2 %.
  // МИ 01.11.30: repeatability 8 % * 2 / 100 = 0.16 (no factor), trueness
  // 8 % * 2 / 100 = 0.16, with 0.84: 0.1344. The difference 0.140625 lies
  // between 0.84 and 1.0 times the repeatability limit.
  // МИ 01.11.76: repeatability 11 % -> 0.22, with 0.84: 0.1848; the difference
  // 0.203125 lies between them. Trueness 1.96 * 4.5 % * 2 / 100 = 0.1764,
  // with 0.84: 0.148176.
  struct Case {
    TMethodType method;
    uint8_t coef;
    ComponentDescription comp;
    uint8_t repeatFlag;       // bFlag_NormConc
    const char* normDiv;      // trueness limit
  } cases[] = {
      {TMethodType::mt_30, 0, {"2-Метилпропан", 2.0703125, 1.9296875, 2}, 0, "0,16"},
      {TMethodType::mt_30, 1, {"2-Метилпропан", 2.0703125, 1.9296875, 2}, 0, "0,1344"},
      {TMethodType::mt_30, 2, {"2-Метилпропан", 2.0703125, 1.9296875, 2}, 0, "0,1344"},
      {TMethodType::mt_76, 0, {"Этан", 2.1015625, 1.8984375, 2}, 0, "0,1764"},
      {TMethodType::mt_76, 1, {"Этан", 2.1015625, 1.8984375, 2}, 1, "0,1482"},
      {TMethodType::mt_76, 2, {"Этан", 2.1015625, 1.8984375, 2}, 1, "0,1482"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(vestra::MethodCaseName(c.method, "Coef084", c.coef));
    ControlWork w(c.method, {c.comp});
    w.work.Coef084 = c.coef;
    RunAccuracy(w, c.method);
    EXPECT_EQ(Flag(w, 0, kFlagConc), c.repeatFlag);
    // The trueness check follows a failed repeatability check as well.
    EXPECT_EQ(Cell(w, 0, kNormDiv), c.normDiv);
    EXPECT_EQ(Cell(w, 0, kDiv), "0,0");
    EXPECT_EQ(Flag(w, 0, kFlagDiv), 0);
    const std::string divergence =
        c.repeatFlag ? std::string("Расхождение между концентациями измерения превышает предел "
                                   "воспроизводимости для компонентов: ") +
                           c.comp.name
                     : std::string();
    EXPECT_EQ(Slot(w, 0), divergence);
    EXPECT_EQ(w.Byte(kFlagAt), c.repeatFlag);
  }
}

TEST(QualityControl, BandEdgesBelongToTheLowerBand) {
  // The trueness limit shows which band the certified value took.
  struct Case {
    TMethodType method;
    const char* name;
    double cert;
    const char* normDiv;
  } cases[] = {
      {TMethodType::mt_30, "2-Метилбутан", 0.1, "0,03"},     // 30 %, not 15 %
      {TMethodType::mt_30, "2-Метилбутан", 1.0, "0,15"},     // 15 %, not 8 %
      {TMethodType::mt_76, "Этан", 0.1, "0,0294"},           // 1.96 * 15 %
      {TMethodType::mt_76, "Этан", 1.0, "0,1274"},           // 1.96 * 6.5 %
      {TMethodType::mt_30, "2-Метилбутан", 0.1000001, "0,015"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.cert));
    ControlWork w(c.method, {{c.name, c.cert, c.cert, c.cert}});
    RunAccuracy(w, c.method);
    EXPECT_EQ(Cell(w, 0, kNormDiv), c.normDiv);
    EXPECT_EQ(w.Byte(kFlagAt), 0);
  }
  // Repeatability of МИ 01.11.30 at a mean of exactly 0.1 %: 27 % gives a limit
  // of 0.027, the second band's 14 % would give 0.014; a difference of 0.02
  // passes.
  ControlWork w(TMethodType::mt_30, {{"Сульфид водорода", 0.11, 0.09, 0.1}});
  ASSERT_EQ((0.11 + 0.09) / 2, 0.1);
  RunAccuracy(w, TMethodType::mt_30);
  EXPECT_EQ(Flag(w, 0, kFlagConc), 0);
  EXPECT_EQ(Slot(w, 0), "");
}

TEST(QualityControl, CalibrationChecksFillTheirLists) {
  // Этан without points in both analyses: no calibration, then count.
  // Пропан without points in the first only; Азот with two points; Гелий with
  // seven (more than the five stored): both in the count list only.
  const std::vector<ComponentDescription> comps = {
      {"Этан", 5, 5, 5, 0, 0}, {"Пропан", 5, 5, 5, 0, 3}, {"Азот", 1, 1, 1, 2, 2},
      {"Метан", 50, 50, 50, 3, 3}, {"Гелий", 0.05, 0.05, 0.05, 7, 7}};
  for (TMethodType m : {TMethodType::mt_30, TMethodType::mt_59, TMethodType::mt_76}) {
    SCOPED_TRACE(vestra::MethodCaseName(m));
    ControlWork w(m, comps);
    RunAccuracy(w, m);
    EXPECT_EQ(Slot(w, 1), std::string(kNoCal) + "Этан, Пропан");
    EXPECT_EQ(Slot(w, 2), std::string(kCount) + "Этан, Азот, Гелий");
    EXPECT_EQ(w.Byte(kFlagAt), 1);
  }
  // A count finding alone leaves the verdict positive, except in
  // МИ ФР.1.31.2013.15152, where it counts.
  for (TMethodType m : {TMethodType::mt_30, TMethodType::mt_59, TMethodType::mt_76}) {
    ControlWork w(m, {{"Этан", 5, 5, 5, 2, 2}});
    RunAccuracy(w, m);
    EXPECT_EQ(Slot(w, 2), std::string(kCount) + "Этан");
    EXPECT_EQ(w.Byte(kFlagAt), 0);
    EXPECT_EQ(Verdict(w), kQualityOk);
  }
  ControlWork one(TMethodType::mt_15152, {{"Этан", 0.05, 0, 0.05, 2}}, 1);
  RunAccuracy(one, TMethodType::mt_15152);
  EXPECT_EQ(Slot(one, 1), "");
  EXPECT_EQ(Slot(one, 2), std::string(kCount) + "Этан");
  EXPECT_EQ(one.Byte(kFlagAt), 1);
  // Without points it stands in both lists at once; the first slot stays empty.
  ControlWork none(TMethodType::mt_15152, {{"Этан", 0.05, 0, 0.05, 0}}, 1);
  RunAccuracy(none, TMethodType::mt_15152);
  EXPECT_EQ(Slot(none, 1), std::string(kNoCal) + "Этан");
  EXPECT_EQ(Slot(none, 2), std::string(kCount) + "Этан");
  EXPECT_EQ(Slot(none, 0), "");
  // М-МВИ-268/269-13: only the no-calibration list, and never for the main
  // component.
  ControlWork nat(TMethodType::mt_269_13, {{"Метан", 95, 95, 0, 0, 0}, {"Этан", 2, 2, 2, 0, 2}});
  for (auto& rec : nat.recs) rec.MethaneIndex = 0;
  RunAccuracy(nat, TMethodType::mt_269_13);
  EXPECT_EQ(Slot(nat, 1), std::string(kNoCal) + "Этан");
  EXPECT_EQ(Slot(nat, 2), "");
  EXPECT_EQ(Verdict(nat), kTruenessBad);
}

TEST(QualityControl, TruenessFindingAloneLeavesTheVerdictPositive) {
  struct Case {
    TMethodType method;
    ComponentDescription comp;
    const char* div;
    const char* normDiv;
  } cases[] = {
      {TMethodType::mt_30, {"2-Метилпропан", 2, 2, 2.5}, "0,5", "0,2"},
      {TMethodType::mt_76, {"Этан", 2, 2, 2.5}, "0,5", "0,2205"},
      {TMethodType::mt_268_13, {"Этан", 2, 2, 2.5}, "0,5", "0,2201"},   // 0.11 * 2 + 0.00007
      {TMethodType::mt_269_13, {"Этан", 2, 2, 2.5}, "0,5", "0,2201"},
      {TMethodType::mt_15152, {"Этан", 0.05, 0, 0.06}, "0,01", "0,006"},   // Q 10 %
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(vestra::MethodCaseName(c.method));
    ControlWork w(c.method, {c.comp}, RecordsOf(c.method));
    RunAccuracy(w, c.method);
    EXPECT_EQ(Flag(w, 0, kFlagDiv), 1);
    EXPECT_EQ(Flag(w, 0, kFlagConc), 0);
    EXPECT_EQ(Cell(w, 0, kDiv), c.div);
    EXPECT_EQ(Cell(w, 0, kNormDiv), c.normDiv);
    for (int s = 0; s < 5; ++s) EXPECT_EQ(Slot(w, s), "") << s;
    EXPECT_EQ(w.Byte(kFlagAt), 0);
    EXPECT_EQ(Verdict(w), TruenessControl(c.method) ? kTruenessOk : kQualityOk);
  }
  // Р Газпром 5.9-2010 has no trueness: its flag marks the reproducibility,
  // limit 0.0277 * 90 * 0.8 = 1.9944 against a difference of 3, and counts.
  ControlWork w(TMethodType::mt_59, {{"Метан", 91.5, 88.5, 50}});
  RunAccuracy(w, TMethodType::mt_59);
  EXPECT_EQ(Flag(w, 0, kFlagDiv), 1);
  EXPECT_EQ(Cell(w, 0, kDiv), "3,0");
  EXPECT_EQ(Cell(w, 0, kNormDiv), "1,994");
  EXPECT_EQ(Slot(w, 0), "Расхождение между концентациями измерения превышает предел "
                        "воспроизводимости для компонентов: Метан");
  EXPECT_EQ(Verdict(w), kQualityBad);
}

TEST(QualityControl, ValuesAndCellsOfALine) {
  ControlWork w(TMethodType::mt_30, {{"2-Метилпропан", 2.5, 1.5, 2.25}});
  RunAccuracy(w, TMethodType::mt_30);
  EXPECT_EQ(Cell(w, 0, kName), "2-Метилпропан");
  EXPECT_EQ(Cell(w, 0, kBegin1), "2,5");
  EXPECT_EQ(Cell(w, 0, kBegin2), "1,5");
  EXPECT_EQ(Cell(w, 0, kConc), "2,0");
  EXPECT_EQ(Cell(w, 0, kControl), "2,25");
  // Repeatability failed (1 > 0.16): the line's measured flag and the
  // divergence list; trueness 0.25 > 0.18 as well.
  EXPECT_EQ(Flag(w, 0, kFlagConc), 1);
  EXPECT_EQ(Cell(w, 0, kDiv), "0,25");
  EXPECT_EQ(Cell(w, 0, kNormDiv), "0,18");
  EXPECT_EQ(Flag(w, 0, kFlagDiv), 1);

  // МИ ФР.1.31.2013.15152 leaves both analysis cells empty and shows the one
  // analysis as the measured value.
  ControlWork one(TMethodType::mt_15152, {{"Этан", 0.05, 0, 0.05}}, 1);
  RunAccuracy(one, TMethodType::mt_15152);
  EXPECT_EQ(Cell(one, 0, kBegin1), "");
  EXPECT_EQ(Cell(one, 0, kBegin2), "");
  EXPECT_EQ(Cell(one, 0, kConc), "0,05");
  EXPECT_EQ(Cell(one, 0, kNormDiv), "0,005");
}

TEST(QualityControl, NaturalGasMainComponentAndSingleAnalysis) {
  // The main component (MethaneIndex 0) carries only its values and mean; its
  // MixIndex is -1 and is never read.
  ControlWork w(TMethodType::mt_268_13,
                {{"Метан", 95, 95, 0, 0, 0}, {"Этан", 2, 2, 2, 3, 3, 0.2}, {"Гелий", 0.005, 0.005, 0.005}});
  for (auto& rec : w.recs) rec.MethaneIndex = 0;
  w.work.MixIndex[0] = -1;
  RunAccuracy(w, TMethodType::mt_268_13);
  EXPECT_EQ(Cell(w, 0, kConc), "95,0");
  EXPECT_EQ(Cell(w, 0, kControl), " -");
  EXPECT_EQ(Cell(w, 0, kDiv), " -");
  EXPECT_EQ(Cell(w, 0, kNormDiv), " -");
  EXPECT_EQ(Flag(w, 0, kFlagConc), 0);
  EXPECT_EQ(Flag(w, 0, kFlagControl), 0);
  // Этан: the certified error 0.2 (scaled by 0.95 for its last digit 2)
  // exceeds 0.02 * 2 + 0.00008; reported, the verdict stays positive.
  EXPECT_EQ(Slot(w, 0), "Погрешность компонента ГСО не соответствует пределу допускаемой "
                        "погрешности: Этан");
  EXPECT_EQ(Cell(w, 1, kNormDiv), "0,2201");
  // Гелий below 0.01 %: not done, " -" in both divergence cells.
  EXPECT_EQ(Slot(w, 2), "Контроль правильности измерений не проводился для компонентов: Гелий");
  EXPECT_EQ(Cell(w, 2, kDiv), " -");
  EXPECT_EQ(Cell(w, 2, kNormDiv), " -");
  EXPECT_EQ(Slot(w, 1), "");
  EXPECT_EQ(Verdict(w), kTruenessOk);

  // The oxygen variant: code 3, SingleAnalysis 0, one analysis record. Only
  // the analysis present is range-checked; no second value is made up.
  ControlWork ox(TMethodType::mt_268_13, {{"Кислород", 1.0, 0, 1.0}}, 1);
  RunAccuracy(ox, TMethodType::mt_268_13);
  EXPECT_EQ(Cell(ox, 0, kBegin1), "1,0");
  EXPECT_EQ(Cell(ox, 0, kBegin2), "");
  EXPECT_EQ(Flag(ox, 0, kFlagConc), 0);
  EXPECT_EQ(Slot(ox, 3), "");
  EXPECT_EQ(Verdict(ox), kTruenessOk);

  // Single-analysis mode takes the 268-16 rows: Этан's range starts at 0.0025.
  ControlWork single(TMethodType::mt_268_13, {{"Этан", 0.002, 0, 0.01}}, 1);
  single.work.SingleAnalysis = 1;
  RunAccuracy(single, TMethodType::mt_268_13);
  EXPECT_EQ(Flag(single, 0, kFlagConc), 0);   // mean 0.002 < 0.01: not done
  ControlWork single2(TMethodType::mt_268_13, {{"Этан", 0.02, 0, 0.002}}, 1);
  single2.work.SingleAnalysis = 1;
  RunAccuracy(single2, TMethodType::mt_268_13);
  EXPECT_EQ(Flag(single2, 0, kFlagConc), 0);
  EXPECT_EQ(Flag(single2, 0, kFlagControl), 1);   // 0.002 < 0.0025 (0.001 in the 268 rows)
  EXPECT_EQ(Slot(single2, 3), std::string(kRange) + "Этан");
  // Кислород has no 268-16 row.
  ControlWork single3(TMethodType::mt_268_13, {{"Кислород", 1.0, 0, 1.0}}, 1);
  single3.work.SingleAnalysis = 1;
  RunAccuracy(single3, TMethodType::mt_268_13);
  EXPECT_EQ(Slot(single3, 4), "Нет данных в М-МВИ-268-13 для компонентов: Кислород");
  EXPECT_EQ(Verdict(single3), kTruenessBad);
}

TEST(QualityControl, MethaneAboveItsBoundWidensMethaneAndRaisesCarbonMonoxide) {
  // Methane 5 % is checked against [0.00001, 100]; carbon monoxide after it
  // against [0.005, 12].
  ControlWork w(TMethodType::mt_15152,
                {{"Монооксид углерода", 0.003, 0, 0.003}, {"Метан", 5, 0, 5},
                 {"Монооксид углерода", 0.003, 0, 0.003}},
                1);
  RunAccuracy(w, TMethodType::mt_15152);
  EXPECT_EQ(Flag(w, 0, kFlagConc), 0);   // before methane: [0.0001, 12]
  EXPECT_EQ(Flag(w, 1, kFlagConc), 0);
  EXPECT_EQ(Flag(w, 1, kFlagControl), 0);
  EXPECT_EQ(Flag(w, 2, kFlagConc), 1);
  EXPECT_EQ(Flag(w, 2, kFlagControl), 1);
  EXPECT_EQ(Cell(w, 2, kDiv), "0,0");        // shown even when out of range
  EXPECT_EQ(Cell(w, 2, kNormDiv), " -");
  EXPECT_EQ(Slot(w, 3), std::string(kRange) + "Монооксид углерода");

  // A second operation starts again from [0.0001, 12].
  ControlWork again(TMethodType::mt_15152, {{"Метан", 0.05, 0, 0.05}, {"Монооксид углерода", 0.003, 0, 0.003}}, 1);
  RunAccuracy(again, TMethodType::mt_15152);
  EXPECT_EQ(Flag(again, 1, kFlagConc), 0);
  EXPECT_EQ(again.Byte(kFlagAt), 0);
}

TEST(QualityControl, LaboratoryQualityIndexSetsTheLimit) {
  struct Case {
    double q;
    const char* normDiv;
    uint8_t flag;
  } cases[] = {{10, "0,0052", 0}, {2, "0,00104", 1}};
  for (const auto& c : cases) {
    ControlWork w(TMethodType::mt_15152, {{"Этан", 0.05, 0, 0.052}}, 1);
    RunAccuracy(w, TMethodType::mt_15152, c.q);
    EXPECT_EQ(Cell(w, 0, kNormDiv), c.normDiv);
    EXPECT_EQ(Flag(w, 0, kFlagDiv), c.flag);
    EXPECT_EQ(w.Byte(kFlagAt), 0);
  }
}

TEST(QualityControl, ComponentsWithoutNormsAreNoData) {
  struct Case {
    TMethodType method;
    const char* sentence;
  } cases[] = {
      {TMethodType::mt_30, "Нет данных в МИ 01.11.30 для компонентов: "},
      {TMethodType::mt_59, "Нет данных в Р Газпром 5.9-2010  для компонентов: "},
      {TMethodType::mt_76, "Нет данных в МИ 01.11.76 для компонентов: "},
      {TMethodType::mt_268_13, "Нет данных в М-МВИ-268-13 для компонентов: "},
      {TMethodType::mt_269_13, "Нет данных в М-МВИ-269-13 для компонентов: "},
      {TMethodType::mt_15152, "Нет данных в МИ ФР.1.31.2013.15152 компонентов: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(vestra::MethodCaseName(c.method));
    // Аргон has no row anywhere; Этан gets a row byte beyond every table;
    // Пропан has no reference entry (LibIndex -1).
    ControlWork w(c.method, {{"Аргон", 1, 1, 1}, {"Этан", 1, 1, 1}, {"Пропан", 1, 1, 1}},
                  RecordsOf(c.method));
    auto& ethane = w.table[static_cast<std::size_t>(ControlWork::EntryOf("Этан"))];
    ethane.Row30 = ethane.Row36 = ethane.Row59 = ethane.Row268 = ethane.Row269 = 200;
    w.work.LibIndex[2] = -1;
    RunAccuracy(w, c.method);
    EXPECT_EQ(Slot(w, 4), std::string(c.sentence) + "Аргон, Этан, Пропан");
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(Cell(w, i, kDiv), " -");
      EXPECT_EQ(Cell(w, i, kNormDiv), " -");
      EXPECT_EQ(Flag(w, i, kFlagConc) | Flag(w, i, kFlagControl) | Flag(w, i, kFlagDiv), 0);
    }
    EXPECT_EQ(w.Byte(kFlagAt), 1);
  }
}

TEST(QualityControl, AnalysisRecordsBeyondThreeAreIgnored) {
  ControlWork w(TMethodType::mt_30, {{"2-Метилпропан", 2, 2, 2}}, 4);
  w.recs[2].ConcNorm[0] = 2;
  w.recs[3].ConcNorm[0] = 1000;
  w.recs[3].GradCount[0] = 0;
  RunAccuracy(w, TMethodType::mt_30);
  EXPECT_EQ(Cell(w, 0, kConc), "2,0");
  EXPECT_EQ(Slot(w, 1), "");
  EXPECT_EQ(w.Byte(kFlagAt), 0);
}

TEST(QualityControl, MissingSecondAnalysisCountsAsZero) {
  // The two-analysis methods given one record: the absent analysis is not
  // read; it counts as 0, out of range, so the verdict cannot be positive.
  ControlWork w(TMethodType::mt_76, {{"Этан", 2, 0, 2}}, 1);
  RunAccuracy(w, TMethodType::mt_76);
  EXPECT_EQ(Cell(w, 0, kBegin2), "");
  EXPECT_EQ(Flag(w, 0, kFlagConc), 1);
  EXPECT_EQ(w.Byte(kFlagAt), 1);
}
