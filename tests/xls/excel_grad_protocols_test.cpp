// Calibration protocols (kinds 1, 6, 7) as xlrd reads them: row maps, merges,
// red cells, the operator row.
#include <gtest/gtest.h>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/fixedtext.h"
#include "printer/excel/excelmodule.h"
#include "protocoltest.h"

namespace {

using namespace vestra;
using xlstest::kShortNames;
using xlstest::Num;
using xlstest::ProtocolView;
using xlstest::Val;

// Builds a date-time for day d of a fixed year and month at h:15:30. EncodeDateTime's result is
// ignored, so the value stays 0 if encoding fails.
double Day(int d, int h) {
  double t = 0;
  EncodeDateTime(DateTimeParts{2024, 5, d, h, 15, 30}, t);
  return t;
}

ExcelProtocolInput GradInput(uint8_t method, int n, const std::string& comment, bool negative) {
  ExcelProtocolInput in;
  in.method = method;
  in.methodShortName = kShortNames[method];
  // The \r\n makes the sheet write the result over two rows; the first test expects them at 12+n
  // and 13+n.
  in.allResultText = negative ? "Градуировка не удовлетворяет\r\nтребованиям" : "Градуировка удовлетворяет";
  in.remarkText = "Проверьте пробу";
  auto& h = in.grad.header;
  SetFieldText(h.szVersionProgram, "1.2.10");
  for (int k = 0; k < 3; ++k) {
    // All three paths share one folder. The sheet prints that folder once in the path row and only
    // the file names in the chromatogram rows.
    SetFieldText(h.szNameFileChrom[k], W("/data/Град.1/grad_" + std::to_string(k + 1) + ".chr"));
    h.dtDateTimeChrom[k] = Day(3 + k, 9);
  }
  SetFieldText(h.szNameFileGrad, W("/data/ПГС/mix.grd"));
  SetFieldText(h.szComment, W(comment));
  h.iCountComp = n;
  h.bFlag_Correct = negative ? 1 : 0;
  SetFieldText(h.szNameMan, W("Иванов И.И."));
  for (int i = 0; i < n; ++i) {
    INFORM_REPORT_GRAD_ONECOMP l{};
    SetFieldText(l.szNameComp, W("Компонент " + std::to_string(i + 1)));
    // The order of this array fixes the field codes: szCoef1 is code 1 and szNormConcMol is code
    // 11. The method table in EveryMethodsTablesColumnsAndRedCells refers to fields by these
    // codes.
    char* fields[] = {l.szCoef1, l.szCoef2, l.szCoef3, l.szConcMiddle, l.szConcSKO, l.szConcRelSKO,
                      l.szNorm,  l.szConcMol, l.szConcMolGCO, l.szRangeConcMol, l.szNormConcMol};
    // The length 15 is passed explicitly because the array elements are plain char pointers.
    for (int k = 0; k < 11; ++k) SetFieldText(fields[k], 15, Val(k + 1, i));
    if (i == 0) l.bFlag_SelectRelSKO = l.bFlag_SelectRangeArea = l.bFlag_GradMolRange = 1;
    in.grad.lines.push_back(l);
  }
  return in;
}

class GradProtocols : public xlstest::ProtocolTest {
 protected:
  // Fixes the clock so the print-time cell always reads day 20 at 14:15:30. TearDown hands an
  // empty function back to drop this override.
  void SetUp() override {
    ProtocolTest::SetUp();
    SetClockForTests([] { return Day(20, 14); });
  }
  void TearDown() override { SetClockForTests({}); }
};

// Walks the method-0 layout row by row with n=3: program and time row, title, blank, path, one
// chromatogram, the results heading, a three-row table header, the lines, then result, remarks and
// operator.
TEST_F(GradProtocols, Method0WithoutCommentRowByRow) {
  const int n = 3;
  // Kind 1 is calibration control; v holds the workbook as the xlrd dump read it.
  const auto v = Write(1, GradInput(0, n, "", true));
  ASSERT_EQ(v.sheets, std::vector<std::string>{"Контроль градуировки"});
  EXPECT_EQ(v.Cell(0, 0, 0), "text CorvanixVestra 1.2.10");
  // The printed time comes from the test clock, not from the chromatogram dates.
  EXPECT_EQ(v.Cell(0, 0, 2), "text 20.05.2024 14:15:30");
  EXPECT_TRUE(v.Merged(0, 0, 0, 0, 1));
  EXPECT_TRUE(v.Merged(0, 0, 2, 0, 9));
  EXPECT_EQ(v.Cell(0, 1, 0), "text Контроль градуировки по МИ 01.11.30");
  EXPECT_EQ(v.Style(0, 1, 0), xlstest::kBig);
  EXPECT_TRUE(v.Merged(0, 1, 0, 1, 9));
  EXPECT_TRUE(v.RowEmpty(0, 2));
  EXPECT_EQ(v.Cell(0, 3, 0), "text Путь:");
  EXPECT_EQ(v.Cell(0, 3, 1), "text /data/Град.1/");
  EXPECT_TRUE(v.Merged(0, 3, 1, 3, 9));
  EXPECT_EQ(v.Cell(0, 4, 0), "text №");
  EXPECT_EQ(v.Cell(0, 4, 1), "text Хроматограммы");
  EXPECT_EQ(v.Cell(0, 4, 4), "text Дата");
  EXPECT_EQ(v.Cell(0, 4, 5), "text Время");
  EXPECT_EQ(v.Style(0, 4, 5), xlstest::kTitleCentre);
  EXPECT_EQ(v.Cell(0, 5, 0), "number 1.0");
  // In the value style h=3 means right alignment, so this number cell uses a separate left-aligned
  // style.
  EXPECT_NE(v.Style(0, 5, 0).find(" h=1 "), std::string::npos);  // a left-aligned number
  EXPECT_EQ(v.Cell(0, 5, 1), "text grad_1.chr");
  EXPECT_TRUE(v.Merged(0, 5, 1, 5, 3));
  EXPECT_EQ(v.Cell(0, 5, 4), "text 03.05.2024");
  EXPECT_EQ(v.Cell(0, 5, 5), "text 09:15:30");
  EXPECT_EQ(v.Style(0, 5, 4), xlstest::kValue);
  // Row 6 is blank, so the results heading sits at row 7, which is lastChrom+2 with lastChrom =
  // 4+1.
  EXPECT_EQ(v.Cell(0, 6, 1), "<none>");  // one chromatogram for this method
  EXPECT_TRUE(v.RowEmpty(0, 6));
  EXPECT_EQ(v.Cell(0, 7, 0), "text Результаты расчета");
  EXPECT_EQ(v.Style(0, 7, 0), xlstest::kTitle);
  EXPECT_EQ(v.Cell(0, 8, 0), "text Компонент");
  // The component heading spans rows 8..10 and columns 0..2, and each value column 3..8 spans the
  // same three rows. That is why lines start at row 11.
  EXPECT_TRUE(v.Merged(0, 8, 0, 10, 2));
  for (int c = 3; c <= 8; ++c) EXPECT_TRUE(v.Merged(0, 8, c, 10, c)) << c;
  // The expected text holds the two characters backslash and n at each break of the heading.
  EXPECT_EQ(v.Cell(0, 8, 3), "text Концентрация\\nсредняя,\\nмоляр. %");
  EXPECT_EQ(v.Cell(0, 8, 6), "text Норматив\\nотносительного\\nСКО, %");
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(v.Cell(0, 11 + i, 0), "text Компонент " + std::to_string(i + 1));
    EXPECT_TRUE(v.Merged(0, 11 + i, 0, 11 + i, 2));
  }
  // Traced for n=3: row 14 is blank, 15..16 hold the result, 17 the remarks heading, 18 the
  // remark, 19 is blank and 20 holds the operator.
  EXPECT_TRUE(v.RowEmpty(0, 11 + n));
  EXPECT_EQ(v.Cell(0, 12 + n, 0), "text Градуировка не удовлетворяет");
  // A failing result is written in red text; a passing one uses kText, as the next test checks at
  // row 28.
  EXPECT_EQ(v.Style(0, 12 + n, 0), xlstest::kRedText);
  EXPECT_EQ(v.Cell(0, 13 + n, 0), "text требованиям");
  EXPECT_EQ(v.Cell(0, 14 + n, 0), "text Замечания:");
  EXPECT_EQ(v.Style(0, 14 + n, 0), xlstest::kTitle);
  EXPECT_EQ(v.Cell(0, 15 + n, 0), "text Проверьте пробу");
  EXPECT_EQ(v.Style(0, 15 + n, 0), xlstest::kText);
  EXPECT_TRUE(v.RowEmpty(0, 16 + n));
  EXPECT_EQ(v.Cell(0, 17 + n, 0), "text Оператор: Иванов И.И.");
  EXPECT_TRUE(v.Merged(0, 17 + n, 0, 17 + n, 9));
  // The operator row is the last row written, so nothing follows it.
  EXPECT_EQ(v.LastRow(0), 17 + n);
}

