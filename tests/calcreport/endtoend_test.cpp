// The calculation protocol the whole way: chromsim-made analyses computed by
// the engine's driver, the result stream published by the main program's
// hand-over, the real printing program exporting the report to PDF, and
// pdftotext reading back every value as the stream holds it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/calcreport.h"
#include "common/printrequest.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/sysstate.h"
#include "engine/calcdriver.h"
#include "engine/comprows.h"
#include "engine/globals.h"
#include "engine/shellglobals.h"
#include "engine/shellport.h"
#include "printer/handover/reporttext.h"
#include "printers/printers.h"
#include "shell/core/printhandover.h"
#include "shell/core/shellstate.h"
#include "support/chromfixture.h"
#include "support/fakeshellport.h"
#include "support/gasfixture.h"
#include "support/pdfframes.h"
#include "support/pdflayout.h"
#include "support/printrun.h"
#include "support/tempfolder.h"

namespace {

using vestra::Cp1251ToUtf8;
using vestra::FieldText;

// A component of the gas: mole fraction and coefficient conc / 1000.
testsupport::GasComp Comp(const std::string& name, double conc) {
  return {name, std::to_string(conc), std::to_string(conc / 1000)};
}

using pdflayout::HasRow;
using pdflayout::Lines;
using pdflayout::Shell;
using pdflayout::Trim;

class CalcProtocolEndToEnd : public testsupport::PrintRunTest {
 protected:
  void FillSettings() override {
    chrom_.FireCalc = 1;
    chrom_.Mesur = 2;
    chrom_.KCalCalc = 1;
    // Every block of the protocol: source data, the method's table, the
    // GOST 31369-2008 composition and the ideal-gas properties.
    chrom_.IdealGasCalc = 1;
    chrom_.BeginDataCalc = 1;
    chrom_.CompZUV = 1;
    chrom_.CompGOST31369 = 1;
    vestra::SetFieldText(chrom_.FolderCalc, data_.Folder());
    vestra::SetFieldText(chrom_.MemoCalc, vestra::Utf8ToCp1251("Комментарий к расчету"));
  }
  void ClearStreams() override { vestra::CalcReportStream.Clear(); }

  // Two analyses of the method's gas, computed by the driver; `traces`
  // adds components at trace level.
  void Compute(int method, const std::vector<testsupport::GasComp>& traces = {}) {
    vestra::CurrentMethod = static_cast<uint8_t>(method);
    vestra::LoadComponentTable();
    vestra::PatchComponentRows();
    const bool natural = method >= 3 && method <= 5;
    const std::vector<testsupport::GasComp> gas =
        natural ? std::vector{Comp("Метан", 92.2), Comp("Этан", 4.0), Comp("Пропан", 1.5), Comp("н-Бутан", 0.5),
                              Comp("2-Метилпропан", 0.6), Comp("Азот", 1.0), Comp("Диоксид углерода", 0.6)}
                : std::vector{Comp("Метан", 55), Comp("Этан", 20), Comp("Пропан", 15), Comp("н-Бутан", 4),
                              Comp("2-Метилпропан", 3), Comp("Азот", 2), Comp("Диоксид углерода", 1)};
    std::vector<testsupport::GasComp> all = gas;
    all.insert(all.end(), traces.begin(), traces.end());
    // Calibration points "grad0".."gradN" on the mixture "смесь.grd".
    testsupport::GasChrom chrom;
    chrom.gas = all;
    chrom.gasType = natural ? 9 : method == 7 ? 11 : 8;  // 11: stabilisation gas
    chrom.points = natural ? 10 : 3;
    chrom.mix = "смесь.grd";
    chrom.sample = "Газ попутный";
    chrom.pointPrefix = "grad";
    std::vector<std::string> names;
    for (int i = 0; i < 2; ++i) {
      names.push_back("analysis" + std::to_string(i) + ".chr");
      const auto image = testsupport::WriteChromFixture(data_.File(names.back()), testsupport::DescribeGasChrom(chrom));
      ASSERT_FALSE(image.bytes.empty());
      ASSERT_TRUE(std::filesystem::exists(data_.File(names.back())));
      chrom_.SelCalc[i] = i;
    }
    chrom_.SelCountCalc = 2;
    shell_.SetChromFiles(vestra::ChromList::Calc, names);
    const int32_t verdict = vestra::RunCalc();
    ASSERT_TRUE(verdict == 1 || verdict == 2) << Cp1251ToUtf8(vestra::LastErrorText);
  }

