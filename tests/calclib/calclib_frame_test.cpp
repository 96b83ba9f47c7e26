// The library frame: message texts, the input records of an operation, the
// guarded look-ups and the result shapes against the record layouts.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "calclib/core/comptable.h"
#include "calclib/core/libframe.h"
#include "calclib/core/numtext.h"
#include "common/calcreport.h"
#include "common/controlreport.h"
#include "common/cp1251.h"

using vestra::MessageText;
using vestra::W;

// Add keeps each name only once, so the second Этан and Пропан are dropped. Finish returns empty
// text while nothing has been added. Once something has, it returns the sentence followed by the
// names joined by ", ".
TEST(MessageText, NamesEachComponentOnceJoinedByCommas) {
  MessageText m(W("Отсутствует градуировка для компонентов: "));
  EXPECT_EQ(m.Finish(), "");  // never failed: empty slot
  m.Add(W("Этан"));
  m.Add(W("Пропан"));
  m.Add(W("Этан"));
  m.Add(W("Пропан"));
  m.Add(W("Азот"));
  EXPECT_EQ(vestra::Cp1251ToUtf8(m.Finish()),
            "Отсутствует градуировка для компонентов: Этан, Пропан, Азот");

  // A check that names a component once per failing band.
  MessageText bands(W("Не удовлетворяют: "));
  // AddRepeated does not drop a name already present, so the same name appears once per call.
  bands.AddRepeated(W("Этан"));
  bands.AddRepeated(W("Этан"));
  EXPECT_EQ(vestra::Cp1251ToUtf8(bands.Finish()), "Не удовлетворяют: Этан, Этан");

  // A sentence that stands alone.
  MessageText alone(W("Молярная доля азота откорректирована на воздух"));
  // Fail marks the message as failed without naming anything, so Finish gives the sentence alone
  // with no separator after it.
  alone.Fail();
  EXPECT_EQ(vestra::Cp1251ToUtf8(alone.Finish()), "Молярная доля азота откорректирована на воздух");
}

// The cases fix where the cut falls. The 10-character sentence plus a 288-character name gives 298
// characters, uncut. A 289-character name gives exactly 299, and any longer name is cut to 299.
TEST(MessageText, IsCutTo299CharactersInItsSlot) {
  const std::string sentence = "Sentence: ";   // 10 characters
  struct Case {
    std::size_t nameLength;   // one name of this many characters
    std::size_t expected;
  } cases[] = {{288, 298}, {289, 299}, {290, 299}, {500, 299}};
  for (const auto& c : cases) {
    MessageText m(sentence);
    m.Add(std::string(c.nameLength, 'x'));
    EXPECT_EQ(m.Finish().size(), c.expected) << c.nameLength;
  }
  // Many names: cut inside a name, and the slot keeps its terminator.
  MessageText many(W("Нет данных в МИ 01.11.30 для компонентов: "));
  // Ten names of five characters, fifty of six and their ", " separators come to far more than 299
  // characters, so the cut falls inside a name.
  for (int i = 0; i < 60; ++i) many.Add("Comp" + std::to_string(i));
  char slot[300];
  // Filling the slot with 'z' beforehand shows that StoreInto writes the terminator at index 299
  // itself instead of relying on a zeroed buffer.
  std::memset(slot, 'z', sizeof slot);
  many.StoreInto(slot);
  EXPECT_EQ(vestra::FieldText(slot).size(), 299u);
  EXPECT_EQ(slot[299], '\0');
  // The slot begins with exactly the text Finish returns, so storing and finishing cut the same
  // way.
  EXPECT_EQ(vestra::FieldText(slot).substr(0, many.Finish().size()), many.Finish());
}

