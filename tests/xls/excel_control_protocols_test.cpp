// Quality (kind 2) and acceptability (kind 3) protocols as xlrd reads them.
#include <gtest/gtest.h>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/fixedtext.h"
#include "printer/excel/excelmodule.h"
#include "protocoltest.h"

namespace {

using namespace vestra;
using xlstest::Num;
using xlstest::ProtocolView;
using xlstest::Val;

// Fills the header fields that both the accuracy and control header types carry, hence the
// template. Both paths share "/q/", so the sheet shows that directory once and lists the bare
// names a1.chr and a2.chr below it.
template <typename Header>
void FillHeader(Header& h, int n) {
  SetFieldText(h.szVersionProgram, "1.2.10");
  for (int k = 0; k < 2; ++k) {
    SetFieldText(h.szNameFileChrom[k], "/q/a" + std::to_string(k + 1) + ".chr");
    h.dtDateTimeChrom[k] = 45400.25 + k;
  }
  h.iCountComp = n;
  h.bFlag_Correct = 1;
  SetFieldText(h.szNameMan, W("Сидоров"));
}

ExcelProtocolInput AccuracyInput(uint8_t method, int n) {
  ExcelProtocolInput in;
  in.method = method;
  in.methodShortName = "МИ-" + std::to_string(method);
  in.allResultText = "  ";  // blank: counts as empty here
  in.remarkText = "Замечание";
  FillHeader(in.accuracy.header, n);
  SetFieldText(in.accuracy.header.szNameFileGrad, "/q/mix.grd");
  for (int i = 0; i < n; ++i) {
    INFORM_REPORT_ACCURACY_ONECOMP l{};
    SetFieldText(l.szNameComp, W("Комп " + std::to_string(i + 1)));
    char* f[] = {l.szConcBegin1, l.szConcBegin2, l.szConc, l.szControlConc, l.szDivergence, l.szNormDivergence};
    for (int k = 0; k < 6; ++k) SetFieldText(f[k], 15, Val(k + 1, i));
    if (i == 0) l.bFlag_NormDivergence = 1;
    if (i == 1) l.bFlag_NormConc = l.bFlag_NormControlConc = 1;
    in.accuracy.lines.push_back(l);
  }
  return in;
}

// Each component gets both a five-field control line and an eight-field _76 line. For kind 3,
// method 0 prints the former as one table and method 8 prints the latter as two.
ExcelProtocolInput ControlInput(uint8_t method, int n) {
  ExcelProtocolInput in;
  in.method = method;
  in.methodShortName = "МИ-" + std::to_string(method);
  in.allResultText = "Результат отрицательный";
  FillHeader(in.control.header, n);
  for (int i = 0; i < n; ++i) {
    INFORM_REPORT_CONTROL_ONECOMP l{};
    SetFieldText(l.szNameComp, W("Комп " + std::to_string(i + 1)));
    char* f[] = {l.szConcBegin1, l.szConcBegin2, l.szControlConc, l.szDivergence, l.szNormDivergence};
    for (int k = 0; k < 5; ++k) SetFieldText(f[k], 15, Val(k + 1, i));
    if (i == 0) l.bFlag_NormConc2 = 1;
    in.control.lines.push_back(l);
    INFORM_REPORT_CONTROL_76_ONECOMP m{};
    SetFieldText(m.szNameComp, W("Комп " + std::to_string(i + 1)));
    char* g[] = {m.szConcBegin1, m.szConcBegin2, m.szConcMiddle, m.szControlConc, m.szDivergence,
                 m.szNormDivergence, m.szControlDivergence, m.szControlNormDivergence};
    for (int k = 0; k < 8; ++k) SetFieldText(g[k], 15, Val(k + 1, i));
    // For method 8, bFlag_NormConc1 reddens the first concentration in the first table.
    // bFlag_ControlNormDivergence reddens the range column (field 7) in the second.
    if (i == 0) m.bFlag_NormConc1 = m.bFlag_ControlNormDivergence = 1;
    in.control.lines76.push_back(m);
  }
  return in;
}

using ControlProtocols = xlstest::ProtocolTest;

TEST_F(ControlProtocols, QualityMethod0RowByRow) {
  const int n = 2;
  const auto v = Write(2, AccuracyInput(0, n));
  ASSERT_EQ(v.sheets, std::vector<std::string>{"Контроль качества"});
  // Row 0 is merged from column C to H, while the title row 2 stays unmerged.
  EXPECT_TRUE(v.Merged(0, 0, 2, 0, 7));
  EXPECT_EQ(v.Cell(0, 2, 0), "text Контроль качества по МИ-0");
  EXPECT_EQ(v.Style(0, 2, 0), xlstest::kBig);
  EXPECT_FALSE(v.Merged(0, 2, 0, 2, 7));
  // The directory row is merged from B to H; the bare file names follow in rows 7 and 8.
  EXPECT_EQ(v.Cell(0, 4, 1), "text /q/");
  EXPECT_TRUE(v.Merged(0, 4, 1, 4, 7));
  EXPECT_EQ(v.Cell(0, 5, 0), "text Поверочная газовая смесь");
  EXPECT_EQ(v.Cell(0, 5, 2), "text /q/mix.grd");
  EXPECT_EQ(v.Cell(0, 6, 1), "text Хроматограммы");
  EXPECT_EQ(v.Cell(0, 7, 1), "text a1.chr");
  EXPECT_EQ(v.Cell(0, 8, 1), "text a2.chr");
  EXPECT_EQ(v.Cell(0, 9, 0), "text Исходные данные");
  EXPECT_EQ(v.Style(0, 9, 0), xlstest::kTitle);
  EXPECT_TRUE(v.Merged(0, 9, 0, 9, 7));
  EXPECT_EQ(v.Cell(0, 10, 0), "text Название");
  EXPECT_EQ(v.Cell(0, 10, 3), "text Концентрация 2");
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(v.Cell(0, 11 + i, 0), "text Комп " + std::to_string(i + 1));
    EXPECT_TRUE(v.Merged(0, 11 + i, 0, 11 + i, 1));
    EXPECT_EQ(v.Cell(0, 11 + i, 2), Num(1, i));
    EXPECT_EQ(v.Cell(0, 11 + i, 3), Num(2, i));
    EXPECT_EQ(v.Style(0, 11 + i, 2), xlstest::kValue);  // source data is never red
  }
  // A blank merged row closes the source table, then come the results title and a blank row. The
  // header follows at 14+n, so with n = 2 the result lines start at row 17.
  EXPECT_TRUE(v.RowEmpty(0, 11 + n));
  EXPECT_TRUE(v.Merged(0, 11 + n, 0, 11 + n, 7));
  EXPECT_EQ(v.Cell(0, 12 + n, 0), "text Результаты расчета");
  EXPECT_EQ(v.Style(0, 12 + n, 0), xlstest::kTitle);
  EXPECT_TRUE(v.RowEmpty(0, 13 + n));
  EXPECT_EQ(v.Cell(0, 14 + n, 0), "text Компонент");
  EXPECT_EQ(v.Cell(0, 14 + n, 2), "text Концентрация, молярн. %");
  EXPECT_EQ(v.Cell(0, 14 + n, 5), "text Норматив расхождения, %");
  // The result lines start one row below the column header.
  const int r0 = 15 + n;
  EXPECT_EQ(v.Cell(0, r0, 2), Num(3, 0));
  EXPECT_EQ(v.Cell(0, r0, 3), Num(4, 0));
  EXPECT_EQ(v.Cell(0, r0, 4), Num(5, 0));
  EXPECT_EQ(v.Cell(0, r0, 5), Num(6, 0));
  EXPECT_EQ(v.Style(0, r0, 4), xlstest::kRed);    // only its own flag
  EXPECT_EQ(v.Style(0, r0, 2), xlstest::kValue);
  EXPECT_EQ(v.Style(0, r0 + 1, 2), xlstest::kRed);
  EXPECT_EQ(v.Style(0, r0 + 1, 3), xlstest::kRed);
  EXPECT_EQ(v.Style(0, r0 + 1, 4), xlstest::kValue);
  // Two blank rows follow the results, then the remarks at 17+2n. The operator at 20+2n leaves one
  // blank row after the remark text.
  EXPECT_TRUE(v.RowEmpty(0, 15 + 2 * n));
  EXPECT_TRUE(v.RowEmpty(0, 16 + 2 * n));
  // The verdict text is blank, so only the remarks follow.
  EXPECT_EQ(v.Cell(0, 17 + 2 * n, 0), "text Замечания:");
  EXPECT_EQ(v.Cell(0, 18 + 2 * n, 0), "text Замечание");
  EXPECT_EQ(v.Cell(0, 20 + 2 * n, 0), "text Оператор: Сидоров");
}

