// The calculation report's fill, checked on the prepared pages: which
// blocks print, the column layout of each method, the texts of the lines
// and property rows, the remarks and condition lines, the sums of method 7.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "common/fixedtext.h"
#include "desktop/text.h"
#include "printer/export/export.h"
#include "printer/handover/receivebuffers.h"
#include "printer/report/render.h"
#include "printer/reports/calcgost.h"
#include "support/layoutcheck.h"
#include "support/libreoffice.h"
#include "support/pdfframes.h"
#include "support/preparedpages.h"
#include "support/widesttexts.h"

using namespace vestra;
using namespace vestra::report;

namespace {

using testsupport::EnsureApp;
using testsupport::kNames;
using testsupport::Put;

// A received calculation of `method` with five lines: line i holds values
// that name their line and column ("1,1" = line 1, column 1).
void Receive(uint8_t method, uint8_t kind = 0, uint8_t pasport = 0) {
  ClearReceiveBuffers();
  PrintRequest.bMethod = method;
  PrintRequest.bReportKind = kind;
  PrintRequest.bTypePasport = pasport;
  CalcData.bMethodCode = method;
  Put(CalcData.szVersionProgram, "1.2.10.0");
  Put(CalcData.szNameFileChrom[0], "C:\\Хром\\2026\\проба1.chr");
  Put(CalcData.szNameFileChrom[1], "C:\\Хром\\2026\\проба2.chr");
  CalcData.dtDateTimeChrom[0] = 46369.5;  // 13.12.2026 12:00:00
  CalcData.dtDateTimeChrom[1] = 46369.75;
  CalcData.iCountComp = 5;
  CalcData.iTempFire = 25;
  CalcData.iTempMeasurement = 20;
  CalcData.dPressMeasurement = 101.325;
  CalcData.bFlag_IdealGas = 1;
  CalcData.bFlag_SourceData = 1;
  CalcData.bFlag_CompMethod = 1;
  CalcData.bFlag_Comp31369 = 1;
  Put(CalcData.szNameMan, "Иванов И.И.");
  for (int i = 0; i < 5; ++i) {
    INFORM_REPORT_CALC_ONECOMP& l = CalcDataOneComp[i];
    const QString n = QString::number(i + 1);
    Put(l.Calc_szNameComp, kNames[i]);
    Put(l.Calc_szConcBegin1, n + ",1");
    Put(l.Calc_szConcBegin2, n + ",2");
    Put(l.Calc_szConc, n + ",3");
    Put(l.Calc_szExpandError, "±0," + n + "4");
    Put(l.Calc_szDivergence, n + ",5");
    Put(l.Calc_szNormDivergence, n + ",6");
    Put(l.Calc_szConcMol, n + ",7");
    Put(l.Calc_szConcVol, n + ",8");
    Put(l.Calc_szConcMas, n + ",9");
    Put(CalcDataOneComp_59[i].Calc_szConcBegin3, n + ",0");
  }
  for (int r = 0; r < kParamRows; ++r)
    for (int k = 0; k < 4; ++k) Put(Param[0].Rows[r].szValue[k], QString("P%1.%2").arg(r).arg(k));
  for (int r = 0; r < kKcalRows; ++r)
    for (int k = 0; k < 4; ++k) Put(ParamKCAL[0].Rows[r].szValue[k], QString("K%1.%2").arg(r).arg(k));
}

struct Filled : testsupport::FilledReport {
  std::unique_ptr<CalcGostReport> fill;

  Filled() {
    if (!Load(LoadCalcGostReport)) return;
    fill = std::make_unique<CalcGostReport>(*report, session);
    fill->FillConditionLists();
    fill->FillGostReport();
    prepared = report->Prepare();
  }

  QString Var(const char* name) const {
    const Value v = report->Variable(QLatin1String(name));
    return v.kind == Value::Kind::Empty ? QStringLiteral("<unset>") : DisplayText(v);
  }
};

// Left of an item within the page's printable area.
double LeftInPage(const PItem& item) { return item.rect.left() - 19.8 * kUnitsPerMm; }

}  // namespace

// The column layout of each method in the component and property tables.
TEST(CalcGostLayout, ColumnsByMethod) {
  struct Case {
    uint8_t method;
    bool relativeRange;     // component table: range and its norm
    bool convergence;       // property table: Tab3Memo column
    bool appendixM;         // property table: PrilMMemo column
    double uncertaintyLeft, uncertaintyWidth;
    QString uncertaintyHead;
    double gasTitleWidth;
  } cases[] = {
      {0, true, true, false, 488, 95, "Погрешн., абс. ед.", 583},
      {2, true, false, false, 425, 120, "Значение расширенной неопределенности Приложение N", 544.7},
      {3, true, true, false, 488, 183, "Расширенная абсолютная неопределеннсть, %", 671},
      {5, false, false, false, 395, 183, "Расширенная абсолютная неопределеннсть, %", 578.7},
      {7, true, true, true, 488, 95, "Неопред., абс. ед.\nПрилож. N", 678.7},
      {8, true, false, false, 426, 200, "Погрешность, абс. ед.", 626},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.method));
    Receive(c.method);
    Filled run;
    EXPECT_EQ(run.Printed("CompHeaderMemo_4"), c.relativeRange);
    EXPECT_EQ(run.Printed("CompValueMemo_5"), c.relativeRange);
    EXPECT_EQ(run.Printed("Tab3Memo18"), c.convergence);
    EXPECT_EQ(run.Printed("PrilMMemo18"), c.appendixM);
    EXPECT_EQ(run.Printed("PrilMMemo1"), c.appendixM);
    const auto cell = run.Items("PrilNMemo18");
    ASSERT_EQ(cell.size(), 1u);
    EXPECT_NEAR(LeftInPage(*cell[0]), c.uncertaintyLeft, 0.01);
    EXPECT_NEAR(cell[0]->rect.width(), c.uncertaintyWidth, 0.01);
    EXPECT_EQ(cell[0]->Text(), "P12.2");  // real molar calorific value, cell 2
    EXPECT_EQ(run.Text("PrilNMemo1").simplified(), QString(c.uncertaintyHead).simplified());
    const auto real = run.Items("RealGasMemo");
    if (c.method != 8 && c.method != 9) {
      ASSERT_EQ(real.size(), 1u);
      EXPECT_NEAR(real[0]->rect.width(), c.gasTitleWidth, 0.01);
    }
  }
  // Method 9: one chromatogram row and none of the property, ideal, real,
  // source-data, conditions or GOST 31369-2008 blocks.
  Receive(9);
  Filled nine;
  EXPECT_EQ(nine.Texts("ChromName"), QStringList{"проба1.chr"});
  for (const char* absent : {"Title31369Memo", "Calc31369Memo", "ParamTitleMemo", "IdealGasMemo", "RealGasMemo",
                             "SourceTitle", "DefFireLabel", "Comp31369Title", "CompHeaderMemo_4"})
    EXPECT_FALSE(nine.Printed(absent)) << absent;
  EXPECT_EQ(nine.Text("TitleFR15512Memo").simplified(),
            "Расчет компонентного состава рудничного газа по МИ ФР.1.31.2013.15152");
  EXPECT_EQ(nine.Text("CompHeaderMemo_2").simplified(), "Концентрация объемная доля, %");
  EXPECT_EQ(nine.Texts("CompValueMemo_1").size(), 5u);
}

