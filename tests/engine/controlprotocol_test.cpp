#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/protocol.h"
#include "protocol_test_util.h"
#include "unrtf_reader.h"

using namespace vestra;
using namespace protocol_test;

namespace {

const RtfFormat kRed{kStyleItalic, RtfColor::Red};
const RtfFormat kBoldBlack{kStyleBold, RtfColor::Black};

struct GradCase {
  INFORM_REPORT_GRAD head{};
  std::vector<INFORM_REPORT_GRAD_ONECOMP> lines;
};

GradCase MakeGrad(uint8_t method) {
  GradCase g;
  Set(g.head.szVersionProgram, "1.2.10.0");
  g.head.bMethodCode = method;
  for (int k = 0; k < 3; ++k) {
    Set(g.head.szNameFileChrom[k], "/data/lab.v2/grad/g" + std::to_string(k + 1) + ".chr");
    g.head.dtDateTimeChrom[k] = Day(2026, 12, 1, 8 + k, 0, 0);
  }
  Set(g.head.szNameFileGrad, "gso-12.grd");
  Set(g.head.szComment, "  Контроль {x}  ");
  Set(g.head.szResult, std::string(GradVerdict(false)));
  Set(g.head.szNameMan, "Иванов И.И.");
  g.lines.resize(2);
  Set(g.lines[0].szNameComp, "Метан");
  Set(g.lines[1].szNameComp, "Этан");
  for (auto& l : g.lines) {
    Set(l.szCoef1, "1,1");
    Set(l.szCoef2, "1,2");
    Set(l.szCoef3, "1,3");
    Set(l.szConcMiddle, "1,2");
    Set(l.szConcSKO, "0,01");
    Set(l.szConcRelSKO, "0,9");
    Set(l.szNorm, "2");
    Set(l.szConcMol, "5,5");
    Set(l.szConcMolGCO, "5,4");
    Set(l.szRangeConcMol, "1,8");
    Set(l.szNormConcMol, "3");
  }
  g.head.iCountComp = 2;
  return g;
}

void Fill(RtfDocument& doc, GradCase& g) { FillRTFGrad(doc, g.head, g.lines); }

}  // namespace

// МИ 01.11.30: one file row, no gas-mixture line, one five-column table; the
// relative standard deviation of a flagged line is red and italic; the
// comment is trimmed; remarks end with an empty line.
TEST(GradProtocol, Method0WholeDocument) {
  FixedClock clock;
  GradCase g = MakeGrad(0);
  g.lines[0].bFlag_SelectRelSKO = 1;
  Set(g.head.szMessage[0], "   ");
  Set(g.head.szMessage[2], "Отсутствует градуировка для компонентов: Гелий");
  RtfDocument doc;
  Fill(doc, g);
  const std::vector<std::string> want = {
      "CorvanixVestra 1.2.10.0\t13.12.2026\t10:20:30",
      "",
      "Контроль градуировки по МИ 01.11.30, ГОСТ 31369-2008",
      "",
      "Путь: /data/lab.v2/grad/",
      "",
      "№\tХроматограмма\tДата\tВремя",
      "1\tg1.chr\t01.12.2026\t08:00:00",
      "Комментарий:",
      "Контроль {x}",
      "",
      "Результаты расчета",
      "",
      " \tКонцентрация\t \t \tНорматив",
      " \tсредняя,\t \tОтносительное\tотносительного",
      "Компонент\tмоляр. %\tСКО, %\tСКО, %\tСКО, %",
      "Метан\t1,2\t0,01\t0,9\t2",
      "Этан\t1,2\t0,01\t0,9\t2",
      "",
      "Результат контроля градуировки удовлетворяет требованиям нормативов",
      "",
      "Замечания:",
      "Отсутствует градуировка для компонентов: Гелий",
      "",
      "",
      "Оператор: Иванов И.И.",
  };
  EXPECT_EQ(Utf8Lines(doc), want);

  const auto& L = doc.Lines();
  EXPECT_EQ(L[0].format.style, kStyleBold);
  EXPECT_EQ(L[0].tab_stops, (std::vector<int>{150, 250}));
  EXPECT_EQ(FormatOf(doc, 4, "Путь:"), kBoldBlack);
  EXPECT_EQ(FormatOf(doc, 4, "/data"), (RtfFormat{kStyleBold, RtfColor::Default}));
  EXPECT_EQ(L[6].format.style, kStyleBoldUnderline);
  EXPECT_EQ(L[7].format.style, kStylePlain);
  EXPECT_EQ(L[7].tab_stops, (std::vector<int>{30, 220, 280}));
  EXPECT_EQ(L[9].tab_stops, (std::vector<int>{150, 220, 280}));
  // Rows keep the bold underlined style of their heading; column 3 is red.
  EXPECT_EQ(L[16].tab_stops, (std::vector<int>{120, 210, 300, 390}));
  EXPECT_EQ(FormatOf(doc, 16, "Метан").style, kStyleBoldUnderline);
  EXPECT_EQ(FormatOf(doc, 16, "\t0,9"), kRed);
  EXPECT_EQ(FormatOf(doc, 16, "\t2").style, kStyleBoldUnderline);
  EXPECT_EQ(FormatOf(doc, 17, "\t0,9").color, RtfColor::Default);
  // A positive verdict leaves the colour as it is.
  EXPECT_EQ(L[19].format.color, RtfColor::Default);
  EXPECT_EQ(L[25].format.style, kStyleBold);
}

