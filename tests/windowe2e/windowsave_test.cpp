// Reports saved from the real main window. The test makes a program folder
// with chromsim-made chromatograms and settings, starts CorvanixVestra (with
// its window library) on a virtual display, selects the chromatograms, runs
// the tab's calculation with F9 and saves the report with Ctrl+S through the
// real save dialog, picking the format in its type list. The window hands
// the report to the real CorvanixPrintVestra; the file it writes is read
// with independent readers (python3-xlrd, pdftotext) and compared with the
// report stream that the engine's driver computes in the test from the same
// chromatograms and settings.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/calcreport.h"
#include "common/controlreport.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/sysstate.h"
#include "engine/calcdriver.h"
#include "engine/comprows.h"
#include "engine/controldriver.h"
#include "engine/globals.h"
#include "engine/shellglobals.h"
#include "engine/shellport.h"
#include "shell/core/journal.h"
#include "shell/core/settings.h"
#include "support/chromfixture.h"
#include "support/journalfiles.h"
#include "support/fakeshellport.h"
#include "support/gasfixture.h"
#include "support/pdflayout.h"
#include "support/tempfolder.h"
#include "support/windowprogram.h"
#include "support/xsession.h"
#include "xls/protocolview.h"
#include "xls/readers.h"

extern char** environ;

namespace {

using pdflayout::HasRow;
using pdflayout::Lines;
using pdflayout::Trim;
using testsupport::WindowPlace;
using vestra::Cp1251ToUtf8;

std::string F(const char* field, std::size_t n) { return Trim(Cp1251ToUtf8(vestra::FieldText(field, n))); }
#define T(x) F(x, sizeof x)

using Comp = testsupport::GasComp;
// Natural gas for methods 3 to 5 (ten calibration points), associated gas
// for the others.
const Comp kNaturalGas[] = {{"Метан", "92,2"}, {"Этан", "4"},   {"Пропан", "1,5"},          {"н-Бутан", "0,5"},
                            {"2-Метилпропан", "0,6"}, {"Азот", "1"}, {"Диоксид углерода", "0,6"}};
const Comp kAssociatedGas[] = {{"Метан", "55"},         {"Этан", "20"}, {"Пропан", "15"},          {"н-Бутан", "4"},
                               {"2-Метилпропан", "3"}, {"Азот", "2"},  {"Диоксид углерода", "1"}};

// A chromatogram of the gas analysed at `when`, calibrated on `mix`.
std::string Describe(const std::vector<Comp>& gas, const std::string& when, int gasType, int points,
                     const std::string& mix, const std::string& header) {
  testsupport::GasChrom c;
  c.gas = gas;
  c.analysed = when;
  c.gasType = gasType;
  c.points = points;
  c.mix = mix;
  c.header = header;
  return testsupport::DescribeGasChrom(c);
}

void WriteMixture(const std::string& path, const std::vector<Comp>& gas) { testsupport::WriteGasMixture(path, gas); }

// A number text of a report ("92,21", "±0,12", "1,2E+3") as a value; NaN
// when it is no number.
double NumberOf(std::string text) {
  if (text.rfind("±", 0) == 0) text = text.substr(std::strlen("±"));
  std::replace(text.begin(), text.end(), ',', '.');
  if (text.empty()) return std::nan("");
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  return end != nullptr && *end == '\0' ? v : std::nan("");
}

// xlrd's cell ("number 92.21", "text Метан") holds the stream's text: the
// same number, or the same text where the text is no number.
::testing::AssertionResult CellHolds(const std::string& cell, const std::string& streamText) {
  const double want = NumberOf(streamText);
  if (std::isnan(want)) {
    const bool text = cell.rfind("text ", 0) == 0;
    if ((text && Trim(cell.substr(5)) == Trim(streamText)) || (Trim(streamText).empty() && cell == "<none>"))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cell '" << cell << "', stream '" << streamText << "'";
  }
  if (cell.rfind("number ", 0) == 0) {
    const double got = std::strtod(cell.c_str() + 7, nullptr);
    if (std::fabs(got - want) <= 1e-12 * std::max(1.0, std::fabs(want))) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "cell '" << cell << "', stream '" << streamText << "'";
}

// The process ids whose command line is the printing program started for
// the main program `mainPid`.
bool PrintProgramRunsFor(pid_t mainPid) {
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
  if (!proc) return false;
  while (const dirent* e = ::readdir(proc.get())) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline", std::ios::binary);
    std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto zero = cmd.find('\0');
    if (zero == std::string::npos) continue;
    const std::string program = cmd.substr(0, zero);
    const std::string arg = cmd.substr(zero + 1, cmd.find('\0', zero + 1) - zero - 1);
    if (program.size() >= 19 && program.compare(program.size() - 19, 19, "CorvanixPrintVestra") == 0 &&
        arg == std::to_string(mainPid))
      return true;
  }
  return false;
}


// The export formats by their place in the save dialog's type list.
constexpr int kFormatPdf = 1;
constexpr int kFormatTable = 6;

class WindowSave : public testsupport::VirtualDisplayTest {
 protected:
  void SetUp() override {
    VirtualDisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::filesystem::create_directories(out_);
    std::filesystem::create_symlink(VESTRA_PRINT_PROGRAM, home_.File("CorvanixPrintVestra"));
  }