// Method 2 has three chromatograms (rows 5..7), a mixture row at 9 and a comment block. Its
// results carry a coefficient table that the main table follows with no blank row.
TEST_F(GradProtocols, Method2WithCommentHasCoefficientAndMainTablesTouching) {
  const int n = 2;
  // The leading and trailing spaces are trimmed off, and the \n splits the comment into rows 13
  // and 14.
  const auto v = Write(1, GradInput(2, n, "  Первая строка\nвторая строка  ", false));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(v.Cell(0, 5 + k, 1), "text grad_" + std::to_string(k + 1) + ".chr");
  // Row 8 is the blank after the last chromatogram row.
  EXPECT_TRUE(v.RowEmpty(0, 8));
  EXPECT_EQ(v.Cell(0, 9, 0), "text Поверочная газовая смесь");
  EXPECT_EQ(v.Cell(0, 9, 2), "text /data/ПГС/mix.grd");
  EXPECT_TRUE(v.Merged(0, 9, 0, 9, 1));
  EXPECT_TRUE(v.Merged(0, 9, 2, 9, 6));
  EXPECT_TRUE(v.RowEmpty(0, 10));
  EXPECT_TRUE(v.RowEmpty(0, 11));
  // Row 11 is blank but merged across columns 0..9 in front of the comment heading.
  EXPECT_TRUE(v.Merged(0, 11, 0, 11, 9));
  EXPECT_EQ(v.Cell(0, 12, 0), "text Комментарий:");
  EXPECT_EQ(v.Style(0, 12, 0), xlstest::kTitle);
  EXPECT_EQ(v.Cell(0, 13, 0), "text Первая строка");
  EXPECT_EQ(v.Cell(0, 14, 0), "text вторая строка");
  EXPECT_TRUE(v.RowEmpty(0, 15));
  EXPECT_EQ(v.Cell(0, 16, 0), "text Результаты расчета");
  // Coefficient table: header 17..19, lines 20..21; main table right below.
  EXPECT_EQ(v.Cell(0, 17, 3), "text K1 град");
  EXPECT_EQ(v.Cell(0, 17, 6), "text К сред.град");
  EXPECT_TRUE(v.Merged(0, 17, 6, 19, 6));
  EXPECT_EQ(v.Cell(0, 20, 3), Num(1, 0));
  EXPECT_EQ(v.Cell(0, 21, 6), Num(4, 1));
  EXPECT_EQ(v.Style(0, 20, 3), xlstest::kValue);  // never red
  EXPECT_EQ(v.Cell(0, 22, 3), "text Относительный\\nразмах, %");
  EXPECT_TRUE(v.Merged(0, 22, 8, 24, 8));
  EXPECT_EQ(v.Cell(0, 25, 3), Num(6, 0));
  EXPECT_EQ(v.Style(0, 25, 3), xlstest::kRed);
  EXPECT_EQ(v.Cell(0, 26, 4), Num(7, 1));
  // Main lines sit at 25..26, row 27 is blank and the result is at 28.
  EXPECT_EQ(v.Cell(0, 28, 0), "text Градуировка удовлетворяет");
  EXPECT_EQ(v.Style(0, 28, 0), xlstest::kText);
}