  // The protocol exported to PDF by the printing program, as pdftotext reads it.
  std::string ExportedText(TReportKind kind = TReportKind::rk_CALC) {
    const std::string pdf = out_.File("protocol.pdf");
    chrom_.SaveFormat = 1;  // PDF
    vestra::SetFieldText(chrom_.SaveFileName, pdf);
    EXPECT_TRUE(vestra::StartPrintProgram(kind, TPrintMode::pm_EXPORT, true))
        << Cp1251ToUtf8(vestra::LastErrorText);
    EXPECT_TRUE(std::filesystem::exists(pdf));
    if (const char* keep = std::getenv("VESTRA_KEEP_PDF")) std::filesystem::copy_file(
        pdf, std::string(keep) + (kind == TReportKind::rk_CALC ? "/calc" : "/passport") +
                 std::to_string(vestra::CurrentMethod) + ".pdf",
        std::filesystem::copy_options::overwrite_existing);
    return Shell("pdftotext -layout -enc UTF-8 '" + pdf + "' -");
  }
};

TEST_F(CalcProtocolEndToEnd, EveryValueAsTheStreamHoldsIt) {
  for (int method : {0, 3, 8}) {
    SCOPED_TRACE(method);
    TearDown();
    SetUp();
    Compute(method);
    if (HasFatalFailure()) return;
    vestra::CalcResult r;
    ASSERT_TRUE(vestra::ReadCalcResult(vestra::CalcReportStream, r));
    const std::string text = ExportedText();
    ASSERT_FALSE(text.empty());
    const std::vector<std::string> lines = Lines(text);
    const auto f = [](const char* field, std::size_t n) { return Trim(Cp1251ToUtf8(vestra::FieldText(field, n))); };
#define F(x) f(x, sizeof x)
    EXPECT_TRUE(HasRow(lines, "Расчёт по " + vestra::GetMethodShortName(static_cast<uint8_t>(method)), {}));
    EXPECT_TRUE(HasRow(lines, "Оператор: Иванов", {}));
    EXPECT_TRUE(HasRow(lines, "Проба", {"Газ", "попутный"}));
    EXPECT_TRUE(HasRow(lines, "Место отбора", {"Куст", "5"}));
    EXPECT_TRUE(HasRow(lines, "analysis0.chr", {}));
    EXPECT_TRUE(HasRow(lines, "analysis1.chr", {}));
    ASSERT_FALSE(r.lines.empty());
    ASSERT_TRUE(r.header.bFlag_CompMethod && r.header.bFlag_SourceData && r.header.bFlag_Comp31369);
    for (const INFORM_REPORT_CALC_ONECOMP& l : r.lines) {
      const std::string name = F(l.Calc_szNameComp);
      SCOPED_TRACE(name);
      // The method's component table: mean, uncertainty (with its ±).
      EXPECT_NE(F(l.Calc_szExpandError).find("±"), std::string::npos) << F(l.Calc_szExpandError);
      if (r.header.bFlag_CompMethod) {
        EXPECT_TRUE(HasRow(lines, name, {F(l.Calc_szConc), F(l.Calc_szExpandError)})) << text;
      }
      // Source data of the two analyses.
      if (r.header.bFlag_SourceData) {
        EXPECT_TRUE(HasRow(lines, name, {F(l.Calc_szConcBegin1), F(l.Calc_szConcBegin2)}));
      }
      if (r.header.bFlag_Comp31369) {
        EXPECT_TRUE(HasRow(lines, name, {F(l.Calc_szConcMol), F(l.Calc_szConcVol), F(l.Calc_szConcMas)}));
      }
    }
    // Real-gas properties: the value and the cells the method shows.
    const char* realLabels[] = {"Молярная теплота сгорания высшая, кДж/моль", "Молярная теплота сгорания низшая, кДж/моль"};
    for (int i = 0; i < 2; ++i) {
      const INFORM_REPORT_PARAM_ROW& row = r.param[0].Rows[12 + i];
      std::vector<std::string> cells = {F(row.szValue[0])};
      if (method == 0 || method == 8) cells.push_back(F(row.szValue[2]));
      bool found = false;
      for (const std::string& l : lines)
        if (l.find(realLabels[i]) != std::string::npos && HasRow({l}, realLabels[i], cells)) found = true;
      EXPECT_TRUE(found) << realLabels[i] << " " << cells[0] << "\n" << text;
    }
    if (method != 8) {
      const std::string mol = F(r.param[0].Rows[0].szValue[0]);
      EXPECT_TRUE(HasRow(lines, "Молярная масса, г/моль", {mol})) << mol;
    }
#undef F
  }
}

// The method was changed in the settings after the calculation: the report
// is still laid out by the method its numbers were computed with.
TEST_F(CalcProtocolEndToEnd, ReportAfterAMethodChangeKeepsTheResultsMethod) {
  Compute(2);
  if (HasFatalFailure()) return;
  vestra::CalcResult r;
  ASSERT_TRUE(vestra::ReadCalcResult(vestra::CalcReportStream, r));
  ASSERT_FALSE(r.lines.empty());
  vestra::CurrentMethod = 0;
  const std::string text = ExportedText();
  const std::vector<std::string> lines = Lines(text);
  const auto f = [](const char* field, std::size_t n) { return Trim(Cp1251ToUtf8(vestra::FieldText(field, n))); };
  EXPECT_TRUE(HasRow(lines, "Расчёт по " + vestra::GetMethodShortName(2), {})) << text;
  EXPECT_FALSE(HasRow(lines, "Расчёт по " + vestra::GetMethodShortName(0), {})) << text;
  for (const INFORM_REPORT_CALC_ONECOMP& l : r.lines) {
    const std::string name = f(l.Calc_szNameComp, sizeof l.Calc_szNameComp);
    SCOPED_TRACE(name);
    EXPECT_TRUE(HasRow(lines, name, {f(l.Calc_szConc, sizeof l.Calc_szConc),
                                     f(l.Calc_szExpandError, sizeof l.Calc_szExpandError)}))
        << text;
  }
}

// The method's components table switched off (the operator's choice), with
// remarks of the calculation and without: "Расчёт по <method>" and
// "Результаты расчета" print all the same, the remarks ("Замечания:" and
// their text) right under them when there are any, and no column head or
// row of the method's table.
TEST_F(CalcProtocolEndToEnd, ResultHeadingsWithoutTheMethodsTable) {
  const std::string remark = "Сумма компонентов вне нормы";
  for (int method : {0, 3, 8}) {
    for (const bool remarks : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "method " << method << (remarks ? ", remarks" : ", no remarks"));
      TearDown();
      SetUp();
      chrom_.CompZUV = 0;
      Compute(method);
      if (HasFatalFailure()) return;
      vestra::CalcResult r;
      ASSERT_TRUE(vestra::ReadCalcResult(vestra::CalcReportStream, r));
      ASSERT_EQ(r.header.bFlag_CompMethod, 0);
      for (auto& m : r.header.szCalcMessage) vestra::SetFieldText(m, "");
      for (auto& m : r.header.szGradMessage) vestra::SetFieldText(m, "");
      if (remarks) vestra::SetFieldText(r.header.szCalcMessage[0], vestra::Utf8ToCp1251(remark));
      vestra::WriteCalcResult(vestra::CalcReportStream, r);
      const std::string text = ExportedText();
      const std::vector<std::string> lines = Lines(text);
      // The first line at or after `from` that begins with `head`.
      const auto lineOf = [&](const std::string& head, std::size_t from) {
        for (std::size_t i = from; i < lines.size(); ++i)
          if (Trim(lines[i]).rfind(head, 0) == 0) return i;
        return lines.size();
      };
      const std::size_t calcBy = lineOf("Расчёт по " + vestra::GetMethodShortName(static_cast<uint8_t>(method)), 0);
      ASSERT_LT(calcBy, lines.size()) << text;
      const std::size_t results = lineOf("Результаты расчета", calcBy);
      ASSERT_EQ(results, calcBy + 1) << text;
      // What follows: the remarks, else the GOST 31369-2008 part (its title,
      // or for method 8 its conditions).
      std::size_t next = results + 1;
      while (next < lines.size() && Trim(lines[next]).empty()) ++next;
      ASSERT_LT(next, lines.size()) << text;
      if (remarks) {
        EXPECT_TRUE(HasRow({lines[next]}, "Замечания:", {remark})) << text;
      } else {
        EXPECT_EQ(lines[next].find("Замечания:"), std::string::npos) << text;
        EXPECT_EQ(Trim(lines[next]).rfind(method == 8 ? "Температура сгорания" : "Расчёт по ГОСТ 31369-2008", 0), 0u)
            << text;
      }
      // No trace of the method's table: neither its heads nor its rows.
      EXPECT_EQ(text.find("Норматив"), std::string::npos) << text;
      for (const INFORM_REPORT_CALC_ONECOMP& l : r.lines) {
        const auto f = [](const char* field, std::size_t n) { return Trim(Cp1251ToUtf8(vestra::FieldText(field, n))); };
        const std::string name = f(l.Calc_szNameComp, sizeof l.Calc_szNameComp);
        EXPECT_FALSE(HasRow(lines, name, {f(l.Calc_szConc, sizeof l.Calc_szConc),
                                          f(l.Calc_szExpandError, sizeof l.Calc_szExpandError)}))
            << name;
      }
    }
  }
}