// Each method code has its own sentence and designation. The texts are CP1251, so they are
// converted to UTF-8 before comparing.
TEST(LibFrame, MethodTextsOfEveryCode) {
  EXPECT_EQ(vestra::Cp1251ToUtf8(vestra::NoDataSentence(TMethodType::mt_30)),
            "Нет данных в МИ 01.11.30 для компонентов: ");
  EXPECT_EQ(vestra::Cp1251ToUtf8(vestra::NoDataSentence(TMethodType::mt_59)),
            "Нет данных в Р Газпром 5.9-2010 для компонентов: ");
  EXPECT_EQ(vestra::Cp1251ToUtf8(vestra::NoDataSentence(TMethodType::mt_15152)),
            "Нет данных в МИ ФР.1.31.2013.15152 для компонентов: ");
  EXPECT_EQ(vestra::Cp1251ToUtf8(vestra::MethodDesignation(TMethodType::mt_14306)),
            "МИ ФР.1.31.2013.14306");
  // A code outside the listed ones gives an empty designation instead of failing.
  EXPECT_EQ(vestra::MethodDesignation(static_cast<TMethodType>(10)), "");
}

TEST(LibFrame, ResultShapesMatchTheRecords) {
  using vestra::LibOperation;
  using vestra::ShapeOf;
  // A ResultShape carries three numbers: the header size, the offset of the component count inside
  // the header, and the size of one component line.
  auto check = [](vestra::ResultShape s, std::size_t header, std::size_t count, std::size_t line) {
    EXPECT_EQ(s.headerSize, header);
    EXPECT_EQ(s.countOffset, count);
    EXPECT_EQ(s.lineSize, line);
  };
  const auto m30 = TMethodType::mt_30;
  check(ShapeOf(LibOperation::Calc, m30), sizeof(INFORM_REPORT_CALC),
        offsetof(INFORM_REPORT_CALC, iCountComp), sizeof(INFORM_REPORT_CALC_ONECOMP));
  check(ShapeOf(LibOperation::Grad, m30), sizeof(INFORM_REPORT_GRAD),
        offsetof(INFORM_REPORT_GRAD, iCountComp), sizeof(INFORM_REPORT_GRAD_ONECOMP));
  check(ShapeOf(LibOperation::Accuracy, m30), sizeof(INFORM_REPORT_ACCURACY),
        offsetof(INFORM_REPORT_ACCURACY, iCountComp), sizeof(INFORM_REPORT_ACCURACY_ONECOMP));
  check(ShapeOf(LibOperation::Correct, m30), sizeof(INFORM_REPORT_CONTROL),
        offsetof(INFORM_REPORT_CONTROL, iCountComp), sizeof(INFORM_REPORT_CONTROL_ONECOMP));
  // For the method 76 correction the header size and count offset are written as literals, while
  // the line size still comes from its own 76 record.
  check(ShapeOf(LibOperation::Correct, TMethodType::mt_76), 3068, 1958,
        sizeof(INFORM_REPORT_CONTROL_76_ONECOMP));
  check(ShapeOf(LibOperation::FirstGrad, m30), sizeof(INFORM_REPORT_FIRSTGRAD),
        offsetof(INFORM_REPORT_FIRSTGRAD, iCountComp), sizeof(INFORM_REPORT_FIRSTGRAD_ONECOMP));
  check(ShapeOf(LibOperation::StabGrad, m30), sizeof(INFORM_REPORT_STABGRAD),
        offsetof(INFORM_REPORT_STABGRAD, iCountComp), sizeof(INFORM_REPORT_STABGRAD_ONECOMP));
}

namespace {

struct InputFixture {
  vestra::MemoryStream in;
  TYPE_DATA_ALL_DLL work{};
  InputFixture() { work.StreamIn = &in; }
  // Only the two counts and the first component name are set; everything else in the record stays
  // zeroed.
  void Add(int32_t compCount, int32_t addedCount, const char* firstName = "A") {
    TYPE_DATA_CHROM_DLL rec{};
    rec.CompCount = compCount;
    rec.AddedCount = addedCount;
    vestra::SetFieldText(rec.CompName[0], firstName);
    in.WriteRecord(rec);
  }
};

}  // namespace

