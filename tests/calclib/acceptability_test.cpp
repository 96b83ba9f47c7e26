// Acceptability control of every library, read back from the output stream
// at the offsets of INFORM_REPORT_CONTROL (3068 bytes) and its 103-byte lines
// (150-byte lines for МИ 01.11.76).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calclib/core/correct.h"
#include "controlwork_fixture.h"
#include "tests/calclib/casenames.h"

using controltest::ComponentDescription;
using controltest::ControlWork;

namespace {

// The report read back is a 3068-byte header followed by one fixed-size line per component.
// kCountAt holds the line count, read with w.Int, and kResultAt holds the verdict text. kFlagAt is
// the overall failure byte, and kSlotAt gives the five 300-byte message texts. The tests below use
// slot 1 for missing calibration, slot 2 for the point count, slot 3 for range, and slot 4 for
// components with no data.
constexpr std::size_t kHeader = 3068;
constexpr std::size_t kCountAt = 1958;
constexpr std::size_t kResultAt = 1962;
constexpr std::size_t kFlagAt = 2662;
constexpr std::size_t kSlotAt[5] = {1058, 1358, 1658, 2062, 2362};

// 103-byte line.
constexpr std::size_t kLine = 103;
// A 103-byte line holds a 25-byte name cell, then 15-byte number cells and three single flag
// bytes. For example, kFlagDiv at 102 is the line's last byte.
constexpr std::size_t kName = 0, kBegin1 = 25, kBegin2 = 40, kControl = 55, kFlag1 = 70,
                      kFlag2 = 71, kDiv = 72, kNormDiv = 87, kFlagDiv = 102;
// 150-byte line of МИ 01.11.76.
constexpr std::size_t kLine76 = 150;
// The МИ 01.11.76 line keeps the name and both analyses at the same offsets as the 103-byte line.
// It adds the mean, the certified value, and a second difference, limit and flag group measured
// against the certified value; k76FlagControlDiv at 149 is the last of its 150 bytes.
constexpr std::size_t k76Middle = 55, k76Control = 70, k76Flag1 = 85, k76Flag2 = 86,
                      k76FlagControl = 87, k76Div = 88, k76NormDiv = 103, k76FlagDiv = 118,
                      k76ControlDiv = 119, k76ControlNorm = 134, k76FlagControlDiv = 149;

// The verdict and message prefixes are compared byte for byte with what the library writes, so any
// change in spelling breaks the comparisons.
const char* const kOk = "Результат контроля приемлимости измерений удовлетворяет требованиям нормативов";
const char* const kBad = "Результат контроля приемлимости измерений не удовлетворяет требованиям нормативов";
// The library follows each prefix with the component names, joined by ", " in line order (see the
// "н-Пентан, Метан" check further down).
const char* const kRange = "Не соответствуют диапазону молярной доли компоненты: ";
const char* const kNoCal = "Отсутствует градуировка для компонентов: ";
const char* const kCount = "Количество градуировочных хроматограмм не равно трем для компонентов: ";

// Each test builds a ControlWork and passes the method code, so the library computes with the same
// method the work was built for.
void RunCorrect(ControlWork& w, TMethodType m) {
  w.Run([&](TYPE_DATA_ALL_DLL* p) { vestra::CalcControlCorrect(p, m); });
}

std::size_t LineSize(TMethodType m) { return m == TMethodType::mt_76 ? kLine76 : kLine; }

std::string Cell(const ControlWork& w, TMethodType m, int line, std::size_t field) {
  return w.Text(kHeader + LineSize(m) * line + field, field == kName ? 25 : 15);
}
// Flags are single bytes at the same address rule as the cells.
uint8_t Flag(const ControlWork& w, TMethodType m, int line, std::size_t field) {
  return w.Byte(kHeader + LineSize(m) * line + field);
}
std::string Slot(const ControlWork& w, int slot) { return w.Text(kSlotAt[slot], 300); }
std::string Verdict(const ControlWork& w) { return w.Text(kResultAt, 100); }

constexpr TMethodType kAll[] = {TMethodType::mt_30, TMethodType::mt_59, TMethodType::mt_76,
                                TMethodType::mt_15152};

// A value inside every library's range for Этан (15152: up to 0.1 %).
double EthaneValue(TMethodType m) { return m == TMethodType::mt_15152 ? 0.05 : 5; }

}  // namespace

