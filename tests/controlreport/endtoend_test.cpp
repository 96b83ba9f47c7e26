// The calibration control report the whole way: chromsim-made calibration
// chromatograms checked by the engine's driver, the report stream published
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

using vestra::Cp1251ToUtf8;

using pdflayout::HasRow;
using pdflayout::Lines;
using pdflayout::Shell;
using pdflayout::Trim;

using controlrun::F;

class GradReportEndToEnd : public controlrun::ControlRunTest {
 protected:
  // The calibration chromatograms the method's check takes, checked by the driver.
  void Check(int method) {
    SetMethod(method);
    const int n = (method == 0 || method == 1 || method == 6) ? 1 : 3;
    const int gasType = (method >= 3 && method <= 5) ? 9 : 8;
    chrom_.SelCountGrad = n;
    shell_.SetChromFiles(vestra::ChromList::Grad, Write("grad", n, gasType, chrom_.SelGrad));
    const int32_t verdict = vestra::RunControlGrad();
    ASSERT_TRUE(verdict == vestra::kControlDone || verdict == vestra::kControlPositive)
        << Cp1251ToUtf8(vestra::LastErrorText);
  }

  // One chromatogram checked for stability by the driver.
  void CheckStability(int method) {
    SetMethod(method);
    testsupport::WriteChromFixture(data_.File("stab0.chr"), controlrun::Describe(20, 13, mix_));
    chrom_.SelStabGrad[0] = 0;
    chrom_.SelCountStabGrad = 1;
    shell_.SetChromFiles(vestra::ChromList::StabGrad, {"stab0.chr"});
    ASSERT_EQ(vestra::RunControlStabGrad(), vestra::kControlDone) << Cp1251ToUtf8(vestra::LastErrorText);
  }

  std::string ExportedText(int method, TReportKind kind = TReportKind::rk_GRAD) {
    const std::string pdf = out_.File("grad.pdf");
    chrom_.SaveFormat = 1;  // PDF
    vestra::SetFieldText(chrom_.SaveFileName, pdf);
    EXPECT_TRUE(vestra::StartPrintProgram(kind, TPrintMode::pm_EXPORT, true))
        << Cp1251ToUtf8(vestra::LastErrorText);
    EXPECT_TRUE(std::filesystem::exists(pdf));
    if (const char* keep = std::getenv("VESTRA_KEEP_PDF"))
      std::filesystem::copy_file(pdf, std::string(keep) + (kind == TReportKind::rk_GRAD ? "/grad" : "/stab") +
                                     std::to_string(method) + ".pdf",
                                 std::filesystem::copy_options::overwrite_existing);
    return Shell("pdftotext -layout -enc UTF-8 '" + pdf + "' -");
  }
};

TEST_F(GradReportEndToEnd, EveryLineAndTheVerdict) {
  for (int method : {2, 0, 3}) {
    SCOPED_TRACE(method);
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
#define T(x) F(x, sizeof x)
    EXPECT_TRUE(HasRow(lines, "Контроль градуировки по " + vestra::GetMethodShortName(static_cast<uint8_t>(method)), {}))
        << text;
    EXPECT_TRUE(HasRow(lines, "grad0.chr", {"13.12.2026", "09:10:00"})) << text;
    if (method != 0) {
      EXPECT_TRUE(HasRow(lines, "grad2.chr", {"13.12.2026", "09:12:00"})) << text;
    }
    EXPECT_TRUE(HasRow(lines, "Комментарии:", {"Комментарий", "градуировки"})) << text;
    const std::string verdict = T(r.header.szResult);
    if (!verdict.empty()) {
      EXPECT_TRUE(HasRow(lines, verdict, {})) << verdict << "\n" << text;
    }
    for (const INFORM_REPORT_GRAD_ONECOMP& l : r.lines) {
      const std::string name = T(l.szNameComp);
      SCOPED_TRACE(name);
      std::vector<std::string> values;
      switch (method) {
        case 0: values = {T(l.szConcMiddle), T(l.szConcSKO), T(l.szConcRelSKO), T(l.szNorm)}; break;
        case 2: values = {T(l.szCoef1), T(l.szCoef2), T(l.szCoef3), T(l.szConcMiddle)}; break;
        default: values = {T(l.szConcMiddle), T(l.szNorm), T(l.szConcMol)}; break;
      }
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
  EXPECT_TRUE(HasRow(lines, "Контроль", {"стабильности", "градуировки", "по"})) << text;
  EXPECT_TRUE(HasRow(lines, "stab0.chr", {"13.12.2026", "09:20:00"})) << text;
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

}  // namespace