// A trailing partial record is not counted, so Count is 2. LineCount(false) leaves out the
// AddedCount appended lines (4 − 1 = 3), and LineCount(true) includes them. LineName reads the
// last whole record.
TEST(AnalysisInput, CountsWholeRecordsAndIgnoresThoseBeyondThree) {
  InputFixture fx;
  fx.Add(4, 1, "first");
  fx.Add(4, 1, "second");
  fx.in.Write("partial", 7);  // not a whole record
  {
    vestra::AnalysisInput in(fx.work);
    EXPECT_EQ(in.Count(), 2);
    EXPECT_EQ(in.LineCount(false), 3);
    EXPECT_EQ(in.LineCount(true), 4);
    EXPECT_EQ(in.LineName(0), "second");  // the last record read
  }
  fx.in.Clear();
  // Five records are written and only the third is named "third". By default at most three are
  // read, so the third is the last one read. A limit of 10 passed to the constructor admits all
  // five.
  for (int j = 0; j < 5; ++j) fx.Add(2, 0, j == 2 ? "third" : "other");
  vestra::AnalysisInput in(fx.work);
  EXPECT_EQ(in.Count(), 3);
  EXPECT_EQ(in.LineName(0), "third");
  EXPECT_EQ(vestra::AnalysisInput(fx.work, 10).Count(), 5);
}

TEST(AnalysisInput, ClampsCountsToTheArrays) {
  // Component counts are clamped to 0..100 and negative appended counts count as none. An appended
  // count above the component count leaves no ordinary lines, and at most ten are appended, so
  // 100/40 gives 90 and 100.
  struct Case {
    int32_t comp, added;
    int lines, linesWithAdded;
  } cases[] = {
      {4, 1, 3, 4}, {150, 0, 100, 100}, {-3, 0, 0, 0}, {5, -1, 5, 5},
      {5, 9, 0, 5},  // more appended than components
      {100, 40, 90, 100},  // at most ten appended components
  };
  for (const auto& c : cases) {
    InputFixture fx;
    fx.Add(c.comp, c.added);
    vestra::AnalysisInput in(fx.work);
    EXPECT_EQ(in.LineCount(false), c.lines) << c.comp << "/" << c.added;
    EXPECT_EQ(in.LineCount(true), c.linesWithAdded) << c.comp << "/" << c.added;
  }
  InputFixture none;
  // An empty stream reports Empty, zero lines and an empty name instead of failing.
  vestra::AnalysisInput empty(none.work);
  EXPECT_TRUE(empty.Empty());
  EXPECT_EQ(empty.LineCount(false), 0);
  EXPECT_EQ(empty.LineName(0), "");
}