  void TearDown() override {
    CloseMainProgram();
    vestra::CurrentChromState = nullptr;
    vestra::GeneralState = nullptr;
    vestra::CalcReportStream.Clear();
    vestra::GradReportStream.Clear();
    vestra::AccuracyReportStream.Clear();
    vestra::ControlReportStream.Clear();
    vestra::ResetEngineGlobals();
  }

  // The settings of instrument 1 for `method` with the chromatogram folder
  // on every tab, every block of the calculation report switched on, and the
  // mixture `mix` for the controls.
  void WriteSettings(int method, const std::string& mix) {
    const std::string path = home_.File(vestra::kSettingsFileName);
    vestra::LoadSettingsFile(settings_, path);  // creates the file with the defaults
    settings_.General.TypeCalc = static_cast<uint8_t>(method);
    SYSSTATE_CHROM& c = settings_.Chrom[0];
    for (char* field : {c.FolderCalc, c.FolderGrad, c.FolderAccuracy, c.FolderControl, c.FolderStabGrad})
      vestra::SetFieldText(field, 260, vestra::Utf8ToCp1251(chroms_));
    c.FireCalc = 1;
    c.Mesur = 2;
    c.KCalCalc = 1;
    c.IdealGasCalc = 1;
    c.BeginDataCalc = 1;
    c.CompZUV = 1;
    c.CompGOST31369 = 1;
    c.PrintPasport = 0;
    c.SaveFormat = 0;
    for (char* file : {c.ControlFile, c.Control2File, c.Mix1File, c.Mix2File, c.StabMixFile, c.MixFile})
      vestra::SetFieldText(file, 260, vestra::Utf8ToCp1251(mix));
    c.MixFileOn = 1;
    c.LabQuality = 10.0;
    vestra::SetFieldText(c.MemoCalc, vestra::Utf8ToCp1251("Комментарий к расчету"));
    vestra::SetFieldText(c.MemoGrad, vestra::Utf8ToCp1251("Комментарий градуировки"));
    ASSERT_TRUE(vestra::SaveSettingsFile(settings_, path));
  }

