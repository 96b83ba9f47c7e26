// The control reports of every kind and method as a person sees them: with
// fifteen lines at the widest values that the settings allow (the engine's
// 14-character number texts at 8 digits, the widest component names, long received texts), no text
// runs off the page, is cut by its cell, is broken inside a word or a number,
// or covers another text; long tables repeat their heading rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <QFile>
#include <QTemporaryDir>

#include "printer/handover/receivebuffers.h"
#include "printer/report/render.h"
#include "printer/reports/accreport.h"
#include "printer/reports/firstgradreport.h"
#include "printer/reports/gradreport.h"
#include "support/layoutcheck.h"
#include "support/pdfframes.h"
#include "support/preparedpages.h"
#include "support/widesttexts.h"

using namespace vestra;
using namespace vestra::report;

namespace {

using testsupport::Put;

// Every Receive function writes this count into iCountComp and fills exactly this many line
// records, so the count and the filled rows always agree.
constexpr int kLines = 15;
// Written into szComment of every report header as one long sentence of many words, so the report
// must wrap it between words.
const char* const kComment = "Проба отобрана после ремонта линии, повторный анализ по заявке лаборатории";
// Used only by AccHeader for szChromComment, so only the quality and acceptability reports print
// it.
const char* const kCondition = "Условие без двоеточия, записанное оператором длинной строкой в несколько слов";

// Alternates the two long names by parity: i = 0 gives "Метилциклопентан" and i = 1 gives
// "Монооксид углерода", so neighbouring rows differ in width.
QString NameOf(int i) { return i % 2 ? QStringLiteral("Монооксид углерода") : QStringLiteral("Метилциклопентан"); }

template <std::size_t N>
void Num(char (&field)[N]) {
  // The template deduces N from the array, so Put gets the field's real size and the widest number
  // text is cut or padded to that field.
  Put(field, QString::fromStdString(testsupport::WidestNumber()));
}

template <typename Header>
void Chroms(Header& h) {
  // Fills every element of the chromatogram file array with the same long path, so each printed
  // chromatogram line is at its widest; works for any header type that has both arrays.
  for (auto& name : h.szNameFileChrom) Put(name, "/data/Анализы.2026/градуировка_длинное_имя_файла.chr");
  for (double& t : h.dtDateTimeChrom) t = 46369.5;
}

// Writes the prepared pages as PDF into VESTRA_KEEP_PDF, when set.
void Keep(const PreparedReport& prepared, const std::string& name) {
  // Normal runs leave the variable unset and return here, so no PDF is written unless a folder is
  // given.
  const char* folder = std::getenv("VESTRA_KEEP_PDF");
  if (!folder) return;
  QFile file(QString::fromLocal8Bit(folder) + "/" + QString::fromStdString(name) + ".pdf");
  // An ASSERT in a void helper only leaves Keep; the calling test goes on with its other reports.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  QString error;
  // The error text is streamed only on failure, so a failed write shows why.
  EXPECT_TRUE(WritePdf(prepared, &file, "control", &error)) << error.toStdString();
}

// The receive buffers are shared globals written by every Receive function, so clearing them first
// stops values of the previous report or method from showing in this one.
void ReceiveGrad(uint8_t method) {
  ClearReceiveBuffers();
  PrintRequest.bMethod = method;
  PrintRequest.bReportKind = 1;
  GradData.bMethodCode = method;
  Put(GradData.szVersionProgram, "1.2.10.0");
  Chroms(GradData);
  Put(GradData.szNameFileGrad, "/data/Смеси/ГСО-1.grd");
  Put(GradData.szComment, kComment);
  Put(GradData.szResult, "Градуировка удовлетворительна");
  Put(GradData.szNameMan, "Иванов И.И.");
  GradData.iCountComp = kLines;
  for (int i = 0; i < kLines; ++i) {
    INFORM_REPORT_GRAD_ONECOMP& l = GradDataOneComp[i];
    Put(l.szNameComp, NameOf(i));
    // A braced list given to auto deduces one pointer type, so every field listed here must be an
    // array of the same length. Num is then applied to each one in turn.
    for (auto* f : {&l.szCoef1, &l.szCoef2, &l.szCoef3, &l.szConcMiddle, &l.szConcSKO, &l.szConcRelSKO, &l.szNorm,
                    &l.szConcMol, &l.szConcMolGCO, &l.szRangeConcMol, &l.szNormConcMol})
      Num(*f);
  }
}

// Same pattern as ReceiveGrad, but with two calibration files and paired fields for the first and
// second calibration.
void ReceiveFirstGrad(uint8_t method) {
  ClearReceiveBuffers();
  PrintRequest.bMethod = method;
  PrintRequest.bReportKind = 6;
  FirstGradData.bMethodCode = method;
  Put(FirstGradData.szVersionProgram, "1.2.10.0");
  Chroms(FirstGradData);
  Put(FirstGradData.szNameFileGrad1, "/data/Смеси/ГСО-1.grd");
  Put(FirstGradData.szNameFileGrad2, "/data/Смеси/ГСО-2.grd");
  Put(FirstGradData.szComment, kComment);
  Put(FirstGradData.szResult, "Первичная градуировка удовлетворительна");
  Put(FirstGradData.szNameMan, "Сидоров С.С.");
  FirstGradData.iCountComp = kLines;
  for (int i = 0; i < kLines; ++i) {
    INFORM_REPORT_FIRSTGRAD_ONECOMP& l = FirstGradDataOneComp[i];
    Put(l.szNameComp, NameOf(i));
    for (auto* f : {&l.szRelSKO1, &l.szRelSKO2, &l.szNormRelSKO1, &l.szNormRelSKO2, &l.szRangeConcMol1,
                    &l.szRangeConcMol2, &l.szNormConcMol1, &l.szNormConcMol2})
      Num(*f);
  }
}

// Takes no method: both the request and the header are fixed to 9. It names a single chromatogram
// file instead of an array, so Chroms does not apply.
void ReceiveStab() {
  ClearReceiveBuffers();
  PrintRequest.bMethod = 9;
  PrintRequest.bReportKind = 7;
  StabGradData.bMethodCode = 9;
  Put(StabGradData.szVersionProgram, "1.2.10.0");
  Put(StabGradData.szNameFileChrom, "/data/Анализы.2026/стабильность_длинное_имя_файла.chr");
  StabGradData.dtDateTimeChrom = 46369.75;
  Put(StabGradData.szNameFileGrad, "/data/Смеси/ГСО-2.grd");
  Put(StabGradData.szComment, kComment);
  Put(StabGradData.szResult, "Градуировка стабильна");
  Put(StabGradData.szNameMan, "Петров П.П.");
  StabGradData.iCountComp = kLines;
  for (int i = 0; i < kLines; ++i) {
    INFORM_REPORT_STABGRAD_ONECOMP& l = StabGradDataOneComp[i];
    Put(l.szNameComp, NameOf(i));
    for (auto* f : {&l.szConc, &l.szConcGCO, &l.szRelRangeConc, &l.szNormRelConc}) Num(*f);
  }
}

// Shared by the quality and acceptability headers, which both have these members. Callers must
// clear the buffers before calling it, and set only what differs afterwards.
template <typename Header>
void AccHeader(Header& h, uint8_t method) {
  h.bMethodCode = method;
  Put(h.szVersionProgram, "1.2.10.0");
  Chroms(h);
  Put(h.szComment, kComment);
  Put(h.szResult, "Результат контроля положительный");
  Put(h.szNameMan, "Иванов И.И.");
  Put(h.szChromComment, kCondition);
  Put(h.szPlace, "Место отбора: Куст 5, скважина 1203, узел учета газа на выходе установки");
  h.iCountComp = kLines;
}

void ReceiveAccuracy(uint8_t method) {
  ClearReceiveBuffers();
  PrintRequest.bMethod = method;
  PrintRequest.bReportKind = 2;
  AccHeader(AccuracyData, method);
  // Only the quality header gets a calibration file name; ReceiveControl sets none.
  Put(AccuracyData.szNameFileGrad, "/data/Смеси/ГСО-1.grd");
  for (int i = 0; i < kLines; ++i) {
    INFORM_REPORT_ACCURACY_ONECOMP& l = AccuracyDataOneComp[i];
    Put(l.szNameComp, NameOf(i));
    for (auto* f : {&l.szConcBegin1, &l.szConcBegin2, &l.szConc, &l.szControlConc, &l.szDivergence,
                    &l.szNormDivergence})
      Num(*f);
  }
}

void ReceiveControl(uint8_t method) {
  ClearReceiveBuffers();
  PrintRequest.bMethod = method;
  PrintRequest.bReportKind = 3;
  AccHeader(ControlData, method);
  for (int i = 0; i < kLines; ++i) {
    // Method 8 fills the _76 line array with eight number fields, and every other method fills
    // ControlDataOneComp with five. Only the array that matches the method is written.
    if (method == 8) {
      INFORM_REPORT_CONTROL_76_ONECOMP& l = ControlDataOneComp_76[i];
      Put(l.szNameComp, NameOf(i));
      for (auto* f : {&l.szConcBegin1, &l.szConcBegin2, &l.szConcMiddle, &l.szControlConc, &l.szDivergence,
                      &l.szNormDivergence, &l.szControlDivergence, &l.szControlNormDivergence})
        Num(*f);
    } else {
      INFORM_REPORT_CONTROL_ONECOMP& l = ControlDataOneComp[i];
      Put(l.szNameComp, NameOf(i));
      for (auto* f : {&l.szConcBegin1, &l.szConcBegin2, &l.szControlConc, &l.szDivergence, &l.szNormDivergence})
        Num(*f);
    }
  }
}

// Loads the template through the given loader and binds the filler to the loaded report and its
// session. It runs the fill steps in the listed order, then prepares the pages. A failed load
// returns an empty PreparedReport, which the callers' ASSERT_FALSE(p.pages.empty()) turns into a
// failure.
template <typename Fill>
PreparedReport Prepared(std::unique_ptr<Report> (*load)(QString*), std::initializer_list<void (Fill::*)()> steps) {
  testsupport::FilledReport run;
  if (!run.Load(load)) return {};
  Fill fill(*run.report, run.session);
  for (const auto step : steps) (fill.*step)();
  return run.report->Prepare();
}

}  // namespace

