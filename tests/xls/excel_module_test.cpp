// The protocol writer's shared part: the number-text rules, its fonts and
// formats, WriteValueCell and WriteTextLines as xlrd reads them, the
// reference-data protocol, kinds without a protocol, and a failed save.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/fixedtext.h"
#include "printer/excel/excelmodule.h"
#include "printer/excel/cellnumber.h"
#include "printer/xls/xlsfile.h"
#include "readers.h"
#include "support/tempfolder.h"

namespace {

using namespace vestra;

// Exact match against whole dump lines.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}
// Both macros print the line they looked for, so a failure shows which line was missing or
// unexpected.
#define EXPECT_LINE(lines, text) EXPECT_TRUE(Has(lines, text)) << "missing: " << (text)
#define EXPECT_NO_LINE(lines, text) EXPECT_FALSE(Has(lines, text)) << "unexpected: " << (text)

// Runs the xlrd dump of a saved workbook. A dump failure is recorded as a test failure and
// whatever lines were collected are still returned, so later line checks fail as well.
std::vector<std::string> Dump(const std::string& path) {
  std::vector<std::string> lines;
  std::string failure;
  EXPECT_TRUE(xlstest::XlrdDump({path}, lines, &failure)) << failure;
  return lines;
}

// ---- number texts -------------------------------------------------------------

TEST(ExcelNumberText, StrictParsingWithCommaOrPointAndAnOptionalExponent) {
  // Each text gives its expected answers under the clean rule, under the raw rule and from
  // TextToFloat. A comma or point decimal, a sign, an exponent and surrounding spaces are
  // accepted. The raw rule rejects "±" and tab or CR. The empty text counts as a number with value
  // 0, and any rejected text, including an overflowing exponent, converts to 0.
  const struct {
    const char* text;
    bool cleanIsNumber;   // IsNumberText(text, true)
    bool rawIsNumber;     // IsNumberText(text, false), as method 2 asks
    double value;         // TextToFloat(text)
  } cases[] = {
      {"12,34", true, true, 12.34},
      {"12.34", true, true, 12.34},
      {" -", false, false, 0},
      {"-", false, false, 0},
      {"", true, true, 0},
      {"±0,12", true, false, 0.12},
      {"± 0,12 ", true, false, 0.12},
      {"1,2E+12", true, true, 1.2e12},
      {"1.5e-3", true, true, 0.0015},
      {"-0,5", true, true, -0.5},
      {"+3", true, true, 3},
      {",5", true, true, 0.5},
      {"12,", true, true, 12},
      {"  7  ", true, true, 7},
      {"\t5\r", true, false, 5},
      {"0", true, true, 0},
      {"nan", false, false, 0},
      {"NaN", false, false, 0},
      {"inf", false, false, 0},
      {"-Infinity", false, false, 0},
      {"0x1A", false, false, 0},
      {"1 234,5", false, false, 0},
      {"1,234.5", false, false, 0},
      {",", false, false, 0},
      {"e5", false, false, 0},
      {"1e", false, false, 0},
      {"1e+", false, false, 0},
      {"--1", false, false, 0},
      {"12abc", false, false, 0},
      {"1e999", false, false, 0},
      {"12,5%", false, false, 0},
  };
  // ru_RU and de_DE use a decimal comma, so running under them shows the rules ignore the process
  // locale. Locales that are not installed are skipped.
  const char* locales[] = {"C", "ru_RU.UTF-8", "de_DE.UTF-8"};
  for (const char* locale : locales) {
    if (!std::setlocale(LC_ALL, locale)) continue;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.text) + " in " + locale);
      EXPECT_EQ(IsNumberText(c.text, true), c.cleanIsNumber);
      EXPECT_EQ(IsNumberText(c.text, false), c.rawIsNumber);
      EXPECT_DOUBLE_EQ(TextToFloat(c.text), c.value);
      EXPECT_TRUE(std::isfinite(TextToFloat(c.text)));
    }
  }
  // Restores the C locale so later tests run unaffected.
  std::setlocale(LC_ALL, "C");
  // Record fields are Windows-1251: their "±" (0xB1) reaches the rules as UTF-8.
  char field[15];
  SetFieldText(field, W("±0,12"));
  EXPECT_EQ(FieldUtf8(field), "±0,12");
  EXPECT_TRUE(IsNumberText(FieldUtf8(field), true));
  EXPECT_FALSE(IsNumberText(FieldUtf8(field), false));
  EXPECT_DOUBLE_EQ(TextToFloat(FieldUtf8(field)), 0.12);
  // CleanNumberText trims spaces, drops "±" and turns a point into a comma.
  EXPECT_EQ(CleanNumberText(" ±12.5 "), "12,5");
  // Control bytes and the newline are dropped and every point becomes a comma; the result is not
  // checked to be a valid number.
  EXPECT_EQ(CleanNumberText("\x01 1.2.3\n"), "1,2,3");
}