TEST_F(GradProtocols, EveryMethodsTablesColumnsAndRedCells) {
  struct Column {
    int code;
    bool red;  // red on line 0, whose flags are all set
  };
  const struct {
    uint8_t method;
    int chroms;
    const char* gasLabel;  // nullptr: no gas-mixture row
    const char* firstHeader;
    std::vector<Column> pre, main;
  } cases[] = {
      {0, 1, nullptr, "Концентрация\\nсредняя,\\nмоляр. %", {}, {{4, false}, {5, false}, {6, true}, {7, false}}},
      {1, 1, nullptr, "Концентрация\\nсредняя,\\nмоляр. %", {}, {{4, false}, {5, false}, {6, true}, {7, false}}},
      {6, 1, nullptr, "Концентрация\\nсредняя,\\nмоляр. %", {}, {{4, false}, {5, false}, {6, true}, {7, false}}},
      {2, 3, "Поверочная газовая смесь", "Относительный\\nразмах, %",
       {{1, false}, {2, false}, {3, false}, {4, false}}, {{6, true}, {7, false}}},
      {3, 3, "Поверочная газовая смесь", "Молярная доля в ГСО, %", {{4, true}, {7, false}, {8, false}},
       {{9, false}, {10, true}, {11, false}}},
      {4, 3, "Поверочная газовая смесь", "Молярная доля в ГСО, %", {{4, true}, {7, false}, {8, false}},
       {{9, false}, {10, true}, {11, false}}},
      {5, 3, "Государственный стандарт. образец", "Молярная доля в ГСО, %", {{4, true}, {7, false}, {8, false}},
       {{9, false}, {10, true}, {11, false}}},
      {7, 3, nullptr, "Размах\\nК град, %", {}, {{8, false}, {9, false}, {10, true}, {11, false}}},
      {8, 3, nullptr, "Концентрация 1,\\nмоляр. %", {},
       {{1, false}, {2, false}, {3, false}, {4, false}, {6, true}, {7, false}}},
      {9, 3, "Поверочная газовая смесь", "Концентрация 1,\\nобьем. доля, %", {},
       {{1, false}, {2, false}, {3, false}, {4, true}, {6, true}, {7, false}}},
  };
  const int n = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE("method " + std::to_string(c.method));
    const auto v = Write(1, GradInput(c.method, n, "", false));
    EXPECT_EQ(v.Cell(0, 1, 0), "text Контроль градуировки по " + std::string(kShortNames[c.method]));
    // Chromatogram rows start at 5, so for three chromatograms the last numbered row is 7 and row
    // 8 is empty.
    const int lastChrom = 4 + c.chroms;
    EXPECT_EQ(v.Cell(0, lastChrom, 0), "number " + std::to_string(c.chroms) + ".0");
    EXPECT_EQ(v.Cell(0, lastChrom + 1, 0), "<none>");
    int results = lastChrom + 2;
    if (c.gasLabel) {
      EXPECT_EQ(v.Cell(0, lastChrom + 2, 0), std::string("text ") + c.gasLabel);
      // The mixture row is followed by two blank rows. For method 2 that puts the results at 7+5 =
      // 12; method 0 has none, so they are at 5+2 = 7.
      results = lastChrom + 5;
    }
    EXPECT_EQ(v.Cell(0, results, 0), "text Результаты расчета");
    int header = results + 1;
    if (!c.pre.empty()) {
      for (std::size_t k = 0; k < c.pre.size(); ++k) {
        EXPECT_EQ(v.Cell(0, header + 3, 3 + static_cast<int>(k)), Num(c.pre[k].code, 0)) << k;
        EXPECT_EQ(v.Style(0, header + 3, 3 + static_cast<int>(k)), c.pre[k].red ? xlstest::kRed : xlstest::kValue);
        EXPECT_EQ(v.Style(0, header + 4, 3 + static_cast<int>(k)), xlstest::kValue);
      }
      // The coefficient heading of column 6 spans the table's three header rows.
      EXPECT_TRUE(v.Merged(0, header, 6, header + 2, 6));
      // The main table header comes right after the coefficient lines: 3 header rows plus n lines.
      header += 3 + n;
    }
    EXPECT_EQ(v.Cell(0, header, 3), std::string("text ") + c.firstHeader);
    // Columns 3..8 are always merged over three header rows, even past the last value column a
    // method uses.
    for (int col = 3; col <= 8; ++col) EXPECT_TRUE(v.Merged(0, header, col, header + 2, col)) << col;
    for (std::size_t k = 0; k < c.main.size(); ++k) {
      const int col = 3 + static_cast<int>(k);
      EXPECT_EQ(v.Cell(0, header + 3, col), Num(c.main[k].code, 0)) << k;
      EXPECT_EQ(v.Cell(0, header + 4, col), Num(c.main[k].code, 1)) << k;
      EXPECT_EQ(v.Style(0, header + 3, col), c.main[k].red ? xlstest::kRed : xlstest::kValue) << k;
      EXPECT_EQ(v.Style(0, header + 4, col), xlstest::kValue) << k;
    }
    // The column right after the last listed one stays empty, so a method writes no extra values.
    EXPECT_EQ(v.Cell(0, header + 3, 3 + static_cast<int>(c.main.size())), "<none>");
    // Lines at header+3 and header+4, a blank at header+5, and the result at header+6.
    EXPECT_EQ(v.Cell(0, header + 6, 0), "text Градуировка удовлетворяет");
  }
}

