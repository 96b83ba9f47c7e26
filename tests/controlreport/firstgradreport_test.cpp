// The first calibration control report's fill, checked on the prepared
// pages: ten chromatogram rows and the table pair of the natural-gas
// methods, three rows and the mean-area table of the volume method; the two
// calibration gas lines; the remarks' line rules; received texts shown as
// received; the verdict and out-of-norm colours against matrix mode; the
// line count clamped to the buffer; dates and times whatever the locale;
// where the rows and columns stand on the page; and the chromatogram-list
// handler it shares with the calculation report.
#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>
#include <initializer_list>
#include <cstdlib>
#include <set>
#include <cstring>

#include "common/reportlimits.h"
#include "support/preparedpages.h"
#include "printer/export/export.h"
#include "printer/handover/receivebuffers.h"
#include "printer/reports/firstgradreport.h"

using namespace vestra;
using namespace vestra::report;

namespace {

using testsupport::EnsureApp;
using testsupport::kNames;
using testsupport::Put;

// A received first calibration control of `method` with `lines` lines: the
// chromatograms are "перв<N>.chr", one every six hours from 13.12.2026
// 12:00:00; the value texts name their line and field ("2:RelSKO1").
void ReceiveFirstGrad(uint8_t method, int lines = 5) {
  ClearReceiveBuffers();
  PrintRequest.bMethod = method;
  PrintRequest.bReportKind = 6;
  FirstGradData.bMethodCode = method;
  Put(FirstGradData.szVersionProgram, "1.2.10.0");
  for (int i = 0; i < 10; ++i) {
    Put(FirstGradData.szNameFileChrom[i], QString("/data/Перв.2026/перв%1.chr").arg(i + 1));
    FirstGradData.dtDateTimeChrom[i] = 46369.5 + 0.25 * i;
  }
  Put(FirstGradData.szNameFileGrad1, "C:\\Смеси\\ГСО-1.grd");
  Put(FirstGradData.szNameFileGrad2, "/data/смеси/ГСО-2.grd");
  Put(FirstGradData.szResult, "Первичная градуировка удовлетворительна");
  Put(FirstGradData.szNameMan, "Сидоров С.С.");
  FirstGradData.iCountComp = lines;
  for (int i = 0; i < std::min(lines, kReportMaxLines); ++i) {
    INFORM_REPORT_FIRSTGRAD_ONECOMP& l = FirstGradDataOneComp[i];
    const QString n = QString::number(i + 1) + ":";
    Put(l.szNameComp, i < kNames.size() ? kNames[i] : "К" + QString::number(i + 1));
    Put(l.szRelSKO1, n + "RelSKO1");
    Put(l.szRelSKO2, n + "RelSKO2");
    Put(l.szNormRelSKO1, n + "NormRel1");
    Put(l.szNormRelSKO2, n + "NormRel2");
    Put(l.szRangeConcMol1, n + "Range1");
    Put(l.szRangeConcMol2, n + "Range2");
    Put(l.szNormConcMol1, n + "NormMol1");
    Put(l.szNormConcMol2, n + "NormMol2");
  }
}

struct Filled : testsupport::FilledReport {
  std::unique_ptr<FirstGradReport> fill;

  explicit Filled(bool matrix = false) {
    if (!Load(LoadFirstGradReport, matrix)) return;
    fill = std::make_unique<FirstGradReport>(*report, session);
    fill->FillFirstGradReport();
    prepared = report->Prepare();
  }
};

QStringList Column(const QString& prefix, int from, int to) {
  QStringList out;
  for (int i = from; i <= to; ++i) out << QString::number(i) + ":" + prefix;
  return out;
}

}  // namespace