  // Chromatograms "<stem>_1.chr".. in the chromatogram folder, a minute
  // apart; `header` adds header fields.
  std::vector<std::string> WriteChromatograms(const std::string& stem, int count, const std::vector<Comp>& gas,
                                              int gasType, int points, const std::string& mix,
                                              const std::string& header = {}) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      names.push_back(stem + "_" + std::to_string(i + 1) + ".chr");
      const std::string when = "13.12.2026 09:1" + std::to_string(i) + ":00";
      testsupport::WriteChromFixture(chroms_ + "/" + names.back(), Describe(gas, when, gasType, points, mix, header));
    }
    return names;
  }

  // The engine's state as the main program takes it from the settings file.
  void TakeSettingsIntoEngine() {
    chrom_ = settings_.Chrom[0];
    general_ = settings_.General;
    vestra::CurrentChromState = &chrom_;
    vestra::GeneralState = &general_;
    vestra::CurrentMethod = settings_.General.TypeCalc;
    vestra::AutomaticRun = 0;
    vestra::AutomaticRunCalc = 0;
    vestra::SingleAnalysisMode = 0;
    vestra::LastErrorText.clear();
    vestra::LoadComponentTable();
    vestra::PatchComponentRows();
  }

  // The calculation of the two analyses `names` by the engine's driver, as
  // the window runs it on the same settings: its report stream, read.
  void ComputeCalculation(const std::vector<std::string>& names, vestra::CalcResult& r) {
    TakeSettingsIntoEngine();
    chrom_.SelCalc[0] = 0;
    chrom_.SelCalc[1] = 1;
    chrom_.SelCountCalc = 2;
    shell_.SetChromFiles(vestra::ChromList::Calc, names);
    const int32_t verdict = vestra::RunCalc();
    ASSERT_TRUE(verdict == 1 || verdict == 2) << Cp1251ToUtf8(vestra::LastErrorText);
    ASSERT_TRUE(vestra::ReadCalcResult(vestra::CalcReportStream, r));
  }

  // A quality (accuracy tab) or acceptability (control tab) control of the
  // two analyses `names` by the engine's driver, as the window runs it on
  // the same settings; its report stream is left for the test to read.
  void ComputeTwoAnalysisControl(bool quality, const std::vector<std::string>& names) {
    TakeSettingsIntoEngine();
    for (int i = 0; i < 2; ++i) (quality ? chrom_.SelAccuracy : chrom_.SelControl)[i] = i;
    (quality ? chrom_.SelCountAccuracy : chrom_.SelCountControl) = 2;
    shell_.SetChromFiles(quality ? vestra::ChromList::Accuracy : vestra::ChromList::Control, names);
    const int32_t verdict = quality ? vestra::RunControlAccuracy() : vestra::RunControlCorrect();
    ASSERT_TRUE(verdict == vestra::kControlDone || verdict == vestra::kControlPositive)
        << Cp1251ToUtf8(vestra::LastErrorText);
  }

  // --- the real program ---------------------------------------------------

  void StartMainProgram() {
    mainPid_ = testsupport::SpawnMainProgram(VESTRA_MAIN_PROGRAM, home_.Folder(), log_);
    ASSERT_GT(mainPid_, 0);
    ASSERT_TRUE(testsupport::FindWindow("", mainPid_, testsupport::kEventWaitSeconds, main_)) << "главное окно не появилось\n" << Log();
    ASSERT_TRUE(testsupport::AwaitDrawn(main_.id)) << "главное окно не отрисовалось\n" << Log();
  }

  // Selects the first `rows` chromatograms of the shown tab and runs its
  // calculation with F9.
  void SelectAndRun(int rows) {
    ASSERT_EQ(testsupport::ClickIn(main_.id, main_.x + 60, main_.y + 127), "");
    std::vector<std::string> keys(static_cast<std::size_t>(rows - 1), "shift+Down");
    keys.push_back("F9");
    ASSERT_EQ(testsupport::KeysTo(main_.id, keys), "");
  }

  void ShowTab(int x) {
    ASSERT_EQ(testsupport::ClickIn(main_.id, main_.x + x, main_.y + 85), "");
    ASSERT_TRUE(testsupport::AwaitDrawn(main_.id)) << "главное окно не отрисовалось";
  }

  // Ctrl+S, the format picked in the dialog's type list (by its place), the
  // name `target` typed and accepted. False when the dialog did not appear.
  bool AskSave(int format, const std::string& target, const std::string& shot) {
    // The main window is given the focus back (there is no window manager
    // to give it at a click).
    std::string why = testsupport::GiveFocus(main_.id);
    if (why.empty()) why = testsupport::KeysTo(main_.id, {"ctrl+s"});
    if (!why.empty()) {
      ADD_FAILURE() << why;
      return false;
    }
    WindowPlace dialog;
    if (!testsupport::FindWindow("Записать отчет как", 0, testsupport::kEventWaitSeconds, dialog)) {
      if (!shots_.empty()) testsupport::Screenshot(shots_ + "/no-dialog.png");
      ADD_FAILURE() << "диалог записи не появился\n" << Log();
      return false;
    }
    EXPECT_TRUE(testsupport::AwaitDrawn(dialog.id)) << "диалог записи не отрисовался";
    // The type list: the lowest line of the dialog, right of its label. Its
    // popup opens on the click and closes with Return: the next click waits
    // for it to be gone (it would take the click).
    const int windows = testsupport::VisibleWindowsOf(dialog.id);
    why = testsupport::ClickIn(dialog.id, dialog.x + dialog.width / 2, dialog.y + dialog.height - 20);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return testsupport::VisibleWindowsOf(dialog.id) > windows; }))
        << "список типов не открылся";
    std::vector<std::string> keys = {"Home"};
    for (int i = 0; i < format; ++i) keys.push_back("Down");
    keys.push_back("Return");
    if (why.empty()) why = testsupport::KeysTo(dialog.id, keys);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return testsupport::VisibleWindowsOf(dialog.id) == windows; }))
        << "список типов не закрылся";
    // The name field, above it.
    if (why.empty()) why = testsupport::ClickIn(dialog.id, dialog.x + dialog.width / 2, dialog.y + dialog.height - 54);
    if (why.empty()) why = testsupport::KeysTo(dialog.id, {"ctrl+a"});
    if (why.empty()) why = testsupport::TypeTo(dialog.id, target);
    if (!shot.empty() && !shots_.empty() && testsupport::AwaitDrawn(dialog.id))
      testsupport::Screenshot(shots_ + "/" + shot, dialog.id);
    if (why.empty()) why = testsupport::KeysTo(dialog.id, {"Return"});
    if (!why.empty()) ADD_FAILURE() << why;
    return why.empty();
  }

  // Saves the report as `name` in the output folder (see AskSave); waits
  // for the printing program to have written the file and ended. The path
  // of the file.
  std::string SaveFromWindow(int format, const std::string& name, const std::string& shot = {}) {
    const std::string target = out_ + "/" + name;
    if (!AskSave(format, target, shot)) return {};
    // The printing program is started for this main program; the file is
    // complete once it has ended.
    testsupport::WaitUntil([&] { return std::filesystem::exists(target) && !PrintProgramRunsFor(mainPid_); });
    if (!std::filesystem::exists(target) && !shots_.empty()) testsupport::Screenshot(shots_ + "/not-saved.png");
    EXPECT_TRUE(std::filesystem::exists(target)) << "файл не записан: " << target << "\n" << Log();
    EXPECT_FALSE(PrintProgramRunsFor(mainPid_)) << "программа печати не завершилась";
    if (!shots_.empty() && std::filesystem::exists(target))
      std::filesystem::copy_file(target, shots_ + "/" + name, std::filesystem::copy_options::overwrite_existing);
    return target;
  }

  void CloseMainProgram() {
    if (mainPid_ <= 0) return;
    // As the operator closes it: Файл, its last item "Выход"; the program
    // then saves its settings.
    const int windows = testsupport::VisibleWindowsOf(main_.id);
    EXPECT_EQ(testsupport::ClickIn(main_.id, main_.x + 15, main_.y + 8), "");
    EXPECT_TRUE(testsupport::WaitUntil([&] { return testsupport::VisibleWindowsOf(main_.id) > windows; }))
        << "меню Файл не открылось";
    EXPECT_EQ(testsupport::KeysTo(main_.id, {"Up", "Return"}), "");
    int status = 0;
    if (!testsupport::WaitUntil([&] { return ::waitpid(mainPid_, &status, WNOHANG) != 0; })) {
      ADD_FAILURE() << "главное окно не закрылось через меню";
      ::kill(mainPid_, SIGTERM);
      for (int i = 0; i < 30 && ::waitpid(mainPid_, &status, WNOHANG) == 0; ++i) testsupport::Pause(100);
    }
    if (::waitpid(mainPid_, &status, WNOHANG) == 0) {
      ::kill(mainPid_, SIGKILL);
      ::waitpid(mainPid_, &status, 0);
    }
    mainPid_ = -1;
  }

  // The journal lines of `kind` of the run (UTF-8), in order.
  std::vector<std::string> Journal(int kind) const {
    std::vector<std::string> out;
    for (const vestra::TChromEvent& ev : testsupport::ReadJournalFolder(home_.Folder() + "Journals_Vestra"))
      if (ev.Kind == kind) out.push_back(ev.Text);
    return out;
  }

  std::string PdfText(const std::string& pdf) {
    return pdflayout::Shell("pdftotext -layout -enc UTF-8 '" + pdf + "' -");
  }

  std::string out_ = work_.File("out");
  SYSSTATE_ALL settings_{};
  SYSSTATE_CHROM chrom_{};
  SYSSTATE_GENERAL general_{};
  vestra::FakeShellPort shell_;
  pid_t mainPid_ = -1;
  WindowPlace main_;

};


