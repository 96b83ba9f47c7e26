// The calibration control report's fill, checked on the prepared pages:
// the rows and result block of each method, the calibration gas label, the
// verdict colour and matrix mode, the remarks, the line count clamped to the
// buffer; and the line variables of the control kinds at their offsets.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "common/reportlimits.h"
#include "support/preparedpages.h"
#include "printer/handover/receivebuffers.h"
#include "printer/reports/gradreport.h"

using namespace vestra;
using namespace vestra::report;

namespace {

using testsupport::EnsureApp;
using testsupport::kNames;
using testsupport::Put;

// A received calibration control of `method` with `lines` lines: the value
// texts name their line and field ("2:Coef1").
void ReceiveGrad(uint8_t method, int lines = 5) {
  // Clearing the receive buffers first keeps values from an earlier case out of this one, since
  // every case in this file fills only the fields it needs.
  ClearReceiveBuffers();
  PrintRequest.bMethod = method;
  // Kind 1 is the kind whose lines SetCompLineVariables reads from GradDataOneComp, as the offsets
  // test at the end of this file shows; the method picks the result block the fill prints.
  PrintRequest.bReportKind = 1;
  GradData.bMethodCode = method;
  Put(GradData.szVersionProgram, "1.2.10.0");
  // All three names share one directory, which PathMemo must show as "C:\Град\2026\" while the
  // name cells show only the file names; methods with one chromatogram print only the first.
  Put(GradData.szNameFileChrom[0], "C:\\Град\\2026\\град1.chr");
  Put(GradData.szNameFileChrom[1], "C:\\Град\\2026\\град2.chr");
  Put(GradData.szNameFileChrom[2], "C:\\Град\\2026\\град3.chr");
  GradData.dtDateTimeChrom[0] = 46369.5;  // 13.12.2026 12:00:00
  // A quarter day is six hours, so this one prints 18:00:00; the third lies three quarters of a
  // day after the first and prints 06:00:00 on the next day.
  GradData.dtDateTimeChrom[1] = 46369.75;
  GradData.dtDateTimeChrom[2] = 46370.25;
  Put(GradData.szNameFileGrad, "C:\\Смеси\\ГСО-1.grd");
  Put(GradData.szResult, "Градуировка удовлетворительна");
  Put(GradData.szNameMan, "Иванов И.И.");
  // The count may be set past kReportMaxLines, as the clamp test does; the std::min below keeps
  // the writes inside the line buffer either way.
  GradData.iCountComp = lines;
  for (int i = 0; i < std::min(lines, kReportMaxLines); ++i) {
    INFORM_REPORT_GRAD_ONECOMP& l = GradDataOneComp[i];
    const QString n = QString::number(i + 1) + ":";
    // Only five names exist in kNames, so lines past the fifth are named "К" plus their number,
    // such as "К6".
    Put(l.szNameComp, i < 5 ? kNames[i] : "К" + QString::number(i + 1));
    Put(l.szCoef1, n + "Coef1");
    Put(l.szCoef2, n + "Coef2");
    Put(l.szCoef3, n + "Coef3");
    Put(l.szConcMiddle, n + "Middle");
    Put(l.szConcSKO, n + "SKO");
    Put(l.szConcRelSKO, n + "RelSKO");
    Put(l.szNorm, n + "Norm");
    Put(l.szConcMol, n + "Mol");
    Put(l.szConcMolGCO, n + "MolGCO");
    Put(l.szRangeConcMol, n + "Range");
    Put(l.szNormConcMol, n + "NormMol");
  }
}

// A received stability control of method 9 with five lines.
void ReceiveStab() {
  ClearReceiveBuffers();
  PrintRequest.bMethod = 9;
  // Kind 7 is the one read from StabGradDataOneComp in the offsets test below.
  PrintRequest.bReportKind = 7;
  StabGradData.bMethodCode = 9;
  Put(StabGradData.szVersionProgram, "1.2.10.0");
  Put(StabGradData.szNameFileChrom, "/data/stab/стаб1.chr");
  // This is the same value as the second calibration chromatogram, so the stability page expects
  // 18:00:00.
  StabGradData.dtDateTimeChrom = 46369.75;
  Put(StabGradData.szNameFileGrad, "C:\\Смеси\\ГСО-2.grd");
  Put(StabGradData.szResult, "Градуировка стабильна");
  Put(StabGradData.szNameMan, "Петров П.П.");
  StabGradData.iCountComp = 5;
  for (int i = 0; i < 5; ++i) {
    INFORM_REPORT_STABGRAD_ONECOMP& l = StabGradDataOneComp[i];
    const QString n = QString::number(i + 1) + ":";
    Put(l.szNameComp, kNames[i]);
    Put(l.szConc, n + "Conc");
    Put(l.szConcGCO, n + "GCO");
    Put(l.szRelRangeConc, n + "Range");
    Put(l.szNormRelConc, n + "Norm");
  }
}

// If Load fails, the constructor returns early, leaving fill and stabFill null and prepared
// untouched.
struct Filled : testsupport::FilledReport {
  std::unique_ptr<GradReport> fill;
  // Only one of fill and stabFill is set, chosen by the stab argument, so a test reads the member
  // that matches the report it built.
  std::unique_ptr<StabGradReport> stabFill;