// МИ 268-16: three file rows, the reference-standard line with its label in
// bold, two tables, marks in column 1 (peak range) and column 2 (mole
// fraction deviation).
TEST(GradProtocol, Method5) {
  FixedClock clock;
  GradCase g = MakeGrad(5);
  g.lines[0].bFlag_SelectRangeArea = 1;
  g.lines[1].bFlag_GradMolRange = 1;
  RtfDocument doc;
  Fill(doc, g);
  EXPECT_EQ(FindLine(doc, "Контроль градуировки по МИ 268-16, ГОСТ 31369-2008"), 2);
  const int row3 = FindLine(doc, "3\tg3.chr\t01.12.2026\t10:00:00");
  EXPECT_GT(row3, 0);
  EXPECT_EQ(FindLine(doc, "2\tg2.chr\t01.12.2026\t09:00:00"), row3 - 1);
  const int gso = FindLine(doc, "Государственный стандарт. образец: \tgso-12.grd");
  ASSERT_EQ(gso, row3 + 2);
  EXPECT_EQ(FormatOf(doc, gso, "Государственный"), kBoldBlack);
  EXPECT_EQ(FormatOf(doc, gso, "gso-12").style, kStylePlain);
  EXPECT_EQ(FindLine(doc, "Поверочная газовая смесь: \tgso-12.grd"), -1);

  const int t1 = FindLine(doc, "Компонент\tплощадей, %\tразмаха, %\tдоля, %");
  ASSERT_GT(t1, 0);
  EXPECT_EQ(Utf8Lines(doc)[t1 - 1], " \tРазмах\tНорматив\tМолярная");
  EXPECT_EQ(doc.Lines()[t1].tab_stops, (std::vector<int>{120, 210, 320, 390}));
  EXPECT_EQ(Utf8Lines(doc)[t1 + 1], "Метан\t1,2\t2\t5,5");
  EXPECT_EQ(FormatOf(doc, t1 + 1, "\t1,2"), kRed);
  EXPECT_EQ(FormatOf(doc, t1 + 1, "\t2").style, kStyleBoldUnderline);
  EXPECT_EQ(Utf8Lines(doc)[t1 + 3], "");  // one empty line between the tables
  const int t2 = FindLine(doc, "Компонент\tдоля в ГСО, %\tмолярных долей, %\tразмаха, %");
  ASSERT_EQ(t2, t1 + 5);
  EXPECT_EQ(Utf8Lines(doc)[t2 + 2], "Этан\t5,4\t1,8\t3");
  EXPECT_EQ(FormatOf(doc, t2 + 2, "\t1,8"), kRed);
  EXPECT_EQ(FormatOf(doc, t2 + 1, "\t1,8").color, RtfColor::Default);

  // The independent reader sees the texts; the RTF carries stops and marks.
  const std::string rtf = doc.ToRtf();
  EXPECT_NE(rtf.find("\\tx2400\\tx4200\\tx6400\\tx7800"), std::string::npos);
  EXPECT_NE(rtf.find("\\i\\cf2 \\tab 1,2}"), std::string::npos);
  auto r = unrtf_test::Read(rtf);
  ASSERT_EQ(r.exit_code, 0);
  auto has = [&](const std::string& s) {
    for (const auto& l : r.lines) {
      if (l == s) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("Государственный стандарт. образец: gso-12.grd"));
  EXPECT_TRUE(has("Компонент доля в ГСО, % молярных долей, % размаха, %"));
  EXPECT_TRUE(has("Оператор: Иванов И.И."));
}

// МИ ФР.1.31.2013.15152: three file rows, no gas-mixture line, the
// concentration table with its own stops and the second table whose last
// cell, the norm, is marked red.
TEST(GradProtocol, Method9) {
  FixedClock clock;
  GradCase g = MakeGrad(9);
  g.lines[1].bFlag_GradMolRange = 1;
  RtfDocument doc;
  Fill(doc, g);
  EXPECT_EQ(FindLine(doc, "Контроль градуировки по МИ ФР.1.31.2013.15152"), 2);
  EXPECT_GT(FindLine(doc, "3\tg3.chr\t01.12.2026\t10:00:00"), 0);
  EXPECT_EQ(FindLine(doc, "Поверочная газовая смесь: \tgso-12.grd"), -1);
  const int t1 = FindLine(doc, "Компонент\tобьем. доля, %\tобьем. доля, %\tобьем. доля, %");
  ASSERT_GT(t1, 0);
  EXPECT_EQ(doc.Lines()[t1].tab_stops, (std::vector<int>{120, 210, 300, 380, 450}));
  EXPECT_EQ(Utf8Lines(doc)[t1 + 1], "Метан\t1,1\t1,2\t1,3");
  const int t2 = FindLine(doc, "Компонент\tсредняя, %\tСКО, %\tотн.СКО, %");
  ASSERT_EQ(t2, t1 + 5);
  EXPECT_EQ(Utf8Lines(doc)[t2 + 2], "Этан\t1,2\t0,9\t2");
  EXPECT_EQ(FormatOf(doc, t2 + 2, "\t2"), kRed);
  EXPECT_EQ(FormatOf(doc, t2 + 1, "\t2").color, RtfColor::Default);
}

// A negative verdict turns the verdict and everything after it red; more
// lines than a protocol shows are cut at 62; a count beyond the lines at hand
// reads nothing past them.
TEST(GradProtocol, NegativeVerdictAndLineLimits) {
  FixedClock clock;
  GradCase g = MakeGrad(2);
  Set(g.head.szResult, std::string(GradVerdict(true)));
  g.head.bFlag_Correct = 1;
  Set(g.head.szMessage[1], "Не соответствуют диапазону молярной доли компоненты ГСО: Азот");
  g.lines.resize(70, g.lines[1]);
  g.head.iCountComp = 70;
  RtfDocument doc;
  Fill(doc, g);
  const auto lines = Utf8Lines(doc);
  const int verdict = FindLine(doc, "Результат контроля градуировки не удовлетворяет требованиям нормативов");
  ASSERT_GT(verdict, 0);
  for (std::size_t i = verdict; i < lines.size(); ++i) {
    EXPECT_EQ(doc.Lines()[i].format.color, RtfColor::Red) << lines[i];
  }
  EXPECT_EQ(doc.Lines()[verdict - 2].format.color, RtfColor::Default);
  EXPECT_EQ(lines.back(), "Оператор: Иванов И.И.");
  EXPECT_EQ(FindLine(doc, "Поверочная газовая смесь: \tgso-12.grd"), 11);
  int rows = 0;
  for (const auto& l : lines) rows += l.rfind("Этан\t", 0) == 0;
  EXPECT_EQ(rows, 2 * 61);  // 62 lines in each of the two tables
  const std::string rtf = doc.ToRtf();
  EXPECT_NE(rtf.find("\\cf2 \\'d0\\'e5\\'e7"), std::string::npos);  // "Рез..." in red

  g.head.iCountComp = 500;
  g.lines.resize(3);
  Fill(doc, g);
  rows = 0;
  for (const auto& l : Utf8Lines(doc)) rows += l.rfind("Этан\t", 0) == 0;
  EXPECT_EQ(rows, 2 * 2);
}

// A blank remark slot gives no line; no remarks give no heading, and the
// operator line follows the verdict after one empty line.
TEST(GradProtocol, NoRemarks) {
  FixedClock clock;
  GradCase g = MakeGrad(0);
  for (auto& slot : g.head.szMessage) Set(slot, "  ");
  RtfDocument doc;
  Fill(doc, g);
  const auto lines = Utf8Lines(doc);
  EXPECT_EQ(FindLine(doc, "Замечания:"), -1);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "Результат контроля градуировки удовлетворяет требованиям нормативов");
  EXPECT_EQ(lines[lines.size() - 2], "");
  EXPECT_EQ(doc.Lines().back().format.style, kStyleBoldUnderline);
}

