// The window demo's control sets (scripts/make-window-demo.sh) through the
// real control drivers with the settings the demo writes: every control of
// М-МВИ-268-13 gives the verdict that the README promises for its passing
// and its failing set, for the reason the README gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/controlreport.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/settingsfile.h"
#include "common/sysstate.h"
#include "engine/controldriver.h"
#include "engine/globals.h"
#include "engine/shellglobals.h"
#include "driverstate.h"
#include "support/fakeshellport.h"
#include "support/tempfolder.h"

namespace {

using vestra::ChromList;
using vestra::Cp1251ToUtf8;
using vestra::FieldText;

// Each value picks a control driver in Run, together with its chromatogram list, its selection
// fields in the chromatogram state and its report reader.
enum class Op { Grad, Accuracy, FirstGrad, StabGrad };

// The verdict of a report header, its remarks (the message slots, joined)
// and the components whose line carries an out-of-norm flag.
struct Verdict {
  // Taken from the header's bFlag_Correct being nonzero; the cases expect it set exactly when the
  // verdict text is the negative one.
  bool negative = false;
  std::string text;
  std::string remarks;
  std::string flagged;
};

// Works for any result whose header has bFlag_Correct, szResult and szMessage and whose lines have
// szNameComp; the CP1251 fields become UTF-8. Every message slot adds its text and a newline,
// blank slots too, so cases match remarks by substring. Each flagged name is followed by a space:
// one flagged line "Пропан" gives "Пропан ".
template <typename Result, typename Flagged>
Verdict VerdictOf(const Result& r, Flagged flagged) {
  Verdict v{r.header.bFlag_Correct != 0, Cp1251ToUtf8(FieldText(r.header.szResult)), {}, {}};
  for (const auto& m : r.header.szMessage) v.remarks += Cp1251ToUtf8(FieldText(m)) + "\n";
  for (const auto& line : r.lines)
    if (flagged(line)) v.flagged += Cp1251ToUtf8(FieldText(line.szNameComp)) + " ";
  return v;
}

// SetUp builds the demo home with the script, loads its settings into rec_, points
// CurrentChromState at rec_.Chrom[0] and starts a method-3 window run; TearDown clears that
// pointer and the other globals before rec_ goes away.
class DemoControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = tmp_.File("demo");
    const std::string cmd = std::string("'") + VESTRA_SOURCE_DIR + "/scripts/make-window-demo.sh' '" +
                            VESTRA_BINARY_DIR + "' '" + home_ + "' >/dev/null";
    // The script's output is discarded, so a nonzero exit reports only the command that was run.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const vestra::SettingsLoadResult loaded = vestra::LoadSettingsFile(rec_, home_ + "/" + vestra::kSettingsFileName);
    // A reset, damaged or newly created settings file would mean the script's settings were not
    // the ones loaded.
    ASSERT_FALSE(loaded.reset || loaded.damaged || loaded.created);
    ASSERT_EQ(rec_.General.TypeCalc, 3);
    // Run writes its selections into this same element of rec_.
    vestra::CurrentChromState = &rec_.Chrom[0];
    drivertest::SetMethod(3);
    drivertest::StartWindowRun();
  }
  void TearDown() override { drivertest::ResetDriverState(); }

  // Selects `names` (all of the tab's list) and runs the control; the
  // verdict is the one of the report header.
  Verdict Run(Op op, const std::vector<std::string>& names) {
    SYSSTATE_CHROM& c = rec_.Chrom[0];
    // Defaults fit Op::Grad, whose switch case changes nothing.
    ChromList list = ChromList::Grad;
    // The record is packed: its fields are written byte-wise.
    void* sel = c.SelGrad;
    void* count = &c.SelCountGrad;
    switch (op) {
      case Op::Grad: break;
      case Op::Accuracy: list = ChromList::Accuracy; sel = c.SelAccuracy; count = &c.SelCountAccuracy; break;
      case Op::FirstGrad: list = ChromList::Control; sel = c.SelControl; count = &c.SelCountControl; break;
      case Op::StabGrad: list = ChromList::StabGrad; sel = c.SelStabGrad; count = &c.SelCountStabGrad; break;
    }
    shell_.SetChromFiles(list, names);
    // Indexes 0..n-1 select every file just handed to the shell, in order; the rest of the array
    // stays zero.
    int32_t indexes[kSavedSelections] = {};
    for (std::size_t i = 0; i < names.size(); ++i) indexes[i] = static_cast<int32_t>(i);
    // The whole array is copied, so selections left from an earlier case are overwritten too.
    std::memcpy(sel, indexes, sizeof indexes);
    const int32_t n = static_cast<int32_t>(names.size());
    std::memcpy(count, &n, sizeof n);
    // Cleared so that the failure message below shows only this run's error text.
    vestra::LastErrorText.clear();
    int32_t result = vestra::kControlFailed;
    Verdict v;
    switch (op) {
      case Op::Grad: {
        result = vestra::RunControlGrad();
        vestra::GradResult r;
        // The report is read only when the driver did not fail; a failed read leaves v at its
        // defaults, which the case checks then reject.
        if (result != vestra::kControlFailed && vestra::ReadGradResult(vestra::GradReportStream, r))
          v = VerdictOf(r, [](const auto& l) {
            return l.bFlag_SelectRelSKO || l.bFlag_SelectRangeArea || l.bFlag_GradMolRange;
          });
        // The calibration control returns its verdict as well.
        if (result != vestra::kControlFailed) {
          // The return code must agree with the header: kControlDone for a negative verdict,
          // kControlPositive otherwise.
          EXPECT_EQ(result, v.negative ? vestra::kControlDone : vestra::kControlPositive);
        }
        break;
      }
      case Op::Accuracy: {
        result = vestra::RunControlAccuracy();
        vestra::AccuracyResult r;
        if (result != vestra::kControlFailed && vestra::ReadAccuracyResult(vestra::AccuracyReportStream, r)) {
          v = VerdictOf(r, [](const auto& l) {
            return l.bFlag_NormConc || l.bFlag_NormControlConc || l.bFlag_NormDivergence;
          });
          // Trueness reports carry a second set of message slots, appended after the first.
          for (const auto& m : r.header.szMessage2) v.remarks += Cp1251ToUtf8(FieldText(m)) + "\n";
        }
        break;
      }
      case Op::FirstGrad: {
        result = vestra::RunControlFirstGrad();
        vestra::FirstGradResult r;
        if (result != vestra::kControlFailed && vestra::ReadFirstGradResult(vestra::FirstGradReportStream, r))
          v = VerdictOf(r, [](const auto& l) {
            return l.bFlag_SelectRelSKO1 || l.bFlag_SelectRelSKO2 || l.bFlag_GradMolRange1 || l.bFlag_GradMolRange2;
          });
        break;
      }
      case Op::StabGrad: {
        result = vestra::RunControlStabGrad();
        vestra::StabGradResult r;
        if (result != vestra::kControlFailed && vestra::ReadStabGradResult(vestra::StabGradReportStream, r))
          v = VerdictOf(r, [](const auto& l) { return l.bFlag_RelRange != 0; });
        break;
      }
    }
    EXPECT_NE(result, vestra::kControlFailed) << Cp1251ToUtf8(vestra::LastErrorText);
    // Every control must finish without posting any message through the fake shell port.
    EXPECT_TRUE(shell_.messages.empty());
    return v;
  }

  vestra::TempFolder tmp_;
  vestra::FakeShellPort shell_;
  SYSSTATE_ALL rec_{};
  std::string home_;
};