TEST(Acceptability, FrameByMethodWithItsLineSize) {
  const std::vector<ComponentDescription> comps = {{"Метан", 90, 90, 90}, {"Этан", 5, 5, 5}, {"Азот", 1, 1, 1}};
  struct Case {
    TMethodType method;
    int lines;   // the third component was appended from the extra list
  } cases[] = {{TMethodType::mt_30, 2}, {TMethodType::mt_59, 2}, {TMethodType::mt_76, 2},
               {TMethodType::mt_15152, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(vestra::MethodCaseName(c.method));
    ControlWork w(c.method, comps);
    // With every record marked AddedCount = 1, only МИ ФР.1.31.2013.15152 writes the third
    // component as a line: 3 lines against 2 for the other methods.
    for (auto& rec : w.recs) rec.AddedCount = 1;
    // The stale bytes are written before the run, so the exact size check shows the library
    // replaces the stream's content instead of appending to it.
    w.out.Write("stale", 5);
    RunCorrect(w, c.method);
    ASSERT_EQ(w.out.Size(), kHeader + LineSize(c.method) * c.lines);
    EXPECT_EQ(w.Int(kCountAt), c.lines);
    // Byte 20 of the header carries the method code.
    EXPECT_EQ(w.Byte(20), static_cast<uint8_t>(c.method));
    EXPECT_EQ(Cell(w, c.method, 1, kName), "Этан");
    EXPECT_EQ(Slot(w, 0), "");
    if (c.method != TMethodType::mt_76) {
      EXPECT_EQ(Cell(w, c.method, 1, kControl), "");   // never written
    }
    // A second run on the same work must reproduce every byte, so nothing from the first run can
    // leak into the next one.
    const std::vector<uint8_t> first(w.out.Memory(), w.out.Memory() + w.out.Size());
    RunCorrect(w, c.method);
    EXPECT_EQ(std::vector<uint8_t>(w.out.Memory(), w.out.Memory() + w.out.Size()), first);
  }
}

TEST(Acceptability, ZeroInBothAnalysesIsNotARangeFinding) {
  for (TMethodType m : {TMethodType::mt_30, TMethodType::mt_59}) {
    SCOPED_TRACE(vestra::MethodCaseName(m));
    ControlWork w(m, {{"Метан", 0, 0}});
    RunCorrect(w, m);
    // A zero concentration sits inside the range here, so neither analysis flag nor the difference
    // flag is set.
    EXPECT_EQ(Flag(w, m, 0, kFlag1) | Flag(w, m, 0, kFlag2) | Flag(w, m, 0, kFlagDiv), 0);
    EXPECT_EQ(Cell(w, m, 0, kBegin1), "0,0");
    // Zero in both analyses leaves the difference and the limit as " -", and the range slot stays
    // empty.
    EXPECT_EQ(Cell(w, m, 0, kDiv), " -");
    EXPECT_EQ(Cell(w, m, 0, kNormDiv), " -");   // the limit is left unchecked
    EXPECT_EQ(Slot(w, 3), "");
    EXPECT_EQ(w.Byte(kFlagAt), 0);
    EXPECT_EQ(Verdict(w), kOk);
  }
  // МИ ФР.1.31.2013.15152 computes the limit 0 and finds it not exceeded.
  ControlWork w(TMethodType::mt_15152, {{"Метан", 0, 0}});
  RunCorrect(w, TMethodType::mt_15152);
  EXPECT_EQ(Cell(w, TMethodType::mt_15152, 0, kDiv), " -");
  EXPECT_EQ(Cell(w, TMethodType::mt_15152, 0, kNormDiv), "0,0");
  EXPECT_EQ(Flag(w, TMethodType::mt_15152, 0, kFlagDiv), 0);
  EXPECT_EQ(Verdict(w), kOk);
  // МИ 01.11.76 still holds the mean 0 against a certified 1 %: exceeded.
  const TMethodType m = TMethodType::mt_76;
  // The fourth value is the certified concentration; here the certified 1 % is compared with the
  // mean of 0.
  ControlWork w76(m, {{"Метан", 0, 0, 1.0}});
  RunCorrect(w76, m);
  EXPECT_EQ(Flag(w76, m, 0, k76Flag1) | Flag(w76, m, 0, k76Flag2) | Flag(w76, m, 0, k76FlagControl), 0);
  EXPECT_EQ(Cell(w76, m, 0, k76NormDiv), "0,0");
  // The certified-value difference is 1,0 against a limit of 0,0, so that flag alone sets the
  // overall failure byte and the negative verdict.
  EXPECT_EQ(Cell(w76, m, 0, k76ControlDiv), "1,0");
  EXPECT_EQ(Cell(w76, m, 0, k76ControlNorm), "0,0");
  EXPECT_EQ(Flag(w76, m, 0, k76FlagControlDiv), 1);
  EXPECT_EQ(Slot(w76, 3), "");
  EXPECT_EQ(w76.Byte(kFlagAt), 1);
  EXPECT_EQ(Verdict(w76), kBad);
}

TEST(Acceptability, Factor084NarrowsTheLimits) {
  // Mean 2 %: МИ 01.11.30 14 % * 2 / 100 = 0.28, with 0.84: 0.2352; the
  // difference 0.25 is accepted without the factor and rejected with it.
  // МИ 01.11.76: 11 % -> 0.22 / 0.1848 against 0.203125; the certified-value
  // limit 10 % -> 0.2 / 0.168.
  struct Case {
    TMethodType method;
    uint8_t coef;
    ComponentDescription comp;
    const char* normDiv;
    uint8_t flagDiv;
    const char* controlNorm;   // МИ 01.11.76 only
  } cases[] = {
      {TMethodType::mt_30, 0, {"2-Метилпропан", 2.125, 1.875}, "0,28", 0, nullptr},
      {TMethodType::mt_30, 1, {"2-Метилпропан", 2.125, 1.875}, "0,24", 1, nullptr},
      {TMethodType::mt_30, 2, {"2-Метилпропан", 2.125, 1.875}, "0,24", 1, nullptr},
      {TMethodType::mt_76, 0, {"Этан", 2.1015625, 1.8984375, 2}, "0,22", 0, "0,2"},
      {TMethodType::mt_76, 1, {"Этан", 2.1015625, 1.8984375, 2}, "0,18", 1, "0,17"},
      {TMethodType::mt_76, 2, {"Этан", 2.1015625, 1.8984375, 2}, "0,18", 1, "0,17"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(vestra::MethodCaseName(c.method, "Coef084", c.coef));
    ControlWork w(c.method, {c.comp});
    w.work.Coef084 = c.coef;
    RunCorrect(w, c.method);
    if (c.method == TMethodType::mt_76) {
      EXPECT_EQ(Cell(w, c.method, 0, k76NormDiv), c.normDiv);
      EXPECT_EQ(Flag(w, c.method, 0, k76FlagDiv), c.flagDiv);
      EXPECT_EQ(Cell(w, c.method, 0, k76ControlNorm), c.controlNorm);
    } else {
      EXPECT_EQ(Cell(w, c.method, 0, kDiv), "0,25");
      EXPECT_EQ(Cell(w, c.method, 0, kNormDiv), c.normDiv);
      EXPECT_EQ(Flag(w, c.method, 0, kFlagDiv), c.flagDiv);
    }
    // With a single line, the overall failure byte equals that line's difference flag.
    EXPECT_EQ(w.Byte(kFlagAt), c.flagDiv);
    EXPECT_EQ(Verdict(w), c.flagDiv ? kBad : kOk);
  }
}

TEST(Acceptability, BandEdgesBelongToTheLowerBand) {
  struct Case {
    TMethodType method;
    const char* name;
    double mean;
    const char* normDiv;
    const char* controlNorm;   // МИ 01.11.76 only
  } cases[] = {
      {TMethodType::mt_30, "Сульфид водорода", 0.1, "0,033", nullptr},   // 33 %, not 19 %
      {TMethodType::mt_30, "Сульфид водорода", 1.0, "0,19", nullptr},    // 19 %, not 14 %
      {TMethodType::mt_76, "Этан", 0.1, "0,033", "0,03"},                // 33 % and 30 %
      {TMethodType::mt_76, "Этан", 1.0, "0,15", "0,14"},                 // 15 % and 14 %
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.mean));
    // All three values equal the mean, so the difference is 0 and only the band that is chosen
    // shows in the limit cells.
    ControlWork w(c.method, {{c.name, c.mean, c.mean, c.mean}});
    RunCorrect(w, c.method);
    if (c.method == TMethodType::mt_76) {
      EXPECT_EQ(Cell(w, c.method, 0, k76NormDiv), c.normDiv);
      EXPECT_EQ(Cell(w, c.method, 0, k76ControlNorm), c.controlNorm);
    } else {
      EXPECT_EQ(Cell(w, c.method, 0, kNormDiv), c.normDiv);
    }
    EXPECT_EQ(Verdict(w), kOk);
  }
}