TEST_F(ControlProtocols, SheetNamesHeadingsAndAnalysisCounts) {
  // Cases give the expected sheet name (also the heading prefix), the number of analyses listed
  // and whether a source-data block is printed.
  const struct {
    uint8_t kind, method;
    bool oneMeasure;
    const char* sheet;
    int analyses;
    bool sourceData;
  } cases[] = {
      {2, 0, false, "Контроль качества", 2, true},
      {2, 2, false, "Контроль качества", 2, true},
      {2, 4, true, "Контроль правильно" "c" "ти", 1, true},
      {2, 5, false, "Контроль правильно" "c" "ти", 2, true},
      {2, 9, false, "Контроль точности", 1, false},
      {3, 0, false, "Контроль приемлимости", 2, false},
      {3, 8, false, "Контроль приемлимости", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sheet) + " " + std::to_string(c.method));
    ExcelProtocolInput in = c.kind == 2 ? AccuracyInput(c.method, 1) : ControlInput(c.method, 1);
    // oneMeasureMode cuts the list to one analysis for method 4. Method 9 lists one analysis even
    // without it.
    in.oneMeasureMode = c.oneMeasure;
    const auto v = Write(c.kind, in);
    ASSERT_EQ(v.sheets, std::vector<std::string>{c.sheet});
    EXPECT_EQ(v.Cell(0, 2, 0), std::string("text ") + c.sheet + " по МИ-" + std::to_string(c.method));
    EXPECT_EQ(v.Cell(0, 5, 0), c.kind == 2 ? "text Поверочная газовая смесь" : "<none>");
    // Row 7, column A holds the first analysis index, 1.
    EXPECT_EQ(v.Cell(0, 7, 0), "number 1.0");
    EXPECT_EQ(v.Cell(0, 8, 1), c.analyses == 2 ? "text a2.chr" : "<none>");
    // The analysis list starts at row 7, so afterList is its last row: 8 with two analyses, 7 with
    // one. The source title then follows at afterList+1.
    const int afterList = 6 + c.analyses;
    EXPECT_EQ(v.Cell(0, afterList + 1, 0), c.sourceData ? "text Исходные данные" : "<none>");
    if (c.sourceData) {
      EXPECT_EQ(v.Cell(0, afterList + 2, 3), c.analyses == 2 ? "text Концентрация 2" : "<none>");
    }
    // Quality method 9 has no source data. Row 8 stays empty, the results title is at 9 and the
    // volumetric column headers are at 11.
    if (c.kind == 2 && c.method == 9) {
      EXPECT_EQ(v.Cell(0, afterList + 2, 0), "text Результаты расчета");
      EXPECT_EQ(v.Cell(0, afterList + 4, 2), "text Концентрация, обьемная доля %");
      EXPECT_EQ(v.Cell(0, afterList + 4, 3), "text Концентрация ПГС. обьемная доля %");
    }
  }
}