// Natural-gas methods: ten chromatogram rows numbered 1 to 10, both
// calibration gas lines with their names unchanged, the table pair with
// every column of every line, and no mean-area table. The volume method:
// three rows and the mean-area table alone.
TEST(FirstGradReportFill, RowsAndTablesByMethod) {
  for (const uint8_t method : std::initializer_list<uint8_t>{3, 4, 9}) {
    SCOPED_TRACE(int(method));
    ReceiveFirstGrad(method);
    Filled run;
    if (const char* keep = std::getenv("VESTRA_KEEP_PDF"))  // to look at the pages
      ExportPrepared(run.prepared, 1, QString("%1/firstgrad-prepared%2.pdf").arg(keep).arg(method), nullptr);
    const int rows = method == 9 ? 3 : 10;
    QStringList numbers, names, dates, times;
    for (int i = 0; i < rows; ++i) {
      numbers << QString::number(i + 1);
      names << QString("перв%1.chr").arg(i + 1);
      const QDateTime t = QDateTime(QDate(2026, 12, 13), QTime(12, 0)).addSecs(6 * 3600 * i);
      dates << t.toString("dd.MM.yyyy");
      times << t.toString("hh:mm:ss");
    }
    EXPECT_EQ(run.Texts("ChromNo"), numbers);
    EXPECT_EQ(run.Texts("ChromName"), names);
    EXPECT_EQ(run.Texts("ChromDate"), dates);
    EXPECT_EQ(run.Texts("ChromTime"), times);
    EXPECT_EQ(run.Text("PathMemo"), "/data/Перв.2026/");
    EXPECT_EQ(run.Text("HeadingMemo").left(34), "Контроль первичной градуировки по ");
    EXPECT_GT(run.Text("HeadingMemo").size(), 34);
    EXPECT_EQ(run.Text("GradMix1Label"), "Поверочная газовая смесь 1");
    EXPECT_EQ(run.Text("GradMix2Label"), "Поверочная газовая смесь 2");
    EXPECT_EQ(run.Text("GradMix1Memo"), "C:\\Смеси\\ГСО-1.grd");
    EXPECT_EQ(run.Text("GradMix2Memo"), "/data/смеси/ГСО-2.grd");
    EXPECT_EQ(run.Text("OperatorMemo"), "Оператор: Сидоров С.С.");
    EXPECT_EQ(run.Text("TitleLeft"), "CorvanixVestra 1.2.10.0");
    if (method == 9) {
      EXPECT_FALSE(run.Printed("FirstMainT1Cell1"));
      EXPECT_FALSE(run.Printed("FirstMainT2Cell1"));
      EXPECT_EQ(run.Texts("FirstFr15152T1Cell1"), kNames);
      EXPECT_EQ(run.Texts("FirstFr15152T1Cell2"), Column("Range1", 1, 5));
      EXPECT_EQ(run.Texts("FirstFr15152T1Cell3"), Column("RelSKO1", 1, 5));
      EXPECT_EQ(run.Texts("FirstFr15152T1Cell4"), Column("NormRel1", 1, 5));
      EXPECT_EQ(run.Text("FirstFr15152T1Head2"), "Площадь средняя");
      EXPECT_EQ(run.Texts("FirstFr15152TitleMemo"), QStringList{"Результаты расчета"});
    } else {
      EXPECT_FALSE(run.Printed("FirstFr15152T1Cell1"));
      EXPECT_EQ(run.Texts("FirstMainT1Cell1"), kNames);
      EXPECT_EQ(run.Texts("FirstMainT2Cell1"), kNames);
      const char* t1[] = {"RelSKO1", "NormRel1", "RelSKO2", "NormRel2"};
      const char* t2[] = {"Range1", "NormMol1", "Range2", "NormMol2"};
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(run.Texts(QString("FirstMainT1Cell%1").arg(k + 2)), Column(t1[k], 1, 5)) << k;
        EXPECT_EQ(run.Texts(QString("FirstMainT2Cell%1").arg(k + 2)), Column(t2[k], 1, 5)) << k;
      }
      EXPECT_EQ(run.Text("FirstMainT1Head2").simplified(), "Отн. СКО площадей ГСО-1, %");
      EXPECT_EQ(run.Text("FirstMainT2Head4").simplified(), "Размах молярных долей 2, %");
      EXPECT_EQ(run.Texts("FirstMainTitleMemo"), QStringList{"Результаты расчета"});
    }
  }
}

// The reference material's method names its calibration gases after it.
TEST(FirstGradReportFill, ReferenceMaterialLabel) {
  ReceiveFirstGrad(5);
  Filled run;
  EXPECT_EQ(run.Text("GradMix1Label"), "Государственный стандарт. образец 1");
  EXPECT_EQ(run.Text("GradMix2Label"), "Государственный стандарт. образец 2");
}

