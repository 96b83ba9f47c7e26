// The quality and acceptability control report's fill, checked on the
// prepared pages: the headline and tables by kind and method, one analysis,
// the remark order, the condition lines, the verdict colour and matrix
// mode, and the acceptability report of 100 lines over several pages.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "common/fixedtext.h"
#include "common/reportlimits.h"
#include "desktop/text.h"
#include "printer/handover/receivebuffers.h"
#include "printer/handover/reporttext.h"
#include "printer/reports/accreport.h"
#include "support/preparedpages.h"

// Readable texts in failure messages.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace vestra;
using namespace vestra::report;

namespace {

using testsupport::EnsureApp;
using testsupport::kNames;
using testsupport::Put;
QString NameOf(int i) { return i < 5 ? kNames[i] : "К" + QString::number(i + 1); }

// The header fields both kinds share; the value texts of the lines name
// their line and field ("2:Conc").
template <typename Header>
void FillHeader(Header& h, uint8_t method, int lines) {
  h.bMethodCode = method;
  Put(h.szVersionProgram, "1.2.10.0");
  Put(h.szNameFileChrom[0], "C:\\Анализы\\2026\\проба1.chr");
  Put(h.szNameFileChrom[1], "C:\\Анализы\\2026\\проба2.chr");
  h.dtDateTimeChrom[0] = 46369.5;  // 13.12.2026 12:00:00
  h.dtDateTimeChrom[1] = 46370.25;  // 14.12.2026 06:00:00
  Put(h.szResult, "Результат контроля положительный");
  Put(h.szNameMan, "Иванов И.И.");
  h.iCountComp = lines;
}

// The fields of line i that every kind of line has.
template <typename Line>
void PutLine(Line& l, int i) {
  const QString n = QString::number(i + 1) + ":";
  Put(l.szNameComp, NameOf(i));
  Put(l.szConcBegin1, n + "Begin1");
  Put(l.szConcBegin2, n + "Begin2");
  Put(l.szControlConc, n + "Control");
  Put(l.szDivergence, n + "Div");
  Put(l.szNormDivergence, n + "Norm");
}

void ReceiveAccuracy(uint8_t method, int lines = 5) {
  ClearReceiveBuffers();
  PrintRequest.bMethod = method;
  PrintRequest.bReportKind = 2;
  FillHeader(AccuracyData, method, lines);
  Put(AccuracyData.szNameFileGrad, "C:\\Смеси\\ГСО-1.grd");
  for (int i = 0; i < std::min(lines, kReportMaxLines); ++i) {
    PutLine(AccuracyDataOneComp[i], i);
    Put(AccuracyDataOneComp[i].szConc, QString::number(i + 1) + ":Conc");
  }
}

void ReceiveControl(uint8_t method, int lines = 5) {
  ClearReceiveBuffers();
  PrintRequest.bMethod = method;
  PrintRequest.bReportKind = 3;
  FillHeader(ControlData, method, lines);
  for (int i = 0; i < std::min(lines, kAcceptabilityMaxLines); ++i) {
    if (method != 8) {
      PutLine(ControlDataOneComp[i], i);
      continue;
    }
    INFORM_REPORT_CONTROL_76_ONECOMP& l = ControlDataOneComp_76[i];
    const QString n = QString::number(i + 1) + ":";
    PutLine(l, i);
    Put(l.szConcMiddle, n + "Middle");
    Put(l.szControlDivergence, n + "CDiv");
    Put(l.szControlNormDivergence, n + "CNorm");
  }
}

struct Filled : testsupport::FilledReport {
  std::unique_ptr<ACCReport> fill;

  explicit Filled(bool matrix = false) {
    if (!Load(LoadACCReport, matrix)) return;
    fill = std::make_unique<ACCReport>(*report, session);
    fill->FillConditionLists();
    fill->FillAccuracyReport();
    prepared = report->Prepare();
  }
};

const QString kMolar[] = {"Концентрация, молярн. %", "Концентрация ПГС, молярн. %"};
const QString kVolume[] = {"Концентрация, обьемная доля %", "Концентрация ПГС, обьемная доля %"};

}  // namespace