TEST_F(ControlProtocols, AcceptabilityMethod8TwoTablesAndMethod0One) {
  const int n = 2;
  auto v = Write(3, ControlInput(8, n));
  // Kind 3 has no calibration-mixture row, so row 5 stays empty.
  EXPECT_TRUE(v.RowEmpty(0, 5));
  // Rows 7, 8 analyses; 9 blank merged; 10 "Результаты расчета"; 11 blank; 12 header.
  EXPECT_TRUE(v.Merged(0, 9, 0, 9, 7));
  EXPECT_EQ(v.Cell(0, 10, 0), "text Результаты расчета");
  EXPECT_EQ(v.Cell(0, 12, 2), "text Концентрация 1, молярн. %");
  EXPECT_EQ(v.Cell(0, 13, 2), Num(1, 0));
  EXPECT_EQ(v.Style(0, 13, 2), xlstest::kRed);
  EXPECT_EQ(v.Cell(0, 13, 4), Num(5, 0));
  EXPECT_EQ(v.Cell(0, 13, 5), Num(6, 0));
  // Two blank rows separate the first table from the second, whose header is at 15+n.
  EXPECT_TRUE(v.RowEmpty(0, 13 + n));
  EXPECT_TRUE(v.RowEmpty(0, 14 + n));
  EXPECT_EQ(v.Cell(0, 15 + n, 2), "text Концентрация , молярн. %");
  EXPECT_EQ(v.Cell(0, 15 + n, 4), "text Размах молярных долей, %");
  EXPECT_EQ(v.Cell(0, 16 + n, 2), Num(3, 0));
  EXPECT_EQ(v.Cell(0, 16 + n, 3), Num(4, 0));
  EXPECT_EQ(v.Cell(0, 16 + n, 4), Num(7, 0));
  EXPECT_EQ(v.Style(0, 16 + n, 4), xlstest::kRed);
  EXPECT_EQ(v.Cell(0, 16 + n, 5), Num(8, 0));
  // The verdict comes after the second table's lines (16+n..15+2n) and two blank rows, and it is
  // in the red text style.
  EXPECT_EQ(v.Cell(0, 18 + 2 * n, 0), "text Результат отрицательный");
  EXPECT_EQ(v.Style(0, 18 + 2 * n, 0), xlstest::kRedText);

  // Method 0 prints one table of the plain lines: concentration 1 and 2, divergence and norm in
  // columns 2..5. The verdict follows at 15+n after two blank rows.
  v = Write(3, ControlInput(0, n));
  EXPECT_EQ(v.Cell(0, 12, 2), "text Концентрация 1, молярн. %");
  EXPECT_EQ(v.Cell(0, 13, 3), Num(2, 0));
  EXPECT_EQ(v.Style(0, 13, 3), xlstest::kRed);
  EXPECT_EQ(v.Cell(0, 13, 4), Num(4, 0));
  EXPECT_EQ(v.Cell(0, 13, 5), Num(5, 0));
  EXPECT_TRUE(v.RowEmpty(0, 13 + n));
  EXPECT_TRUE(v.RowEmpty(0, 14 + n));
  EXPECT_EQ(v.Cell(0, 15 + n, 0), "text Результат отрицательный");
}