// ---- fonts and formats --------------------------------------------------------

TEST(ExcelModule, FourFontsAndSevenFormatsInTheirOrder) {
  // The constructor alone creates the fonts and formats; their indices rise in creation order.
  // Heights are in twentieths of a point, so 200 is 10 pt.
  TExcelModule m;
  const auto& d = m.ExcelDoc;
  EXPECT_LT(m.TitleFont, m.ValueFont);
  EXPECT_LT(m.ValueFont, m.BigFont);
  EXPECT_LT(m.BigFont, m.RedFont);
  EXPECT_EQ(d.fonts[m.TitleFont], (xls::Font{"Arial", 200, true, false}));
  EXPECT_EQ(d.fonts[m.ValueFont], (xls::Font{"Arial", 180, false, false}));
  EXPECT_EQ(d.fonts[m.BigFont], (xls::Font{"Arial", 240, true, false}));
  EXPECT_EQ(d.fonts[m.RedFont], (xls::Font{"Arial", 200, true, true, xls::kColourRed}));
  // Formats must be created in this order, so their indices are sorted.
  const int order[] = {m.ValueFormat, m.TitleFormat, m.TitleCenterFormat, m.Date1Format,
                       m.Date2Format, m.BigFormat,   m.RedFormat};
  EXPECT_TRUE(std::is_sorted(std::begin(order), std::end(order)));
  using xls::CellFormat;
  using xls::HAlign;
  using xls::VAlign;
  // Value cells align right and wrap; RedFormat uses the same right alignment but does not wrap.
  EXPECT_EQ(d.formats[m.ValueFormat], (CellFormat{m.ValueFont, HAlign::Right, VAlign::Bottom, true}));
  EXPECT_EQ(d.formats[m.TitleFormat], (CellFormat{m.TitleFont, HAlign::Left, VAlign::Bottom, false}));
  EXPECT_EQ(d.formats[m.TitleCenterFormat], (CellFormat{m.TitleFont, HAlign::Centre, VAlign::Centre, true}));
  EXPECT_EQ(d.formats[m.Date1Format],
            (CellFormat{m.ValueFont, HAlign::Left, VAlign::Bottom, false, "dd.mm.yyyy hh:mm"}));
  EXPECT_EQ(d.formats[m.Date2Format], (CellFormat{m.ValueFont, HAlign::Left, VAlign::Bottom, false, "dd.mm.yyyy"}));
  EXPECT_EQ(d.formats[m.BigFormat], (CellFormat{m.BigFont, HAlign::Left, VAlign::Bottom, false}));
  EXPECT_EQ(d.formats[m.RedFormat], (CellFormat{m.RedFont, HAlign::Right, VAlign::Bottom, false}));
}

// ---- value cells and text blocks through xlrd --------------------------------

const char kValueStyle[] = "bold=0 italic=0 colour=32767 height=180 h=3 v=2 wrap=1 format=General";
// These are style lines as the dump prints them. h=3 and wrap=1 of the value style match
// ValueFormat, and the red style is bold, italic and unwrapped like RedFormat.
const char kRedStyle[] = "bold=1 italic=1 colour=10 height=200 h=3 v=2 wrap=0 format=General";

