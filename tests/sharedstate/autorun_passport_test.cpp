// The quality passport that the automatic run prints after a computed
// analysis: which runs print it, the journal entry of kind 5 with the
// hand-over's failure text, and the block that keeps the run's own outcome.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/fixedtext.h"
#include "engine/globals.h"
#include "engine/shellglobals.h"
#include "sharedstate/gaschrom.h"
#include "sharedstate/player.h"
#include "shell/core/autorun.h"
#include "shell/core/chromshared.h"
#include "shell/core/commandline.h"
#include "shell/core/journal.h"
#include "shell/core/settings.h"
#include "sharedstate/runjournal.h"
#include "support/sharedblock.h"
#include "support/tempfolder.h"
#include "tools/chromsim/chromdesc.h"

namespace vestra {
namespace {

int32_t Positive() { return 2; }
int32_t Negative() { return 1; }
int32_t Fails() {
  LastErrorText = W("Отказ расчета");
  return 0;
}

const std::string kPassport = "Печать паспорта качества. ";

class AutoRunPassport : public InProcessRunTest {
 protected:
  void SetUp() override {
    InProcessRunTest::SetUp();
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("XDG_RUNTIME_DIR", root_.Folder().c_str(), 1);
  }

  void Settings(int method, bool autoPassport) {
    SYSSTATE_ALL rec{};
    const std::string settings = Home() + "/" + kSettingsFileName;
    LoadSettingsFile(rec, settings);
    rec.General.TypeCalc = static_cast<uint8_t>(method);
    rec.Chrom[0].AutoPrintPasport = autoPassport ? 1 : 0;
    ASSERT_TRUE(SaveSettingsFile(rec, settings));
  }
  void Make(const std::string& name, const Chrom& c) {
    const std::string desc = root_.File(name + ".txt");
    std::ofstream(desc) << Describe(c);
    std::string error;
    EXPECT_TRUE(chromsim::MakeChromFile(desc, Path(name), error)) << error;
  }
  void Run(const std::string& keys, int32_t (*calc)()) {
    ResetEngineGlobals();
    SettingsRecord = SYSSTATE_ALL{};
    ParseCommandLine(keys + "/F=" + Path("a2.chr"));
    AutoRunDrivers drivers = DefaultAutoRunDrivers();
    drivers.calc = calc;
    ::testing::internal::CaptureStderr();
    RunAfterAnalysis(drivers);
    errors_ = ::testing::internal::GetCapturedStderr();
  }
  // Journal entries of kind 5 (printing), texts in UTF-8.
  std::vector<std::string> PrintEntries() const {
    std::vector<std::string> out;
    for (const TChromEvent& e : ReadRunJournal(Home())) {
      if (e.Kind == 5) out.push_back(e.Text);
    }
    return out;
  }

  std::string errors_;
};

// Methods 0, 1, 6, 7, 8 with the instrument's choice and "/R", and only
// after a result; the printing program cannot be started here.
TEST_F(AutoRunPassport, WhichRunsPrintIt) {
  struct Case {
    const char* what;
    int method;
    bool autoPassport;
    const char* keys;
    int32_t (*calc)();
    bool printed;
  } cases[] = {
      {"method 0, positive", 0, true, "/R ", Positive, true},
      {"method 8, negative", 8, true, "/R ", Negative, true},
      {"method 7", 7, true, "/R ", Positive, true},
      {"method 3 has no passport", 3, true, "/R ", Positive, false},
      {"method 2 has no passport", 2, true, "/R ", Positive, false},
      {"not chosen", 0, false, "/R ", Positive, false},
      {"without /R", 0, true, "", Positive, false},
      {"failed calculation", 0, true, "/R ", Fails, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Home());
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
    std::filesystem::create_directories(Home());
    Settings(c.method, c.autoPassport);
    Make("a1.chr", {.time = "13.12.2026 11:20:00", .gasType = c.method == 3 ? 9 : 8});
    Make("a2.chr", {.time = "13.12.2026 12:00:00", .gasType = c.method == 3 ? 9 : 8});
    TestSharedBlock block;
    ASSERT_TRUE(block.ok());
    Run(c.keys, c.calc);
    const auto* state = reinterpret_cast<const SHARED_CHROM_STATE*>(block.bytes());
    const std::vector<std::string> printed = PrintEntries();
    if (c.printed) {
      ASSERT_EQ(printed.size(), 1u);
      // No printing program in the program folder: the hand-over's text.
      EXPECT_EQ(printed[0], kPassport + "Не найдена программа печати - CorvanixPrintVestra");
      // The block keeps the run's own outcome.
      EXPECT_EQ(state->iRunState[0], c.calc == Negative ? 1 : 2);
      EXPECT_EQ(FieldText(state->szRunMessage[0]), "");
    } else {
      EXPECT_TRUE(printed.empty()) << printed.front();
    }
  }
}

// With the real printing program: where a printer takes the job the entry
// says only that the passport was printed; where none can print, the
// hand-over's failure text follows. Never a box, and the run's outcome in
// the block stays as it was.
TEST_F(AutoRunPassport, FailedHandOverIsJournalled) {
  const std::string program = std::string(VESTRA_BINARY_DIR) + "/bin/CorvanixPrintVestra";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "the printing program is not built";
  std::filesystem::create_symlink(program, Home() + "/CorvanixPrintVestra");
  Settings(0, true);
  Make("a1.chr", {.time = "13.12.2026 11:20:00", .gasType = 8});
  Make("a2.chr", {.time = "13.12.2026 12:00:00", .gasType = 8});
  TestSharedBlock block;
  ASSERT_TRUE(block.ok());
  Run("/R ", Positive);
  const auto* state = reinterpret_cast<const SHARED_CHROM_STATE*>(block.bytes());
  EXPECT_EQ(state->iRunState[0], 2);
  const std::vector<std::string> printed = PrintEntries();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_TRUE(printed[0] == kPassport || printed[0] == kPassport + "Ошибка программы печати - повторите попытку")
      << printed[0];
}

}  // namespace
}  // namespace vestra
