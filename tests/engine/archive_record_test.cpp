// The archive row of an automatic calculation: record layout, component and
// property columns for the two line layouts, appended components and the
// guards on the column list and the texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/archiverecord.h"
#include "common/calcreport.h"
#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/fixedtext.h"
#include "common/packed.h"
#include "common/sysstate.h"
#include "engine/archive.h"
#include "engine/globals.h"
#include "engine/shellglobals.h"

namespace {

using vestra::Cp1251ToUtf8;
using vestra::FieldText;
using vestra::SetFieldText;
using vestra::W;

// One result line: a component name and its mole fraction text, as written by the engine.
struct Line {
  const char* name;
  const char* mol;
};

// A calculation result of `method` with the given lines and a property pair
// whose value cells name their row ("p<row>", "k<row>").
vestra::MemoryStream MakeResult(uint8_t method, const std::vector<Line>& lines, const char* place) {
  // Builds a calculation result and writes it into a memory stream with WriteCalcResult. Fill
  // hands that stream to FillArchiveRecord through work.StreamOut.
  vestra::CalcResult r;
  r.header.bMethodCode = method;
  SetFieldText(r.header.szPlace, W(place));
  for (const Line& l : lines) {
    INFORM_REPORT_CALC_ONECOMP line{};
    SetFieldText(line.Calc_szNameComp, W(l.name));
    SetFieldText(line.Calc_szConcMol, l.mol);
    // Deliberately different from Calc_szConcMol, so the expected values prove the archive takes
    // the mole fraction column.
    SetFieldText(line.Calc_szConc, "wrong");
    r.lines.push_back(line);
    // Keeps lines59 the same length as lines, with empty entries.
    r.lines59.push_back({});
  }
  // Each value cell names its row, for example "p18" for row 18. The expected property values show
  // which row each archive column was read from.
  for (int row = 0; row < kParamRows; ++row)
    SetFieldText(r.param[0].Rows[row].szValue[0], "p" + std::to_string(row));
  for (int row = 0; row < kKcalRows; ++row)
    SetFieldText(r.kcal[0].Rows[row].szValue[0], "k" + std::to_string(row));
  vestra::MemoryStream s;
  vestra::WriteCalcResult(s, r);
  return s;
}

ARCHIVE_COMP_LIST Columns(const std::vector<const char*>& names) {
  ARCHIVE_COMP_LIST c{};
  c.iCount = static_cast<int32_t>(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) SetFieldText(c.szName[i], W(names[i]));
  return c;
}

// TXT passes sizeof of the field, so it only works on arrays. On a pointer it would pass the
// pointer's size.
std::string U(const char* field, std::size_t n) { return Cp1251ToUtf8(FieldText(field, n)); }
#define TXT(f) U(f, sizeof(f))

class ArchiveRecordTest : public ::testing::Test {
 protected:
  // These values show up in the expected record: ContractHour 10 becomes bControlHour, model code
  // 3 becomes "Хроматограф, модель 3", and the clock value 46000.5 is stored at offset 3653.
  void SetUp() override {
    std::memset(&general_, 0, sizeof general_);
    general_.ContractHour = 10;
    SetFieldText(general_.Plant, W("Газовый завод"));
    SetFieldText(general_.Station, W("Цех 2"));
    vestra::GeneralState = &general_;
    vestra::ChromModelCode = 3;
    vestra::SetClockForTests([] { return 46000.5; });
  }
  // GeneralState points into this fixture, so it is reset before the fixture is destroyed. The
  // added count and the clock are reset so that later tests start from their defaults.
  void TearDown() override {
    vestra::GeneralState = nullptr;
    vestra::AddedComponentCount = 0;
    vestra::SetClockForTests({});
  }

  INFORM_ARCHIVE Fill(uint8_t method, const std::vector<Line>& lines, ARCHIVE_COMP_LIST& columns,
                      int added, const char* place = "Место отбора: Скважина 7") {
    vestra::MemoryStream out = MakeResult(method, lines, place);
    TYPE_DATA_ALL_DLL work{};
    work.StreamOut = &out;
    vestra::AddedComponentCount = added;
    INFORM_ARCHIVE a;
    // Filling with 0x5A makes any byte that FillArchiveRecord leaves unwritten stand out. The
    // no-result test expects zeros instead.
    std::memset(&a, 0x5A, sizeof a);
    EXPECT_TRUE(vestra::FillArchiveRecord(work, columns, a));
    return a;
  }