// Writes each case into its own row at column 3 once for method 0 and once for method 2. Method 2
// uses the raw number rule, so "±0,12" stays text there. The red flag changes only the style,
// never whether a cell is a number.
TEST(ExcelModule, WriteValueCellGoldenTableAsXlrdReadsIt) {
  // Tests that read a saved workbook are skipped when no Python with xlrd is found.
  if (xlstest::XlrdPython().empty()) GTEST_SKIP() << "python3-xlrd is not installed";
  const struct {
    const char* text;
    bool red;
    const char* method0;  // xlrd's "type value" of the cell for method 0 (and 1, 3 ...)
    const char* method2;  // and for method 2
  } cases[] = {
      {"12,34", false, "number 12.34", "number 12.34"},
      {" -", false, "text  -", "text  -"},
      {"", false, "number 0.0", "number 0.0"},
      {"±0,12", false, "number 0.12", "text ±0,12"},
      {"0.5", false, "number 0.5", "number 0.5"},
      {"1,2E+12", false, "number 1200000000000.0", "number 1200000000000.0"},
      {"nan", false, "text nan", "text nan"},
      {" -", true, "text  -", "text  -"},
      {"3,5", true, "number 3.5", "number 3.5"},
  };
  vestra::TempFolder dir;
  for (const uint8_t method : {uint8_t{0}, uint8_t{2}}) {
    // A new module per method, so each saved file holds only that method's cells.
    TExcelModule m;
    m.Method = method;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      m.Row = static_cast<int>(i);
      m.WriteValueCell(cases[i].text, 3, cases[i].red);
    }
    const std::string path = dir.File("values" + std::to_string(method) + ".xls");
    ASSERT_TRUE(xls::SaveWorkbook(m.ExcelDoc, path));
    const auto lines = Dump(path);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(std::string(cases[i].text) + " method " + std::to_string(method));
      const std::string at = "0 " + std::to_string(i) + " 3 ";
      EXPECT_LINE(lines, "cell " + at + (method == 2 ? cases[i].method2 : cases[i].method0));
      EXPECT_LINE(lines, "style " + at + (cases[i].red ? kRedStyle : kValueStyle));
    }
  }
}

// Each call writes one row per line, starting at Row+1, so the first call with Row 0 writes row 1.
// \r\n, \r and \n each split lines, and a trailing break adds no row. Row height is 255 ×
// (length/100 + 1): 99 → 255, 100 → 510, 150 → 510, 250 → 765. Each row is merged over columns
// 0..EndColumn.
TEST(ExcelModule, WriteTextLinesRowsHeightsMergesAndRedText) {
  if (xlstest::XlrdPython().empty()) GTEST_SKIP() << "python3-xlrd is not installed";
  TExcelModule m;
  m.EndColumn = 5;
  m.Row = 0;
  m.WriteTextLines(std::string(150, 'x'));                        // row 1, height 510
  EXPECT_EQ(m.Row, 1);
  m.WriteTextLines("первая\r\nвторая\rтретья\n");                 // rows 2..4
  EXPECT_EQ(m.Row, 4);
  m.WriteTextLines("");                                           // nothing
  EXPECT_EQ(m.Row, 4);
  // The doubled \n yields an empty row 7 written as an empty text cell. The red flag gives rows
  // 5..8 the red text style, checked at row 6.
  m.WriteTextLines(std::string(99, 'y') + "\n" + std::string(100, 'z') + "\n\n" + std::string(250, 'w'), true);
  EXPECT_EQ(m.Row, 8);                                            // 5, 6, an empty 7, 8
  m.WriteTextLines("Замечания:");
  // Format restyles column 0 of the current row, which is row 9 after the last call.
  m.Format(0, m.TitleFormat);                                     // the caller's heading style
  vestra::TempFolder dir;
  const std::string path = dir.File("lines.xls");
  ASSERT_TRUE(xls::SaveWorkbook(m.ExcelDoc, path));
  const auto lines = Dump(path);
  EXPECT_LINE(lines, "cell 0 1 0 text " + std::string(150, 'x'));
  EXPECT_LINE(lines, "cell 0 2 0 text первая");
  EXPECT_LINE(lines, "cell 0 3 0 text вторая");
  EXPECT_LINE(lines, "cell 0 4 0 text третья");
  EXPECT_LINE(lines, "cell 0 7 0 text ");
  const struct {
    int row, height;
  } heights[] = {{1, 510}, {2, 255}, {3, 255}, {4, 255}, {5, 255}, {6, 510}, {7, 255}, {8, 765}, {9, 255}};
  for (const auto& h : heights) {
    EXPECT_LINE(lines, "rowheight 0 " + std::to_string(h.row) + " " + std::to_string(h.height) + " 1");
    EXPECT_LINE(lines, "merge 0 " + std::to_string(h.row) + " " + std::to_string(h.row) + " 0 5");
  }
  // Row 0 is never written, because writing starts below the current row.
  EXPECT_NO_LINE(lines, "cell 0 0 0 text ");
  // Plain text lines are unbolded, 10 pt, left-aligned and wrapped.
  EXPECT_LINE(lines, "style 0 2 0 bold=0 italic=0 colour=32767 height=200 h=0 v=2 wrap=1 format=General");
  EXPECT_LINE(lines, "style 0 6 0 bold=0 italic=0 colour=10 height=200 h=0 v=2 wrap=1 format=General");
  EXPECT_LINE(lines, "style 0 9 0 bold=1 italic=0 colour=32767 height=200 h=1 v=2 wrap=0 format=General");
}