  explicit Filled(bool matrix = false, bool stab = false) {
    // The loader and the fill class must match: the stability fill runs on the stability report
    // and the calibration fill on the calibration report.
    if (!Load(stab ? LoadStabGradReport : LoadGradReport, matrix)) return;
    if (stab) {
      stabFill = std::make_unique<StabGradReport>(*report, session);
      stabFill->FillStabGradReport();
    } else {
      fill = std::make_unique<GradReport>(*report, session);
      fill->FillGradReport();
    }
    // Prepare runs after the fill, so the pages the tests inspect carry the filled values and
    // visibility.
    prepared = report->Prepare();
  }
};

// These are the name prefixes of the result blocks; for each method exactly one of them is
// expected to print its first cell.
const char* const kBlocks[] = {"GradMainPage", "GasPromPage", "GradMZUVPage", "GradFr14306", "GradMI011186Page",
                               "GradFr15532"};

}  // namespace

// Each method: chromatogram rows, the calibration gas line and its label,
// the one result block of its family with each line's values.
TEST(GradReportFill, RowsAndResultBlockByMethod) {
  struct Case {
    uint8_t method;
    bool threeChrom, gradMix;
    const char* block;
    const char* cell2;  // the second column of the block's first table
    QString label;
  } cases[] = {
      {0, false, false, "GradMainPage", "Middle", ""},
      {1, false, false, "GradMainPage", "Middle", ""},
      {6, false, false, "GradMainPage", "Middle", ""},
      {2, true, true, "GasPromPage", "Coef1", "Поверочная газовая смесь"},
      {3, true, true, "GradMZUVPage", "Middle", "Поверочная газовая смесь"},
      {5, true, true, "GradMZUVPage", "Middle", "Государственный стандарт. образец"},
      {7, true, false, "GradFr14306", "Mol", ""},
      {8, true, false, "GradMI011186Page", "Coef1", ""},
      {9, true, true, "GradFr15532", "Coef1", "Поверочная газовая смесь"},
      {42, false, false, "GradMainPage", "Middle", ""},  // an unknown method: the main table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.method));
    ReceiveGrad(c.method);
    Filled run;
    EXPECT_EQ(run.Texts("ChromName1"), QStringList{"град1.chr"});
    EXPECT_EQ(run.Text("ChromDate1"), "13.12.2026");
    EXPECT_EQ(run.Text("ChromTime1"), "12:00:00");
    EXPECT_EQ(run.Text("PathMemo"), "C:\\Град\\2026\\");
    // The third chromatogram prints exactly for the methods marked threeChrom; methods 7 and 8
    // print it yet have no calibration gas line.
    EXPECT_EQ(run.Printed("ChromName3"), c.threeChrom);
    if (c.threeChrom) {
      EXPECT_EQ(run.Text("ChromName2"), "град2.chr");
      EXPECT_EQ(run.Text("ChromTime2"), "18:00:00");
      EXPECT_EQ(run.Text("ChromDate3"), "14.12.2026");
      EXPECT_EQ(run.Text("ChromTime3"), "06:00:00");
    }
    EXPECT_EQ(run.Printed("GradMixMemo"), c.gradMix);
    if (c.gradMix) {
      EXPECT_EQ(run.Text("GradMixLabel").simplified(), c.label);
      EXPECT_EQ(run.Text("GradMixMemo"), "C:\\Смеси\\ГСО-1.grd");  // the name unchanged
    }
    // Checking every block, not only the expected one, makes sure the other families' blocks stay
    // hidden.
    for (const char* b : kBlocks) {
      const QString first = QString(b) + "T1Cell1";
      EXPECT_EQ(run.Printed(first), QString(b) == c.block) << b;
    }
    const QString block = c.block;
    EXPECT_EQ(run.Texts(block + "T1Cell1"), (QStringList{"Метан", "Этан", "Пропан", "н-Бутан", "Азот"}));
    EXPECT_EQ(run.Text(block + "T1Cell2"), QString("1:") + c.cell2);
    // The block's title must print once, not once per line.
    EXPECT_EQ(run.Texts(block + "TitleMemo").size(), 1u);
  }
  // The heading names the method; the operator line.
  ReceiveGrad(0);
  Filled zero;
  // Only the fixed start of the heading is pinned; the extra length shows that something follows
  // it, without fixing which method name that is.
  EXPECT_TRUE(zero.Text("HeadingMemo").startsWith("Контроль градуировки по ")) << zero.Text("HeadingMemo").toStdString();
  EXPECT_GT(zero.Text("HeadingMemo").size(), QString("Контроль градуировки по ").size());
  EXPECT_EQ(zero.Text("OperatorMemo"), "Оператор: Иванов И.И.");
  EXPECT_EQ(zero.Text("TitleLeft"), "CorvanixVestra 1.2.10.0");
}