TEST(Acceptability, CalibrationListsAndACountFindingAlone) {
  for (TMethodType m : kAll) {
    SCOPED_TRACE(vestra::MethodCaseName(m));
    const double x = EthaneValue(m);
    // Without points in both analyses: named in both lists.
    ControlWork none(m, {{"Этан", x, x, x, 0, 0}});
    RunCorrect(none, m);
    EXPECT_EQ(Slot(none, 1), std::string(kNoCal) + "Этан");
    EXPECT_EQ(Slot(none, 2), std::string(kCount) + "Этан");
    // Missing calibration sets the overall failure byte; a count finding alone (the case below)
    // leaves it 0.
    EXPECT_EQ(none.Byte(kFlagAt), 1);
    EXPECT_EQ(Verdict(none), kBad);
    // Two points (or more than the five stored): the count list alone, and the
    // verdict stays positive.
    ControlWork count(m, {{"Этан", x, x, x, 2, 7}});
    RunCorrect(count, m);
    EXPECT_EQ(Slot(count, 1), "");
    EXPECT_EQ(Slot(count, 2), std::string(kCount) + "Этан");
    EXPECT_EQ(count.Byte(kFlagAt), 0);
    EXPECT_EQ(Verdict(count), kOk);
  }
}

TEST(Acceptability, HeavyComponentsAreExemptFromCalibrationChecksIn59Only) {
  // The trailing zeros give both components no calibration points.
  const std::vector<ComponentDescription> comps = {{"н-Пентан", 1, 1, 0, 0, 0}, {"Метан", 90, 90, 0, 0, 0}};
  ControlWork w(TMethodType::mt_59, comps);
  RunCorrect(w, TMethodType::mt_59);
  // Under Р Газпром 5.9-2010, н-Пентан is left out of both calibration lists. МИ 01.11.30 names it
  // first, in line order.
  EXPECT_EQ(Slot(w, 1), std::string(kNoCal) + "Метан");
  EXPECT_EQ(Slot(w, 2), std::string(kCount) + "Метан");

  ControlWork w30(TMethodType::mt_30, comps);
  RunCorrect(w30, TMethodType::mt_30);
  EXPECT_EQ(Slot(w30, 1), std::string(kNoCal) + "н-Пентан, Метан");
  EXPECT_EQ(Slot(w30, 2), std::string(kCount) + "н-Пентан, Метан");
}