// ---- reference data (kind 4), kinds without a protocol, failed saves ---------

ExcelProtocolInput LibraryInput(uint8_t method) {
  // Three entries whose temperature values shift with t, so each column can be told apart. The
  // third synonym is empty.
  ExcelProtocolInput in;
  in.method = method;
  in.library.versionProgram = W("1.2.10");
  const char* names[][3] = {{"Метан", "CH4", "Метан"}, {"Этан", "C2H6", "Ethane"}, {"Азот", "N2", ""}};
  for (int i = 0; i < 3; ++i) {
    TYPE_COMP_PROPERTY e{};
    SetFieldText(e.Name, W(names[i][0]));
    SetFieldText(e.Formula, W(names[i][1]));
    e.MolarMass = 16.043 + i;
    for (int t = 0; t < 3; ++t) {
      e.Temp[t].Z = 0.998 - 0.001 * t;
      e.Temp[t].SumFactor = 0.04 + 0.001 * t;
      e.Temp[t].Hs = 892.92 - t;
      e.Temp[t].Hi = 804.71 - t;
    }
    e.Hs25 = 891.51;
    e.Hi25 = 802.6;
    in.library.entries.push_back(e);
    in.library.synonyms.push_back(W(names[i][2]));
  }
  in.library.iCountComp = 3;
  return in;
}

// Fixes the clock for the print-time cell; ASSERT stops the test if the time cannot be encoded.
// Each test gets its own temporary folder.
class ExcelProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    double t = 0;
    ASSERT_TRUE(EncodeDateTime(DateTimeParts{2023, 3, 1, 12, 30, 5}, t));
    SetClockForTests([t] { return t; });
  }
  void TearDown() override { SetClockForTests({}); }
  vestra::TempFolder dir;
};

// For methods up to 8 the kind-4 sheet is written this way. Row 2 holds the heading in the big
// font, row 3 the group headings merged over columns 5..7, 8..10, 11..14 and 15..18, and row 4 the
// column headings. Row 5 stays empty and entry i is at row 6+i.
TEST_F(ExcelProtocolTest, ReferenceDataFullTableForMethodsUpTo8) {
  if (xlstest::XlrdPython().empty()) GTEST_SKIP() << "python3-xlrd is not installed";
  TExcelModule m;
  const std::string path = dir.File("library0.xls");
  std::string error;
  ASSERT_TRUE(m.SaveToExcelXLS(path, 4, LibraryInput(0), &error)) << error;
  const auto lines = Dump(path);
  EXPECT_LINE(lines, "sheet 0 Компоненты");
  EXPECT_LINE(lines, "cell 0 0 0 text CorvanixVestra 1.2.10");
  EXPECT_LINE(lines, "cell 0 0 2 text 01.03.2023 12:30:05");
  EXPECT_LINE(lines, "merge 0 0 0 0 1");
  EXPECT_LINE(lines, "merge 0 0 0 2 4");
  EXPECT_LINE(lines, "cell 0 2 0 text Справочные данные");
  EXPECT_LINE(lines, "style 0 2 0 bold=1 italic=0 colour=32767 height=240 h=1 v=2 wrap=0 format=General");
  EXPECT_LINE(lines, "cell 0 3 5 text Коэффициент сжимаемости");
  EXPECT_LINE(lines, "merge 0 3 3 5 7");
  EXPECT_LINE(lines, "merge 0 3 3 8 10");
  EXPECT_LINE(lines, "merge 0 3 3 11 14");
  EXPECT_LINE(lines, "cell 0 3 15 text Теплота сгорания молярная низшая");
  EXPECT_LINE(lines, "merge 0 3 3 15 18");
  EXPECT_LINE(lines, "cell 0 4 0 text №");
  EXPECT_LINE(lines, "cell 0 4 4 text Молярная масса");
  EXPECT_LINE(lines, "cell 0 4 14 text 25 град");
  EXPECT_LINE(lines, "cell 0 4 18 text 25 град");
  EXPECT_LINE(lines, "style 0 4 18 bold=1 italic=0 colour=32767 height=200 h=2 v=1 wrap=1 format=General");
  EXPECT_NO_LINE(lines, "cell 0 5 0 number 1.0");
  EXPECT_LINE(lines, "cell 0 6 0 number 1.0");
  EXPECT_LINE(lines, "cell 0 6 1 text Метан");
  EXPECT_LINE(lines, "cell 0 6 2 text Метан");
  EXPECT_LINE(lines, "cell 0 6 3 text CH4");
  EXPECT_LINE(lines, "cell 0 6 4 number 16.043");
  EXPECT_LINE(lines, "cell 0 6 5 number 0.998");
  EXPECT_LINE(lines, "cell 0 6 14 number 891.51");
  EXPECT_LINE(lines, "cell 0 6 18 number 802.6");
  EXPECT_LINE(lines, "style 0 6 4 " + std::string(kValueStyle));
  EXPECT_LINE(lines, "style 0 6 1 bold=0 italic=0 colour=32767 height=200 h=0 v=2 wrap=0 format=General");
  EXPECT_LINE(lines, "cell 0 8 1 text Азот");
  // Column widths are in 1/256 of a character: 1280 is 5 characters, 6912 is 27 and 4096 is 16.
  EXPECT_LINE(lines, "colwidth 0 0 1280");
  EXPECT_LINE(lines, "colwidth 0 1 6912");
  EXPECT_LINE(lines, "colwidth 0 18 4096");
}