// The quality-control protocol of МИ ФР.1.31.2013.15152: one file row, the
// source-data heading without a table, the three-line heading.
TEST(AccuracyProtocol, Method9) {
  FixedClock clock;
  INFORM_REPORT_ACCURACY h{};
  h.bMethodCode = 9;
  Set(h.szNameFileChrom[0], "C:\\chrom\\a1.chr");
  Set(h.szNameFileChrom[1], "C:\\chrom\\a2.chr");
  Set(h.szNameFileGrad, "pgs.grd");
  Set(h.szResult, std::string(AccuracyVerdict(TMethodType::mt_15152, true)));
  h.bFlag_Correct = 1;
  h.iCountComp = 1;
  INFORM_REPORT_ACCURACY_ONECOMP l{};
  Set(l.szNameComp, "Метан");
  Set(l.szConc, "1,5");
  Set(l.szDivergence, "0,3");
  Set(l.szNormDivergence, "0,2");
  l.bFlag_NormDivergence = 1;
  RtfDocument doc;
  FillRTFAccuracy(doc, h, std::span(&l, 1));
  const auto lines = Utf8Lines(doc);
  EXPECT_EQ(lines[2], "Контроль точности измерений по МИ ФР.1.31.2013.15152");
  EXPECT_EQ(lines[4], "Путь: C:\\chrom\\");
  EXPECT_EQ(FindLine(doc, "2\ta2.chr\t30.12.1899\t00:00:00"), -1);
  const int src = FindLine(doc, "Исходные данные");
  ASSERT_GT(src, 0);
  EXPECT_EQ(lines[src + 2], "");
  EXPECT_EQ(lines[src + 3], " \tКонцентрация,\tКонцентрация\t \t ");
  EXPECT_EQ(lines[src + 6], "Метан\t1,5\t \t0,3\t0,2");
  EXPECT_EQ(FormatOf(doc, src + 6, "\t0,3"), kRed);
  EXPECT_EQ(doc.Lines()[src + 7].format.color, RtfColor::Red);
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(lines[lines.size() - 2], "Оператор: ");
}