TEST(ControlReports, LaidOutCleanlyAtTheWidestValues) {
  // Methods 0 to 9 inclusive, ten in all. Each report sits in its own block, so its SCOPED_TRACE
  // ends with it.
  for (uint8_t method = 0; method <= 9; ++method) {
    const std::string m = std::to_string(method);
    {
      SCOPED_TRACE("calibration control, method " + m);
      ReceiveGrad(method);
      const PreparedReport p = Prepared<GradReport>(LoadGradReport, {&GradReport::FillGradReport});
      // An ASSERT here stops the whole test at the first report that produced no pages. Later
      // methods are then not checked.
      ASSERT_FALSE(p.pages.empty());
      testsupport::ExpectLaidOutCleanly(p, "calibration control, method " + m);
      Keep(p, "grad_method" + m);
    }
    {
      SCOPED_TRACE("first calibration control, method " + m);
      ReceiveFirstGrad(method);
      const PreparedReport p = Prepared<FirstGradReport>(LoadFirstGradReport, {&FirstGradReport::FillFirstGradReport});
      ASSERT_FALSE(p.pages.empty());
      testsupport::ExpectLaidOutCleanly(p, "first calibration control, method " + m);
      Keep(p, "firstgrad_method" + m);
    }
    {
      SCOPED_TRACE("quality control, method " + m);
      ReceiveAccuracy(method);
      // Quality and acceptability both use ACCReport with the same two steps. Which one is printed
      // depends only on what ReceiveAccuracy or ReceiveControl put into the buffers.
      const PreparedReport p =
          Prepared<ACCReport>(LoadACCReport, {&ACCReport::FillConditionLists, &ACCReport::FillAccuracyReport});
      ASSERT_FALSE(p.pages.empty());
      testsupport::ExpectLaidOutCleanly(p, "quality control, method " + m);
      Keep(p, "accuracy_method" + m);
    }
    {
      SCOPED_TRACE("acceptability control, method " + m);
      ReceiveControl(method);
      const PreparedReport p =
          Prepared<ACCReport>(LoadACCReport, {&ACCReport::FillConditionLists, &ACCReport::FillAccuracyReport});
      ASSERT_FALSE(p.pages.empty());
      testsupport::ExpectLaidOutCleanly(p, "acceptability control, method " + m);
      Keep(p, "control_method" + m);
    }
  }
  // Stability is checked once, outside the loop, because ReceiveStab has a fixed method.
  SCOPED_TRACE("stability control");
  ReceiveStab();
  const PreparedReport p = Prepared<StabGradReport>(LoadStabGradReport, {&StabGradReport::FillStabGradReport});
  ASSERT_FALSE(p.pages.empty());
  testsupport::ExpectLaidOutCleanly(p, "stability control");
  Keep(p, "stabgrad");
}

