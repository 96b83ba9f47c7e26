// The control reports the whole way: chromsim-made calibration and analysis
// chromatograms checked by the engine's drivers, the report stream published
// by the main program's hand-over, the real printing program exporting the
// report to PDF, and pdftotext reading back every component line's values
// as the stream holds them, and the verdict.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/controlreport.h"
#include "controlreport/controlrun.h"
#include "engine/controldriver.h"
#include "printer/handover/reporttext.h"

namespace {

// The gas, the readers of the reports and the received fields (F).
using namespace controlrun;

// Fixture whose helpers each run one driver on freshly written chromatograms and leave that
// driver's report stream filled; ExportedText then asks the printing program for the report of
// that stream, so every test calls a check helper (or writes the stream itself) before
// ExportedText.
class GradReportEndToEnd : public controlrun::ControlRunTest {
 protected:
  // The calibration chromatograms the method's check takes, checked by the driver.
  void Check(int method) {
    SetMethod(method);
    // Methods 0, 1 and 6 take one calibration chromatogram and every other method three; method 2,
    // for example, writes grad0.chr to grad2.chr analysed at 09:10, 09:11 and 09:12, which the
    // test below looks for.
    const int n = (method == 0 || method == 1 || method == 6) ? 1 : 3;
    // Gas type 9 for methods 3 to 5, gas type 8 for the rest.
    const int gasType = (method >= 3 && method <= 5) ? 9 : 8;
    chrom_.SelCountGrad = n;
    shell_.SetChromFiles(vestra::ChromList::Grad, Write("grad", n, gasType, chrom_.SelGrad));
    const int32_t verdict = vestra::RunControlGrad();
    // An ASSERT in a void helper leaves only the helper, so callers check HasFatalFailure
    // afterwards; both a finished and a positive verdict count as a run that produced a report.
    ASSERT_TRUE(verdict == vestra::kControlDone || verdict == vestra::kControlPositive)
        << Cp1251ToUtf8(vestra::LastErrorText);
  }

  // One chromatogram checked for stability by the driver.
  void CheckStability(int method) {
    SetMethod(method);
    // Written directly rather than through Write, so the file has the fixed name stab0.chr,
    // analysed at 09:20:00 with gas type 13.
    testsupport::WriteChromFixture(data_.File("stab0.chr"), controlrun::Describe(20, 13, mix_));
    // Selection index 0 and count 1 must agree with the single name handed to the shell on the
    // next lines.
    chrom_.SelStabGrad[0] = 0;
    chrom_.SelCountStabGrad = 1;
    shell_.SetChromFiles(vestra::ChromList::StabGrad, {"stab0.chr"});
    ASSERT_EQ(vestra::RunControlStabGrad(), vestra::kControlDone) << Cp1251ToUtf8(vestra::LastErrorText);
  }

  // The analyses of a quality (kind 2) or acceptability (kind 3) check of
  // `method`, as many as the main window lets the check start with, run by
  // the driver.
  void CheckAnalyses(TReportKind kind, int method) {
    // The same steps as SetMethod: the component table has to be loaded for the method before any
    // driver runs.
    vestra::CurrentMethod = static_cast<uint8_t>(method);
    vestra::LoadComponentTable();
    vestra::PatchComponentRows();
    const bool quality = kind == TReportKind::rk_ACCURACY;
    // A quality check of method 5 or 9, or any quality check in single-analysis mode, starts with
    // one analysis; every other case, acceptability included, starts with two. SingleAnalysisMode
    // must therefore be set before this call.
    const int n = quality && (method == 5 || method == 9 || vestra::SingleAnalysisMode) ? 1 : 2;
    // Gas type 13 for method 9, 9 for methods 3 to 5, 8 otherwise.
    const int gasType = method == 9 ? 13 : (method >= 3 && method <= 5) ? 9 : 8;
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
      names.push_back("analysis" + std::to_string(i) + ".chr");
      // Analyses start at minute 30, a minute apart, so analysis1.chr is analysed at 09:31:00.
      testsupport::WriteChromFixture(data_.File(names.back()), Describe(30 + i, gasType, mix_));
      (quality ? chrom_.SelAccuracy : chrom_.SelControl)[i] = i;
    }
    (quality ? chrom_.SelCountAccuracy : chrom_.SelCountControl) = n;
    shell_.SetChromFiles(quality ? vestra::ChromList::Accuracy : vestra::ChromList::Control, names);
    // Both drivers must report a finished run; a positive verdict is not accepted here as it is
    // for calibration.
    const int32_t done = quality ? vestra::RunControlAccuracy() : vestra::RunControlCorrect();
    ASSERT_EQ(done, vestra::kControlDone) << Cp1251ToUtf8(vestra::LastErrorText);
  }

