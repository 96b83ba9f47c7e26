// The real main window on a virtual display and chromatograms that another
// program holds (an exclusive flock, as `flock -x file sleep ...` takes it).
// The bound of a lock wait is set far beyond the tests' own waits, so a
// window that waited for a held file would fail them: the window appears
// while the files it was started with selected are still held, a click on a
// held row leaves it answering the next key, and while F9 waits for a held
// pair it keeps drawing (its status bar changes) until the files are let go
// and the calculation is done.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/sysstate.h"
#include "shell/core/journal.h"
#include "shell/core/settings.h"
#include "support/chromfixture.h"
#include "support/helptable.h"
#include "support/journalfiles.h"
#include "support/lockholder.h"
#include "support/tempfolder.h"
#include "support/windowprogram.h"
#include "support/xsession.h"
#include "tools/chromsim/grdfile.h"


namespace {

using testsupport::WindowPlace;
using vestra::helptable::ReadText;

// Whether another process holds the file's lock now.
bool StillHeld(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

class HeldChromWindow : public testsupport::VirtualDisplayTest {
 protected:
  void TearDown() override {
    if (mainPid_ > 0) {
      ::kill(mainPid_, SIGKILL);
      ::waitpid(mainPid_, nullptr, 0);
      mainPid_ = -1;
    }
    holders_.clear();
  }

  // The demo's two analyses, method 3 with the demo's gas mixture; the
  // calculation tab's saved selection: the first `selected` analyses.
  void Prepare(int selected) {
    const std::string mix = home_.File("mix.grd");
    std::string error;
    ASSERT_TRUE(vestra::chromsim::MakeMixFile(VESTRA_SOURCE_DIR "/demo/mixtures/calibration-mixture.txt", mix, error)) << error;
    for (int n = 1; n <= 2; ++n)
      testsupport::WriteChromFixture(Path(n), ReadText(VESTRA_SOURCE_DIR "/demo/sequence/analysis-" + std::to_string(n) + ".txt"));
    SYSSTATE_ALL settings{};
    const std::string path = home_.File(vestra::kSettingsFileName);
    vestra::LoadSettingsFile(settings, path);  // creates the file with the defaults
    settings.General.TypeCalc = 3;
    for (SYSSTATE_CHROM& c : settings.Chrom) {
      for (char* field : {c.FolderCalc, c.FolderGrad, c.FolderAccuracy, c.FolderControl, c.FolderStabGrad})
        vestra::SetFieldText(field, 260, vestra::Utf8ToCp1251(chroms_));
      vestra::SetFieldText(c.MixFile, 260, vestra::Utf8ToCp1251(mix));
      c.MixFileOn = 1;
      c.SelCountCalc = selected;
      c.SelCalc[0] = 0;
      c.SelCalc[1] = 1;
      c.ActivePage = 0;
    }
    ASSERT_TRUE(vestra::SaveSettingsFile(settings, path));
  }
  std::string Path(int n) const { return chroms_ + "/Анализ_" + std::to_string(n) + ".chr"; }

  void Hold(int n) {
    auto holder = std::make_unique<testsupport::LockHolder>(Path(n), [](int) {}, [](int) {});
    ASSERT_TRUE(holder->held());
    holders_[n] = std::move(holder);
  }

  // Starts the main program with a lock wait's bound of ten minutes; true
  // once its window is mapped.
  bool StartMainProgram() {
    mainPid_ = testsupport::SpawnMainProgram(VESTRA_MAIN_PROGRAM, home_.Folder(), log_,
                                             {"VESTRA_CHROM_LOCK_WAIT_MS=600000"});
    if (mainPid_ <= 0) return false;
    return testsupport::FindWindow("", mainPid_, testsupport::kEventWaitSeconds, main_);
  }

  // The pixels of the window's status bar (raw RGB).
  std::string StatusBarPixels() const {
    std::string out;
    testsupport::RunFor(10, {"import", "-window", main_.id, "-crop",
                             std::to_string(main_.width) + "x16+0+" + std::to_string(main_.height - 18), "rgb:-"},
                        &out);
    return out;
  }

  void Shot(const std::string& name) const {
    if (!shots_.empty()) testsupport::Screenshot(shots_ + "/" + name, main_.id);
  }

  // Selects the first `rows` chromatograms of the shown tab.
  void SelectRows(int rows) {
    ASSERT_EQ(testsupport::ClickIn(main_.id, main_.x + 60, main_.y + 127), "");
    for (int i = 1; i < rows; ++i) ASSERT_EQ(testsupport::KeysTo(main_.id, {"shift+Down"}), "");
  }

  std::vector<std::string> Journal(int kind) const {
    std::vector<std::string> out;
    for (const vestra::TChromEvent& ev : testsupport::ReadJournalFolder(home_.Folder() + "Journals_Vestra"))
      if (ev.Kind == kind) out.push_back(ev.Text);
    return out;
  }

  std::map<int, std::unique_ptr<testsupport::LockHolder>> holders_;
  pid_t mainPid_ = -1;
  WindowPlace main_;
};

// Started with one or both analyses saved as selected while another program
// holds them: the window appears with the files still held.
TEST_F(HeldChromWindow, AppearsWhileFilesSavedAsSelectedAreHeld) {
  for (const std::vector<int>& held : {std::vector<int>{1}, std::vector<int>{1, 2}}) {
    SCOPED_TRACE(held.size());
    TearDown();
    Prepare(2);
    for (int n : held) Hold(n);
    ASSERT_TRUE(StartMainProgram()) << "главное окно не появилось\n" << Log();
    for (int n : held) EXPECT_TRUE(StillHeld(Path(n))) << n;
    Shot("held-at-start-" + std::to_string(held.size()) + ".png");
  }
}

// A click that selects a held analysis: the window answers the next key (F1
// opens the help) while the file is still held.
TEST_F(HeldChromWindow, ClickOnAHeldRowLeavesTheWindowAnswering) {
  Prepare(0);
  ASSERT_TRUE(StartMainProgram()) << "главное окно не появилось\n" << Log();
  Hold(2);
  SelectRows(1);
  ASSERT_EQ(testsupport::KeysTo(main_.id, {"Down", "F1"}), "");
  WindowPlace help;
  EXPECT_TRUE(testsupport::FindWindow("Справка CorvanixVestra", 0, testsupport::kEventWaitSeconds, help))
      << "окно не ответило на клавишу после выбора занятой хроматограммы\n" << Log();
  EXPECT_TRUE(StillHeld(Path(2)));
  Shot("held-row-clicked.png");
}

// F9 on a held pair: the window keeps drawing while it waits (its status bar
// changes once the wait is under way), and once the files are let go the
// calculation is done.
TEST_F(HeldChromWindow, CalculationOnAHeldPairKeepsTheWindowDrawing) {
  Prepare(0);
  ASSERT_TRUE(StartMainProgram()) << "главное окно не появилось\n" << Log();
  SelectRows(2);
  // The selection's looks at both files have ended once the status bar
  // stands still with both free; then another program takes them.
  const std::string before = StatusBarPixels();
  ASSERT_FALSE(before.empty());
  for (int n : {1, 2}) Hold(n);
  ASSERT_EQ(testsupport::KeysTo(main_.id, {"F9"}), "");
  struct stat first {};
  ASSERT_EQ(::stat(Path(1).c_str(), &first), 0);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return testsupport::LockRequestWaits(first.st_ino); }))
      << "расчет не ждет занятую хроматограмму\n" << Log();
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    const std::string now = StatusBarPixels();
    return !now.empty() && now != before;
  })) << "окно не перерисовалось, пока расчет ждал занятую хроматограмму";
  Shot("held-pair-waiting.png");
  holders_.clear();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !Journal(vestra::ek_DONE).empty(); }))
      << "расчет не выполнен после освобождения хроматограмм\n" << Log();
  // The operation's kind holds its failure too ("... не выполнен"): done is
  // the line that says so.
  const std::vector<std::string> done = Journal(vestra::ek_DONE);
  EXPECT_TRUE(!done.empty() && done[0].rfind("Выполнен расчет", 0) == 0)
      << (done.empty() ? "" : done[0]) << "\n" << Log();
  Shot("held-pair-done.png");
}

}  // namespace