// Every control report of every method written to PDF at the engine's widest
// number texts: pdftotext's word boxes against the frame lines of the
// rendered pages show no number cut by or running over its cell's frame.
TEST(ControlReports, PrintedNumbersStayInsideTheirFrames) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // ASSERT failures inside the lambda only return from it, so the loop goes on to the next report.
  const auto check = [&](const PreparedReport& prepared, const std::string& what) {
    ASSERT_FALSE(prepared.pages.empty()) << what;
    // Every report is written to the same file name, and each write overwrites the last one. The
    // temporary folder removes it when the test ends.
    const QString pdf = dir.filePath("report.pdf");
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QString error;
    ASSERT_TRUE(WritePdf(prepared, &file, "control", &error)) << error.toStdString();
    // Closed before the PDF is read, so all written data is on disk when the words are extracted.
    file.close();
    const std::vector<pdfframes::Word> words = pdfframes::Words(pdf.toStdString());
    // At least one extracted word must equal the widest number exactly. A number broken across
    // lines or clipped would not match.
    EXPECT_TRUE(std::any_of(words.begin(), words.end(), [](const pdfframes::Word& w) {
      return w.text.toStdString() == testsupport::WidestNumber();
    })) << what << ": no number printed whole";
    // Each crossing is reported as its own failure without stopping, so one run lists every cut
    // number.
    for (const std::string& crossed : pdfframes::WordsCrossingFrames(pdf.toStdString(), dir.path().toStdString()))
      ADD_FAILURE() << what << ", " << crossed;
  };
  for (uint8_t method = 0; method <= 9; ++method) {
    const std::string m = std::to_string(method);
    ReceiveGrad(method);
    check(Prepared<GradReport>(LoadGradReport, {&GradReport::FillGradReport}), "calibration control, method " + m);
    ReceiveFirstGrad(method);
    check(Prepared<FirstGradReport>(LoadFirstGradReport, {&FirstGradReport::FillFirstGradReport}),
          "first calibration control, method " + m);
    ReceiveAccuracy(method);
    check(Prepared<ACCReport>(LoadACCReport, {&ACCReport::FillConditionLists, &ACCReport::FillAccuracyReport}),
          "quality control, method " + m);
    ReceiveControl(method);
    check(Prepared<ACCReport>(LoadACCReport, {&ACCReport::FillConditionLists, &ACCReport::FillAccuracyReport}),
          "acceptability control, method " + m);
  }
  ReceiveStab();
  check(Prepared<StabGradReport>(LoadStabGradReport, {&StabGradReport::FillStabGradReport}), "stability control");
}

// The headline of every control report is bold in a 19-pixel font.
TEST(ControlReports, HeadlineInNineteenPixels) {
  ReceiveGrad(0);
  const PreparedReport grad = Prepared<GradReport>(LoadGradReport, {&GradReport::FillGradReport});
  ReceiveAccuracy(0);
  const PreparedReport acc =
      Prepared<ACCReport>(LoadACCReport, {&ACCReport::FillConditionLists, &ACCReport::FillAccuracyReport});
  int seen = 0;
  for (const PreparedReport* p : {&grad, &acc}) {
    // Only the first page is searched for the headline.
    for (const PItem& item : p->pages.front().items) {
      if (!item.name.startsWith("HeadingMemo")) continue;
      ++seen;
      // Converts points to pixels at 96 per 72. For example, 14.25 pt × 96 / 72 = 19 px.
      EXPECT_NEAR(item.sizePt * 96 / 72, 19, 0.01) << item.name.toStdString();
      EXPECT_TRUE(item.bold);
    }
  }
  // The count across both first pages must be two, so a report that lost its headline item or
  // printed it twice changes the total.
  EXPECT_EQ(seen, 2);
}