  // Every call writes the same out_/grad.pdf, replacing the previous export; the pagination test
  // relies on that name to run pdfinfo on the file just written.
  std::string ExportedText(int method, TReportKind kind = TReportKind::rk_GRAD) {
    const std::string pdf = out_.File("grad.pdf");
    chrom_.SaveFormat = 1;  // PDF
    vestra::SetFieldText(chrom_.SaveFileName, pdf);
    // EXPECT rather than ASSERT, so a failed export is reported and the function still returns
    // whatever pdftotext prints; callers then check the text for emptiness.
    EXPECT_TRUE(vestra::StartPrintProgram(kind, TPrintMode::pm_EXPORT, true))
        << Cp1251ToUtf8(vestra::LastErrorText);
    EXPECT_TRUE(std::filesystem::exists(pdf));
    // VESTRA_KEEP_PDF names a folder that receives a copy; the copy is named by kind and method,
    // so the runs of one test keep separate copies.
    if (const char* keep = std::getenv("VESTRA_KEEP_PDF"))
      std::filesystem::copy_file(pdf, std::string(keep) + "/kind" + std::to_string(int(kind)) + "-method" +
                                     std::to_string(method) + ".pdf",
                                 std::filesystem::copy_options::overwrite_existing);
    // With -layout each table row stays on one text line, which is what Lines and HasRow then
    // search.
    return Shell("pdftotext -layout -enc UTF-8 '" + pdf + "' -");
  }
};

// Methods 2, 0 and 3 are chosen because each lays out its component line differently (see the
// switch below).
TEST_F(GradReportEndToEnd, EveryLineAndTheVerdict) {
  for (int method : {2, 0, 3}) {
    SCOPED_TRACE(method);
    // Tearing down and setting up again gives each method a fresh fixture within the one test.
    TearDown();
    SetUp();
    Check(method);
    if (HasFatalFailure()) return;
    vestra::GradResult r;
    ASSERT_TRUE(vestra::ReadGradResult(vestra::GradReportStream, r));
    ASSERT_FALSE(r.lines.empty());
    const std::string text = ExportedText(method);
    ASSERT_FALSE(text.empty());
    const std::vector<std::string> lines = Lines(text);
// T reads a fixed-size received field with its own array size; the macro is defined here and
// undefined at the end of the loop body.
#define T(x) F(x, sizeof x)
    EXPECT_TRUE(HasRow(lines, "Контроль градуировки по " + vestra::GetMethodShortName(static_cast<uint8_t>(method)), {}))
        << text;
    EXPECT_TRUE(HasRow(lines, "grad0.chr", {"13.12.2026", "09:10:00"})) << text;
    // Method 0 takes one chromatogram, so grad2.chr exists only for the other methods.
    if (method != 0) {
      EXPECT_TRUE(HasRow(lines, "grad2.chr", {"13.12.2026", "09:12:00"})) << text;
    }
    EXPECT_TRUE(HasRow(lines, "Комментарии:", {"Комментарий", "градуировки"})) << text;
    const std::string verdict = T(r.header.szResult);
    // An empty verdict is not checked here, unlike the quality and acceptability test, which
    // requires one.
    if (!verdict.empty()) {
      EXPECT_TRUE(HasRow(lines, verdict, {})) << verdict << "\n" << text;
    }
    for (const INFORM_REPORT_GRAD_ONECOMP& l : r.lines) {
      const std::string name = T(l.szNameComp);
      SCOPED_TRACE(name);
      std::vector<std::string> values;
      // Method 0 shows mean, SKO, relative SKO and norm in one row; method 2 shows three
      // coefficients and the mean, with relative SKO and norm in a second row; the rest show mean,
      // norm and molar concentration, method 3 with a second row against the reference gas.
      switch (method) {
        case 0: values = {T(l.szConcMiddle), T(l.szConcSKO), T(l.szConcRelSKO), T(l.szNorm)}; break;
        case 2: values = {T(l.szCoef1), T(l.szCoef2), T(l.szCoef3), T(l.szConcMiddle)}; break;
        default: values = {T(l.szConcMiddle), T(l.szNorm), T(l.szConcMol)}; break;
      }
      // Empty fields print no text, so they are dropped before HasRow looks for the values in
      // order.
      values.erase(std::remove(values.begin(), values.end(), std::string()), values.end());
      EXPECT_TRUE(HasRow(lines, name, values)) << text;
      if (method == 2) {
        EXPECT_TRUE(HasRow(lines, name, {T(l.szConcRelSKO), T(l.szNorm)})) << text;
      }
      if (method == 3) {
        EXPECT_TRUE(HasRow(lines, name, {T(l.szConcMolGCO), T(l.szRangeConcMol), T(l.szNormConcMol)})) << text;
      }
    }
    EXPECT_TRUE(HasRow(lines, "Оператор:", {})) << text;
#undef T
  }
}