// Tabs of the main window, by the x of their caption from the window's left
// (the captions of methods 0 to 2).
constexpr int kGradTabX = 264;
constexpr int kAccuracyTabX = 440;
constexpr int kControlTabX = 640;

// A calculation by М-МВИ-268-13 saved as "Excel  табличный": the composition
// with its uncertainties and every gas property with its expanded
// uncertainty in column D, as the calculation computed them.
TEST_F(WindowSave, Method3CalculationAsExcelTable) {
  if (xlstest::XlrdPython().empty()) GTEST_SKIP() << "python3-xlrd is not installed";
  const std::string mix = home_.File("mix.grd");
  WriteSettings(3, mix);
  const auto names = WriteChromatograms("Анализ", 2, {std::begin(kNaturalGas), std::end(kNaturalGas)}, 9, 10, mix);

  vestra::CalcResult r;
  ComputeCalculation(names, r);
  if (HasFatalFailure()) return;
  ASSERT_EQ(r.lines.size(), std::size(kNaturalGas));

  StartMainProgram();
  SelectAndRun(2);
  const std::string xls = SaveFromWindow(kFormatTable, "calc3.xls", "save-dialog.png");
  ASSERT_TRUE(std::filesystem::exists(xls));
  xlstest::ProtocolView v;
  std::string failure;
  ASSERT_TRUE(v.Load(xls, &failure)) << failure;
  ASSERT_EQ(v.sheets, (std::vector<std::string>{"Исходные данные", "М-МВИ-268-13", "31369-2008"}));
  EXPECT_EQ(v.Cell(1, 1, 0), "text Расчет по М-МВИ-268-13");

  // The source data of both analyses follow their title.
  int sourceRow = -1;
  for (int row = 0; row <= v.LastRow(0); ++row)
    if (v.Cell(0, row, 0) == "text Исходные данные") sourceRow = row + 2;
  ASSERT_GE(sourceRow, 0);
  EXPECT_EQ(v.Cell(0, 7, 1), "text Анализ_1.chr");
  EXPECT_EQ(v.Cell(0, 8, 1), "text Анализ_2.chr");

  // The composition: name, mole fraction, its expanded uncertainty, the
  // range and its norm.
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    const INFORM_REPORT_CALC_ONECOMP& l = r.lines[i];
    SCOPED_TRACE(T(l.Calc_szNameComp));
    const int row = 6 + static_cast<int>(i);
    EXPECT_EQ(v.Cell(1, row, 0), "text " + T(l.Calc_szNameComp));
    EXPECT_TRUE(CellHolds(v.Cell(1, row, 2), T(l.Calc_szConc)));
    ASSERT_NE(T(l.Calc_szExpandError), "");
    EXPECT_TRUE(CellHolds(v.Cell(1, row, 3), T(l.Calc_szExpandError)));
    EXPECT_TRUE(CellHolds(v.Cell(1, row, 4), T(l.Calc_szDivergence)));
    EXPECT_TRUE(CellHolds(v.Cell(1, row, 5), T(l.Calc_szNormDivergence)));
    const int src = sourceRow + static_cast<int>(i);
    EXPECT_EQ(v.Cell(0, src, 0), "text " + T(l.Calc_szNameComp));
    EXPECT_TRUE(CellHolds(v.Cell(0, src, 2), T(l.Calc_szConcBegin1)));
    EXPECT_TRUE(CellHolds(v.Cell(0, src, 3), T(l.Calc_szConcBegin2)));
    // The composition by GOST 31369-2008: molar, volume and mass fractions.
    const int gost = 9 + static_cast<int>(i);
    EXPECT_EQ(v.Cell(2, gost, 0), "text " + T(l.Calc_szNameComp));
    EXPECT_TRUE(CellHolds(v.Cell(2, gost, 1), T(l.Calc_szConcMol)));
    EXPECT_TRUE(CellHolds(v.Cell(2, gost, 2), T(l.Calc_szConcVol)));
    EXPECT_TRUE(CellHolds(v.Cell(2, gost, 3), T(l.Calc_szConcMas)));
  }

  // Every property row: its label, value in B and expanded uncertainty in D.
  struct Prop {
    const char* label;
    const INFORM_REPORT_PARAM_ROW* row;
  };
  const INFORM_REPORT_PARAM& p = r.param[0];
  const INFORM_REPORT_PARAM_KCAL& k = r.kcal[0];
  const char* const kLabels[] = {
      "Молярная теплота сгорания высшая, кДж/моль", "Молярная теплота сгорания низшая, кДж/моль",
      "Массовая теплота сгорания высшая, МДж/кг",   "Массовая теплота сгорания низшая, МДж/кг",
      "Объемная теплота сгорания высшая, МДж/м3",   "Объемная теплота сгорания низшая, МДж/м3",
      "Плотность относительная",                    "Плотность, кг/м3",
      "Число Воббе высшее, МДж/м3",                 "Число Воббе низшее, МДж/м3"};
  const char* const kKcal[] = {"Объемная теплота сгорания высшая, ккал/м3", "Объемная теплота сгорания низшая, ккал/м3",
                               "Число Воббе высшее, ккал/м3", "Число Воббе низшее, ккал/м3"};
  ASSERT_TRUE(r.header.bFlag_IdealGas);
  ASSERT_TRUE(k.bFlag_Kcal);
  std::vector<Prop> props = {{"Молярная масса, г/моль", &p.Rows[0]}, {"Коэффициент сжимаемости", &p.Rows[1]}};
  std::vector<Prop> ideal, real;
  for (int i = 0; i < 10; ++i) ideal.push_back({kLabels[i], &p.Rows[2 + i]});
  for (int i = 0; i < 4; ++i) ideal.push_back({kKcal[i], &k.Rows[i]});
  for (int i = 0; i < 10; ++i) real.push_back({kLabels[i], &p.Rows[12 + i]});
  for (int i = 0; i < 4; ++i) real.push_back({kKcal[i], &k.Rows[4 + i]});
  // Rows found by the titles of their blocks.
  int idealRow = -1, realRow = -1, massRow = -1;
  for (int row = 0; row <= v.LastRow(2); ++row) {
    if (v.Cell(2, row, 0) == "text Идеальный газ") idealRow = row + 1;
    if (v.Cell(2, row, 0) == "text Реальный газ") realRow = row + 1;
    if (v.Cell(2, row, 0) == "text Молярная масса, г/моль") massRow = row;
  }
  ASSERT_GE(idealRow, 0);
  ASSERT_GE(realRow, 0);
  ASSERT_GE(massRow, 0);
  EXPECT_EQ(v.Cell(2, massRow - 2, 3), "text Расширенная\\nабс. неопред.%");
  int uncertainties = 0;
  const auto check = [&](const std::vector<Prop>& block, int first) {
    for (std::size_t i = 0; i < block.size(); ++i) {
      const int row = first + static_cast<int>(i);
      SCOPED_TRACE(block[i].label);
      EXPECT_EQ(v.Cell(2, row, 0), std::string("text ") + block[i].label);
      EXPECT_TRUE(CellHolds(v.Cell(2, row, 1), T(block[i].row->szValue[0])));
      EXPECT_TRUE(CellHolds(v.Cell(2, row, 2), T(block[i].row->szValue[1])));
      EXPECT_TRUE(CellHolds(v.Cell(2, row, 3), T(block[i].row->szValue[2])));
      if (!std::isnan(NumberOf(T(block[i].row->szValue[2])))) ++uncertainties;
    }
  };
  check(props, massRow);
  check(ideal, idealRow);
  check(real, realRow);
  // The method computes an uncertainty for its properties: the column is
  // not empty.
  EXPECT_GE(uncertainties, 10);

  // The save is journalled and its name and format kept for the next save.
  CloseMainProgram();
  SYSSTATE_ALL after{};
  vestra::LoadSettingsFile(after, home_.File(vestra::kSettingsFileName));
  EXPECT_EQ(after.Chrom[0].SaveFormat, kFormatTable);
}