// Method 9 writes a shorter table with no group row and no molar mass, with the formula at column
// 3. A count of 1000 is cut to the three entries, so row 9 stays empty.
TEST_F(ExcelProtocolTest, ReferenceDataShortTableForMethod9AndCountsCut) {
  if (xlstest::XlrdPython().empty()) GTEST_SKIP() << "python3-xlrd is not installed";
  ExcelProtocolInput in = LibraryInput(9);
  in.library.iCountComp = 1000;  // more than the buffer holds: cut to its entries
  TExcelModule m;
  const std::string path = dir.File("library9.xls");
  ASSERT_TRUE(m.SaveToExcelXLS(path, 4, in));
  const auto lines = Dump(path);
  EXPECT_LINE(lines, "cell 0 2 0 text Справочные данные");
  EXPECT_NO_LINE(lines, "cell 0 3 5 text Коэффициент сжимаемости");
  EXPECT_LINE(lines, "cell 0 4 3 text Формула");
  EXPECT_NO_LINE(lines, "cell 0 4 4 text Молярная масса");
  EXPECT_LINE(lines, "cell 0 6 0 number 1.0");
  EXPECT_LINE(lines, "cell 0 8 3 text N2");
  EXPECT_LINE(lines, "style 0 8 3 " + std::string(kValueStyle));
  EXPECT_NO_LINE(lines, "cell 0 9 0 number 4.0");
  EXPECT_NO_LINE(lines, "cell 0 6 4 number 16.043");

  // Method 10 writes only the title row and the heading; with no column headings, the negative
  // count adds no rows.
  in.method = 10;  // no method: the sheet has only its title and heading
  in.library.iCountComp = -5;
  TExcelModule none;
  ASSERT_TRUE(none.SaveToExcelXLS(dir.File("library10.xls"), 4, in));
  const auto empty = Dump(dir.File("library10.xls"));
  EXPECT_LINE(empty, "cell 0 2 0 text Справочные данные");
  EXPECT_NO_LINE(empty, "cell 0 4 0 text №");
}

// Kinds 8, 9 and 200 write no protocol; the save still succeeds and yields one default sheet with
// no cells.
TEST_F(ExcelProtocolTest, KindsWithoutAProtocolSaveTheEmptySheet) {
  if (xlstest::XlrdPython().empty()) GTEST_SKIP() << "python3-xlrd is not installed";
  for (const uint8_t kind : {uint8_t{8}, uint8_t{9}, uint8_t{200}}) {
    TExcelModule m;
    const std::string path = dir.File("kind" + std::to_string(kind) + ".xls");
    ASSERT_TRUE(m.SaveToExcelXLS(path, kind, LibraryInput(0)));
    const auto lines = Dump(path);
    EXPECT_EQ(lines, (std::vector<std::string>{"sheet 0 Sheet1"})) << int(kind);
  }
}

// The folder does not exist, so the save fails and returns false. The error names the path and no
// file is left behind. No xlrd is needed because nothing is read back.
TEST_F(ExcelProtocolTest, AFailedSaveIsReportedAndLeavesNoFile) {
  TExcelModule m;
  const std::string path = dir.File("нет папки/протокол.xls");
  std::string error;
  EXPECT_FALSE(m.SaveToExcelXLS(path, 4, LibraryInput(0), &error));
  EXPECT_EQ(error, "Ошибка записи файла " + path);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