// One analysis of methods 3 to 5 and three of method 2: chromatogram rows,
// the source-data columns and the line values of each analysis.
TEST(CalcGostLayout, AnalysesAndSourceColumns) {
  for (uint8_t method : {uint8_t{3}, uint8_t{4}, uint8_t{5}}) {
    SCOPED_TRACE(int(method));
    Receive(method);
    CalcData.bFlag_OneMeasure = 1;
    Filled run;
    EXPECT_TRUE(run.fill->OneMeasureMode());
    EXPECT_EQ(run.Texts("ChromName"), QStringList{"проба1.chr"});
    ASSERT_EQ(run.Items("ConcHeaderMemo").size(), 1u);
    EXPECT_NEAR(run.Items("ConcHeaderMemo")[0]->rect.width(), 150, 0.01);
    EXPECT_FALSE(run.Printed("ConcBeginMemo2"));
    EXPECT_FALSE(run.Printed("ConcBeginHeaderMemo2"));
    EXPECT_EQ(run.Texts("ConcBeginMemo1"), (QStringList{"1,1", "2,1", "3,1", "4,1", "5,1"}));
    EXPECT_EQ(run.Var("Calc_szConcBegin2"), "");  // never set: the template's empty default
  }
  Receive(4);  // two analyses of the same method
  Filled two;
  EXPECT_EQ(two.Texts("ChromName"), (QStringList{"проба1.chr", "проба2.chr"}));
  EXPECT_EQ(two.Texts("ChromDate"), (QStringList{"13.12.2026", "13.12.2026"}));
  EXPECT_EQ(two.Texts("ChromTime"), (QStringList{"12:00:00", "18:00:00"}));
  EXPECT_EQ(two.Text("PathMemo"), "C:\\Хром\\2026\\");
  EXPECT_EQ(two.Texts("ConcBeginMemo2"), (QStringList{"1,2", "2,2", "3,2", "4,2", "5,2"}));
  EXPECT_NEAR(two.Items("ConcHeaderMemo")[0]->rect.width(), 300, 0.01);
  EXPECT_FALSE(two.Printed("ConcBeginMemo3"));

  Receive(2);
  CalcData_59.bCountChrom = 3;
  Put(CalcData_59.szNameFileChrom3, "/data/хром/проба3.chr");
  CalcData_59.dtDateTimeChrom3 = 46370.25;
  CalcData_59.bFlag_NormConc_59[1] = 1;
  Filled three;
  EXPECT_EQ(three.Texts("ChromName"), (QStringList{"проба1.chr", "проба2.chr", "проба3.chr"}));
  EXPECT_EQ(three.Texts("ChromDate").value(2), "14.12.2026");
  EXPECT_NEAR(three.Items("ConcHeaderMemo")[0]->rect.width(), 450, 0.01);
  EXPECT_EQ(three.Texts("ConcBeginMemo3"), (QStringList{"1,0", "2,0", "3,0", "4,0", "5,0"}));
  EXPECT_EQ(three.Text("ConcHeaderMemo"), "Молярная доля, %");
  // The method-2 range flag marks the mole fraction of line 2 only.
  const auto mol = three.Items("Comp31369Mol");
  ASSERT_EQ(mol.size(), 5u);
  EXPECT_EQ(mol[0]->fill, QColor(Qt::transparent));
  EXPECT_NE(mol[1]->fill, QColor(Qt::transparent));

  Receive(2);
  CalcData_59.bCountChrom = 2;
  Filled twoOf2;
  EXPECT_EQ(twoOf2.Texts("ChromName").size(), 2);
  EXPECT_FALSE(twoOf2.Printed("ConcBeginMemo3"));
  EXPECT_EQ(twoOf2.Var("Calc_szConcBegin3"), "");
}

// Line values as received, the verdict text, the flags and their marks.
TEST(CalcGostData, LinesAndFlags) {
  Receive(0);
  CalcDataOneComp[1].Calc_bFlag_NormConc = 1;
  CalcDataOneComp[2].Calc_bFlag_NormDivergence = 1;
  CalcData_59.bFlag_NormConc_59[0] = 1;  // not method 2: never read
  Filled run;
  EXPECT_EQ(run.Texts("CompValueMemo_1"), (QStringList{"Метан", "Этан", "Пропан", "н-Бутан", "Азот"}));
  EXPECT_EQ(run.Texts("CompValueMemo_3"), (QStringList{"±0,14", "±0,24", "±0,34", "±0,44", "±0,54"}));
  EXPECT_EQ(run.Texts("Comp31369Vol"), (QStringList{"1,8", "2,8", "3,8", "4,8", "5,8"}));
  const auto conc = run.Items("CompValueMemo_2");
  ASSERT_EQ(conc.size(), 5u);
  EXPECT_EQ(conc[0]->fill, QColor(Qt::transparent));
  EXPECT_NE(conc[1]->fill, QColor(Qt::transparent));
  const auto div = run.Items("CompValueMemo_4");
  EXPECT_NE(div[2]->fill, QColor(Qt::transparent));
  EXPECT_EQ(div[1]->fill, QColor(Qt::transparent));
  for (const PItem* m : run.Items("Comp31369Mol")) EXPECT_EQ(m->fill, QColor(Qt::transparent));
  // The last record's values stay set after preparation.
  EXPECT_EQ(run.Var("Calc_Comp_Yes_No"), "Да");
  EXPECT_EQ(run.Var("Calc_bFlag_NormConc_59"), "False");
  SetCalcLineVariables(*run.report, 2, nullptr);
  EXPECT_EQ(run.Var("Calc_Comp_Yes_No"), "Нет");

  // Header values and the conditions of the calculation.
  EXPECT_EQ(run.Text("TitleLeft"), "CorvanixVestra 1.2.10.0");
  EXPECT_EQ(run.Text("OperatorMemo"), "Оператор: Иванов И.И.");
  EXPECT_EQ(run.Text("DefFireValue"), "25");
  EXPECT_EQ(run.Text("DefPressValue"), "101,325");
  EXPECT_EQ(run.Text("CalcByMemo"), "Расчёт по МИ 01.11.30");
}

// The remarks: nothing, one calibration message alone, and the order.
TEST(CalcGostData, RemarksAndComment) {
  Receive(0);
  Filled none;
  EXPECT_FALSE(none.Printed("Memo17"));
  EXPECT_FALSE(none.Printed("AllResultLabel"));
  EXPECT_FALSE(none.Printed("Memo144"));

  Receive(0);
  Put(CalcData.szGradMessage[2], "Градуировка просрочена");
  Put(CalcData.szComment, "   ");
  Filled grad;
  EXPECT_EQ(grad.fill->AllResultText(), "Градуировка просрочена");  // no line break after it
  EXPECT_EQ(grad.Text("Memo17"), "Градуировка просрочена");
  EXPECT_FALSE(grad.Printed("Memo14"));  // a comment of blanks is no comment

  Receive(0);
  Put(CalcData.szCalcMessage[1], "Сумма вне допуска");
  Put(CalcData.szCalcMessage[0], "  ");
  Put(CalcData.szGradMessage[0], "Нет градуировки");
  Put(CalcData.szPropMessage[1], "Плотность не рассчитана");
  Put(CalcData.szComment, "  Проба после ремонта ");
  Filled all;
  EXPECT_EQ(all.fill->AllResultText(), "Сумма вне допуска\r\nНет градуировки\r\n");
  EXPECT_EQ(all.Text("Memo14"), "Проба после ремонта");
  EXPECT_EQ(all.Text("Memo144"), "Плотность не рассчитана\n");  // each message ends its line
}

// Received texts print as received: a bracketed name in a comment, a
// message, a condition line or a correction text is not a report variable.
TEST(CalcGostData, BracketsInReceivedTextsStayText) {
  Receive(0);
  Put(CalcData.szComment, "Проба [szNameMan]");
  Put(CalcData.szCalcMessage[0], "Сообщение [szNameMan]");
  Put(CalcData.szPropMessage[0], "Свойства [szVersionProgram]");
  Put(CalcData.szChromComment, "Проба [szNameMan]: [ZUV]");
  Put(CalcData.szCorrectInitData, "Исправлено [szNameMan]");
  Filled run;
  EXPECT_EQ(run.Text("Memo14"), "Проба [szNameMan]");
  EXPECT_EQ(run.Text("Memo17"), "Сообщение [szNameMan]\n");
  EXPECT_EQ(run.Text("Memo144"), "Свойства [szVersionProgram]\n");
  EXPECT_EQ(run.Text("Memo258"), "Проба [szNameMan]");
  EXPECT_EQ(run.Text("Memo257"), " [ZUV]");
  EXPECT_EQ(run.Text("Memo44"), "Исправлено [szNameMan]");
  EXPECT_EQ(run.Text("OperatorMemo"), "Оператор: Иванов И.И.");  // the template's own reference
}

