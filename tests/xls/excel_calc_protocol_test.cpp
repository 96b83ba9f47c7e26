// The calculation protocol (kinds 0 and 5) and its gas-property sheet as
// xlrd reads them.
#include <gtest/gtest.h>

#include <utility>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "printer/excel/excelmodule.h"
#include "protocoltest.h"

namespace {

using namespace vestra;
using xlstest::kShortNames;
using xlstest::Num;
using xlstest::ProtocolView;
using xlstest::Val;

// Property cell k of block row r reads back as r.(k+1); kcal rows as (100+r).(k+1).
std::string Prop(int row, int cell) { return "number " + std::to_string(row) + "." + std::to_string(cell + 1); }

ExcelProtocolInput CalcInput(uint8_t method, int n) {
  ExcelProtocolInput in;
  in.method = method;
  in.methodShortName = kShortNames[method];
  in.methodTitle = std::string("газа по ") + kShortNames[method];
  in.allResultText = "Замечание к расчету";
  CalcResult& r = in.calc;
  auto& h = r.header;
  SetFieldText(h.szVersionProgram, "1.2.10");
  h.bMethodCode = method;
  for (int k = 0; k < 2; ++k) {
    SetFieldText(h.szNameFileChrom[k], "/c/an" + std::to_string(k + 1) + ".chr");
    h.dtDateTimeChrom[k] = 45500.5 + k;
  }
  h.iCountComp = n;
  h.iTempFire = 25;
  h.iTempMeasurement = 20;
  h.dPressMeasurement = 101.325;
  h.bFlag_IdealGas = 1;
  h.bFlag_SourceData = 1;
  h.bFlag_CompMethod = 1;
  h.bFlag_Comp31369 = 1;
  SetFieldText(h.szNameMan, W("Кузнецова"));
  for (int i = 0; i < n; ++i) {
    INFORM_REPORT_CALC_ONECOMP l{};
    SetFieldText(l.Calc_szNameComp, W("Компонент " + std::to_string(i + 1)));
    char* f[] = {l.Calc_szConcBegin1, l.Calc_szConcBegin2, l.Calc_szConc,   l.Calc_szExpandError,
                 l.Calc_szDivergence, l.Calc_szNormDivergence, l.Calc_szConcMol, l.Calc_szConcVol,
                 l.Calc_szConcMas};
    for (int k = 0; k < 9; ++k) SetFieldText(f[k], 15, Val(k + 1, i));
    if (i == 0) l.Calc_bFlag_NormConc = l.Calc_bFlag_NormDivergence = 1;
    r.lines.push_back(l);
    INFORM_REPORT_CALC_59_ONECOMP l59{};
    SetFieldText(l59.Calc_szConcBegin3, Val(10, i));
    r.lines59.push_back(l59);
  }
  r.calc59.bCountChrom = 2;
  r.pairs = 1;
  for (int row = 0; row < kParamRows; ++row)
    for (int k = 0; k < 4; ++k) SetFieldText(r.param[0].Rows[row].szValue[k], 15, std::to_string(row) + "," + std::to_string(k + 1));
  for (int row = 0; row < kKcalRows; ++row)
    for (int k = 0; k < 4; ++k)
      SetFieldText(r.kcal[0].Rows[row].szValue[k], 15, std::to_string(100 + row) + "," + std::to_string(k + 1));
  r.kcal[0].bFlag_Kcal = 1;
  return in;
}

class CalcProtocol : public xlstest::ProtocolTest {
 protected:
  ProtocolView Write(const ExcelProtocolInput& in, uint8_t kind = 0) { return ProtocolTest::Write(kind, in); }
};

TEST_F(CalcProtocol, Method0ThreeSheetsRowByRow) {
  const int n = 3;
  for (const uint8_t kind : {uint8_t{0}, uint8_t{5}}) {
    SCOPED_TRACE(int(kind));
    const auto v = Write(CalcInput(0, n), kind);
    ASSERT_EQ(v.sheets, (std::vector<std::string>{"Исходные данные", "МИ 01.11.30", "31369-2008"}));
    // Sheet 1.
    EXPECT_EQ(v.Cell(0, 2, 0), "text Расчет компонентного состава и параметров");
    EXPECT_EQ(v.Style(0, 2, 0), xlstest::kBig);
    EXPECT_EQ(v.Cell(0, 3, 0), "text газа по МИ 01.11.30");
    EXPECT_EQ(v.Cell(0, 5, 1), "text /c/");
    EXPECT_EQ(v.Cell(0, 6, 1), "text Хроматограмма");
    EXPECT_EQ(v.Cell(0, 7, 1), "text an1.chr");
    EXPECT_EQ(v.Cell(0, 8, 1), "text an2.chr");
    EXPECT_TRUE(v.RowEmpty(0, 9));
    EXPECT_TRUE(v.RowEmpty(0, 10));
    EXPECT_EQ(v.Cell(0, 11, 0), "text Исходные данные");
    EXPECT_EQ(v.Cell(0, 12, 2), "text Концентрация 1");
    EXPECT_EQ(v.Cell(0, 12, 3), "text Концентрация 2");
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(v.Cell(0, 13 + i, 0), "text Компонент " + std::to_string(i + 1));
      EXPECT_EQ(v.Cell(0, 13 + i, 2), Num(1, i));
      EXPECT_EQ(v.Cell(0, 13 + i, 3), Num(2, i));
    }
    EXPECT_EQ(v.LastRow(0), 12 + n);
    // Sheet 2.
    EXPECT_TRUE(v.RowEmpty(1, 0));
    EXPECT_EQ(v.Cell(1, 1, 0), "text Расчет по МИ 01.11.30");
    EXPECT_EQ(v.Style(1, 1, 0), xlstest::kBig);
    EXPECT_EQ(v.Cell(1, 3, 0), "text Результаты расчета");
    EXPECT_EQ(v.Cell(1, 5, 0), "text Название");
    EXPECT_EQ(v.Cell(1, 5, 2), "text Концентрация,молярн.,%");
    EXPECT_EQ(v.Cell(1, 5, 5), "text Норматив расхождения, %");
    EXPECT_EQ(v.Cell(1, 6, 2), Num(3, 0));
    EXPECT_EQ(v.Style(1, 6, 2), xlstest::kRed);
    EXPECT_EQ(v.Cell(1, 6, 3), Num(4, 0));
    EXPECT_EQ(v.Style(1, 6, 3), xlstest::kValue);
    EXPECT_EQ(v.Style(1, 6, 4), xlstest::kRed);
    EXPECT_EQ(v.Cell(1, 5 + n, 5), Num(6, n - 1));
    EXPECT_EQ(v.Style(1, 7, 2), xlstest::kValue);
    EXPECT_EQ(v.Cell(1, 7 + n, 0), "text Замечания:");
    EXPECT_EQ(v.Cell(1, 8 + n, 0), "text Замечание к расчету");
    // Sheet 3.
    EXPECT_EQ(v.Cell(2, 0, 0), "text Расчёт по ГОСТ 31369-2008");
    EXPECT_TRUE(v.Merged(2, 0, 0, 0, 4));
    EXPECT_EQ(v.Cell(2, 2, 0), "text Температура сгорания, °C");
    EXPECT_EQ(v.Cell(2, 2, 1), "number 25.0");
    EXPECT_EQ(v.Cell(2, 3, 1), "number 20.0");
    EXPECT_EQ(v.Cell(2, 4, 1), "number 101.325");
    EXPECT_EQ(v.Style(2, 4, 1), xlstest::kValue);
    EXPECT_EQ(v.Cell(2, 6, 0), "text Компоненты природного газа");
    EXPECT_EQ(v.Cell(2, 8, 3), "text Массовые %");
    EXPECT_EQ(v.Cell(2, 9, 1), Num(7, 0));
    EXPECT_EQ(v.Cell(2, 9, 3), Num(9, 0));
    EXPECT_EQ(v.Cell(2, 10 + n, 0), "text Рассчитанные параметры газа");
    EXPECT_EQ(v.Cell(2, 12 + n, 0), "text Параметр");
    EXPECT_EQ(v.Cell(2, 12 + n, 3), "text Погрешность,\\nабс.ед.\\nПриложение N");
    EXPECT_EQ(v.Cell(2, 12 + n, 4), "text -");
    EXPECT_EQ(v.Style(2, 12 + n, 4), xlstest::kTitleCentre);
    EXPECT_TRUE(v.RowEmpty(2, 13 + n));
    EXPECT_EQ(v.Cell(2, 14 + n, 0), "text Молярная масса, г/моль");
    EXPECT_EQ(v.Cell(2, 14 + n, 1), Prop(0, 0));
    EXPECT_EQ(v.Cell(2, 14 + n, 2), Prop(0, 1));
    EXPECT_EQ(v.Cell(2, 14 + n, 3), Prop(0, 2));
    EXPECT_EQ(v.Cell(2, 14 + n, 4), "text -");
    EXPECT_EQ(v.Cell(2, 15 + n, 0), "text Коэффициент сжимаемости");
    EXPECT_TRUE(v.RowEmpty(2, 16 + n));
    EXPECT_EQ(v.Cell(2, 17 + n, 0), "text Идеальный газ");
    EXPECT_EQ(v.Cell(2, 18 + n, 0), "text Молярная теплота сгорания высшая, кДж/моль");
    EXPECT_EQ(v.Cell(2, 18 + n, 1), Prop(2, 0));
    EXPECT_EQ(v.Cell(2, 27 + n, 0), "text Число Воббе низшее, МДж/м3");
    EXPECT_EQ(v.Cell(2, 27 + n, 1), Prop(11, 0));
    EXPECT_EQ(v.Cell(2, 28 + n, 0), "text Объемная теплота сгорания высшая, ккал/м3");
    EXPECT_EQ(v.Cell(2, 28 + n, 1), Prop(100, 0));
    EXPECT_EQ(v.Cell(2, 31 + n, 1), Prop(103, 0));
    EXPECT_TRUE(v.RowEmpty(2, 32 + n));
    EXPECT_EQ(v.Cell(2, 33 + n, 0), "text Реальный газ");
    EXPECT_EQ(v.Cell(2, 34 + n, 1), Prop(12, 0));
    EXPECT_EQ(v.Cell(2, 41 + n, 0), "text Плотность, кг/м3");
    EXPECT_EQ(v.Cell(2, 41 + n, 2), Prop(19, 1));
    EXPECT_EQ(v.Cell(2, 47 + n, 1), Prop(107, 0));
    EXPECT_EQ(v.Cell(2, 47 + n, 4), "text -");
    // Every property row has values in B to D and "-" in E.
    for (const auto& [first, last] : {std::pair{14, 15}, std::pair{18, 31}, std::pair{34, 47}}) {
      for (int row = first + n; row <= last + n; ++row) {
        SCOPED_TRACE(row);
        for (int col = 1; col <= 3; ++col) EXPECT_EQ(v.Cell(2, row, col).rfind("number ", 0), 0u) << col;
        EXPECT_EQ(v.Cell(2, row, 4), "text -");
      }
    }
    EXPECT_EQ(v.Cell(2, 50 + n, 0), "text Оператор: Кузнецова");
    EXPECT_TRUE(v.Merged(2, 50 + n, 0, 50 + n, 4));
    EXPECT_EQ(v.LastRow(2), 50 + n);
  }
}