TEST(Acceptability, LimitsOf76AreLeftOutOnlyWhenMeasuredAndCertifiedAreOutOfRange) {
  const TMethodType m = TMethodType::mt_76;
  struct Case {
    ComponentDescription comp;   // Этан: range [0.005, 55]
    uint8_t flag1, flagControl;
    const char* normDiv;
    const char* controlDiv;
    const char* controlNorm;
  } cases[] = {
      // Measured out, certified in: both limits computed (mean 56: 11 % ->
      // 6.16, 10 % -> 5.6), both exceeded.
      {{"Этан", 60, 52, 50}, 1, 0, "6,2", "6,0", "5,6"},
      // Measured and certified out: the limit cells stay " -".
      {{"Этан", 60, 52, 60}, 1, 1, " -", " -", " -"},
      // Measured in, certified out: computed.
      {{"Этан", 50, 50, 60}, 0, 1, "5,5", "10,0", "5,0"},
  };
  for (const auto& c : cases) {
    // The certified value is the only field that differs between the cases, so it identifies each
    // one in the failure trace.
    SCOPED_TRACE(c.comp.cert);
    ControlWork w(m, {c.comp});
    RunCorrect(w, m);
    EXPECT_EQ(Flag(w, m, 0, k76Flag1), c.flag1);
    EXPECT_EQ(Flag(w, m, 0, k76Flag2), 0);
    EXPECT_EQ(Flag(w, m, 0, k76FlagControl), c.flagControl);
    EXPECT_EQ(Cell(w, m, 0, k76NormDiv), c.normDiv);
    EXPECT_EQ(Cell(w, m, 0, k76ControlDiv), c.controlDiv);
    EXPECT_EQ(Cell(w, m, 0, k76ControlNorm), c.controlNorm);
    // A component out of range in both the measured and the certified value is still named only
    // once in the range list.
    EXPECT_EQ(Slot(w, 3), std::string(kRange) + "Этан");   // named once
    EXPECT_EQ(Verdict(w), kBad);
  }
  // The values of the line.
  ControlWork w(m, {{"Этан", 2.5, 1.5, 2.25}});
  RunCorrect(w, m);
  EXPECT_EQ(Cell(w, m, 0, kBegin1), "2,5");
  EXPECT_EQ(Cell(w, m, 0, kBegin2), "1,5");
  EXPECT_EQ(Cell(w, m, 0, k76Middle), "2,0");
  EXPECT_EQ(Cell(w, m, 0, k76Control), "2,25");
  EXPECT_EQ(Cell(w, m, 0, k76Div), "1,0");
}