// A calculation by МИ 01.11.30 saved as PDF: the protocol shows the method's
// title and every value of the composition (the uncertainties with their
// "±"), the source data of both analyses and the real-gas properties.
TEST_F(WindowSave, Method0CalculationReportAsPdf) {
  const std::string mix = home_.File("mix.grd");
  WriteSettings(0, mix);
  const std::vector<Comp> gas(std::begin(kAssociatedGas), std::end(kAssociatedGas));
  const auto names = WriteChromatograms("analysis", 2, gas, 8, 3, mix);

  vestra::CalcResult r;
  ComputeCalculation(names, r);
  if (HasFatalFailure()) return;
  ASSERT_EQ(r.lines.size(), gas.size());
  ASSERT_TRUE(r.header.bFlag_CompMethod && r.header.bFlag_SourceData && r.header.bFlag_Comp31369);

  StartMainProgram();
  SelectAndRun(2);
  const std::string pdf = SaveFromWindow(kFormatPdf, "calc0.pdf");
  ASSERT_TRUE(std::filesystem::exists(pdf));
  const std::string text = PdfText(pdf);
  const std::vector<std::string> lines = Lines(text);
  EXPECT_TRUE(HasRow(lines, "Расчёт по МИ 01.11.30", {})) << text;
  EXPECT_TRUE(HasRow(lines, "Оператор: Иванов", {})) << text;
  EXPECT_TRUE(HasRow(lines, "analysis_1.chr", {})) << text;
  EXPECT_TRUE(HasRow(lines, "analysis_2.chr", {})) << text;
  for (const INFORM_REPORT_CALC_ONECOMP& l : r.lines) {
    const std::string name = T(l.Calc_szNameComp);
    SCOPED_TRACE(name);
    EXPECT_EQ(T(l.Calc_szExpandError).rfind("±", 0), 0u) << T(l.Calc_szExpandError);
    EXPECT_TRUE(HasRow(lines, name, {T(l.Calc_szConc), T(l.Calc_szExpandError)})) << text;
    EXPECT_TRUE(HasRow(lines, name, {T(l.Calc_szConcBegin1), T(l.Calc_szConcBegin2)})) << text;
    EXPECT_TRUE(HasRow(lines, name, {T(l.Calc_szConcMol), T(l.Calc_szConcVol), T(l.Calc_szConcMas)})) << text;
  }
  // Real-gas calorific values: the value and its uncertainty.
  const char* realLabels[] = {"Молярная теплота сгорания высшая, кДж/моль",
                              "Молярная теплота сгорания низшая, кДж/моль"};
  for (int i = 0; i < 2; ++i) {
    const INFORM_REPORT_PARAM_ROW& row = r.param[0].Rows[12 + i];
    ASSERT_NE(T(row.szValue[0]), "");
    EXPECT_TRUE(HasRow(lines, realLabels[i], {T(row.szValue[0]), T(row.szValue[2])})) << text;
  }
}