// Quality control by method: the headline, the calibration gas line, the
// chromatogram rows, the source data and the result table with its headings.
TEST(ACCReportFill, QualityControlByMethod) {
  struct Case {
    uint8_t method;
    const char* headline;  // the headline memo that prints
    QString words;         // its text before the method's designation
    bool source;           // the source data table
  } cases[] = {
      {0, "HeadingMemo1", "Контроль качества измерений по ", true},
      {2, "HeadingMemo1", "Контроль качества измерений по ", true},
      {6, "HeadingMemo1", "Контроль качества измерений по ", true},
      {7, "HeadingMemo1", "Контроль качества измерений по ", true},
      {8, "HeadingMemo1", "Контроль качества измерений по ", true},
      {3, "HeadingMemo2", "Контроль правильности измерений по ", true},
      {4, "HeadingMemo2", "Контроль правильности измерений по ", true},
      {5, "HeadingMemo2", "Контроль правильности измерений по ", true},
      {9, "HeadingMemo3", "Контроль точности измерений по ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.method));
    ReceiveAccuracy(c.method);
    Filled run;
    for (const char* h : {"HeadingMemo1", "HeadingMemo2", "HeadingMemo3", "ControlHeadingMemo"})
      EXPECT_EQ(run.Printed(h), QString(h) == c.headline) << h;
    EXPECT_EQ(run.Text(c.headline), c.words + QString::fromStdString(GetMethodShortName(c.method)));
    EXPECT_EQ(run.Text("GradMixLabel"), "Поверочная газовая смесь");
    EXPECT_EQ(run.Text("GradMixMemo"), "C:\\Смеси\\ГСО-1.grd");  // the name unchanged
    EXPECT_EQ(run.Text("PathMemo"), "C:\\Анализы\\2026\\");
    EXPECT_EQ(run.Text("ChromName1"), "проба1.chr");
    EXPECT_EQ(run.Text("ChromDate1"), "13.12.2026");
    EXPECT_EQ(run.Text("ChromTime1"), "12:00:00");
    // Method 9 checks one analysis: neither a second row nor source data.
    EXPECT_EQ(run.Printed("ChromName2"), c.source);
    EXPECT_EQ(run.Printed("SourceTitle"), c.source);
    EXPECT_EQ(run.Printed("SourceCell1"), c.source);
    if (c.source) {
      EXPECT_EQ(run.Text("ChromDate2"), "14.12.2026");
      EXPECT_EQ(run.Text("ChromTime2"), "06:00:00");
      EXPECT_EQ(run.Texts("SourceCell2").last(), "5:Begin1");
      EXPECT_EQ(run.Texts("Memo37").last(), "5:Begin2");
    }
    const QString* heads = c.method == 9 ? kVolume : kMolar;
    EXPECT_EQ(run.Flat("CompHeaderMemo_2"), heads[0]);
    EXPECT_EQ(run.Flat("CompHeaderMemo_3"), heads[1]);
    EXPECT_EQ(run.Texts("AccCell1"), (QStringList{"Метан", "Этан", "Пропан", "н-Бутан", "Азот"}));
    EXPECT_EQ(run.Texts("AccCell2").last(), "5:Conc");
    EXPECT_EQ(run.Texts("AccCell3").last(), "5:Control");
    EXPECT_EQ(run.Texts("AccCell4").last(), "5:Div");
    EXPECT_EQ(run.Texts("AccCell5").last(), "5:Norm");
    for (const char* absent : {"ControlCell1", "Control76Cell1", "ControlResultTitleMemo"})
      EXPECT_FALSE(run.Printed(absent)) << absent;
    EXPECT_EQ(run.Text("OperatorMemo"), "Оператор: Иванов И.И.");
    EXPECT_EQ(run.Text("TitleLeft"), "CorvanixVestra 1.2.10.0");
  }
}

// Trueness control of methods 3 to 5 from one analysis: one chromatogram row
// and one source column under a heading one column wide. The flag means
// nothing to the other methods.
TEST(ACCReportFill, OneAnalysis) {
  struct Case {
    uint8_t method, flag;
    bool one;
  } cases[] = {{4, 1, true}, {3, 1, true}, {5, 1, true}, {4, 0, false}, {0, 1, false}, {8, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.method) * 10 + c.flag);
    ReceiveAccuracy(c.method);
    AccuracyData.bFlag_OneMeasure = c.flag;
    Filled run;
    EXPECT_EQ(run.fill->OneMeasureMode(), c.one);
    EXPECT_EQ(run.Printed("ChromName2"), !c.one);
    EXPECT_EQ(run.Printed("Memo43"), !c.one);
    EXPECT_EQ(run.Printed("Memo37"), !c.one);
    ASSERT_TRUE(run.Printed("Memo41"));
    EXPECT_DOUBLE_EQ(run.Items("Memo41")[0]->rect.width(), c.one ? 150.0 : 300.0);
    EXPECT_EQ(run.Texts("SourceCell2").size(), 5);
    // The chromatogram table closes up: nothing is left where row 2 was.
    const double row1 = run.Items("ChromName1")[0]->rect.bottom();
    const double next = run.Items(c.one ? "SourceTitle" : "ChromName2")[0]->rect.top();
    if (c.one) {
      EXPECT_LT(next - row1, 20.0);
    } else {
      EXPECT_DOUBLE_EQ(next, row1);
    }
  }
}