// Shows that " -" stays text and that iCountComp is clamped to the lines the input holds, with
// zero lines written for a negative count.
TEST_F(GradProtocols, NoValueMarkStaysTextAndCountsAreCut) {
  ExcelProtocolInput in = GradInput(0, 2, "", false);
  SetFieldText(in.grad.lines[1].szConcRelSKO, " -");
  in.grad.header.iCountComp = 500;  // more than the buffer's lines
  auto v = Write(1, in);
  EXPECT_EQ(v.Cell(0, 12, 5), "text  -");
  // Only two lines exist, so row 13 stays empty even though the count is 500.
  EXPECT_EQ(v.Cell(0, 13, 0), "<none>");
  in.grad.header.iCountComp = -3;
  v = Write(1, in);
  EXPECT_EQ(v.Cell(0, 8, 0), "text Компонент");
  // With no lines, row 11 is blank and the result moves up to 12, which is header+3+0+1.
  EXPECT_EQ(v.Cell(0, 11, 0), "<none>");
  EXPECT_EQ(v.Cell(0, 12, 0), "text Градуировка удовлетворяет");
}

// ---- first calibration control and stability ---------------------------------

ExcelProtocolInput FirstGradInput(uint8_t method, int n) {
  ExcelProtocolInput in;
  in.method = method;
  in.methodShortName = kShortNames[method];
  in.allResultText = "Результат";
  auto& h = in.firstGrad.header;
  SetFieldText(h.szVersionProgram, "1.2.10");
  for (int k = 0; k < 4; ++k) {  // slots 5..10 hold no path
    SetFieldText(h.szNameFileChrom[k], "/d/fg" + std::to_string(k + 1) + ".chr");
    h.dtDateTimeChrom[k] = Day(1 + k, 8);
  }
  SetFieldText(h.szNameFileGrad1, "/d/one.grd");
  SetFieldText(h.szNameFileGrad2, "/d/two.grd");
  h.iCountComp = n;
  SetFieldText(h.szNameMan, W("Петров"));
  for (int i = 0; i < n; ++i) {
    INFORM_REPORT_FIRSTGRAD_ONECOMP l{};
    SetFieldText(l.szNameComp, W("Газ " + std::to_string(i + 1)));
    char* fields[] = {l.szRelSKO1, l.szRelSKO2, l.szNormRelSKO1, l.szNormRelSKO2,
                      l.szRangeConcMol1, l.szRangeConcMol2, l.szNormConcMol1, l.szNormConcMol2};
    // The length 15 is passed because the array holds plain char pointers.
    for (int k = 0; k < 8; ++k) SetFieldText(fields[k], 15, Val(k + 1, i));
    if (i == 0) l.bFlag_SelectRelSKO1 = l.bFlag_SelectRelSKO2 = l.bFlag_GradMolRange1 = l.bFlag_GradMolRange2 = 1;
    in.firstGrad.lines.push_back(l);
  }
  return in;
}