// With passports switched on, the calculation tab saves the quality
// passport: its number, and every line of the result numbered on.
TEST_F(WindowSave, Method0PassportAsPdf) {
  const std::string mix = home_.File("mix.grd");
  WriteSettings(0, mix);
  settings_.Chrom[0].PrintPasport = 1;
  settings_.Chrom[0].TypePasport = 4;
  ASSERT_TRUE(vestra::SaveSettingsFile(settings_, home_.File(vestra::kSettingsFileName)));
  const std::vector<Comp> gas(std::begin(kAssociatedGas), std::end(kAssociatedGas));
  const auto names = WriteChromatograms("analysis", 2, gas, 8, 3, mix, "iNumPasport=317\n");
  vestra::CalcResult r;
  ComputeCalculation(names, r);
  if (HasFatalFailure()) return;
  ASSERT_EQ(r.lines.size(), gas.size());
  ASSERT_EQ(r.header.iNumPasport, 317);

  StartMainProgram();
  SelectAndRun(2);
  const std::string pdf = SaveFromWindow(kFormatPdf, "passport0.pdf");
  ASSERT_TRUE(std::filesystem::exists(pdf));
  const std::string text = PdfText(pdf);
  const std::vector<std::string> lines = Lines(text);
  EXPECT_TRUE(HasRow(lines, "ЛАБОРАТОРНЫХ ИССЛЕДОВАНИЙ", {})) << text;
  EXPECT_TRUE(HasRow(lines, "ПРОТОКОЛ №", {"317"}) || HasRow(lines, "Протокол №", {"317"})) << text;
  int n = 0;
  for (const INFORM_REPORT_CALC_ONECOMP& l : r.lines) {
    ++n;
    SCOPED_TRACE(T(l.Calc_szNameComp));
    EXPECT_TRUE(HasRow(lines, std::to_string(n), {T(l.Calc_szNameComp), T(l.Calc_szConc)})) << text;
  }
  EXPECT_FALSE(HasRow(lines, "Расчёт по", {}));  // the passport alone, no protocol page
}