TEST_F(ControlProtocols, SamplingTextsCommentAndLineCapacities) {
  // 120 lines are supplied but only the first 100 are printed for acceptability. The quality part
  // below supplies 80 and expects 62.
  ExcelProtocolInput in = ControlInput(0, 120);
  SetFieldText(in.control.header.szChromComment, W("Проба: 12"));
  SetFieldText(in.control.header.szPlace, W("Место отбора: УКПГ"));
  // The comment reads back trimmed at row 13.
  SetFieldText(in.control.header.szComment, W("  комментарий  "));
  auto v = Write(3, in);
  EXPECT_EQ(v.Cell(0, 9, 0), "text Проба: 12");
  EXPECT_EQ(v.Cell(0, 10, 0), "text Место отбора: УКПГ");
  EXPECT_TRUE(v.RowEmpty(0, 11));  // kind 3 advances once more after them
  EXPECT_EQ(v.Cell(0, 12, 0), "text Комментарии:");
  EXPECT_EQ(v.Style(0, 12, 0), xlstest::kTitle);
  EXPECT_EQ(v.Cell(0, 13, 0), "text комментарий");
  // A blank merged row 15 precedes the results title at 16, and the component lines begin at 19.
  EXPECT_TRUE(v.Merged(0, 15, 0, 15, 7));
  EXPECT_EQ(v.Cell(0, 16, 0), "text Результаты расчета");
  EXPECT_EQ(v.Cell(0, 19, 0), "text Комп 1");
  EXPECT_EQ(v.Cell(0, 19 + 99, 0), "text Комп 100");  // 100 lines for acceptability
  EXPECT_EQ(v.Cell(0, 19 + 100, 0), "<none>");

  ExcelProtocolInput q = AccuracyInput(0, 80);
  SetFieldText(q.accuracy.header.szPlace, W("Место"));
  v = Write(2, q);
  EXPECT_EQ(v.Cell(0, 9, 0), "text Место");
  EXPECT_EQ(v.Cell(0, 10, 0), "text Исходные данные");  // kind 2 does not advance after them
  EXPECT_EQ(v.Cell(0, 12 + 61, 0), "text Комп 62");     // 62 lines for quality control
  EXPECT_EQ(v.Cell(0, 12 + 62, 0), "<none>");
}

}  // namespace