TEST_F(GradReportEndToEnd, StabilityLinesAndVerdict) {
  CheckStability(9);
  if (HasFatalFailure()) return;
  vestra::StabGradResult r;
  ASSERT_TRUE(vestra::ReadStabGradResult(vestra::StabGradReportStream, r));
  ASSERT_FALSE(r.lines.empty());
  const std::string text = ExportedText(9, TReportKind::rk_STABGRAD);
  const std::vector<std::string> lines = Lines(text);
#define T(x) F(x, sizeof x)
  // The heading is matched word by word after its first word.
  EXPECT_TRUE(HasRow(lines, "Контроль", {"стабильности", "градуировки", "по"})) << text;
  EXPECT_TRUE(HasRow(lines, "stab0.chr", {"13.12.2026", "09:20:00"})) << text;
  // mix.grd is the gas-mixture file that FillSettings writes and names in every mixture setting.
  EXPECT_TRUE(HasRow(lines, "Поверочная газовая смесь", {"mix.grd"})) << text;
  EXPECT_TRUE(HasRow(lines, "Комментарии:", {"Комментарий", "стабильности"})) << text;
  const std::string verdict = T(r.header.szResult);
  if (!verdict.empty()) {
    EXPECT_TRUE(HasRow(lines, verdict, {})) << verdict << "\n" << text;
  }
  for (const INFORM_REPORT_STABGRAD_ONECOMP& l : r.lines) {
    const std::string name = T(l.szNameComp);
    SCOPED_TRACE(name);
    std::vector<std::string> values = {T(l.szConc), T(l.szConcGCO), T(l.szRelRangeConc), T(l.szNormRelConc)};
    values.erase(std::remove(values.begin(), values.end(), std::string()), values.end());
    EXPECT_TRUE(HasRow(lines, name, values)) << text;
  }
#undef T
}