// The remarks: the two range and no-data messages, then the reference gas and
// calibration messages, each ending its line, last the "not carried out"
// message without a line break; the same order for both kinds.
TEST(ACCReportFill, RemarkOrder) {
  struct Case {
    const char* message2[2];
    const char* message[3];
    QString remarks;
  } cases[] = {
      {{"Д1", "Д2"}, {"С1", "С2", "С3"}, "Д1\r\nД2\r\nС1\r\nС2\r\nС3"},
      {{"", ""}, {"", "С2", "С3"}, "С2\r\nС3"},  // messages 2 and 3 only
      {{"", "Д2"}, {"С1", "", ""}, "Д2\r\nС1\r\n"},
      {{"  ", ""}, {"", "", "С3"}, "С3"},
      {{"", ""}, {"", "", ""}, ""},
  };
  for (int kind : {2, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.remarks.toStdString() + " kind " + std::to_string(kind));
      kind == 2 ? ReceiveAccuracy(0) : ReceiveControl(0);
      for (int i = 0; i < 2; ++i) {
        Put(AccuracyData.szMessage2[i], c.message2[i]);
        Put(ControlData.szMessage2[i], c.message2[i]);
      }
      for (int i = 0; i < 3; ++i) {
        Put(AccuracyData.szMessage[i], c.message[i]);
        Put(ControlData.szMessage[i], c.message[i]);
      }
      Filled run;
      EXPECT_EQ(run.fill->RemarkText(), c.remarks);
      EXPECT_EQ(run.Printed("RemarkLabel"), !c.remarks.isEmpty());
      if (!c.remarks.isEmpty()) {
        EXPECT_EQ(run.Text("Memo1").split('\n', Qt::SkipEmptyParts), c.remarks.split("\r\n", Qt::SkipEmptyParts));
      }
    }
  }
}

// Acceptability control: its own headline and table, the volume headings of
// every method, no calibration gas line and no source data; method 8 adds
// the table of mean values from its 150-byte lines.
TEST(ACCReportFill, AcceptabilityAndMethod8Table) {
  for (uint8_t method : {uint8_t{0}, uint8_t{9}, uint8_t{8}}) {
    SCOPED_TRACE(int(method));
    ReceiveControl(method);
    Filled run;
    EXPECT_EQ(run.Text("ControlHeadingMemo"),
              "Контроль приемлимости измерений по " + QString::fromStdString(GetMethodShortName(method)));
    for (const char* absent : {"HeadingMemo1", "HeadingMemo2", "HeadingMemo3", "GradMixMemo", "SourceTitle",
                               "SourceCell1", "AccCell1", "CompHeaderMemo_1"})
      EXPECT_FALSE(run.Printed(absent)) << absent;
    EXPECT_EQ(run.Text("ChromName2"), "проба2.chr");
    EXPECT_EQ(run.Text("ChromTime2"), "06:00:00");
    EXPECT_EQ(run.Text("ControlCompHeaderMemo_1"), "Название");
    EXPECT_EQ(run.Flat("ControlCompHeaderMemo_2"), "Концентрация 1, обьемная доля %");
    EXPECT_EQ(run.Flat("ControlCompHeaderMemo_3"), "Концентрация 2, обьемная доля %");
    EXPECT_EQ(run.Flat("ControlCompHeaderMemo_4"), "Расхождение, %");
    EXPECT_EQ(run.Texts("ControlCell1"), (QStringList{"Метан", "Этан", "Пропан", "н-Бутан", "Азот"}));
    EXPECT_EQ(run.Texts("ControlCell2").last(), "5:Begin1");
    EXPECT_EQ(run.Texts("ControlCell3").last(), "5:Begin2");
    EXPECT_EQ(run.Texts("ControlCell4").last(), "5:Div");
    EXPECT_EQ(run.Texts("ControlCell5").last(), "5:Norm");
    EXPECT_EQ(run.Printed("Control76Cell1"), method == 8);
    if (method != 8) continue;
    EXPECT_EQ(run.Flat("Control76Head2"), "Концентрация , молярн. %");
    EXPECT_EQ(run.Flat("Control76Head4"), "Размах молярных долей,%");
    EXPECT_EQ(run.Texts("Control76Cell1"), (QStringList{"Метан", "Этан", "Пропан", "н-Бутан", "Азот"}));
    EXPECT_EQ(run.Texts("Control76Cell2").last(), "5:Middle");
    EXPECT_EQ(run.Texts("Control76Cell3").last(), "5:Control");
    EXPECT_EQ(run.Texts("Control76Cell4").last(), "5:CDiv");
    EXPECT_EQ(run.Texts("Control76Cell5").last(), "5:CNorm");
    // The extra table follows the general one.
    EXPECT_GT(run.Items("Control76Head1")[0]->rect.top(), run.Items("ControlCell1").back()->rect.bottom());
  }
}