// Kind 6 with method 3 lists ten chromatogram rows (5..14) although only four are filled. Two
// mixture rows at 16..17 are followed by two blanks, and the results start at 20 with two tables
// of 3 header rows plus n lines each.
TEST_F(GradProtocols, FirstCalibrationMethod3TenChromatogramsTwoMixturesTwoTables) {
  const int n = 2;
  const auto v = Write(6, FirstGradInput(3, n));
  ASSERT_EQ(v.sheets, std::vector<std::string>{"Контроль первичной градуировки"});
  EXPECT_TRUE(v.Merged(0, 0, 2, 0, 6));
  EXPECT_EQ(v.Cell(0, 1, 0), "text Контроль первичной градуировки по М-МВИ-268-13");
  for (int k = 0; k < 10; ++k) EXPECT_EQ(v.Cell(0, 5 + k, 0), "number " + std::to_string(k + 1) + ".0");
  EXPECT_EQ(v.Cell(0, 8, 1), "text fg4.chr");
  EXPECT_EQ(v.Cell(0, 9, 1), "text ");            // an empty slot
  // A zero date-time renders as the epoch day instead of being left out.
  EXPECT_EQ(v.Cell(0, 9, 4), "text 30.12.1899");  // and its zero date-time
  EXPECT_EQ(v.Cell(0, 9, 5), "text 00:00:00");
  EXPECT_EQ(v.Cell(0, 16, 0), "text Поверочная газовая смесь 1");
  EXPECT_EQ(v.Cell(0, 16, 2), "text /d/one.grd");
  EXPECT_EQ(v.Cell(0, 17, 0), "text Поверочная газовая смесь 2");
  EXPECT_EQ(v.Cell(0, 17, 2), "text /d/two.grd");
  EXPECT_TRUE(v.RowEmpty(0, 18));
  EXPECT_TRUE(v.RowEmpty(0, 19));
  EXPECT_EQ(v.Cell(0, 20, 0), "text Результаты расчета");
  EXPECT_EQ(v.Cell(0, 21, 3), "text Отн. СКО площадей ГСО-1, %");
  EXPECT_TRUE(v.Merged(0, 21, 6, 23, 6));
  const int codes1[] = {1, 3, 2, 4}, codes2[] = {5, 7, 6, 8};
  const bool red[] = {true, false, true, false};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(v.Cell(0, 24, 3 + k), Num(codes1[k], 0));
    EXPECT_EQ(v.Style(0, 24, 3 + k), red[k] ? xlstest::kRed : xlstest::kValue);
    EXPECT_EQ(v.Cell(0, 24 + n + 3, 3 + k), Num(codes2[k], 0));
    EXPECT_EQ(v.Style(0, 24 + n + 3, 3 + k), red[k] ? xlstest::kRed : xlstest::kValue);
  }
  EXPECT_EQ(v.Cell(0, 21 + n + 3, 3), "text Размах молярных долей 1, %");
  // For n=2 the second table ends at 30, row 31 is blank, the result is at 32 and the operator at
  // 34.
  EXPECT_EQ(v.Cell(0, 21 + 2 * (n + 3) + 1, 0), "text Результат");
  EXPECT_EQ(v.Cell(0, 21 + 2 * (n + 3) + 3, 0), "text Оператор: Петров");
}