// Condition lines: the label before the first colon, the value after it.
TEST(CalcGostData, ConditionLines) {
  struct Case {
    QString comment, place;
    QStringList labels, values;
  } cases[] = {
      {"", "Место отбора: Куст 5", {"Место отбора"}, {" Куст 5"}},
      {"Проба: Газ попутный", "Место отбора: Куст 5", {"Проба", "Место отбора"}, {" Газ попутный", " Куст 5"}},
      {"   ", "", {}, {}},
      {"Без двоеточия", "", {"Без двоеточия"}, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment.toStdString() + "|" + c.place.toStdString());
    Receive(0);
    Put(CalcData.szChromComment, c.comment);
    Put(CalcData.szPlace, c.place);
    Filled run;
    EXPECT_EQ(run.fill->Conditions().count, c.labels.size());
    EXPECT_EQ(run.report->FindDataset("StringDataSet1")->recordCount, c.labels.size());
    EXPECT_EQ(run.Texts("Memo258"), c.labels);
    EXPECT_EQ(run.Texts("Memo257"), c.values);
  }
}

// Property rows: the row map of the kilocalorie rows, and cell 2 " -" in a
// protocol versus a passport.
TEST(CalcGostData, PropertyRows) {
  Receive(0);
  ParamKCAL[0].bFlag_Kcal = 1;
  Filled kcal;
  // k: 2 molar mass, 3 compressibility, 4..13 ideal rows 2..11, 14..17 ideal
  // kcal 0..3, 18..27 real rows 12..21, 28..31 real kcal 4..7.
  std::vector<std::pair<int, QString>> map = {{2, "P0.0"}, {3, "P1.0"}, {4, "P2.0"}, {13, "P11.0"}, {14, "K0.0"},
                                              {17, "K3.0"}, {18, "P12.0"}, {27, "P21.0"}, {28, "K4.0"}, {31, "K7.0"}};
  for (const auto& [k, value] : map) EXPECT_EQ(kcal.Text(QString("Tab2Memo%1").arg(k)), value) << k;
  EXPECT_EQ(kcal.Text("PrilNMemo20"), "P14.2");

  Receive(0);
  ParamKCAL[0].bFlag_Kcal = 0;
  Param[0].Rows[3].bFlag = 1;
  Filled plain;
  for (int k : {14, 15, 16, 17, 28, 29, 30, 31}) EXPECT_FALSE(plain.Printed(QString("Tab2Memo%1").arg(k))) << k;
  EXPECT_NE(plain.Items("PrilNMemo5")[0]->fill, QColor(Qt::transparent));  // row 3 out of its norm
  EXPECT_EQ(plain.Items("PrilNMemo4")[0]->fill, QColor(Qt::transparent));

  struct Dash { uint8_t kind, pasport; QString cell2; } dashes[] = {{0, 0, " -"}, {0, 4, " -"}, {5, 2, " -"}, {5, 3, ""}, {5, 10, ""}};
  for (const Dash& d : dashes) {
    SCOPED_TRACE(d.kind * 100 + d.pasport);
    Receive(0, d.kind, d.pasport);
    for (int k = 0; k < 4; ++k) Put(Param[0].Rows[0].szValue[k], " -");
    EnsureApp();
    QString error;
    auto report = LoadCalcGostReport(&error);
    ASSERT_TRUE(report);
    FillParamVariables(*report);
    EXPECT_EQ(DisplayText(report->Variable("szMolMass2")), d.cell2);
    for (const char* other : {"szMolMass0", "szMolMass1", "szMolMass3"})
      EXPECT_EQ(DisplayText(report->Variable(other)), " -") << other;
  }
}

// Sums by passport type only; iNumProbe always. A sum not set keeps the
// template's empty default.
TEST(CalcGostData, SumsOfMethod7) {
  for (uint8_t type : {uint8_t{2}, uint8_t{6}, uint8_t{7}, uint8_t{8}}) {
    SCOPED_TRACE(int(type));
    Receive(7, 0, type);
    SummaData.iNumProbe = 42;
    const std::vector<std::pair<const char*, char*>> six = {
        {"Summa_szConcMol", SummaData.Summa_szConcMol}, {"Summa_szConcVol", SummaData.Summa_szConcVol},
        {"Summa_szConcMas", SummaData.Summa_szConcMas}, {"C1_Summa", SummaData.C1_Summa},
        {"C2_Summa", SummaData.C2_Summa},               {"C3_Summa", SummaData.C3_Summa}};
    const std::vector<std::pair<const char*, char*>> seven = {{"Summa_szConcBegin1", SummaData.Summa_szConcBegin1},
                                                             {"Summa_szConcBegin2", SummaData.Summa_szConcBegin2},
                                                             {"Summa_szConc", SummaData.Summa_szConc}};
    for (const auto& [name, field] : six) Put(field, kNumberCellSize, QString(name) + "=1");
    for (const auto& [name, field] : seven) Put(field, kNumberCellSize, QString(name).right(6) + "=7");
    EnsureApp();
    QString error;
    auto report = LoadCalcGostReport(&error);
    ASSERT_TRUE(report);
    FillSummaVariables(*report);
    EXPECT_EQ(DisplayText(report->Variable("iNumProbe")), "42");
    for (const auto& [name, field] : six) {
      const QString expected = type == 6 || type == 8 ? QString(name) + "=1" : QString();
      EXPECT_EQ(DisplayText(report->Variable(name)), expected.left(kNumberCellSize - 1)) << name;
    }
    for (const auto& [name, field] : seven) {
      const QString expected = type == 7 || type == 8 ? QString(name).right(6) + "=7" : QString();
      EXPECT_EQ(DisplayText(report->Variable(name)), expected) << name;
    }
  }
}

// Kind 0 prints the protocol page only.
TEST(CalcGostLayout, ProtocolPagesOnly) {
  Receive(0);
  Filled run;
  EXPECT_GE(run.prepared.pages.size(), 2u);  // the property table starts a page
  for (const PPage& p : run.prepared.pages)
    for (const PItem& i : p.items) EXPECT_FALSE(i.name.endsWith("Heading")) << i.name.toStdString();
  EXPECT_EQ(run.report->FindDataset("CalcGostCompCalcDataSet")->recordCount, 5);
}

