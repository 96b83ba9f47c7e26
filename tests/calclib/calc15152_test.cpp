// The calculation of МИ ФР.1.31.2013.15152: ranges of the norm table with
// its methane rule, which lives for one call only, uncertainty texts, the
// first analysis alone, and the empty property blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calclib/core/librarycalc.h"
#include "tests/calclib/librarycalc_fixture.h"

using namespace calctest;

namespace {

// One table case: the names and first-analysis concentrations per line, the expected uncertainty
// text and range flag per line, and the expected no-data and range messages.
struct Case15152 {
  const char* what;
  std::vector<const char*> names;
  std::vector<double> conc;
  std::vector<const char*> expandError;  // per line, UTF-8
  std::vector<int> flag;
  const char* noData;   // szCalcMessage[0]
  const char* range;    // szCalcMessage[1]
};

// The cases cover methane's own range, the raised carbon monoxide bound, which applies only after
// methane's line, both range bounds, zero, and Азот, which has no norm row. The raised bound flags
// 0.001; the stored bound accepts it.
const Case15152 kCases[] = {
    {"methane inside its range", {"Метан"}, {0.05}, {"0,01"}, {0}, "", ""},
    {"methane above 0.1 % takes 100 % and raises the CO bound for a later line",
     {"Метан", "Монооксид углерода"}, {95, 0.001}, {"19,0", " -"}, {0, 1}, "",
     "Не соответствуют диапазону молярной доли компоненты: Монооксид углерода"},
    {"CO at 0.001 % with methane in its range", {"Метан", "Монооксид углерода"}, {0.05, 0.001},
     {"0,01", "0,00025"}, {0, 0}, "", ""},
    {"a CO line before the methane line keeps the stored bound", {"Монооксид углерода", "Метан"},
     {0.001, 95}, {"0,00025", "19,0"}, {0, 0}, "", ""},
    {"both bounds belong to the range, zero is outside", {"Этан", "Этан", "Этан"}, {0.00001, 0.1, 0},
     {"0,000002", "0,02", " -"}, {0, 0, 1}, "", "Не соответствуют диапазону молярной доли компоненты: Этан"},
    {"a component without a row for method 9", {"Азот", "Метан"}, {1.5, 0.05}, {" -", "0,01"}, {1, 0},
     "Нет данных в МИ ФР.1.31.2013.15152 для компонентов: Азот", ""},
};

}  // namespace

TEST(Calc15152, RangesUncertaintiesAndTheMethaneRule) {
  for (const Case15152& c : kCases) {
    SCOPED_TRACE(c.what);
    CalcFixture fx(TMethodType::mt_15152);
    fx.Components(c.names);
    // Each analysis is a pair of concentrations and uncertainties; only the first analysis is
    // given here, with no uncertainties.
    fx.Analyses({{c.conc, {}}});
    vestra::CalcControlCalc15152(&fx.work, TMethodType::mt_15152);
    // The output is a 5684-byte header, 177 bytes per line, then a 1342-byte block and a 490-byte
    // block.
    ASSERT_EQ(fx.out.Size(), 5684 + 177 * c.names.size() + 1342 + 490);
    EXPECT_EQ(fx.Byte(20), 9);
    // The line count is stored as an int32 at offset 1959.
    EXPECT_EQ(vestra::LoadAt<int32_t>(fx.out.Memory(), 1959), static_cast<int32_t>(c.names.size()));
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      const int line = static_cast<int>(i);
      EXPECT_EQ(fx.LineText(line, kName), c.names[i]);
      EXPECT_EQ(fx.LineText(line, kExpandError), c.expandError[i]) << i;
      EXPECT_EQ(fx.LineFlag(line, kFlagNormConc), c.flag[i]) << i;
    }
    EXPECT_EQ(fx.CalcMessage(0), c.noData);
    EXPECT_EQ(fx.CalcMessage(1), c.range);
  }
}