TEST(Acceptability, Limit15152Is28PercentOfTheMeanAndMethaneWidens) {
  const TMethodType m = TMethodType::mt_15152;
  struct Case {
    ComponentDescription comp;
    const char* div;
    const char* normDiv;
    uint8_t flagDiv;
  } cases[] = {
      {{"Этан", 0.05, 0.04}, "0,01", "0,013", 0},    // 0.09 * 0.14 = 0.0126
      {{"Этан", 0.05, 0.03}, "0,02", "0,011", 1},    // 0.08 * 0.14 = 0.0112
  };
  for (const auto& c : cases) {
    ControlWork w(m, {c.comp});
    RunCorrect(w, m);
    EXPECT_EQ(Cell(w, m, 0, kDiv), c.div);
    EXPECT_EQ(Cell(w, m, 0, kNormDiv), c.normDiv);
    EXPECT_EQ(Flag(w, m, 0, kFlagDiv), c.flagDiv);
    EXPECT_EQ(Verdict(w), c.flagDiv ? kBad : kOk);
  }
  // Methane above 0.1 % in the second analysis widens methane's range to 100 %
  // and raises carbon monoxide's lower bound to 0.005 for the lines after it.
  ControlWork w(m, {{"Монооксид углерода", 0.003, 0.003}, {"Метан", 0.05, 5},
                    {"Монооксид углерода", 0.003, 0.003}});
  RunCorrect(w, m);
  EXPECT_EQ(Flag(w, m, 0, kFlag1) | Flag(w, m, 0, kFlag2), 0);
  EXPECT_EQ(Flag(w, m, 1, kFlag1) | Flag(w, m, 1, kFlag2), 0);
  EXPECT_EQ(Flag(w, m, 1, kFlagDiv), 1);   // 4.95 against 0.707
  EXPECT_EQ(Flag(w, m, 2, kFlag1), 1);
  EXPECT_EQ(Flag(w, m, 2, kFlag2), 1);
  EXPECT_EQ(Cell(w, m, 2, kNormDiv), " -");
  EXPECT_EQ(Slot(w, 3), std::string(kRange) + "Монооксид углерода");
}