namespace {

// Runs a program; its standard output (empty when it fails).
QString RunOutput(const QString& program, const QStringList& args, const QString& locale = QString()) {
  QProcess p;
  if (!locale.isEmpty()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", locale);
    p.setProcessEnvironment(env);
  }
  p.start(program, args);
  if (!p.waitForFinished(180000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

// The ODS export printed by LibreOffice: each report page on one sheet of
// paper, nothing cut (the method's name whole on its line).
TEST(CalcGostLayout, OdsPrintsEachPageOnOneSheetOfPaper) {
  if (QStandardPaths::findExecutable("soffice").isEmpty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  Receive(3);
  Filled run;
  ASSERT_EQ(run.prepared.pages.size(), 2u);
  QTemporaryDir dir;
  const QString ods = dir.path() + "/calc.ods";
  QString error;
  ASSERT_TRUE(ExportPrepared(run.prepared, 5, ods, &error)) << error.toStdString();
  {
    const testsupport::LibreOfficeTurn turn;
    RunOutput("soffice", {"-env:UserInstallation=file://" + dir.path() + "/lo-profile", "--headless", "--convert-to", "pdf",
                          "--outdir", dir.path(), ods},
              "C.UTF-8");
  }
  const QString info = RunOutput("pdfinfo", {dir.path() + "/calc.pdf"});
  const QRegularExpression pages("Pages:\\s+(\\d+)");
  ASSERT_TRUE(pages.match(info).hasMatch()) << "no PDF from LibreOffice: " << info.toStdString();
  EXPECT_EQ(pages.match(info).captured(1).toInt(), 2);
  const QString text = RunOutput("pdftotext", {"-layout", dir.path() + "/calc.pdf", "-"});
  EXPECT_TRUE(text.contains("М-МВИ-268-13")) << text.toStdString();
}

namespace {

// A passport request of `type` for a result of `method` with `lines` lines
// named "К1".."Кn"; water and hydrogen sulfide at the given indices.
void ReceivePassport(uint8_t type, uint8_t method, int lines, int water = -1, int h2s = -1) {
  Receive(method, 5, type);
  CalcData.iCountComp = lines;
  for (int i = 0; i < lines; ++i) {
    INFORM_REPORT_CALC_ONECOMP& l = CalcDataOneComp[i];
    const QString n = QString::number(i + 1);
    Put(l.Calc_szNameComp, "К" + n);
    Put(l.Calc_szConc, n + ",3");
    Put(l.Calc_szConcMol, n + ",7");
    Put(l.Calc_szConcVol, n + ",8");
    Put(l.Calc_szConcMas, n + ",9");
    Put(l.Calc_szExpandError, "±0," + n);
    Put(l.szConcMassGramm, n + ",05");
  }
  for (int32_t* index : {&CalcData.iIndexH2S, &CalcData.iIndexH2O, &CalcData.iIndexO2, &CalcData.iIndexMercaptan,
                         &CalcData.iIndexCO2, &CalcData.iIndexN2})
    *index = -1;
  CalcData.iIndexH2O = water;
  CalcData.iIndexH2S = h2s;
  if (water >= 0) Put(CalcDataOneComp[water].Calc_szNameComp, "Вода");
  if (h2s >= 0) Put(CalcDataOneComp[h2s].Calc_szNameComp, "Сероводород");
  CalcData.iNumPasport = 125;
  CalcData.dtDateTimeAnalys = 46086.5;  // 05.03.2026 12:00
  CalcData.dtDateTimeProbe = 46085.3875;  // 04.03.2026 09:18
  Put(CalcData.szCondition5, "Петров П.П.");
}

}  // namespace

// Which pages a passport prints, by type; the protocol page never.
TEST(CalcPassport, PagesByType) {
  const std::vector<std::pair<int, QStringList>> cases = {
      {0, {"ZUV36Page"}}, {1, {"ZUV36_2"}}, {2, {"ZUV36_3"}}, {3, {"ZUV36_4"}}, {4, {"ZUV63_1"}},
      {5, {"ZUV_76_1", "ZUV_76_2"}}, {6, {"MI29306_1"}}, {7, {"MI29306_2"}}, {8, {"MI29306_1", "MI29306_2"}},
      {9, {"ZUV_76_1", "ZUV_76_2"}},
      {12, {"ZUV36Page", "ZUV36_2", "ZUV36_3", "ZUV36_4", "ZUV63_1", "MI29306_1", "MI29306_2", "ZUV_76_1", "ZUV_76_2"}}};
  for (const auto& [type, pages] : cases) {
    SCOPED_TRACE(type);
    ReceivePassport(uint8_t(type), 0, 5);
    Filled run;
    QStringList shown;
    for (const Page& p : run.report->Templ().pages)
      if (p.visible) shown << p.name;
    EXPECT_EQ(shown, pages);
    EXPECT_FALSE(run.Printed("CompValueMemo_1"));  // nothing of the protocol page
  }
}

// The line list: type 1 leaves out all six special components, 3, 4, 5 and 9
// water and hydrogen sulfide, the others none; the special components'
// variables come from their own lines.
TEST(CalcPassport, LineListAndSpecialComponents) {
  ReceivePassport(1, 0, 10);
  CalcData.iIndexH2S = 1;
  CalcData.iIndexH2O = 2;
  CalcData.iIndexO2 = 4;
  CalcData.iIndexMercaptan = 5;
  CalcData.iIndexCO2 = 7;
  CalcData.iIndexN2 = 9;
  Filled one;
  EXPECT_EQ(one.Texts("ZUV36_2Cell1"), (QStringList{"К1", "К4", "К7", "К9"}));
  EXPECT_EQ(one.Texts("ZUV36_2Cell0"), (QStringList{"6.1", "6.2", "6.3", "6.4"}));
  EXPECT_EQ(one.Var("O2_ConcMol"), "5,3");
  EXPECT_EQ(one.Var("N2_ConcVol"), "10,8");
  EXPECT_EQ(one.Var("CO2_ConcMassPercent"), "8,9");
  EXPECT_EQ(one.Var("H2S_Name"), "К2");
  EXPECT_EQ(one.Var("H2O_Name"), "К3");
  EXPECT_EQ(one.Var("MercaptanS_ConcMassGramm"), "6,05");
  EXPECT_EQ(one.Var("O2_ConcMol_1"), "5,1");  // analysis 1
  EXPECT_EQ(one.Var("O2_ConcVol_1"), "");    // the other suffixed values stay empty
  // Item 11: the special components in the table's columns.
  EXPECT_EQ(one.Text("ZUV36_2Item11_1Cell1"), "кислорода");
  EXPECT_EQ(one.Text("ZUV36_2Item11_1Cell2"), "5,3");
  EXPECT_EQ(one.Text("ZUV36_2Item11_1Cell3"), "5,8");
  EXPECT_EQ(one.Text("ZUV36_2Item11_1Cell4"), "5,9");
  EXPECT_EQ(one.Text("ZUV36_2Item11_5Cell3"), "10,8");  // nitrogen

  ReceivePassport(2, 0, 6, 2, 3);
  Filled two;
  EXPECT_EQ(two.Texts("ZUV36_3Cell1").size(), 6);  // every line
  EXPECT_EQ(two.Var("iNumPasport"), "3/125");
  EXPECT_EQ(two.Var("H2O_Name"), "Вода");
  CalcData.iNumPasport = -1;
  Filled twoNone;
  EXPECT_EQ(twoNone.Var("iNumPasport"), "3/");

  // Absent special components keep their cleared values and default names.
  ReceivePassport(3, 0, 4);
  Filled three;
  EXPECT_EQ(three.Var("H2O_Name"), "Пары воды");
  EXPECT_EQ(three.Var("H2S_Name"), "Сероводород");
  EXPECT_EQ(three.Var("H2S_ConcMol"), "");
  EXPECT_EQ(three.Var("iNumPasport"), "125");
  CalcData.iNumPasport = -1;
  Filled threeNone;
  EXPECT_EQ(threeNone.Var("iNumPasport"), " ");

  // Kind 0: the row variables come from every line; no passport page prints.
  Receive(0);
  CalcData.iIndexH2O = 1;
  Filled protocol;
  EXPECT_EQ(protocol.Var("DaxCompName2"), "Этан");
  EXPECT_EQ(protocol.Var("H2O_Name"), "Этан");
  EXPECT_FALSE(protocol.Printed("ZUV36PageCell1"));
}

// Passports never drop a line: past the form's fixed rows the lines go on
// with continuous numbers, and water and hydrogen sulfide follow them.
TEST(CalcPassport, EveryLineNumberedOn) {
  struct Case {
    uint8_t type, method;
    int lines, water, h2s;
    const char* cellPage;
    int h2oNumber, h2sNumber;
    QStringList collapsed, kept;
  } cases[] = {
      {4, 0, 6, -1, 5, "ZUV63_1", 5, 6, {"H2OROW63"}, {"H2SROW63"}},
      {4, 0, 16, 14, 15, "ZUV63_1", 15, 16, {}, {"H2OROW63", "H2SROW63"}},
      {5, 1, 22, 20, 21, "ZUV_76_1", 21, 22, {}, {"H2OROW76_1", "H2SROW76_2"}},
      {5, 0, 22, 20, 21, "ZUV_76_1", 21, 22, {}, {"H2OROW76_1"}},
      {9, 8, 6, -1, -1, "ZUV_76_2", 6, 7, {"H2OROW76_1", "H2OROW76_2", "H2SROW76_1", "H2SROW76_2"}, {}},
      // The short protocol prints both rows always, numbered after the lines.
      {3, 0, 16, 14, 15, "ZUV36_4", 15, 16, {}, {"H2OROW36_4", "H2SROW36_4"}},
      {3, 0, 6, -1, 5, "ZUV36_4", 6, 7, {}, {"H2OROW36_4", "H2SROW36_4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("type %1, %2 lines").arg(c.type).arg(c.lines).toStdString());
    ReceivePassport(c.type, c.method, c.lines, c.water, c.h2s);
    Filled run;
    const int own = c.lines - (c.water >= 0) - (c.h2s >= 0);
    QStringList numbers, names;
    for (int i = 1; i <= own; ++i) numbers << QString::number(i) + ".";
    EXPECT_EQ(run.Texts(QString(c.cellPage) + "Cell0"), numbers);
    names = run.Texts(QString(c.cellPage) + "Cell1");
    ASSERT_EQ(names.size(), own);
    EXPECT_FALSE(names.contains("Вода"));
    EXPECT_EQ(run.Var("H2O_Number"), QString::number(c.h2oNumber));
    EXPECT_EQ(run.Var("H2S_Number"), QString::number(c.h2sNumber));
    for (const QString& row : c.collapsed) EXPECT_EQ(run.report->FindRow(row)->height, 0) << row.toStdString();
    for (const QString& row : c.kept) EXPECT_GT(run.report->FindRow(row)->height, 0) << row.toStdString();
    if (c.h2s >= 0 && (QString(c.cellPage) == "ZUV63_1" || QString(c.cellPage) == "ZUV36_4")) {
      EXPECT_EQ(run.Text("H2S" + QString(c.cellPage) + "Cell0"), QString::number(c.h2sNumber) + ".");
      if (c.water >= 0 || c.type == 3) {
        EXPECT_EQ(run.Text("H2O" + QString(c.cellPage) + "Cell0"), QString::number(c.h2oNumber) + ".");
      }
    }
  }
}

// Method references, dates with genitive months, conditions of sampling and
// the head of laboratory; the default heading of the short protocol form.
TEST(CalcPassport, HeaderTexts) {
  struct Case {
    uint8_t type, code;
    QString fr, gost, zuv, svid;
  } cases[] = {
      {5, 0, "01.8.04.033/01.00043/2011", "ГОСТ 31369-2008", "01.11.30", "01.8.04.033/01.00043/2011"},
      {5, 8, "ФР 1.31.\r\n2018.29860", "ГОСТ 31369-2008", "01.11.76", "ФР 1.31.2018.29860"},
      {5, 1, "ФР.1.31.\r\n2012.12827", "ГОСТ 31369-2008", "01.11.36", "ФР.1.31.2012.12827"},
      {9, 6, "ФР.1.31.\r\n2020.37672", "ФР.1.31.\r\n2020.37672", "01.11.63", "ФР 1.31.2018.29860"},
      {0, 2, "_", "_", "_", "_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type) * 100 + c.code);
    ReceivePassport(c.type, c.code, 3);
    Filled run;
    EXPECT_EQ(run.Var("DaxFR"), c.fr);
    EXPECT_EQ(run.Var("DaxFRLine"), QString(c.fr).remove("\r\n")) << "the component rows' method cell";
    EXPECT_EQ(run.Var("DaxGOST"), c.gost);
    EXPECT_EQ(run.Var("DaxZUV"), c.zuv);
    EXPECT_EQ(run.Var("DaxZUVSvid"), c.svid);
  }
  ReceivePassport(3, 0, 3);
  CalcData.dPressProba = 12.345678;
  CalcData.dTempLab = 21.5;
  Put(CalcData.szCondition5, "   ");
  Put(CalcData.szChromComment, "Газ попутный\r\nвторая строка");
  Filled run;
  EXPECT_EQ(run.Var("dtDateTimeAnalys"), "05 марта 2026 г");
  EXPECT_EQ(run.Var("dtDateTimeProbe"), "04 марта 2026 г     09 ч. 18 мин");
  EXPECT_EQ(run.Var("dtDateTimeAnalys_2"), "05.03.2026");
  EXPECT_EQ(run.Var("dPressProba"), "12,346");
  EXPECT_EQ(run.Var("dTempLab"), "21,5");
  EXPECT_EQ(run.Var("szCondition5"), QString(27, ' '));
  EXPECT_EQ(run.Var("szCondition1"), "Газ попутный");
  EXPECT_EQ(run.Text("ZUV36HeaderMemo_4"), "Испытательная лаборатория\nОрганизация, выполняющая анализ газа");
  EXPECT_EQ(run.report->Variable("ZUV36HeaderMemoText").text, "");
  Put(CalcData.szCondition6, "Лаборатория ЦДНГ-2");
  Put(CalcData.szCondition7, "г. Сургут");
  Filled named;
  EXPECT_EQ(named.Text("ZUV36HeaderMemo_4"), "Лаборатория ЦДНГ-2");
  EXPECT_EQ(named.Text("ZUV36AdressMemo_4"), "г. Сургут");
  // The uncertainty of a line: " -" prints empty in a passport of type 3.
  Put(CalcDataOneComp[0].Calc_szExpandError, " -");
  Filled dash;
  EXPECT_EQ(dash.Texts("ZUV36_4Cell2").value(0).trimmed(), "1,3");
}

// The passport's heading, address and organisation memos print the received
// texts as typed: a bracketed name in them is no report variable.
TEST(CalcPassport, BracketsInHeadingAddressAndOrganisationStayText) {
  struct Case {
    uint8_t type;
    std::vector<std::pair<const char*, QString>> memos;
  } cases[] = {
      {0, {{"ZUV36HeaderMemo", "Лаборатория [szNameMan]"}, {"ZUV36AdressMemo", "Адрес [ZUV]"}}},
      {1, {{"Org1Memo_1", "Лаборатория [szNameMan]"}, {"Org2Memo_1", "Адрес [ZUV]"}, {"Org3Memo_1", "Пункт [szCondition5]"}}},
      {2, {{"Org1Memo_2", "Лаборатория [szNameMan]"}, {"Org2Memo_2", "Адрес [ZUV]"}, {"Org3Memo_2", "Пункт [szCondition5]"}}},
      {3, {{"ZUV36HeaderMemo_4", "Лаборатория [szNameMan]"}, {"ZUV36AdressMemo_4", "Адрес [ZUV]"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    ReceivePassport(c.type, 0, 3);
    Put(CalcData.szCondition6, "Лаборатория [szNameMan]");
    Put(CalcData.szCondition7, "Адрес [ZUV]");
    Put(CalcData.szCondition3, "Пункт [szCondition5]");
    Put(CalcData.szCondition5, "Петров П.П.");
    Filled run;
    for (const auto& [memo, text] : c.memos) EXPECT_EQ(run.Text(memo), text) << memo;
  }
}

namespace {

// A passport of `type` for method `method` with 20 lines: water and
// hydrogen sulfide the last two, the other special components among the
// first; every property block, kilocalorie row and sum filled.
void ReceiveFullPassport(uint8_t type, uint8_t method, int lines = 20) {
  ReceivePassport(type, method, lines, lines - 2, lines - 1);
  CalcData.iIndexO2 = 3;
  CalcData.iIndexMercaptan = 4;
  CalcData.iIndexCO2 = 5;
  CalcData.iIndexN2 = 6;
  for (int i = 0; i < lines; ++i) {
    const QString n = QString::number(i + 1);
    Put(CalcDataOneComp[i].Calc_szConcBegin1, n + ",11");
    Put(CalcDataOneComp[i].Calc_szConcBegin2, n + ",12");
    Put(CalcDataOneComp[i].Calc_szDivergence, "0,0" + n);
    Put(CalcDataOneComp[i].Calc_szNormDivergence, "0,5");
  }
  for (int b = 1; b < 3; ++b)
    for (int r = 0; r < kParamRows; ++r)
      for (int k = 0; k < 4; ++k) Put(Param[b].Rows[r].szValue[k], QString("B%1.%2.%3").arg(b).arg(r).arg(k));
  ParamKCAL[0].bFlag_Kcal = 1;
  for (char* f : {SummaData.Summa_szConcMol, SummaData.Summa_szConcVol, SummaData.Summa_szConcMas,
                  SummaData.Summa_szConcBegin1, SummaData.Summa_szConcBegin2, SummaData.Summa_szConc,
                  SummaData.C1_Summa, SummaData.C2_Summa, SummaData.C3_Summa})
    Put(f, kNumberCellSize, "100,00");
  Put(CalcData.szCondition3, "ООО «Нефтегаз», цех добычи № 2");
  Put(CalcData.szCondition4, "2141");
  Put(CalcData.szCondition6, "Химико-аналитическая лаборатория\r\nООО «Нефтегаз»");
  Put(CalcData.szCondition7, "Начальнику цеха добычи нефти и газа № 2\r\nг. Нижневартовск");
  Put(CalcData.szPlace, "Куст 5, скважина 1203");
  Put(CalcData.szChromComment, "Газ попутный");
}

// The widest values that the settings allow: the engine's number texts at
// 8 digits (a small value fills all 14 characters of its field), the
// widest component names.
void WidestValues(int lines) {
  const QString number = QString::fromStdString(testsupport::WidestNumber());
  const QString uncertainty = QString::fromStdString(testsupport::WidestUncertainty());
  const QString deviation = QString::fromStdString(testsupport::WidestDeviation());
  for (int i = 0; i < lines; ++i) {
    INFORM_REPORT_CALC_ONECOMP& l = CalcDataOneComp[i];
    if (i != CalcData.iIndexH2O && i != CalcData.iIndexH2S)
      Put(l.Calc_szNameComp, i % 2 ? "Монооксид углерода" : "Метилциклопентан");
    for (char* f : {l.Calc_szConc, l.Calc_szConcMol, l.Calc_szConcVol, l.Calc_szConcMas, l.Calc_szConcBegin1,
                    l.Calc_szConcBegin2, l.szConcMassGramm})
      Put(f, kNumberCellSize, number);
    Put(l.Calc_szExpandError, uncertainty);
    Put(l.Calc_szDivergence, deviation);
    Put(l.Calc_szNormDivergence, deviation);
  }
  for (int b = 0; b < 3; ++b)
    for (int r = 0; r < kParamRows; ++r)
      for (int k = 0; k < 4; ++k) Put(Param[b].Rows[r].szValue[k], number);
  for (int b = 0; b < 3; ++b)
    for (int r = 0; r < kKcalRows; ++r)
      for (int k = 0; k < 4; ++k) Put(ParamKCAL[b].Rows[r].szValue[k], number);
  for (char* f : {SummaData.Summa_szConcMol, SummaData.Summa_szConcVol, SummaData.Summa_szConcMas,
                  SummaData.Summa_szConcBegin1, SummaData.Summa_szConcBegin2, SummaData.Summa_szConc,
                  SummaData.C1_Summa, SummaData.C2_Summa, SummaData.C3_Summa})
    Put(f, kNumberCellSize, number);
}

// A title RTF of three paragraphs, as an operator's title file may hold.
const QByteArray kTitleRtf =
    "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\f0\\fs28\\qc TITLE LABORATORY\\par "
    "\\fs20 Address of the laboratory, phone\\par Accreditation 0000\\par}";

}  // namespace

// Every passport form and the protocol of every method with 15 lines plus
// water and hydrogen sulfide at the widest values: nothing outside the page,
// cut by its cell, broken inside a word or overlapping; the forms with a
// title RTF too. With VESTRA_KEEP_PDF set to a folder the forms are also
// written there as PDF, to look at.
TEST(CalcPassport, FormsLaidOutCleanly) {
  const auto keep = [](const PreparedReport& prepared, const QString& name) {
    const char* folder = std::getenv("VESTRA_KEEP_PDF");
    if (!folder) return;
    QFile file(QString::fromLocal8Bit(folder) + "/" + name + ".pdf");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QString error;
    EXPECT_TRUE(WritePdf(prepared, &file, "passport", &error)) << error.toStdString();
  };
  for (int type = 0; type <= 10; ++type) {
    for (uint8_t method : {uint8_t{0}, uint8_t{1}, uint8_t{8}}) {
      for (bool title : {false, true}) {
        const std::string what = "type " + std::to_string(type) + ", method " + std::to_string(method) +
                                 (title ? ", titled" : "");
        SCOPED_TRACE(what);
        const uint8_t m = type == 6 || type == 7 || type == 8 ? 7 : method;
        ReceiveFullPassport(uint8_t(type), m, 17);
        WidestValues(17);
        Filled run;
        if (title) {
          run.session.options.titleRtf = true;
          run.session.options.titleRtfFile = "title.rtf";
          run.session.titleRtf = kTitleRtf;
          run.prepared = run.report->Prepare();
        }
        ASSERT_FALSE(run.prepared.pages.empty());
        testsupport::ExpectLaidOutCleanly(run.prepared, what);
        if (method == 0 && !title) keep(run.prepared, QString("passport_type%1").arg(type));
        if (type == 4 || type == 9) keep(run.prepared, QString("passport_type%1_method%2%3").arg(type).arg(method).arg(title ? "_titled" : ""));
      }
    }
  }
  // Type 5 of method 1 and 8: the pages the form has, two signature lines
  // never alone on a third.
  for (uint8_t method : {uint8_t{1}, uint8_t{8}}) {
    ReceiveFullPassport(5, method, 17);
    WidestValues(17);
    Filled run;
    EXPECT_EQ(run.prepared.pages.size(), 2u) << int(method);
  }
  for (uint8_t method = 0; method <= 9; ++method) {
    const std::string what = "protocol of method " + std::to_string(method);
    SCOPED_TRACE(what);
    Receive(method);
    CalcData.iCountComp = 17;
    WidestValues(17);
    ParamKCAL[0].bFlag_Kcal = 1;
    Put(CalcData.szChromComment, "Условие без двоеточия, записанное оператором длинной строкой в несколько слов");
    Filled protocol;
    testsupport::ExpectLaidOutCleanly(protocol.prepared, what);
    keep(protocol.prepared, QString("protocol_method%1").arg(method));
  }
}

// Every passport type and the protocol of every method written to PDF at the
// engine's widest number texts, with hydrogen at 0.002 % on the first line:
// pdftotext's word boxes against the frame lines of the rendered pages show
// no number cut by or running over its cell's frame.
TEST(CalcPassport, PrintedNumbersStayInsideTheirFrames) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto check = [&](const PreparedReport& prepared, const std::string& what) {
    const QString pdf = dir.filePath("report.pdf");
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QString error;
    ASSERT_TRUE(WritePdf(prepared, &file, "report", &error)) << error.toStdString();
    file.close();
    const std::vector<pdfframes::Word> words = pdfframes::Words(pdf.toStdString());
    // The trace component's mole fraction is printed whole.
    EXPECT_TRUE(std::any_of(words.begin(), words.end(), [](const pdfframes::Word& w) {
      return w.text.toStdString() == testsupport::TraceNumber();
    })) << what;
    for (const std::string& crossed : pdfframes::WordsCrossingFrames(pdf.toStdString(), dir.path().toStdString()))
      ADD_FAILURE() << what << ", " << crossed;
  };
  const auto trace = [] {
    Put(CalcDataOneComp[0].Calc_szNameComp, "Водород");
    for (char* f : {CalcDataOneComp[0].Calc_szConc, CalcDataOneComp[0].Calc_szConcMol,
                    CalcDataOneComp[0].Calc_szConcVol, CalcDataOneComp[0].Calc_szConcMas,
                    CalcDataOneComp[0].Calc_szConcBegin1, CalcDataOneComp[0].Calc_szConcBegin2})
      Put(f, kNumberCellSize, QString::fromStdString(testsupport::TraceNumber()));
  };
  for (int type = 0; type <= 9; ++type) {
    const std::string what = "passport type " + std::to_string(type);
    SCOPED_TRACE(what);
    ReceiveFullPassport(uint8_t(type), type == 6 || type == 7 || type == 8 ? 7 : 0, 17);
    WidestValues(17);
    trace();
    Filled run;
    ASSERT_FALSE(run.prepared.pages.empty());
    check(run.prepared, what);
  }
  for (uint8_t method = 0; method <= 9; ++method) {
    const std::string what = "protocol of method " + std::to_string(method);
    SCOPED_TRACE(what);
    Receive(method);
    CalcData.iCountComp = 17;
    WidestValues(17);
    trace();
    ParamKCAL[0].bFlag_Kcal = 1;
    Filled protocol;
    ASSERT_FALSE(protocol.prepared.pages.empty());
    check(protocol.prepared, what);
  }
}

// Sixty lines: the source-data, method and GOST 31369-2008 tables run over
// several pages and repeat their heading rows at the top of each.
// A heading never ends a page: for every count of lines from 1 to 40 (so
// that each table of the protocol starts, at some count, in the last lines
// of a page), every heading of the protocol of methods 0, 3 and 7 has the
// first rows of its table below it on its own page.
TEST(CalcGostLayout, HeadingsKeepWithTheirTables) {
  // A heading and the first item of what follows it.
  const std::vector<std::pair<QString, QString>> headings = {
      {"CalcByMemo", "CompHeaderMemo_1"}, {"ResultTitleMemo", "CompHeaderMemo_1"},
      {"Calc31369Memo", "DefFireLabel"},   {"IdealGasMemo", "Tab1Memo4"},
      {"RealGasMemo", "Tab1Memo18"}};
  int seenAtPageEnd = 0;
  for (uint8_t method : {uint8_t{0}, uint8_t{3}, uint8_t{7}}) {
    for (int lines = 1; lines <= 40; ++lines) {
      const std::string what = "method " + std::to_string(method) + ", " + std::to_string(lines) + " lines";
      SCOPED_TRACE(what);
      Receive(method);
      CalcData.iCountComp = lines;
      WidestValues(lines);
      Filled run;
      ASSERT_FALSE(run.prepared.pages.empty());
      for (std::size_t p = 0; p < run.prepared.pages.size(); ++p) {
        const std::vector<PItem>& items = run.prepared.pages[p].items;
        for (const auto& [head, next] : headings) {
          for (const PItem& h : items) {
            if (h.name != head) continue;
            const bool followed = std::any_of(items.begin(), items.end(), [&](const PItem& i) {
              return i.name == next && i.rect.top() >= h.rect.bottom() - 0.5;
            });
            EXPECT_TRUE(followed) << what << ": \"" << h.Text().toStdString() << "\" ends page " << p + 1;
            // The heading in the last fifth of the page: the case this test is about.
            if (h.rect.bottom() > run.prepared.pages[p].heightMm * kUnitsPerMm * 0.8) ++seenAtPageEnd;
          }
        }
      }
    }
  }
  EXPECT_GT(seenAtPageEnd, 0) << "no heading came near the end of a page";
}

// "Расчёт по ..." and "Результаты расчета" print whether the method's
// component table is on (the operator's choice) or off; they head the table
// and the remarks ("Замечания:"), which follow right under them when the
// table is off.
TEST(CalcGostLayout, ResultHeadingsWithOrWithoutTheMethodsTable) {
  const std::pair<uint8_t, QString> methods[] = {{0, "МИ 01.11.30"}, {3, "М-МВИ-268-13"}, {8, "МИ 01.11.76"}};
  for (const auto& [method, shortName] : methods) {
    for (const uint8_t table : {uint8_t{0}, uint8_t{1}}) {
      for (const bool remarks : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "method " << int{method} << ", table " << int{table} << ", remarks "
                                          << remarks);
        Receive(method);
        CalcData.bFlag_CompMethod = table;
        if (remarks) Put(CalcData.szCalcMessage[0], "Сумма компонентов вне нормы");
        Filled run;
        ASSERT_FALSE(run.prepared.pages.empty());
        const PItem *calcBy = nullptr, *results = nullptr, *remarkLabel = nullptr;
        int tableHeads = 0;
        for (const PPage& p : run.prepared.pages)
          for (const PItem& i : p.items) {
            if (i.name == "CalcByMemo") calcBy = &i;
            if (i.name == "ResultTitleMemo") results = &i;
            if (i.name == "AllResultLabel") remarkLabel = &i;
            if (i.name == "CompHeaderMemo_1") ++tableHeads;
          }
        ASSERT_NE(calcBy, nullptr);
        ASSERT_NE(results, nullptr);
        EXPECT_EQ(calcBy->Text(), "Расчёт по " + shortName);
        EXPECT_EQ(results->Text(), "Результаты расчета");
        EXPECT_LT(calcBy->rect.top(), results->rect.top());
        EXPECT_EQ(tableHeads > 0, table != 0);
        ASSERT_EQ(remarkLabel != nullptr, remarks);
        if (remarks && !table) {
          EXPECT_NEAR(remarkLabel->rect.top(), results->rect.bottom(), 30.0);
        }
        // With VESTRA_SHOT_DIR set, the protocol as PDF, for a person to look at.
        if (const char* dir = std::getenv("VESTRA_SHOT_DIR")) {
          QFile file(QString::fromUtf8(dir) + QStringLiteral("/protocol-method%1-table%2-remarks%3.pdf")
                                                  .arg(method)
                                                  .arg(table)
                                                  .arg(int{remarks}));
          ASSERT_TRUE(file.open(QIODevice::WriteOnly));
          QString error;
          EXPECT_TRUE(WritePdf(run.prepared, &file, "report", &error)) << error.toStdString();
        }
      }
    }
  }
}

TEST(CalcGostLayout, LongTablesRepeatTheirHeadings) {
  Receive(0);
  CalcData.iCountComp = 60;
  WidestValues(60);
  Filled run;
  for (const char* head : {"SourceHead1", "CompHeaderMemo_1", "Comp31369Head1"}) {
    std::vector<std::size_t> pages;
    for (std::size_t p = 0; p < run.prepared.pages.size(); ++p) {
      if (run.CountOnPage(p, head) > 0) pages.push_back(p);
    }
    EXPECT_GE(pages.size(), 2u) << head;
    // On each of those pages the heading stands above every row of its table.
    for (std::size_t p : pages) {
      double headTop = 1e9, firstRow = 1e9;
      const QString row = QString(head) == "SourceHead1"        ? "SourceName"
                          : QString(head) == "CompHeaderMemo_1" ? "CompValueMemo_1"
                                                                : "Comp31369Name";
      for (const PItem& i : run.prepared.pages[p].items) {
        if (i.name == head) headTop = std::min(headTop, i.rect.top());
        if (i.name == row) firstRow = std::min(firstRow, i.rect.top());
      }
      if (firstRow < 1e9) {
        EXPECT_LT(headTop, firstRow) << head << " on page " << p + 1;
      }
    }
  }
}

// No table of the protocol leaves one of its rows alone on a page with its
// heading (at 8 digits a component table used to end with its last line,
// "Гелий", alone under the repeated heading on the next page): for every
// count of lines from 2 to 60, of methods 0, 3 and 7, each page that holds
// rows of a table holds at least two of them.
TEST(CalcGostLayout, SplitTablesLeaveNoRowAlone) {
  int split = 0;
  for (uint8_t method : {uint8_t{0}, uint8_t{3}, uint8_t{7}}) {
    for (int lines = 2; lines <= 60; ++lines) {
      SCOPED_TRACE("method " + std::to_string(method) + ", " + std::to_string(lines) + " lines");
      Receive(method);
      CalcData.iCountComp = lines;
      WidestValues(lines);
      Filled run;
      for (const char* row : {"SourceName", "CompValueMemo_1", "Comp31369Name"}) {
        int pages = 0;
        for (std::size_t p = 0; p < run.prepared.pages.size(); ++p) {
          const int here = run.CountOnPage(p, row);
          if (here > 0) ++pages;
          EXPECT_NE(here, 1) << row << " on page " << p + 1;
        }
        if (pages > 1) ++split;
      }
    }
  }
  EXPECT_GT(split, 0) << "some table runs over a page";
}

// The protocol form of type 0: the composition as item 1 with its lines
// numbered 1.1, 1.2, ..., items 2 to 6 in the table's own columns with
// their norms, the method column citing the method.
TEST(CalcPassport, ProtocolFormItems) {
  ReceiveFullPassport(0, 0, 8);
  Filled run;
  EXPECT_EQ(run.Text("ZUV36PageItem1Cell0"), "1.");
  EXPECT_EQ(run.Text("ZUV36PageItem1Cell1"), "Компонентный состав:");
  EXPECT_EQ(run.Text("ZUV36PageItem1Cell8"), "МИ 01.11.30");
  QStringList numbers;
  for (int i = 1; i <= 8; ++i) numbers << "1." + QString::number(i);
  EXPECT_EQ(run.Texts("ZUV36PageCell0"), numbers);  // every line, water and hydrogen sulfide too
  EXPECT_EQ(run.Texts("ZUV36PageCell1").value(7), "Сероводород");
  EXPECT_EQ(run.Texts("ZUV36PageCell3").value(0), "±0,1");
  EXPECT_EQ(run.Texts("ZUV36PageCell6").value(0), "1,05");
  struct Item {
    const char* cell;
    QString text;
  } items[] = {{"ZUV36PageItem2Cell2", "P19.0"},  // real density
               {"ZUV36PageItem2Cell7", "от 0,8 до 2,2"},
               {"ZUV36PageItem3Cell2", "P17.0 (K5.0)"},  // real lower calorific value, MJ and kcal
               {"ZUV36PageItem3Cell7", "12,1\n(2900)"},
               {"ZUV36PageItem4Cell2", "P20.0 (K6.0)"},
               {"ZUV36PageItem4Cell7", "от 13,8 до 83,8\n(от 3300 до\n20000)"},
               {"ZUV36PageItem5Cell2", "8,3"},  // hydrogen sulfide: molar
               {"ZUV36PageItem5Cell4", "8,8"},  // volume
               {"ZUV36PageItem5Cell6", "8,05"},  // g/m3
               {"ZUV36PageItem5Cell7", "85,9\n(6,0)"},
               {"ZUV36PageItem6Cell5", "7,9"},  // water: mass %
               {"ZUV36PageItem6Cell6", "7,05"}};
  for (const Item& i : items) EXPECT_EQ(run.Text(i.cell), i.text) << i.cell;
  // The items follow the last line in the same columns.
  const auto lastLine = run.Items("ZUV36PageCell2").back();
  const auto density = run.Items("ZUV36PageItem2Cell2").front();
  EXPECT_NEAR(density->rect.left(), lastLine->rect.left(), 0.01);
  EXPECT_NEAR(density->rect.top(), lastLine->rect.bottom(), 0.01);
  EXPECT_EQ(run.Text("ZUV36PageSign3"), "хроматограф № 2141");
}

// Types 1 and 2: the items after the composition are rows of the same table.
TEST(CalcPassport, PassportItemsAreTableRows) {
  ReceiveFullPassport(1, 0, 10);
  Filled one;
  struct Item {
    const char* cell;
    QString text;
  } rows[] = {{"ZUV36_2Item7Cell0", "7."}, {"ZUV36_2Item7Cell2", "P0.0"}, {"ZUV36_2Item8Cell2", "P19.0"},
              {"ZUV36_2Item11Cell1", "Содержание:"}, {"ZUV36_2Item11_2Cell2", "10,3"},  // hydrogen sulfide
              {"ZUV36_2Item11_3Cell4", "5,9"},  // mercaptan sulfur, mass %
              {"ZUV36_2Item12Cell2", "P17.0 МДж/м3 (K5.0 ккал/м3)"},
              {"ZUV36_2Item13Cell2", "P20.0 МДж/м3 (K6.0 ккал/м3)"}, {"ZUV36_2Item13Cell5", "ГОСТ 31369-2008"}};
  for (const Item& r : rows) EXPECT_EQ(one.Text(r.cell), r.text) << r.cell;
  EXPECT_EQ(one.Texts("ZUV36_2Cell5").value(0), "МИ 01.11.30");  // the method of every line
  const auto lastLine = one.Items("ZUV36_2Cell2").back();
  const auto seven = one.Items("ZUV36_2Item7Cell2").front();
  EXPECT_NEAR(seven->rect.left(), lastLine->rect.left(), 0.01);
  EXPECT_NEAR(seven->rect.top(), lastLine->rect.bottom(), 0.01);

  ReceiveFullPassport(2, 0, 10);
  Filled two;
  EXPECT_EQ(two.Text("ZUV36_3Item9Cell2"), "P17.0 (K5.0)");
  EXPECT_EQ(two.Text("ZUV36_3Item10Cell0"), "10.");
  EXPECT_EQ(two.Text("ZUV36_3MercaptanCell2"), "5,05 г/м3");
  EXPECT_EQ(two.Texts("ZUV36_3Cell6").value(0), "ГОСТ 31369-2008, МИ 01.11.30");
  EXPECT_EQ(two.Text("ZUV36_3Instrument_0"), "Анализ выполнен на хроматографе № 2141");
}

// The long protocol: its table head by method, the page numbers and the
// "Протокол от" footer on the page before the last only.
TEST(CalcPassport, LongProtocolHeadsAndFooter) {
  struct Case {
    uint8_t method;
    const char* head;
  } heads[] = {{1, "ZUV_76_1Header1Cell2"}, {6, "ZUV_76_1Header1Cell2"}, {0, "ZUV_76_1Header2Cell2"},
               {8, "ZUV_76_1Header3Cell2"}};
  for (const Case& c : heads) {
    SCOPED_TRACE(int(c.method));
    ReceiveFullPassport(5, c.method, 6);
    Filled run;
    int printed = 0;
    for (const char* h : {"ZUV_76_1Header1Cell2", "ZUV_76_1Header2Cell2", "ZUV_76_1Header3Cell2"}) {
      printed += run.Printed(h) ? 1 : 0;
      EXPECT_EQ(run.Printed(h), QString(h) == c.head) << h;
    }
    EXPECT_EQ(printed, 1);
    ASSERT_EQ(run.prepared.pages.size(), 2u);
    const auto of = run.Items("ZUV_76_1ProtocolOf");
    ASSERT_EQ(of.size(), 1u);
    EXPECT_EQ(run.Text("ZUV_76_1ProtocolNo"), "05 марта 2026 г    № 125");
    EXPECT_TRUE(std::any_of(run.prepared.pages[0].items.begin(), run.prepared.pages[0].items.end(),
                            [](const PItem& i) { return i.name == "ZUV_76_1ProtocolOf"; }));
    EXPECT_EQ(run.Texts("ZUV_76_1PageNo"), QStringList{"Стр. 1 из 2"});
  }
  // Forty lines take a second page of the protocol (the appendix still fits
  // one): the footer moves to it.
  ReceiveFullPassport(5, 0, 40);
  Filled longer;
  const std::size_t pages = longer.prepared.pages.size();
  ASSERT_EQ(pages, 3u);
  for (std::size_t p = 0; p < pages; ++p) {
    const auto& items = longer.prepared.pages[p].items;
    const bool footer = std::any_of(items.begin(), items.end(), [](const PItem& i) { return i.name == "ZUV_76_1ProtocolOf"; });
    EXPECT_EQ(footer, p == pages - 2) << p;
  }
  EXPECT_EQ(longer.Texts("ZUV_76_1Cell0").size(), 38);
  EXPECT_EQ(longer.Texts("ZUV_76_2Cell0").size(), 38);
  EXPECT_EQ(longer.Text("H2OZUV_76_1Cell0"), "39.");
  EXPECT_EQ(longer.Text("H2SZUV_76_1Cell0"), "40.");
  EXPECT_EQ(longer.Texts("ZUV_76_1PageNo"), (QStringList{"Стр. 1 из 3", "Стр. 2 из 3"}));
  // The fixed rich title of the appendix, and the title RTF not asked for.
  const auto title = longer.Items("Rich8");
  ASSERT_EQ(title.size(), 1u);
  EXPECT_EQ(title[0]->kind, ItemKind::Rich);
  EXPECT_TRUE(title[0]->rich.PlainText().contains("ИСПЫТАТЕЛЬНАЯ ЛАБОРАТОРИЯ"));
}

// The forms of method 7: the real-gas properties as a table with one column
// per metering temperature; the sums in the columns of the lines.
TEST(CalcPassport, Method7PropertiesTable) {
  ReceiveFullPassport(8, 7, 6);
  Filled run;
  EXPECT_EQ(run.Text("MI29306_1PropRealDensityCell1"), "P19.0");
  EXPECT_EQ(run.Text("MI29306_1PropRealDensityCell2"), "B2.19.0");  // block 2: 20 °С
  EXPECT_EQ(run.Text("MI29306_2PropRealWobbeLowCell2"), "B1.21.0");  // block 1: 15 °С
  EXPECT_EQ(run.Text("MI29306_2PropHeadCell3"), "при 20 °С");
  EXPECT_EQ(run.Text("MI29306_1SumsCell1"), "Итого:");
  EXPECT_EQ(run.Text("MI29306_1SumsCell3"), "100,00");
  EXPECT_NEAR(run.Items("MI29306_1SumsCell3")[0]->rect.left(), run.Items("MI29306_1Cell3")[0]->rect.left(), 0.01);
  EXPECT_EQ(run.Text("MI29306_2SumsCell4"), "100,00");
  EXPECT_EQ(run.Text("MI29306_1C5Cell1"), "100,00");
  // The fixed rich title of the short laboratory form.
  ReceiveFullPassport(4, 0, 6);
  Filled four;
  ASSERT_EQ(four.Items("Rich7").size(), 1u);
  EXPECT_TRUE(four.Items("Rich7")[0]->rich.PlainText().contains("ИСПЫТАТЕЛЬНАЯ ЛАБОРАТОРИЯ"));
}