TEST(Calc15152, RaisedBoundLastsForOneCallOnly) {
  CalcFixture fx(TMethodType::mt_15152);
  fx.Components({"Метан", "Монооксид углерода"});
  fx.Analyses({{{95, 0.001}, {}}});
  vestra::CalcControlCalc15152(&fx.work, TMethodType::mt_15152);
  EXPECT_EQ(fx.LineFlag(1, kFlagNormConc), 1);
  // The second call has methane at 0.05, and carbon monoxide passes again. The raised bound
  // therefore does not carry over from the earlier call on the same fixture.
  fx.Analyses({{{0.05, 0.001}, {}}});
  vestra::CalcControlCalc15152(&fx.work, TMethodType::mt_15152);
  EXPECT_EQ(fx.LineFlag(1, kFlagNormConc), 0);
  EXPECT_EQ(fx.LineText(1, kExpandError), "0,00025");
  EXPECT_EQ(fx.CalcMessage(1), "");
}

TEST(Calc15152, FirstAnalysisOnlyAndEmptyFields) {
  CalcFixture fx(TMethodType::mt_15152);
  fx.Components({"Метан", "Водород"});
  // There are two analyses, but the concentration cells show only the first analysis: "0,05" and
  // "5,0", not 0.07 and 7.
  fx.Analyses({{{0.05, 5}, {}}, {{0.07, 7}, {}}});
  vestra::CalcControlCalc15152(&fx.work, TMethodType::mt_15152);
  EXPECT_EQ(fx.LineText(0, kConc), "0,05");
  EXPECT_EQ(fx.LineText(1, kConc), "5,0");
  EXPECT_EQ(fx.LineText(1, kExpandError), "1,1");
  // This method leaves the cells for both analyses, the difference, the limit and the three
  // fraction and mass cells empty.
  for (int line = 0; line < 2; ++line)
    for (std::size_t field : {kBegin1, kBegin2, kDivergence, kNormDivergence, kConcMol, kConcVol, kConcMas,
                              kMassGramm})
      EXPECT_EQ(fx.LineText(line, field), "") << field;
  // Both property blocks are zero bytes, every message slot but the first two empty.
  const std::size_t blocks = fx.ParamAt();
  for (std::size_t b = blocks; b < blocks + 1342 + 490; ++b) ASSERT_EQ(fx.Byte(b), 0) << b;
  EXPECT_EQ(fx.CalcMessage(2), "");
  EXPECT_EQ(fx.CalcMessage(3), "");
  for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(fx.PropMessage(slot), "");
}

TEST(Calc15152, ManyFailuresAreCutTo299Characters) {
  CalcFixture fx(TMethodType::mt_15152);
  std::vector<const char*> names(40, "Монооксид углерода");
  // The 22 names placed in front of the 40 carbon monoxide lines fill the no-data list past its
  // size.
  names.insert(names.begin(), {"2-Метилпентан", "3-Метилпентан", "2,2-Диметилбутан", "2,3-Диметилбутан",
                               "н-Нонан", "н-Декан", "1-Бутен", "цис-2-Бутен", "транс-2-Бутен",
                               "2-Метилпропен", "1-Пентен", "Пропадиен", "1,2-Бутадиен", "1,3-Бутадиен",
                               "Циклопентан", "Метилциклопентан", "Этилциклопентан", "Циклогексан",
                               "Метилциклогексан", "Этилциклогексан", "Бензол", "Толуол"});
  fx.Components(names);
  fx.Analyses({{std::vector<double>(names.size(), 50.0), {}}});
  vestra::CalcControlCalc15152(&fx.work, TMethodType::mt_15152);
  const std::string noData = vestra::W(fx.CalcMessage(0));
  // The no-data message is cut to 299 characters. Although 40 lines fail the range check, the
  // range message names carbon monoxide only once.
  EXPECT_EQ(noData.size(), 299u);
  EXPECT_EQ(fx.CalcMessage(1), "Не соответствуют диапазону молярной доли компоненты: Монооксид углерода");
}