TEST_F(GradProtocols, FirstCalibrationMethods5And9) {
  // Method 5 only changes the mixture label, numbered per file.
  auto v = Write(6, FirstGradInput(5, 1));
  EXPECT_EQ(v.Cell(0, 16, 0), "text Государственный стандарт. образец 1");
  EXPECT_EQ(v.Cell(0, 17, 0), "text Государственный стандарт. образец 2");

  ExcelProtocolInput in = FirstGradInput(9, 1);
  SetFieldText(in.firstGrad.header.szComment, W("Замечание"));
  v = Write(6, in);
  // Method 9 lists three chromatograms, so the mixture rows move up to 9..10.
  EXPECT_EQ(v.Cell(0, 7, 0), "number 3.0");  // three chromatograms
  EXPECT_EQ(v.Cell(0, 8, 0), "<none>");
  EXPECT_EQ(v.Cell(0, 9, 0), "text Поверочная газовая смесь 1");
  EXPECT_TRUE(v.Merged(0, 12, 0, 12, 6));  // blank merged row before the comment
  EXPECT_EQ(v.Cell(0, 13, 0), "text Комментарий:");
  EXPECT_EQ(v.Style(0, 13, 0), xlstest::kText);  // the block's first line, not a heading
  EXPECT_EQ(v.Cell(0, 14, 0), "text Замечание");
  // Comment heading 13, text 14 and blank 15, so the results sit at 16 and the header at 17..19.
  EXPECT_EQ(v.Cell(0, 16, 0), "text Результаты расчета");
  EXPECT_EQ(v.Cell(0, 17, 3), "text Площадь средняя");
  EXPECT_EQ(v.Cell(0, 17, 5), "text Норматив относительного СКО, %");
  EXPECT_TRUE(v.Merged(0, 17, 5, 19, 5));
  // Method 9 has three value columns, so column 6 is not merged.
  EXPECT_FALSE(v.Merged(0, 17, 6, 19, 6));
  EXPECT_EQ(v.Cell(0, 20, 3), Num(5, 0));
  EXPECT_EQ(v.Cell(0, 20, 4), Num(2, 0));
  EXPECT_EQ(v.Style(0, 20, 4), xlstest::kRed);
  EXPECT_EQ(v.Cell(0, 20, 5), Num(3, 0));
}