// Quality control of methods 9, 0 and 3 (from one analysis) and
// acceptability control of methods 8 and 9: the report of the driver's stream, through the hand-over and the
// printing program into a PDF, shows every line's values as the stream
// holds them, method 8's mean values, the condition lines and the verdict.
TEST_F(GradReportEndToEnd, QualityAndAcceptabilityLinesAndVerdict) {
  // One report kind and method per case; single defaults to false, so only the method 3 quality
  // case runs in single-analysis mode.
  struct Case {
    TReportKind kind;
    int method;
    const char* headline;
    bool single = false;  // single-analysis mode
  } cases[] = {{TReportKind::rk_ACCURACY, 9, "Контроль точности измерений по "},
               {TReportKind::rk_ACCURACY, 0, "Контроль качества измерений по "},
               {TReportKind::rk_ACCURACY, 3, "Контроль правильности измерений по ", true},
               {TReportKind::rk_CONTROL, 8, "Контроль приемлимости измерений по "},
               {TReportKind::rk_CONTROL, 9, "Контроль приемлимости измерений по "}};
#define T(x) F(x, sizeof x)
  const auto present = [](std::vector<std::string> values) {
    values.erase(std::remove(values.begin(), values.end(), std::string()), values.end());
    return values;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.kind)) + "-" + std::to_string(c.method));
    TearDown();
    SetUp();
    // Set before CheckAnalyses, which reads it to decide how many analyses to write.
    vestra::SingleAnalysisMode = c.single ? 1 : 0;
    CheckAnalyses(c.kind, c.method);
    if (HasFatalFailure()) return;
    const bool quality = c.kind == TReportKind::rk_ACCURACY;
    const std::string text = ExportedText(c.method, c.kind);
    ASSERT_FALSE(text.empty());
    const std::vector<std::string> lines = Lines(text);
    EXPECT_TRUE(HasRow(lines, c.headline + vestra::GetMethodShortName(static_cast<uint8_t>(c.method)), {})) << text;
    EXPECT_TRUE(HasRow(lines, "analysis0.chr", {"13.12.2026", "09:30:00"})) << text;
    // EXPECT_EQ checks both ways: the row of analysis1.chr must appear when two analyses ran and
    // must be absent when only one did.
    const bool oneAnalysis = quality && (c.method == 9 || c.single);
    EXPECT_EQ(HasRow(lines, "analysis1.chr", {"13.12.2026", "09:31:00"}), !oneAnalysis) << text;
    EXPECT_TRUE(HasRow(lines, "Комментарии:", {"Комментарий", quality ? "качества" : "контроля"})) << text;
    // The driver names the sample and the place for these checks.
    if (quality ? c.method == 0 : c.method == 9) {
      EXPECT_TRUE(HasRow(lines, "Проба", {"Газ", "с", "куста"})) << text;
      EXPECT_TRUE(HasRow(lines, "Место отбора", {"Куст", "5"})) << text;
    }
    std::string verdict;
    std::size_t shown = 0;
    if (quality) {
      vestra::AccuracyResult r;
      ASSERT_TRUE(vestra::ReadAccuracyResult(vestra::AccuracyReportStream, r));
      ASSERT_FALSE(r.lines.empty());
      verdict = T(r.header.szResult);
      EXPECT_TRUE(HasRow(lines, "Поверочная газовая смесь", {T(r.header.szNameFileGrad)})) << text;
      for (const INFORM_REPORT_ACCURACY_ONECOMP& l : r.lines) {
        SCOPED_TRACE(T(l.szNameComp));
        EXPECT_TRUE(HasRow(lines, T(l.szNameComp),
                           present({T(l.szConc), T(l.szControlConc), T(l.szDivergence), T(l.szNormDivergence)})))
            << text;
        if (c.method != 9) {
          const std::vector<std::string> source = present({T(l.szConcBegin1), c.single ? "" : T(l.szConcBegin2)});
          EXPECT_TRUE(HasRow(lines, T(l.szNameComp), source)) << text;
        }
        ++shown;
      }
      EXPECT_EQ(text.find("Исходные данные") == std::string::npos, c.method == 9) << text;
    } else {
      vestra::ControlCorrectResult r;
      ASSERT_TRUE(vestra::ReadControlResult(vestra::ControlReportStream, r));
      verdict = T(r.header.szResult);
      for (const INFORM_REPORT_CONTROL_ONECOMP& l : r.lines) {
        SCOPED_TRACE(T(l.szNameComp));
        EXPECT_TRUE(HasRow(lines, T(l.szNameComp),
                           present({T(l.szConcBegin1), T(l.szConcBegin2), T(l.szDivergence), T(l.szNormDivergence)})))
            << text;
        ++shown;
      }
      for (const INFORM_REPORT_CONTROL_76_ONECOMP& l : r.lines76) {
        SCOPED_TRACE(T(l.szNameComp));
        EXPECT_TRUE(HasRow(lines, T(l.szNameComp),
                           present({T(l.szConcBegin1), T(l.szConcBegin2), T(l.szDivergence), T(l.szNormDivergence)})))
            << text;
        EXPECT_TRUE(HasRow(lines, T(l.szNameComp),
                           present({T(l.szConcMiddle), T(l.szControlConc), T(l.szControlDivergence),
                                    T(l.szControlNormDivergence)})))
            << text;
        ++shown;
      }
      // Only method 8 fills the second table of mean values.
      EXPECT_EQ(r.lines76.empty(), c.method != 8);
      // Acceptability reports show no calibration gas row at all.
      EXPECT_FALSE(HasRow(lines, "Поверочная газовая смесь", {})) << text;
    }
    // Guards against a stream with no lines, which would let the loops above pass without checking
    // anything.
    EXPECT_GT(shown, 0u);
    ASSERT_FALSE(verdict.empty());
    EXPECT_TRUE(HasRow(lines, verdict, {})) << verdict << "\n" << text;
    EXPECT_TRUE(HasRow(lines, "Оператор:", {})) << text;
  }