// The quality passport of a computed analysis: the form of its type with
// every line of the result, numbered on, and the passport number.
TEST_F(CalcProtocolEndToEnd, PassportShowsEveryLine) {
  struct Case {
    int method;
    uint8_t listIndex;  // the instrument's passport choice
    const char* title;
  } cases[] = {{0, 4, "ЛАБОРАТОРНЫХ ИССЛЕДОВАНИЙ"}, {8, 0, "ЛАБОРАТОРНЫХ ИССЛЕДОВАНИЙ ПОПУТНОГО НЕФТЯНОГО ГАЗА"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    TearDown();
    SetUp();
    chrom_.TypePasport = c.listIndex;
    Compute(c.method);
    if (HasFatalFailure()) return;
    vestra::CalcResult r;
    ASSERT_TRUE(vestra::ReadCalcResult(vestra::CalcReportStream, r));
    const std::string text = ExportedText(TReportKind::rk_CALC_PASPORT);
    const std::vector<std::string> lines = Lines(text);
    const auto f = [](const char* field, std::size_t n) { return Trim(Cp1251ToUtf8(vestra::FieldText(field, n))); };
    EXPECT_TRUE(HasRow(lines, c.title, {})) << text;
    const std::string number = r.header.iNumPasport >= 0 ? std::to_string(r.header.iNumPasport) : "";
    EXPECT_TRUE(HasRow(lines, "ПРОТОКОЛ №", {number}) || HasRow(lines, "Протокол №", {number})) << text;
    int n = 0;
    for (const INFORM_REPORT_CALC_ONECOMP& l : r.lines) {
      ++n;
      const std::string name = f(l.Calc_szNameComp, sizeof l.Calc_szNameComp);
      SCOPED_TRACE(name);
      EXPECT_TRUE(HasRow(lines, std::to_string(n), {name, f(l.Calc_szConc, sizeof l.Calc_szConc)})) << text;
    }
    EXPECT_FALSE(HasRow(lines, "Расчёт по", {}));  // no protocol page
  }
}

// Every passport type that this installation computes (the types of
// МИ ФР.1.31.2013.14306, whose calculation it does not carry, are laid out
// by the report layer's tests) at 8 digits with hydrogen at 0.002 % and
// helium at 0.012 %, exported to PDF by the printing program: the trace
// components' mole fractions print as the stream holds them, and no word
// of the pages runs over a frame line of its table (pdftotext's word boxes
// against the lines of the page rendered by pdftoppm).
TEST_F(CalcProtocolEndToEnd, PassportsAtEightDigitsKeepNumbersInsideTheirFrames) {
  struct Case {
    int method;
    uint8_t listIndex;
  } cases[] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {8, 0}};
  for (const Case& c : cases) {
    const uint8_t type = vestra::PasportTypeFor(uint8_t(c.method), c.listIndex);
    const std::string what = "passport type " + std::to_string(type);
    SCOPED_TRACE(what);
    TearDown();
    SetUp();
    general_.DigitNoGost = 1;
    chrom_.DigitCalc = 1;
    chrom_.NumDigitCalc = 8;
    chrom_.TypePasport = c.listIndex;
    Compute(c.method, {Comp("Водород", 0.002), Comp("Гелий", 0.012)});
    if (HasFatalFailure()) return;
    vestra::CalcResult r;
    ASSERT_TRUE(vestra::ReadCalcResult(vestra::CalcReportStream, r));
    const std::string pdf = out_.File("passport.pdf");
    chrom_.SaveFormat = 1;  // PDF
    vestra::SetFieldText(chrom_.SaveFileName, pdf);
    ASSERT_TRUE(vestra::StartPrintProgram(TReportKind::rk_CALC_PASPORT, TPrintMode::pm_EXPORT, true))
        << Cp1251ToUtf8(vestra::LastErrorText);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    if (const char* keep = std::getenv("VESTRA_KEEP_PDF"))
      std::filesystem::copy_file(pdf, std::string(keep) + "/passport_type" + std::to_string(type) + "_8digits.pdf",
                                 std::filesystem::copy_options::overwrite_existing);
    const std::vector<pdfframes::Word> words = pdfframes::Words(pdf);
    int traces = 0, measured = 0;
    for (const INFORM_REPORT_CALC_ONECOMP& l : r.lines) {
      const std::string name = Trim(Cp1251ToUtf8(FieldText(l.Calc_szNameComp, sizeof l.Calc_szNameComp)));
      if (name != "Водород" && name != "Гелий") continue;
      ++traces;
      const std::string mol = Trim(Cp1251ToUtf8(FieldText(l.Calc_szConcMol, sizeof l.Calc_szConcMol)));
      const std::string conc = Trim(Cp1251ToUtf8(FieldText(l.Calc_szConc, sizeof l.Calc_szConc)));
      const std::string& value = conc.size() >= mol.size() ? conc : mol;
      if (value == "-") continue;  // a component the method's range does not cover
      ++measured;
      // At 8 digits a trace value has 8 significant digits.
      EXPECT_GE(value.size(), 10u) << name << " " << value;
      EXPECT_TRUE(std::any_of(words.begin(), words.end(), [&](const pdfframes::Word& w) {
        return w.text.toStdString() == value;
      })) << name << ": " << value << " not printed whole";
    }
    EXPECT_EQ(traces, 2);
    EXPECT_EQ(measured, 2);
    for (const std::string& crossed : pdfframes::WordsCrossingFrames(pdf, out_.Folder()))
      ADD_FAILURE() << what << ", " << crossed;
  }
}

}  // namespace