// Kind 7 (stability) has one chromatogram at row 5 and one mixture row at 6. With a comment, row 7
// is a merged blank, the heading is at 8, the lines at 9..10 and the results at 12. Only the
// column whose flag is set turns red.
TEST_F(GradProtocols, StabilityWithATwoLineComment) {
  ExcelProtocolInput in;
  in.method = 9;
  in.methodShortName = kShortNames[9];
  in.allResultText = "Стабильна";
  auto& h = in.stabGrad.header;
  SetFieldText(h.szNameFileChrom, "/s/stab.chr");
  h.dtDateTimeChrom = Day(7, 10);
  SetFieldText(h.szNameFileGrad, "/s/mix.grd");
  SetFieldText(h.szComment, W("строка 1\r\nстрока 2"));
  h.iCountComp = 1;
  INFORM_REPORT_STABGRAD_ONECOMP l{};
  SetFieldText(l.szNameComp, W("Метан"));
  // Values use a decimal comma and are read back as numbers.
  SetFieldText(l.szConc, "1,1");
  SetFieldText(l.szConcGCO, "2,1");
  SetFieldText(l.szRelRangeConc, "3,1");
  SetFieldText(l.szNormRelConc, "4,1");
  l.bFlag_RelRange = 1;
  in.stabGrad.lines.push_back(l);
  const auto v = Write(7, in);
  ASSERT_EQ(v.sheets.size(), 1u);
  EXPECT_EQ(v.sheets[0], "Контроль c" "табильности");  // Latin c, as always named
  EXPECT_EQ(v.Cell(0, 1, 0), "text Контроль стабильности градуировки по МИ ФР.1.31.2013.15152");
  EXPECT_EQ(v.Cell(0, 5, 1), "text stab.chr");
  EXPECT_EQ(v.Cell(0, 6, 0), "text Поверочная газовая смесь");
  EXPECT_TRUE(v.RowEmpty(0, 7));
  EXPECT_TRUE(v.Merged(0, 7, 0, 7, 6));
  EXPECT_EQ(v.Cell(0, 8, 0), "text Комментарий:");
  EXPECT_EQ(v.Cell(0, 9, 0), "text строка 1");
  EXPECT_EQ(v.Cell(0, 10, 0), "text строка 2");
  EXPECT_EQ(v.Cell(0, 12, 0), "text Результаты расчета");
  EXPECT_EQ(v.Cell(0, 13, 3), "text Концентрация,\\nобьемная доля, %");
  EXPECT_EQ(v.Cell(0, 16, 3), "number 1.1");
  EXPECT_EQ(v.Cell(0, 16, 5), "number 3.1");
  EXPECT_EQ(v.Style(0, 16, 5), xlstest::kRed);
  EXPECT_EQ(v.Style(0, 16, 6), xlstest::kValue);

  // Without a comment, row 7 is neither merged nor followed by the block, so the results move up
  // three rows to 9.
  SetFieldText(h.szComment, "");
  const auto plain = Write(7, in);
  EXPECT_FALSE(plain.Merged(0, 7, 0, 7, 6));
  EXPECT_EQ(plain.Cell(0, 9, 0), "text Результаты расчета");
}

}  // namespace