#undef T
}

// An acceptability report of method 8 with 100 lines, as many as an analysis
// may have: the PDF shows every line, runs over several pages, repeats the
// table headings on every page of lines and numbers each page against the
// right total.
TEST_F(GradReportEndToEnd, HundredLineAcceptabilityPaginates) {
  // The result is built by hand and written to the stream the printing program reads, so no driver
  // runs in this test.
  vestra::ControlCorrectResult r;
  r.header.bMethodCode = 8;
  vestra::SetFieldText(r.header.szResult, vestra::Utf8ToCp1251("Результат контроля приемлимости"));
  for (int i = 1; i <= 100; ++i) {
    INFORM_REPORT_CONTROL_76_ONECOMP l{};
    const std::string n = std::to_string(i);
    vestra::SetFieldText(l.szNameComp, vestra::Utf8ToCp1251("Компонент" + n));
    vestra::SetFieldText(l.szConcBegin1, n + ",1");
    vestra::SetFieldText(l.szConcBegin2, n + ",2");
    vestra::SetFieldText(l.szConcMiddle, n + ",3");
    vestra::SetFieldText(l.szControlConc, n + ",4");
    vestra::SetFieldText(l.szDivergence, n + ",5");
    vestra::SetFieldText(l.szNormDivergence, n + ",6");
    vestra::SetFieldText(l.szControlDivergence, n + ",7");
    vestra::SetFieldText(l.szControlNormDivergence, n + ",8");
    r.lines76.push_back(l);
  }
  vestra::WriteControlResult(vestra::ControlReportStream, r);
  // The current method is set to match the header's method code, since no driver does it here.
  vestra::CurrentMethod = 8;
  const std::string text = ExportedText(8, TReportKind::rk_CONTROL);
  const std::string pdf = out_.File("grad.pdf");
  const std::string info = Shell("pdfinfo '" + pdf + "'");
  const std::size_t at = info.find("Pages:");
  ASSERT_NE(at, std::string::npos) << info;
  // atoi skips the blanks after the six characters of "Pages:" and reads the page count.
  const int pages = std::atoi(info.c_str() + at + 6);
  // Two rows for each of 100 lines must need at least four pages.
  ASSERT_GE(pages, 4) << text;
  const std::vector<std::string> lines = Lines(text);
  for (int i = 1; i <= 100; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_TRUE(HasRow(lines, "Компонент" + n, {n + ",1", n + ",2", n + ",5", n + ",6"})) << n;
    EXPECT_TRUE(HasRow(lines, "Компонент" + n, {n + ",3", n + ",4", n + ",7", n + ",8"})) << n;
  }
  // Each page is extracted on its own with -f and -l, so the footer and headings are checked page
  // by page.
  for (int p = 1; p <= pages; ++p) {
    SCOPED_TRACE(p);
    const std::string page = Shell("pdftotext -layout -enc UTF-8 -f " + std::to_string(p) + " -l " +
                                   std::to_string(p) + " '" + pdf + "' -");
    const std::vector<std::string> own = Lines(page);
    // The footer must number the page against the total, e.g. 2/5 on the second of five pages.
    EXPECT_TRUE(HasRow(own, "CorvanixVestra", {std::to_string(p) + "/" + std::to_string(pages)})) << page;
    // A page that holds component lines must show the column heading above its first line.
    if (page.find("Компонент") != std::string::npos) {
      EXPECT_NE(page.find("Название"), std::string::npos) << page;
      EXPECT_LT(page.find("Название"), page.find("Компонент")) << page;
    }
  }
  // The verdict must still appear after the long table.
  EXPECT_TRUE(HasRow(lines, "Результат контроля приемлимости", {})) << text;
}

}  // namespace