// A save that cannot be written: the printing program shows the operator
// "Ошибка записи файла" in an error box, and once it is closed the main
// program is not left busy: the next save is written.
TEST_F(WindowSave, FailedSaveIsShownAndTheNextSaveWorks) {
  const std::string mix = home_.File("mix.grd");
  WriteSettings(3, mix);
  WriteChromatograms("Анализ", 2, {std::begin(kNaturalGas), std::end(kNaturalGas)}, 9, 10, mix);
  { std::ofstream(out_ + "/not-a-folder") << "x"; }

  StartMainProgram();
  SelectAndRun(2);
  ASSERT_TRUE(AskSave(kFormatTable, out_ + "/not-a-folder/calc3.xls", {}));
  WindowPlace box;
  ASSERT_TRUE(testsupport::FindWindow("Ошибка", 0, testsupport::kEventWaitSeconds, box))
      << "нет окна с ошибкой записи\n" << Log();
  if (!shots_.empty() && testsupport::AwaitDrawn(box.id)) testsupport::Screenshot(shots_ + "/save-error.png", box.id);
  // Its one button, "OK", at the lower right.
  testsupport::Click(box.x + box.width - 50, box.y + box.height - 25);
  testsupport::WaitUntil([&] { return !PrintProgramRunsFor(mainPid_); });
  ASSERT_FALSE(PrintProgramRunsFor(mainPid_)) << "программа печати не завершилась после ошибки";
  EXPECT_FALSE(std::filesystem::exists(out_ + "/not-a-folder/calc3.xls"));

  const std::string xls = SaveFromWindow(kFormatTable, "calc3.xls");
  EXPECT_TRUE(std::filesystem::exists(xls));
  // The journal: the failed save is followed by its box's text, the one
  // that worked stands alone.
  CloseMainProgram();
  const std::string bad = out_ + "/not-a-folder/calc3.xls";
  EXPECT_EQ(Journal(vestra::ek_SAVE), (std::vector<std::string>{bad, "Ошибка записи файла " + bad, xls}));
}

// Calibration control by МИ 01.11.30 saved as PDF: every component line's
// values and the verdict as the control computed them.
TEST_F(WindowSave, Method0CalibrationControlAsPdf) {
  const std::string mix = home_.File("mix.grd");
  const std::vector<Comp> gas(std::begin(kAssociatedGas), std::end(kAssociatedGas));
  WriteMixture(mix, gas);
  WriteSettings(0, mix);
  // Method 0 checks its calibration on an analysis of the mixture (a
  // chromatogram without the calibration flag).
  const auto names = WriteChromatograms("grad", 1, gas, 8, 3, mix);

  TakeSettingsIntoEngine();
  chrom_.SelGrad[0] = 0;
  chrom_.SelCountGrad = 1;
  shell_.SetChromFiles(vestra::ChromList::Grad, names);
  const int32_t verdict = vestra::RunControlGrad();
  ASSERT_TRUE(verdict == vestra::kControlDone || verdict == vestra::kControlPositive)
      << Cp1251ToUtf8(vestra::LastErrorText);
  vestra::GradResult r;
  ASSERT_TRUE(vestra::ReadGradResult(vestra::GradReportStream, r));
  ASSERT_FALSE(r.lines.empty());

  StartMainProgram();
  ShowTab(kGradTabX);
  SelectAndRun(1);
  const std::string pdf = SaveFromWindow(kFormatPdf, "grad0.pdf");
  ASSERT_TRUE(std::filesystem::exists(pdf));
  const std::string text = PdfText(pdf);
  const std::vector<std::string> lines = Lines(text);
  EXPECT_TRUE(HasRow(lines, "Контроль градуировки по МИ 01.11.30", {})) << text;
  EXPECT_TRUE(HasRow(lines, "grad_1.chr", {"13.12.2026", "09:10:00"})) << text;
  EXPECT_TRUE(HasRow(lines, "Комментарии:", {"Комментарий", "градуировки"})) << text;
  const std::string verdictText = T(r.header.szResult);
  ASSERT_NE(verdictText, "");
  EXPECT_TRUE(HasRow(lines, verdictText, {})) << verdictText << "\n" << text;
  for (const INFORM_REPORT_GRAD_ONECOMP& l : r.lines) {
    const std::string name = T(l.szNameComp);
    SCOPED_TRACE(name);
    std::vector<std::string> values = {T(l.szConcMiddle), T(l.szConcSKO), T(l.szConcRelSKO), T(l.szNorm)};
    values.erase(std::remove(values.begin(), values.end(), std::string()), values.end());
    ASSERT_FALSE(values.empty());
    EXPECT_TRUE(HasRow(lines, name, values)) << text;
  }
}

// The associated gas a little off: a second analysis of it.
const std::vector<Comp> kSecondAnalysis = {{"Метан", "54,6"},        {"Этан", "20,3"}, {"Пропан", "15,1"},         {"н-Бутан", "4"},
                                           {"2-Метилпропан", "3"}, {"Азот", "2"},    {"Диоксид углерода", "1"}};

// The values of a component line that the report shows, the empty ones
// left out.
std::vector<std::string> Present(std::vector<std::string> values) {
  values.erase(std::remove(values.begin(), values.end(), std::string()), values.end());
  return values;
}

