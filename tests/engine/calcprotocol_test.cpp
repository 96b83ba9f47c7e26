/*
 * Tests FillRTF0, which lays a CalcResult out as an RtfDocument protocol, for several method codes
 * and flag settings. Each test first creates a FixedClock, so the first protocol line always
 * carries the same date and time. It builds a result with MakeResult, usually sends it through
 * ThroughStream so the document is built from what the stream round trip gives back, and fills a
 * document. It then checks the plain text with Utf8Lines and FindLine, the run formats with
 * FormatOf, raw fragments of ToRtf, and the lines an external RTF reader gets back from the same
 * RTF.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/chromstore/chromrecords.h"
#include "engine/protocol.h"
#include "protocol_test_util.h"
#include "unrtf_reader.h"

using namespace vestra;
using namespace protocol_test;

namespace {

// The format expected on a flagged value: italic red, while its neighbours in the row keep the
// default colour.
const RtfFormat kRed{kStyleItalic, RtfColor::Red};
// The format of the label before the colon in the sample line and of the place lines in method 8.
const RtfFormat kBoldBlack{kStyleBold, RtfColor::Black};

// Names for the first five lines; lines from index 5 on get "Компонент <i>", which the
// large-protocol test counts by prefix.
const char* const kNames[] = {"Метан", "Этан", "Пропан", "Азот", "Диоксид углерода"};

// A result of method m with `count` lines and every table switched on.
CalcResult MakeResult(uint8_t m, int count) {
  // Every text encodes the line index, so each cell can be told apart in the output; for i = 1
  // this gives ConcBegin1 "11,1", Conc "11,15", ExpandError "0,01" and molar, volume and mass
  // fractions "21,0", "31,0", "41,0".
  CalcResult r;
  INFORM_REPORT_CALC& h = r.header;
  Set(h.szVersionProgram, "1.2.10.0");
  h.bMethodCode = m;
  // Both files share one directory; the protocol prints that directory once in its "Путь:" line
  // and only the bare file names in the file rows.
  Set(h.szNameFileChrom[0], "/home/lab/chroms.2026/a1.chr");
  Set(h.szNameFileChrom[1], "/home/lab/chroms.2026/a2.chr");
  h.dtDateTimeChrom[0] = Day(2026, 12, 12, 9, 0, 0);
  h.dtDateTimeChrom[1] = Day(2026, 12, 12, 9, 30, 15);
  // The count is kept equal to the size given to lines below.
  h.iCountComp = count;
  h.iTempFire = 25;
  h.iTempMeasurement = 20;
  h.dPressMeasurement = 101.325;
  // These three flags switch on the source-data table, the per-method results heading and the GOST
  // fraction tables where the method prints them.
  h.bFlag_SourceData = 1;
  h.bFlag_CompMethod = 1;
  h.bFlag_Comp31369 = 1;
  Set(h.szNameMan, "Петров П.П.");
  r.lines.resize(count);
  for (int i = 0; i < count; ++i) {
    auto& l = r.lines[i];
    Set(l.Calc_szNameComp, i < 5 ? kNames[i] : "Компонент " + std::to_string(i));
    Set(l.Calc_szConcBegin1, "1" + std::to_string(i) + ",1");
    Set(l.Calc_szConcBegin2, "1" + std::to_string(i) + ",2");
    Set(l.Calc_szConc, "1" + std::to_string(i) + ",15");
    // The modulo keeps the error at one digit after "0,0": i = 12 gives "0,02".
    Set(l.Calc_szExpandError, "0,0" + std::to_string(i % 10));
    Set(l.Calc_szDivergence, "0,1");
    Set(l.Calc_szNormDivergence, "0,5");
    Set(l.Calc_szConcMol, "2" + std::to_string(i) + ",0");
    Set(l.Calc_szConcVol, "3" + std::to_string(i) + ",0");
    Set(l.Calc_szConcMas, "4" + std::to_string(i) + ",0");
  }
  // One pair, so only param[0] and kcal[0] are filled.
  r.pairs = 1;
  for (int k = 0; k < kParamRows; ++k) {
    // Cell k, column c reads "k,c": row 19 gives "19,0", "19,1" and "19,2", which is how the tests
    // find property rows.
    for (int c = 0; c < 4; ++c) Set(r.param[0].Rows[k].szValue[c], std::to_string(k) + "," + std::to_string(c));
  }
  for (int k = 0; k < kKcalRows; ++k) {
    // The "k" prefix tells these rows apart from the param rows; row 7 column 2 reads "k7,2".
    for (int c = 0; c < 4; ++c) Set(r.kcal[0].Rows[k].szValue[c], "k" + std::to_string(k) + "," + std::to_string(c));
  }
  if (m == 2) {
    r.calc59.bCountChrom = 3;
    Set(r.calc59.szNameFileChrom3, "/home/lab/chroms.2026/a3.chr");
    r.calc59.dtDateTimeChrom3 = Day(2026, 12, 12, 10, 0, 0);
    r.lines59.resize(count);
    for (int i = 0; i < count; ++i) Set(r.lines59[i].Calc_szConcBegin3, "1" + std::to_string(i) + ",3");
  }
  return r;
}

// The result as the driver has it: written into a stream and read back.
CalcResult ThroughStream(const CalcResult& r) {
  // The result is written and read back, so the document is built from what the stream format
  // keeps.
  MemoryStream s;
  WriteCalcResult(s, r);
  CalcResult back;
  // EXPECT rather than ASSERT, since gtest's ASSERT macros need a void function; on a failed read
  // the test goes on with whatever ReadCalcResult left in back.
  EXPECT_TRUE(ReadCalcResult(s, back));
  return back;
}

// Whole-line equality, not a substring search.
bool Contains(const std::vector<std::string>& lines, const std::string& s) {
  return std::find(lines.begin(), lines.end(), s) != lines.end();
}

// The document as an independent RTF reader shows it.
std::vector<std::string> ReadBack(const RtfDocument& doc) {
  // The external reader joins tab-separated cells with single spaces, so its expected texts use
  // spaces where Utf8Lines has tabs.
  auto r = unrtf_test::Read(doc.ToRtf());
  EXPECT_EQ(r.exit_code, 0);
  return r.lines;
}

}  // namespace

// Р Газпром 5.9-2010 with three analyses: three file rows (the third from the
// method-2 addition), the four-column source table, red GOST mole fractions
// where the range flag is set, the uncertainty of a flagged property red.
TEST(CalcProtocol, Method2ThreeAnalyses) {
  FixedClock clock;
  CalcResult r = MakeResult(2, 3);
  r.calc59.bFlag_NormConc_59[1] = 1;
  // Flags property row 19, making its uncertainty cell "19,2" red while the value "19,0" keeps the
  // default colour.
  r.param[0].Rows[19].bFlag = 1;  // real density
  Set(r.header.szChromComment, "Проба: скв. 12");
  Set(r.header.szPlace, "Место отбора: УПН");
  // Braces in the comment must be escaped in the RTF; the text read back still shows "Смена {2}".
  Set(r.header.szComment, "Смена {2}");
  // The ideal-gas switch adds the "Идеальный газ" group rows and the kcal flag adds the kcal rows
  // to the property table.
  r.header.bFlag_IdealGas = 1;
  r.kcal[0].bFlag_Kcal = 1;
  RtfDocument doc;
  FillRTF0(doc, ThroughStream(r));

  const auto lines = Utf8Lines(doc);
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[0], "CorvanixVestra 1.2.10.0\t13.12.2026\t10:20:30");
  EXPECT_EQ(lines[2], "Расчет компонентного состава и параметров попутного нефтяного газа");
  EXPECT_EQ(lines[3], "по Р Газпром 5.9-2010, ГОСТ 31369-2008");
  EXPECT_EQ(lines[5], "Путь: /home/lab/chroms.2026/");
  // File rows show the index, the bare name, and the date and time of that chromatogram.
  EXPECT_EQ(lines[8], "1\ta1.chr\t12.12.2026\t09:00:00");
  EXPECT_EQ(lines[9], "2\ta2.chr\t12.12.2026\t09:30:15");
  EXPECT_EQ(lines[10], "3\ta3.chr\t12.12.2026\t10:00:00");
  EXPECT_EQ(lines[11], "");
  EXPECT_EQ(lines[12], "Проба: скв. 12");
  // Only the label up to the colon is bold black; the text after it stays plain.
  EXPECT_EQ(FormatOf(doc, 12, "Проба:"), kBoldBlack);
  EXPECT_EQ(FormatOf(doc, 12, "скв").style, kStylePlain);
  EXPECT_EQ(lines[13], "Место отбора: УПН");
  EXPECT_EQ(FormatOf(doc, 13, "УПН").style, kStylePlain);
  EXPECT_EQ(lines[15], "Комментарии:");
  EXPECT_EQ(lines[16], "Смена {2}");

  const int src = FindLine(doc, "Название\tМолярная доля 1,%\tМолярная доля 2,%\tМолярная доля 3,%");
  ASSERT_GT(src, 0);
  EXPECT_EQ(lines[src + 1], "Метан\t10,1\t10,2\t10,3");
  EXPECT_EQ(lines[src + 3], "Пропан\t12,1\t12,2\t12,3");
  EXPECT_EQ(doc.Lines()[src + 1].format.style, kStyleBoldUnderline);
  EXPECT_EQ(doc.Lines()[src].tab_stops, (std::vector<int>{130, 210, 290}));

  // The results header is two lines, and this one is the second; the first line sits just above it
  // and the section title two lines above that.
  const int res = FindLine(doc, "Название\tмолярн.доли,%\t%\t%\tрасхождения, %");
  ASSERT_GT(res, 0);
  EXPECT_EQ(lines[res - 1], " \tЗначение\tПогрешность\tРасхождение,\tНорматив");
  EXPECT_EQ(lines[res - 3], "Результаты расчета");
  EXPECT_EQ(lines[res - 5], "");  // no result heading for method 2, the empty line stays
  EXPECT_EQ(lines[res + 1], "Метан\t10,15\t0,00\t0,1\t0,5");

  // gost + 1 is Метан and gost + 2 is Этан; the columns are molar, volume and mass fractions.
  const int gost = FindLine(doc, "Название\tМолярные, %\tОбъемные %\tМассовые %");
  ASSERT_GT(gost, 0);
  EXPECT_EQ(lines[gost + 2], "Этан\t21,0\t31,0\t41,0");
  EXPECT_EQ(FormatOf(doc, gost + 2, "\t21,0"), kRed);
  EXPECT_EQ(FormatOf(doc, gost + 1, "\t20,0").color, RtfColor::Default);
  EXPECT_EQ(FormatOf(doc, gost + 2, "\t31,0").style, kStylePlain);
  // The GOST heading comes after the results table.
  EXPECT_GT(FindLine(doc, "Расчет по ГОСТ 31369-2008"), res);
  EXPECT_GT(FindLine(doc, "Давление измерения, кПа :\t101,325"), 0);
  EXPECT_GT(FindLine(doc, "Температура сгорания, °C :\t25"), 0);

  // Property table of method 2: value and expanded uncertainty.
  const int ph = FindLine(doc, "\tпоказателя\tПриложение N");
  ASSERT_GT(ph, 0);
  EXPECT_EQ(doc.Lines()[ph].tab_stops, (std::vector<int>{220, 320, 420, 470, 475}));
  // Method 2 prints columns 0 and 2 (value and expanded uncertainty) and skips column 1: row 0
  // gives "0,0\t0,2".
  EXPECT_EQ(lines[ph + 1], "Молярная масса, г/моль\t0,0\t0,2");
  EXPECT_EQ(lines[ph + 3], "Идеальный газ\t \t \t");
  const int dens = FindLine(doc, "Плотность, кг/м3\t19,0\t19,2");
  ASSERT_GT(dens, 0);
  EXPECT_EQ(FormatOf(doc, dens, "\t19,2"), kRed);
  EXPECT_EQ(FormatOf(doc, dens, "\t19,0").color, RtfColor::Default);
  EXPECT_GT(FindLine(doc, "Реальный газ\t \t \t "), ph);
  // The kcal rows follow the same two-column rule: kcal row 2 gives "k2,0\tk2,2".
  EXPECT_GT(FindLine(doc, "Число Воббе высшее, кКал/м3\tk2,0\tk2,2"), ph);
  EXPECT_GT(FindLine(doc, "Число Воббе низшее, ккал/м3\tk7,0\tk7,2"), ph);
  EXPECT_EQ(lines.back(), "Оператор: Петров П.П.");

  // The RTF carries tab stops, bold, underline and red, and unrtf shows the texts.
  const std::string rtf = doc.ToRtf();
  // Checks that the tab stops and the bold underline reach the RTF itself, not just the document
  // model.
  EXPECT_NE(rtf.find("\\pard\\tx600\\tx4400\\tx5600{\\plain\\f0\\fs16\\b\\ul "), std::string::npos);
  EXPECT_NE(rtf.find("\\b\\cf1 \\'cf\\'f0\\'ee\\'e1\\'e0:}"), std::string::npos);  // "Проба:"
  EXPECT_NE(rtf.find("{\\plain\\f0\\fs16\\i\\cf2 \\tab 21,0}"), std::string::npos);
  const auto shown = ReadBack(doc);
  for (const char* s : {"Расчет компонентного состава и параметров попутного нефтяного газа",
                        "по Р Газпром 5.9-2010, ГОСТ 31369-2008", "Путь: /home/lab/chroms.2026/",
                        "3 a3.chr 12.12.2026 10:00:00", "Проба: скв. 12", "Смена {2}",
                        "Название Молярная доля 1,% Молярная доля 2,% Молярная доля 3,%",
                        "Метан 10,1 10,2 10,3", "Этан 21,0 31,0 41,0", "Давление измерения, кПа : 101,325",
                        "Плотность, кг/м3 19,0 19,2", "Оператор: Петров П.П."}) {
    EXPECT_TRUE(Contains(shown, s)) << s;
  }
}

// М-МВИ-268-13 from one analysis: one file row, a one-value source table, the
// three-line results heading, the 268 property table.
TEST(CalcProtocol, Method3SingleAnalysis) {
  FixedClock clock;
  CalcResult r = MakeResult(3, 2);
  // One measurement gives a single file row and a single source column.
  r.header.bFlag_OneMeasure = 1;
  r.lines[1].Calc_bFlag_NormConc = 1;
  r.lines[1].Calc_bFlag_NormDivergence = 1;
  RtfDocument doc;
  FillRTF0(doc, ThroughStream(r));
  const auto lines = Utf8Lines(doc);
  EXPECT_EQ(lines[2], "Расчет компонентного состава и параметров природного газа");
  EXPECT_EQ(lines[3], "по М-МВИ-268-13, ГОСТ 31369-2008");
  EXPECT_EQ(lines[8], "1\ta1.chr\t12.12.2026\t09:00:00");
  EXPECT_EQ(lines[9], "");
  EXPECT_EQ(FindLine(doc, "2\ta2.chr\t12.12.2026\t09:30:15"), -1);
  const int src = FindLine(doc, "Название\tКонцентрация 1");
  ASSERT_GT(src, 0);
  EXPECT_EQ(lines[src + 1], "Метан\t10,1");
  EXPECT_EQ(lines[src + 2], "Этан\t11,1");
  const int res = FindLine(doc, "Название\tмолярн.,%\tнеопредел, %\tразмах, %\tразмаха, %");
  ASSERT_GT(res, 0);
  EXPECT_EQ(lines[res - 2], "\t\tРасширенная\t");
  EXPECT_EQ(lines[res + 2], "Этан\t11,15\t0,01\t0,1\t0,5");
  EXPECT_EQ(FormatOf(doc, res + 2, "\t11,15"), kRed);
  EXPECT_EQ(FormatOf(doc, res + 2, "\t0,1"), kRed);
  EXPECT_EQ(FormatOf(doc, res + 2, "\t0,01").style, kStylePlain);
  // No ideal-gas rows without the switch; the real-gas group with three cells.
  EXPECT_EQ(FindLine(doc, "Идеальный газ\t \t \t"), -1);
  const int real = FindLine(doc, "Реальный газ\t \t \t");
  ASSERT_GT(real, 0);
  // Method 3 prints all three columns; param row 1 stands just above the real-gas group row and
  // row 12 just after it.
  EXPECT_EQ(lines[real - 1], "Коэффициент сжимаемости\t1,0\t1,1\t1,2");
  EXPECT_EQ(lines[real + 1], "Молярная теплота сгорания высшая, кДж/моль\t12,0\t12,1\t12,2");
  // The column header sits three lines above the group row.
  EXPECT_EQ(FindLine(doc, "Параметр\tЗначение\tабс.ед.\tнеопредел, %"), real - 3);

  const std::string rtf = doc.ToRtf();
  EXPECT_NE(rtf.find("\\i\\cf2 \\tab 11,15}"), std::string::npos);
  EXPECT_NE(rtf.find("\\pard\\tx2600\\tx4200\\tx5800{\\plain\\f0\\fs16\\b\\ul "), std::string::npos);
  const auto shown = ReadBack(doc);
  for (const char* s : {"по М-МВИ-268-13, ГОСТ 31369-2008", "Название Концентрация 1", "Этан 11,1",
                        "Этан 11,15 0,01 0,1 0,5", "Реальный газ"}) {
    EXPECT_TRUE(Contains(shown, s)) << s;
  }
}

// МИ 01.11.76: no GOST heading, the place bold as a whole, and a property
// table of real-gas rows only (no mass calorific values), even with the
// ideal-gas switch on.
TEST(CalcProtocol, Method8) {
  FixedClock clock;
  CalcResult r = MakeResult(8, 2);
  r.header.bFlag_IdealGas = 1;
  r.kcal[0].bFlag_Kcal = 1;
  // The CR LF splits the place into two document lines, each bold black as a whole.
  Set(r.header.szPlace, "Место отбора: куст 5\r\nлиния 2");
  // A property message in slot 1 appears under the remarks heading.
  Set(r.header.szPropMessage[1], "Нет данных для свойств: Вода");
  RtfDocument doc;
  FillRTF0(doc, ThroughStream(r));
  const auto lines = Utf8Lines(doc);
  EXPECT_EQ(lines[3], "по МИ 01.11.76");
  const int place = FindLine(doc, "Место отбора: куст 5");
  ASSERT_GT(place, 0);
  EXPECT_EQ(lines[place + 1], "линия 2");
  EXPECT_EQ(FormatOf(doc, place, "куст"), kBoldBlack);
  EXPECT_EQ(FormatOf(doc, place + 1, "линия"), kBoldBlack);
  EXPECT_EQ(FindLine(doc, "Расчет по ГОСТ 31369-2008"), -1);
  EXPECT_GT(FindLine(doc, "Расчёт по МИ 01.11.76"), 0);
  EXPECT_GT(FindLine(doc, "Название\tмолярн.,%\tабс.неопред.%\t%\tрасхождения, %"), 0);

  const int ph = FindLine(doc, "Параметр\tЗначение\tабс.ед.");
  ASSERT_GT(ph, 0);
  // The exact tail after the property header: param rows 12 to 21, then kcal rows 4 to 7, each as
  // value and uncertainty, then the remarks and the operator; no ideal-gas rows and no molar mass
  // despite the switch.
  const std::vector<std::string> want = {
      "Молярная теплота сгорания высшая, кДж/моль\t12,0\t12,2",
      "Молярная теплота сгорания низшая, кДж/моль\t13,0\t13,2",
      "Объемная теплота сгорания высшая, МДж/м3\t16,0\t16,2",
      "Объемная теплота сгорания низшая, МДж/м3\t17,0\t17,2",
      "Плотность относительная\t18,0\t18,2",
      "Плотность, кг/м3\t19,0\t19,2",
      "Число Воббе высшее, МДж/м3\t20,0\t20,2",
      "Число Воббе низшее, МДж/м3\t21,0\t21,2",
      "Объемная теплота сгорания высшая, ккал/м3\tk4,0\tk4,2",
      "Объемная теплота сгорания низшая, ккал/м3\tk5,0\tk5,2",
      "Число Воббе высшее, ккал/м3\tk6,0\tk6,2",
      "Число Воббе низшее, ккал/м3\tk7,0\tk7,2",
      "",
      "Замечания:",
      "Нет данных для свойств: Вода",
      "",
      "Оператор: Петров П.П.",
  };
  EXPECT_EQ(std::vector<std::string>(lines.begin() + ph + 1, lines.end()), want);
  EXPECT_EQ(doc.Lines()[ph + 1].format.style, kStylePlain);
  // The operator line is bold and the property rows plain.
  EXPECT_EQ(doc.Lines().back().format.style, kStyleBold);

  // The place lines are bold as a whole: "Место" and "линия" open bold runs.
  const std::string rtf = doc.ToRtf();
  EXPECT_NE(rtf.find("{\\plain\\f0\\fs16\\b\\cf1 " + RtfEscape(W("Место отбора: куст 5")) + "}"), std::string::npos);
  EXPECT_NE(rtf.find("{\\plain\\f0\\fs16\\b\\cf1 " + RtfEscape(W("линия 2")) + "}"), std::string::npos);
  const auto shown = ReadBack(doc);
  for (const char* s : {"по МИ 01.11.76", "Место отбора: куст 5", "линия 2", "Плотность, кг/м3 19,0 19,2",
                        "Нет данных для свойств: Вода"}) {
    EXPECT_TRUE(Contains(shown, s)) << s;
  }
  EXPECT_FALSE(Contains(shown, "Молярная масса, г/моль 0,0 0,2"));
}

// МИ ФР.1.31.2013.15152: one file row, a three-column results table, no
// source data, GOST lines or parameters whatever the flags say, and the
// remarks followed directly by the empty line and the operator line.
TEST(CalcProtocol, Method9) {
  FixedClock clock;
  CalcResult r = MakeResult(9, 2);
  r.lines[0].Calc_bFlag_NormConc = 1;
  Set(r.header.szCalcMessage[1], "Не соответствуют диапазону объемной доли компоненты: Метан");
  Set(r.header.szGradMessage[1], "Отсутствует градуировка для компонентов: Азот");
  RtfDocument doc;
  FillRTF0(doc, ThroughStream(r));
  const auto lines = Utf8Lines(doc);
  EXPECT_EQ(lines[2], "Расчет компонентного состава рудничного газа");
  EXPECT_EQ(lines[3], "по МИ ФР.1.31.2013.15152");
  EXPECT_EQ(FindLine(doc, "2\ta2.chr\t12.12.2026\t09:30:15"), -1);
  // None of these sections appear for method 9, although MakeResult sets every table flag.
  for (const char* absent : {"Исходные данные", "Расчет по ГОСТ 31369-2008", "Компоненты природного газа",
                             "Рассчитанные параметры газа", "Температура сгорания, °C :\t25"}) {
    EXPECT_EQ(FindLine(doc, absent), -1) << absent;
  }
  const int res = FindLine(doc, "Название\tобъемная доля %\tПогрешность, %");
  ASSERT_GT(res, 0);
  EXPECT_EQ(lines[res - 1], " \tКонцентрация,\t ");
  EXPECT_EQ(lines[res + 1], "Метан\t10,15\t0,00");
  EXPECT_EQ(FormatOf(doc, res + 1, "\t10,15"), kRed);
  const std::vector<std::string> tail = {
      "Замечания:",
      "Не соответствуют диапазону объемной доли компоненты: Метан",
      "Отсутствует градуировка для компонентов: Азот",
      "",
      "Оператор: Петров П.П.",
  };
  // The last five lines are exactly the remarks block and the operator line, with the calc and
  // calibration messages in that order.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()), tail);
  EXPECT_EQ(lines[lines.size() - 6], "");  // the empty line after the results table

  const auto shown = ReadBack(doc);
  for (const char* s : {"Расчет компонентного состава рудничного газа", "Название объемная доля % Погрешность, %",
                        "Метан 10,15 0,00", "Отсутствует градуировка для компонентов: Азот"}) {
    EXPECT_TRUE(Contains(shown, s)) << s;
  }
  EXPECT_NE(doc.ToRtf().find("\\i\\cf2 \\tab 10,15}"), std::string::npos);
}

// A corrected-data note with its flag turns the note and everything after it
// red; an empty version still leaves the blank after the program name.
TEST(CalcProtocol, RedNoteAndEmptyVersion) {
  FixedClock clock;
  // Method 0 with a single line, filled directly without the stream round trip.
  CalcResult r = MakeResult(0, 1);
  Set(r.header.szVersionProgram, "");
  Set(r.header.szCorrectInitData, "Исходные данные исправлены");
  r.header.bFlag_CorrectInitData = 1;
  RtfDocument doc;
  FillRTF0(doc, r);
  // With an empty version the program name is followed by two spaces before the tab.
  EXPECT_EQ(Utf8Lines(doc)[0], "CorvanixVestra  \t13.12.2026\t10:20:30");
  const int note = FindLine(doc, "Исходные данные исправлены");
  ASSERT_GT(note, 0);
  for (std::size_t i = 0; i < doc.Lines().size(); ++i) {
    // Each line is red exactly when it stands at or after the note.
    EXPECT_EQ(doc.Lines()[i].format.color == RtfColor::Red, static_cast<int>(i) >= note) << i;
  }
  // The general property table of method 0: three cells, a TAB after the
  // group rows, the result heading of the method.
  EXPECT_GT(FindLine(doc, "Расчёт по МИ 01.11.30"), 0);
  // Method 0 prints all three columns of a property row.
  EXPECT_GT(FindLine(doc, "Молярная масса, г/моль\t0,0\t0,1\t0,2"), 0);
  EXPECT_GT(FindLine(doc, "Плотность, кг/м3\t19,0\t19,1\t19,2\t"), 0);
  EXPECT_GT(FindLine(doc, "Реальный газ\t \t \t \t "), 0);
}

// A protocol above the stored limit: at most 62 lines shown, the text cut at
// a paragraph and closed, and still read by unrtf.
TEST(CalcProtocol, LargeProtocolIsCutAndParses) {
  FixedClock clock;
  // 100 lines make the full RTF larger than kChromMaxProtocol.
  CalcResult r = MakeResult(7, 100);
  r.header.bFlag_IdealGas = 1;
  r.kcal[0].bFlag_Kcal = 1;
  for (auto& l : r.lines) l.Calc_bFlag_NormConc = 1;
  RtfDocument doc;
  FillRTF0(doc, ThroughStream(r));
  int rows = 0;
  // Counts the lines that start with component 61 or component 62.
  for (const auto& l : Utf8Lines(doc)) rows += l.rfind("Компонент 61\t", 0) == 0 || l.rfind("Компонент 62\t", 0) == 0;
  EXPECT_EQ(rows, 3);  // line 61 in three tables, line 62 nowhere
  const std::string whole = doc.ToRtf();
  ASSERT_GT(whole.size(), static_cast<std::size_t>(kChromMaxProtocol));
  // ToRtf with a limit gives the text cut to fit the stored protocol size.
  const std::string stored = doc.ToRtf(kChromMaxProtocol);
  EXPECT_LE(stored.size(), static_cast<std::size_t>(kChromMaxProtocol));
  // The cut text ends at a paragraph and closes the group with the final brace.
  EXPECT_EQ(stored.substr(stored.size() - 7), "\\par\r\n}");
  auto read = unrtf_test::Read(stored);
  ASSERT_EQ(read.exit_code, 0);
  EXPECT_TRUE(Contains(read.lines, "по МИ ФР.1.31.2013.14306, ГОСТ 31369-2008"));
  // The operator line, last in the protocol, falls beyond the cut.
  EXPECT_FALSE(Contains(read.lines, "Оператор: Петров П.П."));
}