TEST(AnalysisInput, LineNamesHoldAtMost24Characters) {
  InputFixture fx;
  // A 30-character name comes back as its first 24 characters.
  fx.Add(1, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
  vestra::AnalysisInput in(fx.work);
  EXPECT_EQ(in.LineName(0), "ABCDEFGHIJKLMNOPQRSTUVWX");
  // Indices outside the lines, above or below, give an empty name rather than reading past the
  // array.
  EXPECT_EQ(in.LineName(100), "");
  EXPECT_EQ(in.LineName(-1), "");
}

TEST(LibFrame, GuardedLookUps) {
  TYPE_DATA_ALL_DLL work{};
  unsigned char table[62 * 163] = {};
  work.CompProperty = reinterpret_cast<TYPE_COMP_PROPERTY*>(table);
  work.LibIndex[0] = 5;
  work.LibIndex[1] = -1;
  work.LibIndex[2] = 62;
  work.LibIndex[3] = 61;
  // LibEntryIndex passes through stored indices from 0 to 61. Negative ones, 62 and a component
  // position of 100 all give -1.
  EXPECT_EQ(vestra::LibEntryIndex(work, 0), 5);
  EXPECT_EQ(vestra::LibEntryIndex(work, 1), -1);
  EXPECT_EQ(vestra::LibEntryIndex(work, 2), -1);
  EXPECT_EQ(vestra::LibEntryIndex(work, 3), 61);
  EXPECT_EQ(vestra::LibEntryIndex(work, 100), -1);

  TYPE_DATA_MIX_DLL mix{};
  mix.MixCount = 3;
  mix.MixConc[0] = 1.5;
  mix.MixConc[2] = 7.25;
  mix.MixConc[3] = 99;  // beyond MixCount
  work.MixIndex[0] = 2;
  work.MixIndex[1] = -1;
  work.MixIndex[2] = 3;
  work.MixIndex[3] = 0;
  // CertifiedValue follows MixIndex into MixConc. Index 2 gives 7.25 and index 0 gives 1.5. A -1
  // index, an index equal to MixCount (3) and a null mixture give 0, so the 99 in slot 3 is never
  // read.
  EXPECT_EQ(vestra::CertifiedValue(work, &mix, 0), 7.25);
  EXPECT_EQ(vestra::CertifiedValue(work, &mix, 1), 0.0);
  EXPECT_EQ(vestra::CertifiedValue(work, &mix, 2), 0.0);
  EXPECT_EQ(vestra::CertifiedValue(work, &mix, 3), 1.5);
  EXPECT_EQ(vestra::CertifiedValue(work, nullptr, 3), 0.0);
  // Raising MixCount to 1000 still gives 0 for index 150, so MixCount is not the only bound
  // applied.
  mix.MixCount = 1000;
  work.MixIndex[0] = 150;
  EXPECT_EQ(vestra::CertifiedValue(work, &mix, 0), 0.0);

  // Point counts are clipped to 0..5: 3 stays 3, 10 becomes 5, -2 becomes 0.
  EXPECT_EQ(vestra::UsableGradPoints(3), 3);
  EXPECT_EQ(vestra::UsableGradPoints(10), 5);
  EXPECT_EQ(vestra::UsableGradPoints(-2), 0);
}

// A zero divisor, even with a zero dividend, yields a value that FormatNumberText prints as " -"
// instead of a number.
TEST(LibFrame, GuardedRatioShowsNoValueForAZeroDivisor) {
  EXPECT_EQ(vestra::GuardedRatio(3.0, 2.0), 1.5);
  char cell[15];
  vestra::FormatNumberText(4, vestra::GuardedRatio(3.0, 0.0), cell);
  EXPECT_STREQ(cell, " -");
  vestra::FormatNumberText(4, vestra::GuardedRatio(0.0, 0.0), cell);
  EXPECT_STREQ(cell, " -");
}

// The expected row depends on the method code and, for 268_13 and 269_13, on SingleAnalysis:
// Кислород under 268_13 is row 14 with it off and 0 with it on.
TEST(LibFrame, RowByteOfEachMethodCode) {
  // Reference entries: 7 "2,2-Диметилпропан", 17 "Этилен", 45 "Монооксид
  // углерода", 52 "Кислород", 60 "C7+".
  struct Case {
    TMethodType code;
    uint8_t single;
    int entry;
    int row;
  } cases[] = {
      {TMethodType::mt_30, 0, 60, 9},      {TMethodType::mt_30, 0, 7, 0},
      {TMethodType::mt_36, 0, 7, 7},       {TMethodType::mt_59, 0, 7, 8},
      {TMethodType::mt_268_13, 0, 52, 14}, {TMethodType::mt_268_13, 1, 52, 0},
      {TMethodType::mt_269_13, 1, 52, 18}, {TMethodType::mt_268_16, 0, 7, 6},
      {TMethodType::mt_76, 0, 17, 0},      {TMethodType::mt_15152, 0, 45, 0},
  };
  // A copy of the reference table is used so that the Row36 patch below does not change the shared
  // table.
  std::vector<TYPE_COMP_PROPERTY> table(vestra::kComponentTable, vestra::kComponentTable + 62);
  TYPE_DATA_ALL_DLL work{};
  work.CompProperty = table.data();
  for (const auto& c : cases) {
    work.SingleAnalysis = c.single;
    work.LibIndex[0] = c.entry;
    EXPECT_EQ(vestra::ComponentRowByte(work, c.code, 0), c.row)
        << static_cast<int>(c.code) << " entry " << c.entry;
  }
  // After the start-up patch for method 9, Монооксид углерода has Row36 10.
  table[45].Row36 = 10;
  // After the patch method 15152 reports 10, so it takes the row from Row36.
  work.LibIndex[0] = 45;
  EXPECT_EQ(vestra::ComponentRowByte(work, TMethodType::mt_15152, 0), 10);
  // An index of -1 or 62 gives row 0 instead of reading outside the table.
  work.LibIndex[0] = -1;
  EXPECT_EQ(vestra::ComponentRowByte(work, TMethodType::mt_15152, 0), 0);
  work.LibIndex[0] = 62;
  EXPECT_EQ(vestra::ComponentRowByte(work, TMethodType::mt_15152, 0), 0);
}