// A flagged verdict prints red; out-of-norm cells print red on silver (the
// mean-value table of method 8: red text only); matrix mode removes colour.
TEST(ACCReportFill, VerdictAndOutOfNormColour) {
  const QColor red(Qt::red), silver(0xc0, 0xc0, 0xc0);
  for (bool matrix : {false, true}) {
    SCOPED_TRACE(matrix);
    ReceiveAccuracy(0);
    AccuracyData.bFlag_Correct = 1;
    AccuracyDataOneComp[1].bFlag_NormConc = 1;
    AccuracyDataOneComp[2].bFlag_NormControlConc = 1;
    AccuracyDataOneComp[3].bFlag_NormDivergence = 1;
    Filled acc(matrix);
    ASSERT_EQ(acc.Items("Memo17").size(), 1u);
    EXPECT_EQ(acc.Items("Memo17")[0]->Text().trimmed(), "Результат контроля положительный");
    EXPECT_EQ(acc.Items("Memo17")[0]->color == red, !matrix);
    const struct { const char* cell; int row; } marked[] = {{"AccCell2", 1}, {"AccCell3", 2}, {"AccCell4", 3}};
    for (const auto& m : marked) {
      const auto items = acc.Items(m.cell);
      ASSERT_EQ(items.size(), 5u);
      for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(items[size_t(r)]->color == red, !matrix && r == m.row) << m.cell << r;
        EXPECT_EQ(items[size_t(r)]->fill == silver, !matrix && r == m.row) << m.cell << r;
      }
    }

    ReceiveControl(8);
    ControlData.bFlag_Correct = 1;
    ControlDataOneComp_76[0].bFlag_NormConc1 = 1;
    ControlDataOneComp_76[1].bFlag_NormConc2 = 1;
    ControlDataOneComp_76[2].bFlag_NormDivergence = 1;
    ControlDataOneComp_76[3].bFlag_NormControlConc = 1;
    ControlDataOneComp_76[4].bFlag_ControlNormDivergence = 1;
    Filled ctl(matrix);
    EXPECT_EQ(ctl.Items("Memo17")[0]->color == red, !matrix);
    const struct { const char* cell; int row; bool fill; } cells[] = {
        {"ControlCell2", 0, true}, {"ControlCell3", 1, true}, {"ControlCell4", 2, true},
        {"Control76Cell3", 3, false}, {"Control76Cell4", 4, false}};
    for (const auto& m : cells) {
      const auto items = ctl.Items(m.cell);
      ASSERT_EQ(items.size(), 5u);
      for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(items[size_t(r)]->color == red, !matrix && r == m.row) << m.cell << r;
        EXPECT_EQ(items[size_t(r)]->fill == silver, !matrix && m.fill && r == m.row) << m.cell << r;
      }
    }
  }
  ReceiveControl(0);
  ControlData.bFlag_Correct = 0;
  Filled black;
  ASSERT_EQ(black.Items("Memo17").size(), 1u);
  EXPECT_NE(black.Items("Memo17")[0]->color, red);
}