  SYSSTATE_GENERAL general_;
};

TEST_F(ArchiveRecordTest, LayoutOffsets) {
  // Offsets written out by hand from the record's table.
  EXPECT_EQ(sizeof(INFORM_ARCHIVE), 4411u);
  EXPECT_EQ(offsetof(INFORM_ARCHIVE, szConstComp), 732u);
  EXPECT_EQ(offsetof(INFORM_ARCHIVE, iMaxRowParam), 1149u);
  EXPECT_EQ(offsetof(INFORM_ARCHIVE, szValues), 3661u);
  EXPECT_EQ(sizeof(ARCHIVE_COMP_LIST), 1254u);
}

TEST_F(ArchiveRecordTest, ColumnsForBothLineLayoutsWithAppendedComponents) {
  const std::vector<Line> lines = {{"Метан", "90,12"}, {"Этан", "4,01"}, {"Азот", "1,5"},
                                   {"Сульфид водорода", "0,30"}, {"Вода", "0,012"}};
  for (uint8_t method : {uint8_t{2}, uint8_t{3}}) {
    SCOPED_TRACE(int{method});
    // Calibration components in block order; "Пропан" was not identified.
    ARCHIVE_COMP_LIST columns = Columns({"МЕТАН", "Пропан", "Этан", "Азот"});
    // added = 2 marks the last two result lines as appended components. They are listed in
    // szConstComp and added to the column list, so iCount goes from 4 to 6.
    const INFORM_ARCHIVE a = Fill(method, lines, columns, 2);
    EXPECT_EQ(TXT(a.szChromat), "Хроматограф, модель 3");
    EXPECT_EQ(TXT(a.szVersion), "CorvanixWin");
    // Only the text after the colon is kept, with its leading space.
    EXPECT_EQ(TXT(a.szPlace), " Скважина 7");
    EXPECT_EQ(TXT(a.szConstComp), "Сульфид водорода, Вода");
    EXPECT_EQ(a.bControlHour, 10);
    EXPECT_EQ(TXT(a.szPlant), "Газовый завод");
    EXPECT_EQ(TXT(a.szStation), "Цех 2");
    EXPECT_EQ(TXT(a.szNameFile), "");
    EXPECT_EQ(a.bArchiveType, 0);
    EXPECT_EQ(vestra::LoadAt<double>(&a, 1133), 0.0);
    EXPECT_EQ(vestra::LoadAt<double>(&a, 1141), 0.0);
    EXPECT_EQ(vestra::LoadAt<double>(&a, 3653), 46000.5);
    EXPECT_EQ(int32_t{columns.iCount}, 6);
    // 16 = 6 component columns + 10 property columns.
    EXPECT_EQ(int32_t{a.iMaxRowParam}, 16);

    const char* names[] = {"МЕТАН", "Пропан", "Этан", "Азот", "Сульфид водорода", "Вода"};
    // "Пропан" has no result line and gets "0". "МЕТАН" still gets Метан's 90,12, while its column
    // keeps the list's spelling.
    const char* values[] = {"90,12", "0", "4,01", "1,5", "0,30", "0,012"};
    for (int w = 0; w < 6; ++w) {
      EXPECT_EQ(TXT(a.szNameRows[w]), names[w]) << w;
      EXPECT_EQ(TXT(a.szSizeRows[w]), "мол.доля,%") << w;
      EXPECT_EQ(TXT(a.szValues[w]), values[w]) << w;
    }
    struct Prop {
      const char* header;
      const char* unit;
      const char* value;
    } props[] = {{"Плотность\r\nотносит.", "", "p18"}, {"Плотность", "кг/м3", "p19"},
                 {"Тепл.сгор.\r\nвысшая", "МДж/м3", "p16"}, {"Тепл.сгор.\r\nнизшая", "МДж/м3", "p17"},
                 {"Число Воббе\r\nвысшее", "МДж/м3", "p20"}, {"Число Воббе\r\nнизшее", "МДж/м3", "p21"},
                 {"Тепл.сгор.\r\nвысшая", "ккал/м3", "k4"}, {"Тепл.сгор.\r\nнизшая", "ккал/м3", "k5"},
                 {"Число Воббе\r\nвысшее", "ккал/м3", "k6"}, {"Число Воббе\r\nнизшее", "ккал/м3", "k7"}};
    for (int k = 0; k < 10; ++k) {
      EXPECT_EQ(TXT(a.szNameRows[6 + k]), props[k].header) << k;
      EXPECT_EQ(TXT(a.szSizeRows[6 + k]), props[k].unit) << k;
      EXPECT_EQ(TXT(a.szValues[6 + k]), props[k].value) << k;
    }
    for (int w = 16; w < kArchiveColumns; ++w) {
      EXPECT_EQ(TXT(a.szValues[w]), "0") << w;
      EXPECT_EQ(TXT(a.szNameRows[w]), "") << w;
    }
  }
}

TEST_F(ArchiveRecordTest, NoAppendedComponentsAndPlaceWithoutColon) {
  ARCHIVE_COMP_LIST columns = Columns({"Метан"});
  const INFORM_ARCHIVE a = Fill(3, {{"Метан", "99,9"}}, columns, 0, "Скважина");
  EXPECT_EQ(TXT(a.szConstComp), "");
  // 11 = the single component column + 10 property columns. With no colon, the whole place text is
  // kept.
  EXPECT_EQ(int32_t{a.iMaxRowParam}, 11);
  EXPECT_EQ(TXT(a.szPlace), "Скважина");
}

TEST_F(ArchiveRecordTest, ColumnGuards) {
  // 48 calibration components and 5 appended ones: the list stops at 50
  // names, the row shows 40 component columns and its 10 properties.
  std::vector<std::string> owned;
  for (int i = 0; i < 48; ++i) owned.push_back("Компонент номер " + std::to_string(i));
  std::vector<const char*> names;
  for (const auto& n : owned) names.push_back(n.c_str());
  ARCHIVE_COMP_LIST columns = Columns(names);
  std::vector<Line> lines = {{"Компонент номер 0", "1"}};
  const char* added[] = {"Добавленный компонент 1", "Добавленный компонент 2", "Добавленный компонент 3",
                         "Добавленный компонент 4", "Добавленный компонент 5"};
  for (const char* n : added) lines.push_back({n, "0,1"});
  const INFORM_ARCHIVE a = Fill(3, lines, columns, 5);
  EXPECT_EQ(int32_t{columns.iCount}, 50);
  // 48 + 5 would be 53 names, but the list stops at 50, so only the first two appended names fit.
  EXPECT_EQ(TXT(columns.szName[49]), "Добавленный компонент 2");
  // 40 component columns plus 10 properties make 50. Column 40 is already the first property, as
  // the next checks show.
  EXPECT_EQ(int32_t{a.iMaxRowParam}, 50);
  EXPECT_EQ(TXT(a.szValues[0]), "1");
  EXPECT_EQ(TXT(a.szNameRows[39]), "Компонент номер 39");
  EXPECT_EQ(TXT(a.szNameRows[40]), "Плотность\r\nотносит.");
  EXPECT_EQ(TXT(a.szValues[49]), "k7");
  // The appended names are all listed in szConstComp, cut to 199 characters.
  EXPECT_EQ(FieldText(a.szConstComp).size(), 5 * 23 + 4 * 2u);

  // A damaged count is clamped; texts longer than their fields are cut.
  ARCHIVE_COMP_LIST bad = Columns({"Метан"});
  bad.iCount = 5000;
  std::vector<Line> many;
  // Ten names joined would take 10 × 23 + 9 × 2 = 248 characters, more than 199, so szConstComp is
  // cut.
  for (int i = 0; i < 10; ++i) many.push_back({"Добавленный компонент 1", "0,1"});
  const INFORM_ARCHIVE b = Fill(3, many, bad, 10);
  EXPECT_EQ(int32_t{bad.iCount}, 50);
  EXPECT_EQ(int32_t{b.iMaxRowParam}, 50);
  EXPECT_EQ(FieldText(b.szConstComp).size(), 199u);
}

TEST_F(ArchiveRecordTest, NoResultLeavesTheRecordZero) {
  // An empty stream holds no result, so FillArchiveRecord returns false. The checks below show
  // that it still overwrote the 0x5A fill with zeros.
  vestra::MemoryStream empty;
  TYPE_DATA_ALL_DLL work{};
  work.StreamOut = &empty;
  ARCHIVE_COMP_LIST columns = Columns({"Метан"});
  INFORM_ARCHIVE a;
  std::memset(&a, 0x5A, sizeof a);
  EXPECT_FALSE(vestra::FillArchiveRecord(work, columns, a));
  EXPECT_EQ(TXT(a.szChromat), "");
  EXPECT_EQ(int32_t{a.iMaxRowParam}, 0);
}

}  // namespace