// Measurement quality control by МИ 01.11.30 of two analyses of the
// mixture saved as PDF: the check mixture, every component line (result,
// mixture value, difference and its norm; the source values of both
// analyses) and the verdict as the control computed them.
TEST_F(WindowSave, Method0QualityControlAsPdf) {
  const std::string mix = home_.File("mix.grd");
  const std::vector<Comp> gas(std::begin(kAssociatedGas), std::end(kAssociatedGas));
  WriteMixture(mix, gas);
  WriteSettings(0, mix);
  const auto names = WriteChromatograms("quality", 2, gas, 8, 3, mix);
  // The second analysis differs a little: the lines show differences.
  testsupport::WriteChromFixture(chroms_ + "/" + names[1], Describe(kSecondAnalysis, "13.12.2026 09:11:00", 8, 3, mix, {}));
  ComputeTwoAnalysisControl(true, names);
  if (HasFatalFailure()) return;
  vestra::AccuracyResult r;
  ASSERT_TRUE(vestra::ReadAccuracyResult(vestra::AccuracyReportStream, r));
  ASSERT_FALSE(r.lines.empty());

  StartMainProgram();
  ShowTab(kAccuracyTabX);
  SelectAndRun(2);
  const std::string pdf = SaveFromWindow(kFormatPdf, "quality0.pdf");
  ASSERT_TRUE(std::filesystem::exists(pdf));
  const std::string text = PdfText(pdf);
  const std::vector<std::string> lines = Lines(text);
  EXPECT_TRUE(HasRow(lines, "Контроль качества измерений по МИ 01.11.30", {})) << text;
  EXPECT_TRUE(HasRow(lines, "quality_1.chr", {"13.12.2026", "09:10:00"})) << text;
  EXPECT_TRUE(HasRow(lines, "quality_2.chr", {"13.12.2026", "09:11:00"})) << text;
  EXPECT_TRUE(HasRow(lines, "Поверочная газовая смесь", {T(r.header.szNameFileGrad)})) << text;
  const std::string verdictText = T(r.header.szResult);
  ASSERT_NE(verdictText, "");
  EXPECT_TRUE(HasRow(lines, verdictText, {})) << verdictText << "\n" << text;
  for (const INFORM_REPORT_ACCURACY_ONECOMP& l : r.lines) {
    const std::string name = T(l.szNameComp);
    SCOPED_TRACE(name);
    const auto values = Present({T(l.szConc), T(l.szControlConc), T(l.szDivergence), T(l.szNormDivergence)});
    ASSERT_FALSE(values.empty());
    EXPECT_TRUE(HasRow(lines, name, values)) << text;
    EXPECT_TRUE(HasRow(lines, name, Present({T(l.szConcBegin1), T(l.szConcBegin2)}))) << text;
  }
}

// Measurement acceptability control by МИ 01.11.30 of two analyses saved
// as PDF: every component line (both analyses, their difference and its
// norm) and the verdict as the control computed them.
TEST_F(WindowSave, Method0AcceptabilityControlAsPdf) {
  const std::string mix = home_.File("mix.grd");
  const std::vector<Comp> gas(std::begin(kAssociatedGas), std::end(kAssociatedGas));
  WriteMixture(mix, gas);
  WriteSettings(0, mix);
  const auto names = WriteChromatograms("accept", 2, gas, 8, 3, mix);
  // The second analysis differs a little: the lines show differences.
  testsupport::WriteChromFixture(chroms_ + "/" + names[1], Describe(kSecondAnalysis, "13.12.2026 09:11:00", 8, 3, mix, {}));
  ComputeTwoAnalysisControl(false, names);
  if (HasFatalFailure()) return;
  vestra::ControlCorrectResult r;
  ASSERT_TRUE(vestra::ReadControlResult(vestra::ControlReportStream, r));
  ASSERT_FALSE(r.lines.empty());

  StartMainProgram();
  ShowTab(kControlTabX);
  SelectAndRun(2);
  const std::string pdf = SaveFromWindow(kFormatPdf, "accept0.pdf");
  ASSERT_TRUE(std::filesystem::exists(pdf));
  const std::string text = PdfText(pdf);
  const std::vector<std::string> lines = Lines(text);
  EXPECT_TRUE(HasRow(lines, "Контроль приемлимости измерений по МИ 01.11.30", {})) << text;
  EXPECT_TRUE(HasRow(lines, "accept_1.chr", {"13.12.2026", "09:10:00"})) << text;
  EXPECT_TRUE(HasRow(lines, "accept_2.chr", {"13.12.2026", "09:11:00"})) << text;
  const std::string verdictText = T(r.header.szResult);
  ASSERT_NE(verdictText, "");
  EXPECT_TRUE(HasRow(lines, verdictText, {})) << verdictText << "\n" << text;
  for (const INFORM_REPORT_CONTROL_ONECOMP& l : r.lines) {
    const std::string name = T(l.szNameComp);
    SCOPED_TRACE(name);
    const auto values = Present({T(l.szConcBegin1), T(l.szConcBegin2), T(l.szDivergence), T(l.szNormDivergence)});
    ASSERT_FALSE(values.empty());
    EXPECT_TRUE(HasRow(lines, name, values)) << text;
  }
}

}  // namespace