// The remarks: messages in order, each on its own line but the fifth
// without a line break; blank ones leave nothing; the verdict ends its
// line. Received texts print as received, brackets and quotes included.
TEST(FirstGradReportFill, RemarksVerdictAndComment) {
  struct Case {
    const char* m[5];
    QString remarks;
  } cases[] = {
      {{"", "Второе", "Третье", "", ""}, "Второе\r\nТретье\r\n"},
      {{"А", "Б", "В", "Г", "Д"}, "А\r\nБ\r\nВ\r\nГ\r\nД"},
      {{"", "", "", "", "Пятое"}, "Пятое"},
      {{"  ", "", "", "", " "}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remarks.toStdString());
    ReceiveFirstGrad(3);
    for (int i = 0; i < 5; ++i) Put(FirstGradData.szMessage[i], c.m[i]);
    Filled run;
    EXPECT_EQ(run.fill->RemarkText(), c.remarks);
    EXPECT_EQ(run.Printed("Memo12"), !c.remarks.isEmpty());
    EXPECT_EQ(run.Printed("RemarkLabel"), !c.remarks.isEmpty());
    if (!c.remarks.isEmpty()) {
      const qsizetype lines = c.remarks.count("\r\n") + (c.remarks.endsWith("\r\n") ? 0 : 1);
      EXPECT_EQ(run.Text("Memo12").split('\n', Qt::SkipEmptyParts).size(), lines);
    }
    EXPECT_EQ(run.fill->AllResultText(), "Первичная градуировка удовлетворительна\r\n");
    EXPECT_FALSE(run.Printed("Memo3"));
    EXPECT_FALSE(run.Printed("CommentLabel"));
  }

  ReceiveFirstGrad(3);
  Put(FirstGradData.szResult, "Итог: [szNameMan] 'как есть'");
  Put(FirstGradData.szMessage[1], "Сообщение с [NameGrad] и [Date]");
  Put(FirstGradData.szComment, "  Комментарий [ZUV]  ");
  Filled run;
  EXPECT_EQ(run.Text("Memo24").trimmed(), "Итог: [szNameMan] 'как есть'");
  EXPECT_EQ(run.Text("Memo12").trimmed(), "Сообщение с [NameGrad] и [Date]");
  EXPECT_EQ(run.Text("Memo3"), "Комментарий [ZUV]");
  EXPECT_EQ(run.Text("CommentLabel"), "Комментарии:");

  ReceiveFirstGrad(3);
  Put(FirstGradData.szResult, "    ");
  Filled noVerdict;
  EXPECT_FALSE(noVerdict.Printed("Memo24"));
}

// A flagged value prints red on silver, each column by its own flag; the
// verdict is red by its flag; matrix mode prints everything black.
TEST(FirstGradReportFill, VerdictAndOutOfNormColour) {
  struct Case {
    uint8_t method;
    const char* cell;
    uint8_t INFORM_REPORT_FIRSTGRAD_ONECOMP::*flag;
  } cases[] = {
      {3, "FirstMainT1Cell2", &INFORM_REPORT_FIRSTGRAD_ONECOMP::bFlag_SelectRelSKO1},
      {3, "FirstMainT1Cell4", &INFORM_REPORT_FIRSTGRAD_ONECOMP::bFlag_SelectRelSKO2},
      {3, "FirstMainT2Cell2", &INFORM_REPORT_FIRSTGRAD_ONECOMP::bFlag_GradMolRange1},
      {3, "FirstMainT2Cell4", &INFORM_REPORT_FIRSTGRAD_ONECOMP::bFlag_GradMolRange2},
      {9, "FirstFr15152T1Cell2", &INFORM_REPORT_FIRSTGRAD_ONECOMP::bFlag_SelectRelSKO1},
      {9, "FirstFr15152T1Cell3", &INFORM_REPORT_FIRSTGRAD_ONECOMP::bFlag_SelectRelSKO1},
  };
  for (const Case& c : cases) {
    for (bool matrix : {false, true}) {
      SCOPED_TRACE(std::string(c.cell) + (matrix ? " matrix" : ""));
      ReceiveFirstGrad(c.method);
      FirstGradData.bFlag_Correct = 1;
      FirstGradDataOneComp[2].*c.flag = 1;
      Filled run(matrix);
      const auto cells = run.Items(c.cell);
      ASSERT_EQ(cells.size(), 5u);
      for (int i = 0; i < 5; ++i) EXPECT_EQ(cells[size_t(i)]->color == QColor(Qt::red), i == 2 && !matrix) << i;
      ASSERT_EQ(run.Items("Memo24").size(), 1u);
      EXPECT_EQ(run.Items("Memo24")[0]->color == QColor(Qt::red), !matrix);
      // The neighbouring column keeps its colour.
      const QString other = QString(c.cell).left(QString(c.cell).size() - 1) + "5";
      if (run.Printed(other)) {
        EXPECT_NE(run.Items(other)[2]->color, QColor(Qt::red));
      }
    }
  }
  ReceiveFirstGrad(3);
  Filled positive;
  ASSERT_EQ(positive.Items("Memo24").size(), 1u);
  EXPECT_NE(positive.Items("Memo24")[0]->color, QColor(Qt::red));
}