// Every column of every table in its block, for the last line.
TEST(GradReportFill, EveryColumnOfEachTable) {
  struct Case {
    uint8_t method;
    const char* table;
    QStringList fields;
  } cases[] = {
      {0, "GradMainPageT1", {"Middle", "SKO", "RelSKO", "Norm"}},
      {2, "GasPromPageT1", {"Coef1", "Coef2", "Coef3", "Middle"}},
      {2, "GasPromPageT2", {"RelSKO", "Norm"}},
      {4, "GradMZUVPageT1", {"Middle", "Norm", "Mol"}},
      {4, "GradMZUVPageT2", {"MolGCO", "Range", "NormMol"}},
      {7, "GradFr14306T1", {"Mol", "MolGCO", "Range", "NormMol"}},
      {8, "GradMI011186PageT1", {"Coef1", "Coef2", "Coef3", "Middle", "RelSKO", "Norm"}},
      {9, "GradFr15532T1", {"Coef1", "Coef2", "Coef3", "Middle", "RelSKO", "Norm"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    ReceiveGrad(c.method);
    Filled run;
    // Column k+2 holds field k, because column 1 holds the component name; reading the last line,
    // "5:" plus the field, shows that no column is shifted or cut short.
    for (int k = 0; k < c.fields.size(); ++k) {
      const QStringList col = run.Texts(QString(c.table) + "Cell" + QString::number(k + 2));
      ASSERT_EQ(col.size(), 5);
      EXPECT_EQ(col.last(), "5:" + c.fields[k]) << k;
    }
  }
}

// A flagged line prints its cell red; the verdict is red by its flag; matrix
// mode prints everything black.
TEST(GradReportFill, VerdictAndOutOfNormColour) {
  for (bool matrix : {false, true}) {
    SCOPED_TRACE(matrix);
    ReceiveGrad(0);
    GradData.bFlag_Correct = 1;
    // Only line index 1 is flagged, so in the RelSKO column only its cell may turn red and its
    // neighbours 0 and 2 must keep their colour.
    GradDataOneComp[1].bFlag_SelectRelSKO = 1;
    Filled run(matrix);
    const auto verdict = run.Items("Memo24");
    ASSERT_EQ(verdict.size(), 1u);
    EXPECT_EQ(verdict[0]->Text().trimmed(), "Градуировка удовлетворительна");
    EXPECT_EQ(verdict[0]->color == QColor(Qt::red), !matrix);
    // In the main table the columns run name, Middle, SKO, RelSKO, Norm, so Cell4 is the RelSKO
    // column that bFlag_SelectRelSKO marks.
    const auto rel = run.Items("GradMainPageT1Cell4");
    ASSERT_EQ(rel.size(), 5u);
    EXPECT_EQ(rel[1]->color == QColor(Qt::red), !matrix);
    EXPECT_NE(rel[0]->color, QColor(Qt::red));
    EXPECT_NE(rel[2]->color, QColor(Qt::red));
  }
  ReceiveGrad(0);
  // With the flag cleared, the verdict must not be red even outside matrix mode.
  GradData.bFlag_Correct = 0;
  Filled black;
  ASSERT_EQ(black.Items("Memo24").size(), 1u);
  EXPECT_NE(black.Items("Memo24")[0]->color, QColor(Qt::red));
}

// Comment, verdict and remarks: blank ones print nothing, not even their
// label; the messages in order, each on its own line, texts as received.
TEST(GradReportFill, CommentVerdictAndRemarks) {
  // With no comment and no messages received, neither the texts nor their labels may print.
  ReceiveGrad(3);
  Filled empty;
  for (const char* absent : {"CommentLabel", "Memo3", "RemarkLabel", "Memo12"})
    EXPECT_FALSE(empty.Printed(absent)) << absent;

  ReceiveGrad(3);
  // The surrounding spaces are dropped: Memo3 expects the trimmed text.
  Put(GradData.szComment, "  Плановая проверка  ");
  Put(GradData.szMessage[1], "Сообщение 2: 'в кавычках'");
  // A message of spaces only counts as blank and leaves no line.
  Put(GradData.szMessage[2], "   ");
  Put(GradData.szMessage[4], "[szNameMan] не подставляется");
  // A zeroed verdict prints no Memo24 at all.
  std::memset(GradData.szResult, 0, sizeof GradData.szResult);
  Filled run;
  EXPECT_EQ(run.Text("Memo3"), "Плановая проверка");
  EXPECT_FALSE(run.Printed("Memo24"));
  // Here every message that is kept ends with a line break, the fifth included, so two messages
  // give two "\r\n" pairs.
  EXPECT_EQ(run.fill->RemarkText(), "Сообщение 2: 'в кавычках'\r\n[szNameMan] не подставляется\r\n");
  EXPECT_EQ(run.Text("RemarkLabel"), "Замечания:");
  // Splitting on '\n' and skipping empty parts counts the printed lines: two here.
  EXPECT_EQ(run.Text("Memo12").split('\n', Qt::SkipEmptyParts).size(), 2);
  EXPECT_TRUE(run.Text("Memo12").simplified().contains("[szNameMan] не подставляется")) << run.Text("Memo12").toStdString();
}

// A line count beyond the buffer prints the buffer's lines, a negative one none.
TEST(GradReportFill, LineCountClampedToBuffer) {
  struct Case {
    int32_t count;
    int rows;
  } cases[] = {{kReportMaxLines, kReportMaxLines}, {100000, kReportMaxLines}, {-3, 0}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // The buffer is filled to its end, so a clamp to kReportMaxLines has real text to show in the
    // last row.
    ReceiveGrad(0, kReportMaxLines);
    GradData.iCountComp = c.count;
    Filled run;
    EXPECT_EQ(run.Texts("GradMainPageT1Cell1").size(), qsizetype(c.rows));
    if (c.rows == kReportMaxLines) {
      EXPECT_EQ(run.Texts("GradMainPageT1Cell2").last(), QString::number(kReportMaxLines) + ":Middle");
      EXPECT_GT(run.prepared.pages.size(), 1u);
      // One heading item per prepared page means the table heading repeats on every page the table
      // runs onto.
      EXPECT_EQ(run.Texts("GradMainPageT1Head1").size(), run.prepared.pages.size());  // heading on each page
    }
  }
}

// The stability report: one chromatogram, the calibration gas line always
// under its fixed label with the file name only, every line, the verdict
// without a line break, red by its flag but black in matrix mode.
TEST(StabGradReportFill, PageOfOneCheck) {
  for (bool matrix : {false, true}) {
    SCOPED_TRACE(matrix);
    ReceiveStab();
    StabGradData.bFlag_Correct = 1;
    // Only line index 3 is flagged, so range[3] alone turns red and range[2] stays as it was.
    StabGradDataOneComp[3].bFlag_RelRange = 1;
    Filled run(matrix, true);
    EXPECT_EQ(run.Text("HeadingMemo").simplified().left(36), "Контроль стабильности градуировки по");
    EXPECT_EQ(run.Text("PathMemo"), "/data/stab/");
    EXPECT_EQ(run.Text("ChromName"), "стаб1.chr");
    EXPECT_EQ(run.Text("ChromDate"), "13.12.2026");
    EXPECT_EQ(run.Text("ChromTime"), "18:00:00");
    EXPECT_EQ(run.Text("GradMixLabel"), "Поверочная газовая смесь");
    // Unlike the calibration report, which prints the received name unchanged, the stability page
    // shows only the file name without its directory.
    EXPECT_EQ(run.Text("GradMixMemo"), "ГСО-2.grd");
    EXPECT_EQ(run.Texts("StabCell1"), (QStringList{"Метан", "Этан", "Пропан", "н-Бутан", "Азот"}));
    EXPECT_EQ(run.Texts("StabCell2").last(), "5:Conc");
    EXPECT_EQ(run.Texts("StabCell3").last(), "5:GCO");
    EXPECT_EQ(run.Texts("StabCell5").last(), "5:Norm");
    const auto range = run.Items("StabCell4");
    ASSERT_EQ(range.size(), 5u);
    EXPECT_EQ(range[3]->Text(), "4:Range");
    EXPECT_EQ(range[3]->color == QColor(Qt::red), !matrix);
    EXPECT_NE(range[2]->color, QColor(Qt::red));
    // The stability verdict carries no trailing "\r\n", unlike the first calibration report's.
    EXPECT_EQ(run.stabFill->AllResultText(), "Градуировка стабильна");
    ASSERT_EQ(run.Items("Memo24").size(), 1u);
    EXPECT_EQ(run.Items("Memo24")[0]->color == QColor(Qt::red), !matrix);
    EXPECT_EQ(run.Text("OperatorMemo"), "Оператор: Петров П.П.");
    EXPECT_FALSE(run.Printed("Memo12"));
    EXPECT_FALSE(run.Printed("Memo3"));
  }
}

// The remarks: the first two messages end their line, the third does not.
TEST(StabGradReportFill, RemarkLines) {
  // Blank messages are dropped; the first two end with "\r\n" and the third does not, so {"А", "",
  // ""} gives "А\r\n" and {"", "", "В"} gives just "В".
  struct Case {
    const char* m[3];
    QString remarks;
  } cases[] = {
      {{"А", "Б", "В"}, "А\r\nБ\r\nВ"},
      {{"", "Б", "В"}, "Б\r\nВ"},
      {{"А", "", ""}, "А\r\n"},
      {{"", "", "В"}, "В"},
  };
  for (const Case& c : cases) {
    ReceiveStab();
    for (int i = 0; i < 3; ++i) Put(StabGradData.szMessage[i], c.m[i]);
    Filled run(false, true);
    EXPECT_EQ(run.stabFill->RemarkText(), c.remarks);
    EXPECT_TRUE(run.Printed("Memo12"));
  }
}

// The line variables of the control kinds, read at their byte offsets from
// lines written byte by byte.
TEST(ControlLineVariables, FieldsAtTheirOffsets) {
  // Flag fields are single bytes set to 1; every other field gets a text written at its offset.
  struct Field {
    const char* name;
    std::size_t offset;
    bool flag;
  };
  // lines and lineSize give the buffer's start and stride; for kind 3 the method picks the buffer,
  // 9 for ControlDataOneComp and 8 for ControlDataOneComp_76.
  struct Case {
    uint8_t kind;
    char* lines;
    std::size_t lineSize;
    std::vector<Field> fields;
    uint8_t method = 0;
  } cases[] = {
      {1, reinterpret_cast<char*>(GradDataOneComp), sizeof(INFORM_REPORT_GRAD_ONECOMP),
       {{"szNameComp", 0, false}, {"szCoef1", 25, false}, {"szCoef2", 40, false}, {"szCoef3", 55, false},
        {"szConcMiddle", 70, false}, {"szConcSKO", 85, false}, {"szConcRelSKO", 100, false},
        {"bFlag_SelectRelSKO", 115, true}, {"bFlag_SelectRangeArea", 116, true}, {"bFlag_GradMolRange", 117, true},
        {"szNorm", 118, false}, {"szConcMol", 133, false}, {"szConcMolGCO", 148, false},
        {"szRangeConcMol", 163, false}, {"szNormConcMol", 178, false}}},
      {2, reinterpret_cast<char*>(AccuracyDataOneComp), sizeof(INFORM_REPORT_ACCURACY_ONECOMP),
       {{"szNameComp", 0, false}, {"szConcBegin1", 25, false}, {"szConcBegin2", 40, false}, {"szConc", 55, false},
        {"szControlConc", 70, false}, {"bFlag_NormConc", 85, true}, {"bFlag_NormControlConc", 86, true},
        {"szDivergence", 87, false}, {"szNormDivergence", 102, false}, {"bFlag_NormDivergence", 117, true}}},
      {3, reinterpret_cast<char*>(ControlDataOneComp), sizeof(INFORM_REPORT_CONTROL_ONECOMP),
       {{"szNameComp", 0, false}, {"szConcBegin1", 25, false}, {"szConcBegin2", 40, false},
        {"szControlConc", 55, false}, {"bFlag_NormConc1", 70, true}, {"bFlag_NormConc2", 71, true},
        {"szDivergence", 72, false}, {"szNormDivergence", 87, false}, {"bFlag_NormDivergence", 102, true}},
       9},
      {3, reinterpret_cast<char*>(ControlDataOneComp_76), sizeof(INFORM_REPORT_CONTROL_76_ONECOMP),
       {{"szNameComp", 0, false}, {"szConcBegin1", 25, false}, {"szConcBegin2", 40, false},
        {"szConcMiddle", 55, false}, {"szControlConc", 70, false}, {"bFlag_NormConc1", 85, true},
        {"bFlag_NormConc2", 86, true}, {"bFlag_NormControlConc", 87, true}, {"szDivergence", 88, false},
        {"szNormDivergence", 103, false}, {"bFlag_NormDivergence", 118, true}, {"szControlDivergence", 119, false},
        {"szControlNormDivergence", 134, false}, {"bFlag_ControlNormDivergence", 149, true}},
       8},
      {6, reinterpret_cast<char*>(FirstGradDataOneComp), sizeof(INFORM_REPORT_FIRSTGRAD_ONECOMP),
       {{"szNameComp", 0, false}, {"szRelSKO1", 25, false}, {"szRelSKO2", 40, false},
        {"szNormRelSKO1", 55, false}, {"szNormRelSKO2", 70, false}, {"bFlag_SelectRelSKO1", 85, true},
        {"bFlag_SelectRelSKO2", 86, true}, {"bFlag_GradMolRange1", 87, true}, {"bFlag_GradMolRange2", 88, true},
        {"szRangeConcMol1", 89, false}, {"szRangeConcMol2", 104, false}, {"szNormConcMol1", 119, false},
        {"szNormConcMol2", 134, false}}},
      {7, reinterpret_cast<char*>(StabGradDataOneComp), sizeof(INFORM_REPORT_STABGRAD_ONECOMP),
       {{"szNameComp", 0, false}, {"szConc", 25, false}, {"szConcGCO", 40, false}, {"szRelRangeConc", 55, false},
        {"szNormRelConc", 70, false}, {"bFlag_RelRange", 85, true}}},
  };
  EnsureApp();
  for (const Case& c : cases) {
    // The trace number packs kind and method, so kind 3 with method 8 shows as 38.
    SCOPED_TRACE(int(c.kind) * 10 + c.method);
    // Row 7 lies at seven times lineSize past the start, so a line size that disagrees with the
    // reader's stride would read the wrong bytes.
    for (int r : {0, 7}) {
      ClearReceiveBuffers();
      PrintRequest.bReportKind = c.kind;
      PrintRequest.bMethod = c.method;
      char* line = c.lines + std::size_t(r) * c.lineSize;
      for (const Field& f : c.fields) {
        if (f.flag) {
          line[f.offset] = 1;
        } else {
          // For row 7 and offset 25 this writes "v7@25", so a field read from the wrong row or the
          // wrong offset shows where it came from.
          const std::string t = std::string("v") + std::to_string(r) + "@" + std::to_string(f.offset);
          std::memcpy(line + f.offset, t.data(), t.size());
        }
      }
      QString error;
      // The same report serves every kind: which buffer and fields SetCompLineVariables reads
      // follows PrintRequest's kind and method, set above.
      std::unique_ptr<Report> report = LoadGradReport(&error);
      ASSERT_TRUE(report);
      SetCompLineVariables(*report, r, nullptr);
      for (const Field& f : c.fields) {
        SCOPED_TRACE(f.name);
        const Value v = report->Variable(QLatin1String(f.name));
        if (f.flag) {
          // A flag byte of 1 must come back as a true value, not as text.
          EXPECT_TRUE(v.IsTrue());
        } else {
          EXPECT_EQ(DisplayText(v), QString("v%1@%2").arg(r).arg(f.offset));
        }
      }
    }
  }
  // A record number outside the buffer reads its last line.
  struct Last {
    uint8_t kind, method;
    char* name;
  } last[] = {{1, 0, GradDataOneComp[kReportMaxLines - 1].szNameComp},
              {2, 0, AccuracyDataOneComp[kReportMaxLines - 1].szNameComp},
              {3, 0, ControlDataOneComp[kAcceptabilityMaxLines - 1].szNameComp},
              {3, 8, ControlDataOneComp_76[kAcceptabilityMaxLines - 1].szNameComp}};
  for (const Last& l : last) {
    SCOPED_TRACE(int(l.kind) * 10 + l.method);
    ClearReceiveBuffers();
    PrintRequest.bReportKind = l.kind;
    PrintRequest.bMethod = l.method;
    // The name field takes 25 bytes, matching the next field's offset of 25 in every case above,
    // and the text is written in CP1251 as received texts are.
    vestra::SetFieldText(l.name, 25, vestra::ToCp1251(QString("Последний")));
    QString error;
    std::unique_ptr<Report> report = LoadGradReport(&error);
    ASSERT_TRUE(report);
    // Record 500 lies past every buffer, and the expected name shows that the read falls back to
    // the buffer's last line.
    SetCompLineVariables(*report, 500, nullptr);
    EXPECT_EQ(DisplayText(report->Variable("szNameComp")), "Последний");
  }
}