// Columns B to E of one property row (block row `row`, flagged or not).
struct RowExpect {
  std::string b, c, d, e;
  bool cRed, dRed;
};

TEST_F(CalcProtocol, PropertyColumnsByMethod) {
  const int n = 1;
  // Real-gas density (block row 19) flagged in every case.
  const struct {
    uint8_t method;
    const char* sheet;
    std::vector<std::string> header;  // B, C, D, E; "<none>" when not written
    RowExpect density;
  } cases[] = {
      // No second uncertainty: column E reads "-".
      {0, "31369-2008", {"Значение", "Сходимость,\\nабс.ед.", "Погрешность,\\nабс.ед.\\nПриложение N", "-"},
       {Prop(19, 0), Prop(19, 1), Prop(19, 2), "text -", false, true}},
      {1, "31369-2008", {"Значение", "Сходимость,\\nабс.ед.", "Погрешность,\\nабс.ед.\\nПриложение N", "-"},
       {Prop(19, 0), Prop(19, 1), Prop(19, 2), "text -", false, true}},
      {6, "31369-2008", {"Значение", "Сходимость,\\nабс.ед.", "Погрешность,\\nабс.ед.\\nПриложение N", "-"},
       {Prop(19, 0), Prop(19, 1), Prop(19, 2), "text -", false, true}},
      {2, "31369-2008", {"Значение физико-\\nхимического показателя", "Значение расширенной неопределенности Приложение N", "", ""},
       {Prop(19, 0), Prop(19, 2), "<none>", "<none>", true, false}},
      {3, "31369-2008", {"Значение", "Сходимость,\\nабс.ед.", "Расширенная\\nабс. неопред.%", ""},
       {Prop(19, 0), Prop(19, 1), Prop(19, 2), "<none>", false, true}},
      {5, "31369-2008", {"Значение", "-", "Расширенная\\nабс. неопред.%", ""},
       {Prop(19, 0), "text -", Prop(19, 2), "<none>", false, true}},
      {7, "31369-2008", {"Значение", "Сходимость,\\nабс.ед.", "Неопределенность\\nабс.ед.\\nПриложение N", "Неопределенность\\nабс.ед.\\nПриложение M"},
       {Prop(19, 0), Prop(19, 1), Prop(19, 2), Prop(19, 3), false, true}},
      {8, "Параметры", {"Значение", "Погрешность,\\nабс.ед.", "<none>", "<none>"},
       {Prop(19, 0), Prop(19, 2), "<none>", "<none>", true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("method " + std::to_string(c.method));
    ExcelProtocolInput in = CalcInput(c.method, n);
    // Block row 19 is flagged so each case shows which column carries the red style. That is
    // column C for methods 2 and 8, where C holds szValue[2]. For every other method it is column
    // D.
    in.calc.param[0].Rows[19].bFlag = 1;
    const auto v = Write(in);
    ASSERT_EQ(v.sheets.size(), 3u);
    EXPECT_EQ(v.sheets[2], c.sheet);
    // The property header sits at 12+n, so row 13 with n = 1.
    const int header = 12 + n;
    for (int k = 0; k < 4; ++k) {
      const std::string want = c.header[k] == "<none>" ? "<none>" : "text " + c.header[k];
      EXPECT_EQ(v.Cell(2, header, 1 + k), want) << k;
    }
    // The density row: method 8 has no ideal gas, no molar-mass rows, no
    // real-gas title and no mass rows.
    const int density = c.method == 8 ? header + 2 + 5 : 41 + n;
    EXPECT_EQ(v.Cell(2, density, 0), "text Плотность, кг/м3");
    const RowExpect& e = c.density;
    EXPECT_EQ(v.Cell(2, density, 1), e.b);
    EXPECT_EQ(v.Cell(2, density, 2), e.c);
    EXPECT_EQ(v.Cell(2, density, 3), e.d);
    EXPECT_EQ(v.Cell(2, density, 4), e.e);
    EXPECT_EQ(v.Style(2, density, 2), e.cRed ? xlstest::kRed : xlstest::kValue);
    // Column D gets a style only when it is written; for methods 2 and 8 it is absent.
    if (e.d != "<none>") {
      EXPECT_EQ(v.Style(2, density, 3), e.dRed ? xlstest::kRed : xlstest::kValue);
    }
    // The row above (relative density, not flagged) is black everywhere.
    EXPECT_EQ(v.Style(2, density - 1, 2), xlstest::kValue);
  }
}

TEST_F(CalcProtocol, Method8SheetLayout) {
  const int n = 2;
  const auto v = Write(CalcInput(8, n));
  // For method 8, row 0 of the third sheet is left empty, where the 31369-2008 sheet puts its
  // merged title.
  EXPECT_TRUE(v.RowEmpty(2, 0));
  EXPECT_EQ(v.Cell(2, 2, 0), "text Температура сгорания, °C");
  const int header = 12 + n;
  EXPECT_EQ(v.Style(2, header, 2), xlstest::kTitleCentre);
  // Column D's header cell has no style at all, matching method 8's two value columns.
  EXPECT_EQ(v.Style(2, header, 3), "<none>");
  EXPECT_EQ(v.Cell(2, header + 2, 0), "text Молярная теплота сгорания высшая, кДж/моль");
  EXPECT_EQ(v.Cell(2, header + 3, 0), "text Молярная теплота сгорания низшая, кДж/моль");
  EXPECT_EQ(v.Cell(2, header + 4, 0), "text Объемная теплота сгорания высшая, МДж/м3");
  // header+4 holds block row 16, consistent with block row 14 at header+2.
  EXPECT_EQ(v.Cell(2, header + 4, 1), Prop(16, 0));
  EXPECT_EQ(v.Cell(2, header + 9, 0), "text Число Воббе низшее, МДж/м3");
  EXPECT_EQ(v.Cell(2, header + 10, 0), "text Объемная теплота сгорания высшая, ккал/м3");
  // The kcal rows start at header+10 with kcal row 4. As on the density row, column C carries
  // szValue[2].
  EXPECT_EQ(v.Cell(2, header + 10, 1), Prop(104, 0));
  EXPECT_EQ(v.Cell(2, header + 10, 2), Prop(104, 2));
  EXPECT_EQ(v.Cell(2, header + 13, 0), "text Число Воббе низшее, ккал/м3");
  // The operator line is at header+16, three rows after the last kcal row at header+13.
  EXPECT_EQ(v.Cell(2, header + 16, 0), "text Оператор: Кузнецова");
}

TEST_F(CalcProtocol, Method2ThreeAnalysesAndRangeFlagsOfTheFirst17Lines) {
  const int n = 20;
  ExcelProtocolInput in = CalcInput(2, n);
  // A third analysis adds a third concentration column on sheet 1 and moves the source header one
  // row down, to 13.
  in.calc.calc59.bCountChrom = 3;
  SetFieldText(in.calc.calc59.szNameFileChrom3, "/c/an3.chr");
  in.calc.calc59.dtDateTimeChrom3 = 45502.75;
  in.calc.calc59.bFlag_NormConc_59[2] = 1;
  for (int i = 0; i < kNormConc59Slots; ++i)
    if (i != 2) in.calc.calc59.bFlag_NormConc_59[i] = 0;
  in.calc.calc59.bFlag_NormConc_59[16] = 1;
  const auto v = Write(in);
  // The third analysis fills row 9 with its index, bare file name, date and time. The date and
  // time go in separate cells, and the .75 day fraction reads back as 18:00:00.
  EXPECT_EQ(v.Cell(0, 9, 0), "number 3.0");
  EXPECT_EQ(v.Cell(0, 9, 1), "text an3.chr");
  EXPECT_EQ(v.Cell(0, 9, 4), "text 29.07.2024");
  EXPECT_EQ(v.Cell(0, 9, 5), "text 18:00:00");
  const int src = 13;  // source header: one row further down for the third analysis
  EXPECT_EQ(v.Cell(0, src, 2), "text Молярная доля 1, %");
  EXPECT_EQ(v.Cell(0, src, 3), "text Молярная доля 2, %");
  EXPECT_EQ(v.Cell(0, src, 4), "text Молярная доля 3, %");
  EXPECT_EQ(v.Cell(0, src + 1, 4), Num(10, 0));
  EXPECT_EQ(v.Cell(1, 5, 2), "text Значение молярной доли,%");
  // Composition on the property sheet: line 3 and line 17 red, 18..20 black.
  for (int i = 0; i < n; ++i) {
    const bool red = i == 2 || i == 16;
    // Composition column B of sheet 3, row 9+i, is red only for the flagged lines.
    EXPECT_EQ(v.Style(2, 9 + i, 1), red ? xlstest::kRed : xlstest::kValue) << i;
  }
}

TEST_F(CalcProtocol, Method9HasNoPropertySheetNorSourceData) {
  const int n = 2;
  const auto v = Write(CalcInput(9, n));
  // Method 9 writes no property sheet, only the source sheet and the method sheet.
  ASSERT_EQ(v.sheets, (std::vector<std::string>{"Исходные данные", "МИ ФР.1.31.2013.15152"}));
  EXPECT_EQ(v.Cell(0, 2, 0), "text Расчет компонентного состава");
  EXPECT_EQ(v.Cell(0, 7, 1), "text an1.chr");
  // Only one analysis is listed, and no source-data table follows, so sheet 1 ends at row 7.
  EXPECT_EQ(v.Cell(0, 8, 1), "<none>");
  EXPECT_EQ(v.LastRow(0), 7);
  // The concentration is volumetric and the results table stops at column D.
  EXPECT_EQ(v.Cell(1, 5, 2), "text Концентрация объемная, %");
  EXPECT_EQ(v.Cell(1, 5, 4), "<none>");
  EXPECT_EQ(v.Cell(1, 6, 3), Num(4, 0));
  EXPECT_EQ(v.Cell(1, 6, 4), "<none>");
  // The operator line merges six columns, A to F, at 10+n.
  EXPECT_EQ(v.Cell(1, 10 + n, 0), "text Оператор: Кузнецова");
  EXPECT_TRUE(v.Merged(1, 10 + n, 0, 10 + n, 5));
}

TEST_F(CalcProtocol, OneAnalysisCorrectedDataAndNoMethodTable) {
  ExcelProtocolInput in = CalcInput(3, 2);
  // With one measurement there is no second chromatogram row. The source header moves up to row 10
  // and has no second concentration column.
  in.calc.header.bFlag_OneMeasure = 1;
  // With bFlag_CompMethod cleared, sheet 2 keeps only its heading and remarks, ending at row 3.
  in.calc.header.bFlag_CompMethod = 0;
  // The CRLF splits the corrected-data note over rows 15 and 16. Only the first row is checked for
  // the red text style.
  SetFieldText(in.calc.header.szCorrectInitData, W("Данные исправлены\r\nвручную"));
  in.calc.header.bFlag_CorrectInitData = 1;
  // Leading and trailing spaces survive on the property sheet. This differs from the control
  // protocols' comment, which is printed trimmed.
  SetFieldText(in.calc.header.szPropMessage[1], W("  Сообщение о свойствах "));
  const auto v = Write(in);
  EXPECT_EQ(v.Cell(0, 8, 1), "<none>");
  EXPECT_EQ(v.Cell(0, 10, 0), "text Исходные данные");
  EXPECT_EQ(v.Cell(0, 11, 2), "text Концентрация 1");
  EXPECT_EQ(v.Cell(0, 11, 3), "<none>");
  EXPECT_EQ(v.Cell(0, 12, 3), "<none>");
  EXPECT_EQ(v.Cell(0, 15, 0), "text Данные исправлены");
  EXPECT_EQ(v.Style(0, 15, 0), xlstest::kRedText);
  EXPECT_EQ(v.Cell(0, 16, 0), "text вручную");
  // Sheet 2: only the heading and the remarks.
  EXPECT_EQ(v.Cell(1, 1, 0), "text Расчет по М-МВИ-268-13");
  EXPECT_EQ(v.Cell(1, 2, 0), "text Замечания:");
  EXPECT_EQ(v.LastRow(1), 3);
  // Property-sheet remarks: the message as stored.
  const int last = v.LastRow(2);
  EXPECT_EQ(v.Cell(2, last - 3, 0), "text Замечания:");
  EXPECT_EQ(v.Cell(2, last - 2, 0), "text   Сообщение о свойствах ");
}

}  // namespace