// The condition lines: the sample and the place split at their first colon,
// the value keeping its leading blank; texts, verdict, comment and messages
// print as received, brackets included.
TEST(ACCReportFill, ConditionLinesAndReceivedTexts) {
  struct Case {
    QString sample, place;
    QStringList labels, values;
  } cases[] = {
      {"Проба: Газ с куста", "Место отбора: Куст 5", {"Проба", "Место отбора"}, {" Газ с куста", " Куст 5"}},
      {"", "Место отбора: [szNameMan]: 2", {"Место отбора"}, {" [szNameMan]: 2"}},
      {"Без двоеточия", "  ", {"Без двоеточия"}, {""}},
      {"", "", {}, {}},
  };
  for (int kind : {2, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.place.toStdString() + " kind " + std::to_string(kind));
      kind == 2 ? ReceiveAccuracy(4) : ReceiveControl(9);
      Put(AccuracyData.szChromComment, c.sample);
      Put(AccuracyData.szPlace, c.place);
      Put(ControlData.szChromComment, c.sample);
      Put(ControlData.szPlace, c.place);
      Filled run;
      EXPECT_EQ(run.Texts("Memo258"), c.labels);
      EXPECT_EQ(run.Texts("Memo257"), c.values);
    }
  }
  ReceiveControl(0);
  Put(ControlData.szComment, "  Плановый [szNameMan] контроль  ");
  Put(ControlData.szResult, "Вердикт [ZUV] 'как есть'");
  Put(ControlData.szMessage[0], "Сообщение [bFlag_Correct]");
  Filled run;
  EXPECT_EQ(run.Text("CommentLabel"), "Комментарии:");
  EXPECT_EQ(run.Text("Memo14"), "Плановый [szNameMan] контроль");
  EXPECT_EQ(run.Text("Memo17").trimmed(), "Вердикт [ZUV] 'как есть'");
  EXPECT_EQ(run.Text("Memo1").trimmed(), "Сообщение [bFlag_Correct]");
  ReceiveAccuracy(0);
  std::memset(AccuracyData.szResult, 0, sizeof AccuracyData.szResult);
  Filled bare;
  for (const char* absent : {"Memo17", "Memo14", "CommentLabel", "Memo1", "RemarkLabel", "Memo258"})
    EXPECT_FALSE(bare.Printed(absent)) << absent;
}

// Line counts beyond the buffers: 62 lines of quality control, 100 of
// acceptability control; a negative count prints none.
TEST(ACCReportFill, LineCountClampedToBuffer) {
  struct Case {
    uint8_t kind;
    int32_t count;
    int rows;
  } cases[] = {{2, 100, kReportMaxLines}, {2, 62, kReportMaxLines}, {2, -1, 0},
               {3, 100000, kAcceptabilityMaxLines}, {3, 7, 7}, {3, -5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind) * 1000000 + c.count);
    c.kind == 2 ? ReceiveAccuracy(0, kReportMaxLines) : ReceiveControl(0, kAcceptabilityMaxLines);
    AccuracyData.iCountComp = c.count;
    ControlData.iCountComp = c.count;
    Filled run;
    const QString cell = c.kind == 2 ? "AccCell1" : "ControlCell1";
    EXPECT_EQ(run.Texts(cell).size(), qsizetype(c.rows));
    if (c.rows > 0) {
      EXPECT_EQ(run.Texts(cell).last(), NameOf(c.rows - 1));
    }
  }
}

// A 100-line acceptability report of method 8 runs over several pages: each
// page holding lines repeats the headings of its table, the lines follow
// each other without a gap or a repeat, and every page shows the right
// total.
TEST(ACCReportFill, HundredLinesPaginate) {
  ReceiveControl(8, kAcceptabilityMaxLines);
  Filled run;
  const std::size_t pages = run.prepared.pages.size();
  ASSERT_GE(pages, 4u);
  QStringList names = run.Texts("ControlCell1");
  ASSERT_EQ(names.size(), kAcceptabilityMaxLines);
  for (int i = 0; i < kAcceptabilityMaxLines; ++i) EXPECT_EQ(names[i], NameOf(i));
  EXPECT_EQ(run.Texts("Control76Cell1"), names);
  for (std::size_t p = 0; p < pages; ++p) {
    SCOPED_TRACE(p);
    for (const char* table : {"Control", "Control76"}) {
      const QString rows = QString(table) + "Cell1";
      const QString head = QString(table) == "Control" ? "ControlCompHeaderMemo_1" : "Control76Head1";
      if (run.CountOnPage(p, rows) == 0) continue;
      EXPECT_EQ(run.CountOnPage(p, head), 1) << table;
      // The heading stands above the page's first line of its table.
      double headBottom = 0, firstTop = 1e9;
      for (const PItem& i : run.prepared.pages[p].items) {
        if (i.name == head) headBottom = i.rect.bottom();
        if (i.name == rows) firstTop = std::min(firstTop, i.rect.top());
      }
      EXPECT_LE(headBottom, firstTop + 0.01) << table;
    }
    const QString total = "/" + QString::number(pages);
    const QString pageText = QString::number(p + 1) + total;
    const QString corner = p == 0 ? run.Text("TitleRight") : run.Texts("HeaderRight")[qsizetype(p - 1)];
    EXPECT_TRUE(corner.trimmed().endsWith(pageText)) << corner.toStdString();
  }
  EXPECT_EQ(run.Texts("TitleRight").size(), 1);
  // Verdict and operator close the report on its last page.
  EXPECT_EQ(run.CountOnPage(pages - 1, "OperatorMemo"), 1);
}