// A line count beyond the buffer prints the buffer's lines, with the
// tables' headings on every page they reach; a negative one none.
TEST(FirstGradReportFill, LineCountClampedToBuffer) {
  struct Case {
    int32_t count;
    int rows;
  } cases[] = {{kReportMaxLines, kReportMaxLines}, {1 << 30, kReportMaxLines}, {-1, 0}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    ReceiveFirstGrad(3, kReportMaxLines);
    FirstGradData.iCountComp = c.count;
    Filled run;
    EXPECT_EQ(run.Texts("FirstMainT1Cell1").size(), qsizetype(c.rows));
    EXPECT_EQ(run.Texts("FirstMainT2Cell1").size(), qsizetype(c.rows));
    if (c.rows == kReportMaxLines) {
      EXPECT_EQ(run.Texts("FirstMainT2Cell5").last(), QString::number(kReportMaxLines) + ":NormMol2");
      EXPECT_GT(run.prepared.pages.size(), 1u);
      std::set<int> pagesWithRows, pagesWithHeads;
      for (size_t p = 0; p < run.prepared.pages.size(); ++p)
        for (const PItem& i : run.prepared.pages[p].items) {
          if (i.name == "FirstMainT2Cell1") pagesWithRows.insert(int(p));
          if (i.name == "FirstMainT2Head1") pagesWithHeads.insert(int(p));
        }
      EXPECT_EQ(pagesWithRows, pagesWithHeads);
    }
  }
}