TEST(Acceptability, ComponentsWithoutNormsAreNoData) {
  struct Case {
    TMethodType method;
    const char* sentence;
    const char* div;   // 30 and 59 show the difference before the row check
  } cases[] = {
      {TMethodType::mt_30, "Нет данных в МИ 01.11.30 для компонентов: ", "1,0"},
      {TMethodType::mt_59, "Нет данных в Р Газпром 5.9-2010 для компонентов: ", "1,0"},
      {TMethodType::mt_76, "Нет данных в МИ 01.11.76 для компонентов: ", " -"},
      {TMethodType::mt_15152, "Нет данных в МИ ФР.1.31.2013.15152 для компонентов: ", " -"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(vestra::MethodCaseName(c.method));
    // Аргон has no row; Этан's row byte lies beyond every table; Пропан has no
    // reference entry (LibIndex -1).
    ControlWork w(c.method, {{"Аргон", 1, 2, 1}, {"Этан", 1, 2, 1}, {"Пропан", 1, 2, 1}});
    // EntryOf gives Этан's index in the fixture's reference table. Row 200 lies past the norm
    // tables of every method.
    auto& ethane = w.table[static_cast<std::size_t>(ControlWork::EntryOf("Этан"))];
    ethane.Row30 = ethane.Row36 = ethane.Row59 = 200;
    // LibIndex[2] = -1 cuts the third line, Пропан, off from its reference entry.
    w.work.LibIndex[2] = -1;
    RunCorrect(w, c.method);
    // The three kinds of missing data all go into the same no-data list, in line order.
    EXPECT_EQ(Slot(w, 4), std::string(c.sentence) + "Аргон, Этан, Пропан");
    const std::size_t div = c.method == TMethodType::mt_76 ? k76Div : kDiv;
    const std::size_t normDiv = c.method == TMethodType::mt_76 ? k76NormDiv : kNormDiv;
    for (int i = 0; i < 3; ++i) {
      // МИ 01.11.30 and Р Газпром 5.9-2010 still write the difference of 2 − 1 = 1,0. МИ 01.11.76
      // and 15152 leave it " -", and the limit cell is " -" for every method.
      EXPECT_EQ(Cell(w, c.method, i, div), c.div);
      EXPECT_EQ(Cell(w, c.method, i, normDiv), " -");
    }
    EXPECT_EQ(Verdict(w), kBad);
  }
}

TEST(Acceptability, MissingSecondAnalysisCountsAsZero) {
  for (TMethodType m : kAll) {
    SCOPED_TRACE(vestra::MethodCaseName(m));
    const double x = EthaneValue(m);
    // The work is built with a last argument of 1 and has no second analysis, as the empty kBegin2
    // cell shows. The range check still takes that analysis as 0, which lies outside Этан's range.
    ControlWork w(m, {{"Этан", x, 0, x}}, 1);
    RunCorrect(w, m);
    EXPECT_EQ(Cell(w, m, 0, kBegin2), "");
    EXPECT_EQ(Slot(w, 3), std::string(kRange) + "Этан");
    EXPECT_EQ(Verdict(w), kBad);
  }
}