TEST(ProtocolSteps, PathsAndMarks) {
  struct PathCase { std::string path, folder, name; };
  for (const auto& c : {PathCase{"C:\\a.b\\c.chr", "C:\\a.b\\", "c.chr"},
                        PathCase{"/srv/x.y/z.chr3", "/srv/x.y/", "z.chr3"},
                        // Only "\" and "/" separate: a colon belongs to the name.
                        PathCase{"C:file.chr", "", "C:file.chr"},
                        PathCase{"/data/Анализ 10:20.chr", "/data/", "Анализ 10:20.chr"},
                        PathCase{"C:\\d\\Анализ 10:20.chr3", "C:\\d\\", "Анализ 10:20.chr3"},
                        PathCase{"plain.chr", "", "plain.chr"}}) {
    EXPECT_EQ(FolderOfPath(c.path), c.folder);
    EXPECT_EQ(FileNameOfPath(c.path), c.name);
  }
  struct MarkCase { std::string line; int column; std::size_t begin, end; };
  for (const auto& c : {MarkCase{"a\tb\tc", 1, 1, 3}, MarkCase{"a\tb\tc", 2, 3, 5},
                        MarkCase{"a\tb\tc", 3, 0, 0}, MarkCase{"a\tb", 0, 0, 0},
                        MarkCase{"0\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11", 10, 19, 25}}) {
    RtfDocument d;
    d.AddLine(c.line);
    SetColorRed(d, c.column);
    const auto& p = d.Lines()[0];
    for (std::size_t i = 0; i < c.line.size(); ++i) {
      const bool red = i >= c.begin && i < c.end;
      EXPECT_EQ(p.FormatAt(i) == kRed, red) << c.line << " col " << c.column << " at " << i;
    }
  }
  RtfDocument d;
  d.AddLine("x");
  SetFontBold(d, true);
  d.AddLine("no colon");
  SetFontBold(d, false);
  EXPECT_TRUE(d.Lines()[0].spans.empty());
  EXPECT_TRUE(d.Lines()[1].spans.empty());
}