// Dates and times keep their form under any locale.
TEST(FirstGradReportFill, DatesWhateverTheLocale) {
  const QLocale saved;
  struct Case {
    const char* system;  // the C library's locale
    const char* qt;      // Qt's default locale
  } cases[] = {{"ru_RU.UTF-8", "ru_RU"}, {"C.UTF-8", "en_US"}, {"ru_RU.UTF-8", "de_DE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qt);
    std::setlocale(LC_ALL, c.system);
    QLocale::setDefault(QLocale(QString(c.qt)));
    ReceiveFirstGrad(9);
    FirstGradData.dtDateTimeChrom[1] = 46030.0 + 13.0 / 24 + 5.0 / 1440 + 7.0 / 86400;  // 08.01.2026 13:05:07
    Filled run;
    EXPECT_EQ(run.Texts("ChromDate")[1], "08.01.2026");
    EXPECT_EQ(run.Texts("ChromTime")[1], "13:05:07");
    EXPECT_TRUE(run.Text("TitleRight").contains("13.12.2026     10:20:30")) << run.Text("TitleRight").toStdString();
  }
  std::setlocale(LC_ALL, "C");
  QLocale::setDefault(saved);
}

// Where things stand: the chromatogram rows one under the other in the
// columns of their heading, the calibration gas lines under the list, each
// table's cells under their heading cells and inside the printable width,
// the verdict under the tables and the operator last.
TEST(FirstGradReportFill, Geometry) {
  for (const uint8_t method : std::initializer_list<uint8_t>{3, 9}) {
    SCOPED_TRACE(int(method));
    ReceiveFirstGrad(method);
    Put(FirstGradData.szMessage[0], "Замечание");
    Filled run;
    ASSERT_EQ(run.prepared.pages.size(), 1u);
    const PPage& page = run.prepared.pages[0];
    const double mm = 96.0 / 25.4;
    const double left = 19.8 * mm, right = (210 - 10.6) * mm;
    for (const PItem& i : page.items) {
      if (i.kind == ItemKind::Line) continue;
      EXPECT_GE(i.rect.left(), left - 0.5) << i.name.toStdString();
      EXPECT_LE(i.rect.right(), right + 0.5) << i.name.toStdString();
      EXPECT_LE(i.rect.bottom(), (297 - 7.9) * mm + 0.5) << i.name.toStdString();
    }
    const auto rows = run.Items("ChromName");
    for (size_t k = 1; k < rows.size(); ++k) EXPECT_NEAR(rows[k]->rect.top() - rows[k - 1]->rect.top(), 20, 0.01);
    for (int c = 1; c <= 4; ++c) {
      const PItem* head = run.Items(QString("ChromHead%1").arg(c)).at(0);
      const char* cells[] = {"ChromNo", "ChromName", "ChromDate", "ChromTime"};
      const PItem* first = run.Items(cells[c - 1]).at(0);
      EXPECT_NEAR(head->rect.left(), first->rect.left(), 0.01);
      EXPECT_NEAR(head->rect.width(), first->rect.width(), 0.01);
      EXPECT_NEAR(head->rect.bottom(), first->rect.top(), 0.01);
    }
    const double listBottom = rows.back()->rect.bottom();
    const PItem* gas1 = run.Items("GradMix1Label").at(0);
    const PItem* gas2 = run.Items("GradMix2Label").at(0);
    EXPECT_GE(gas1->rect.top(), listBottom);
    EXPECT_NEAR(gas2->rect.top(), gas1->rect.bottom(), 0.01);
    const QString table = method == 9 ? "FirstFr15152T1" : "FirstMainT1";
    const int cols = method == 9 ? 4 : 5;
    double lastRight = 0;
    for (int c = 1; c <= cols; ++c) {
      const PItem* head = run.Items(table + QString("Head%1").arg(c)).at(0);
      for (const PItem* cell : run.Items(table + QString("Cell%1").arg(c))) {
        EXPECT_NEAR(cell->rect.left(), head->rect.left(), 0.01);
        EXPECT_NEAR(cell->rect.width(), head->rect.width(), 0.01);
        EXPECT_GT(cell->rect.top(), gas2->rect.bottom());
      }
      lastRight = head->rect.right();
    }
    EXPECT_NEAR(lastRight, right, 1.0);  // the table spans the printable width
    const double tablesBottom = run.Items(method == 9 ? "FirstFr15152T1Cell1" : "FirstMainT2Cell1").back()->rect.bottom();
    const PItem* verdict = run.Items("Memo24").at(0);
    const PItem* remark = run.Items("Memo12").at(0);
    const PItem* op = run.Items("OperatorMemo").at(0);
    EXPECT_GE(verdict->rect.top(), tablesBottom);
    EXPECT_GE(remark->rect.top(), verdict->rect.bottom());
    EXPECT_GE(op->rect.top(), remark->rect.bottom());
    // Every heading text fits its cell: no line is cut.
    for (const PItem& i : page.items)
      if (i.name.contains("Head") && i.kind == ItemKind::Text) {
        EXPECT_LE(double(i.lines.size()) * i.lineHeight, i.rect.height() + 0.5) << i.name.toStdString();
      }
  }
}

// The chromatogram-list handler shared by the calculation report and the
// first calibration control report: a calculation takes its row 2 (the
// third analysis of Р Газпром 5.9-2010) from CalcData_59 and its other rows
// from CalcData; a first calibration control takes every row from
// FirstGradData; any other kind sets nothing.
TEST(ChromListDataSetFirst, RowsByRequestKind) {
  EnsureApp();
  struct Case {
    uint8_t kind;
    int row;
    QString name, date, time;  // "" = left as it was
  } cases[] = {
      {0, 0, "расч1.chr", "13.12.2026", "12:00:00"},
      {0, 1, "расч2.chr", "13.12.2026", "18:00:00"},
      {0, 2, "третий.chr", "14.12.2026", "06:00:00"},
      {6, 0, "перв1.chr", "13.12.2026", "12:00:00"},
      {6, 2, "перв3.chr", "14.12.2026", "00:00:00"},
      {6, 9, "перв10.chr", "15.12.2026", "18:00:00"},
      {6, 25, "перв10.chr", "15.12.2026", "18:00:00"},  // beyond the list: its last row
      {1, 0, "", "", ""},
      {5, 0, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("kind %1 row %2").arg(c.kind).arg(c.row).toStdString());
    ReceiveFirstGrad(3);
    PrintRequest.bReportKind = c.kind;
    Put(CalcData.szNameFileChrom[0], "C:\\Расчет\\расч1.chr");
    Put(CalcData.szNameFileChrom[1], "/data/расч2.chr");
    CalcData.dtDateTimeChrom[0] = 46369.5;
    CalcData.dtDateTimeChrom[1] = 46369.75;
    Put(CalcData_59.szNameFileChrom3, "/data/59/третий.chr");
    CalcData_59.dtDateTimeChrom3 = 46370.25;
    QString error;
    std::unique_ptr<Report> report = LoadFirstGradReport(&error);
    ASSERT_TRUE(report) << error.toStdString();
    report->SetVariable("szNameFileChrom", "'прежнее'");
    Dataset ds;
    ds.recNo = c.row;
    ChromListDataSetFirst(*report, ds);
    EXPECT_EQ(DisplayText(report->Variable("szNameFileChrom")), c.name.isEmpty() ? "прежнее" : c.name);
    if (!c.name.isEmpty()) {
      EXPECT_EQ(DisplayText(report->Variable("szNameFileChromDate")), c.date);
      EXPECT_EQ(DisplayText(report->Variable("szNameFileChromTime")), c.time);
    }
  }
}