// Numbering starts at 1: Numbered("Годная_", 2) gives Годная_1.chr and Годная_2.chr.
std::vector<std::string> Numbered(const std::string& stem, int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back(stem + std::to_string(i) + ".chr");
  return out;
}

// Five chromatograms of the first set followed by five of the second, from prefix_ГСО1_1.chr to
// prefix_ГСО2_5.chr.
std::vector<std::string> FirstGradSet(const std::string& prefix) {
  std::vector<std::string> out = Numbered(prefix + "_ГСО1_", 5);
  for (const std::string& n : Numbered(prefix + "_ГСО2_", 5)) out.push_back(n);
  return out;
}

// All cases share one fixture; each Run sets its own list, selections and count, so a case does
// not depend on the one before it.
TEST_F(DemoControlsTest, EachControlHasAPassingAndAFailingSet) {
  const struct Case {
    const char* what;
    Op op;
    std::vector<std::string> names;
    bool negative;
    const char* verdict;
    const char* remark;   // a remark the report holds ("" for none asked)
    const char* flagged;  // the components flagged out of norm
  } cases[] = {
      {"calibration, passing", Op::Grad, Numbered("Градуировка_годная_", 3), false,
       "Результат контроля градуировки удовлетворяет требованиям нормативов", "", ""},
      {"calibration, failing", Op::Grad, Numbered("Градуировка_", 3), true,
       "Результат контроля градуировки не удовлетворяет требованиям нормативов",
       "Не соответствуют диапазону градуировки молярной доли компоненты ГСО: Азот\n", ""},
      {"trueness, passing", Op::Accuracy, Numbered("Годная_", 2), false,
       "Результат контроля правильности измерений удовлетворяет требованиям нормативов", "", ""},
      {"trueness, failing", Op::Accuracy, Numbered("Негодная_", 2), true,
       "Результат контроля правильности измерений не удовлетворяет требованиям нормативов",
       "Отсутствует градуировка для компонентов: Азот\n", ""},
      {"first calibration, passing", Op::FirstGrad, FirstGradSet("Годная"), false,
       "Результат контроля первичной градуировки удовлетворяет требованиям нормативов", "", ""},
      {"first calibration, failing", Op::FirstGrad, FirstGradSet("Негодная"), true,
       "Результат контроля первичной градуировки не удовлетворяет требованиям нормативов", "", "Пропан "},
      {"stability, passing", Op::StabGrad, {"Годная.chr"}, false,
       "Результат контроля стабильности градуировки удовлетворяет требованиям нормативов", "", ""},
      {"stability, failing", Op::StabGrad, {"Негодная.chr"}, true,
       "Результат контроля стабильности градуировки не удовлетворяет требованиям нормативов", "", "Пропан "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Verdict v = Run(c.op, c.names);
    EXPECT_EQ(v.negative, c.negative);
    EXPECT_EQ(v.text, c.verdict);
    // find("") returns 0, so a case that asks for no remark accepts any remarks.
    EXPECT_NE(v.remarks.find(c.remark), std::string::npos) << v.remarks;
    // The flagged list must match exactly: the passing sets flag nothing, and the failing
    // first-calibration and stability sets flag only Пропан.
    EXPECT_EQ(v.flagged, c.flagged);
  }
}

}  // namespace