// МИ 01.11.76: the relative standard deviation above its norm marks the norm
// cell, the last of the second table; the first table has no marks.
TEST(GradProtocol, Method8MarksNormCell) {
  FixedClock clock;
  GradCase g = MakeGrad(8);
  g.lines[0].bFlag_SelectRelSKO = 1;
  g.lines[1].bFlag_GradMolRange = 1;
  RtfDocument doc;
  Fill(doc, g);
  const auto lines = Utf8Lines(doc);
  const int t1 = FindLine(doc, "Компонент\tмолярн. %\tмолярн. %\tмолярн.%");
  ASSERT_GT(t1, 0);
  EXPECT_EQ(doc.Lines()[t1].tab_stops, (std::vector<int>{120, 210, 290, 370, 450}));
  EXPECT_TRUE(doc.Lines()[t1 + 1].spans.empty());
  const int t2 = FindLine(doc, "Компонент\tcред.молярн. %\tотклонение, %\tотклонения, %");
  ASSERT_EQ(t2, t1 + 6);
  EXPECT_EQ(lines[t2 + 1], "Метан\t1,2\t0,9\t2");
  EXPECT_EQ(FormatOf(doc, t2 + 1, "\t2"), kRed);
  EXPECT_TRUE(doc.Lines()[t2 + 2].spans.empty());
}

// The closing blocks every protocol shares: the comment and remark layouts
// that the calculation and control protocols ask for, and blank input.
TEST(ProtocolClosingBlocks, CommentAndRemarkLayouts) {
  struct Case {
    const char* what;
    std::vector<std::string> slots;  // remarks (UTF-8)
    RemarksForm form;
    std::vector<std::string> lines;  // expected document lines
  };
  const Case cases[] = {
      {"blank slots add nothing", {"  ", ""}, {.emptyLineBefore = true}, {}},
      {"a line per slot, untrimmed", {"первое ", " ", "второе"}, {}, {"Замечания:", "первое ", "второе"}},
      {"empty line before", {"первое"}, {.emptyLineBefore = true}, {"", "Замечания:", "первое"}},
      {"joined, each ended by a line break",
       {"первое", "  ", "второе"},
       {.emptyLineBefore = true, .joined = true},
       {"", "Замечания:", "первое", "второе", ""}},  // one line per message, an empty one after
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RtfDocument doc;
    std::vector<std::string> slots;
    for (const auto& s : c.slots) slots.push_back(W(s));
    EXPECT_EQ(AddRemarksBlock(doc, slots, c.form), !c.lines.empty());
    EXPECT_EQ(Utf8Lines(doc), c.lines);
    const int heading = FindLine(doc, "Замечания:");
    if (heading >= 0) {
      EXPECT_EQ(FormatOf(doc, heading, "Замечания:").style, kStyleBold);
    }
  }

  RtfDocument doc;
  EXPECT_FALSE(AddCommentBlock(doc, W("   "), "Комментарий:", true));
  EXPECT_TRUE(Utf8Lines(doc).empty());
  EXPECT_TRUE(AddCommentBlock(doc, W("  проба с куста 5 "), "Комментарий:", true));
  AddOperatorLine(doc, W("Иванов"));
  EXPECT_EQ(Utf8Lines(doc), (std::vector<std::string>{"Комментарий:", "проба с куста 5", "", "Оператор: Иванов"}));
  EXPECT_EQ(FormatOf(doc, 0, "Комментарий:").style, kStyleBold);
  EXPECT_EQ(FormatOf(doc, 1, "проба").style, kStylePlain);
  RtfDocument plain;
  plain.SetStyle(kStylePlain);
  EXPECT_TRUE(AddCommentBlock(plain, W("x"), "Комментарии:", false));
  EXPECT_EQ(FormatOf(plain, 0, "Комментарии:").style, kStylePlain);
}
