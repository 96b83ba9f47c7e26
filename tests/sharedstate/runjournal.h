// The test day of the automatic-run tests (13 December 2026, 12:30), the
// journal of that day that a run writes under its program folder, and the
// fixture of the runs made inside the test process.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/fixedtext.h"
#include "common/settingsfile.h"
#include "engine/chromstore/chromfile.h"
#include "engine/globals.h"
#include "shell/core/archiveschedule.h"
#include "shell/core/chromshared.h"
#include "shell/core/journal.h"
#include "shell/core/shellstate.h"
#include "support/sharedblock.h"
#include "support/journalfiles.h"
#include "support/tempfolder.h"

namespace vestra {

// The journal file of the test day, under the program folder.
inline std::string RunJournalPath(const std::string& home) {
  return home + "/Journals_Vestra/Journal1/13-12-2026.g_log";
}

// The entries of the test day's journal, texts in UTF-8; none when the file
// is missing.
inline std::vector<TChromEvent> ReadRunJournal(const std::string& home) {
  return testsupport::ReadJournalFile(RunJournalPath(home));
}

// The program's clock stands at the test day, 12:30.
inline void StopClockAtTestDay() {
  DateTimeParts p;
  p.year = 2026, p.month = 12, p.day = 13, p.hour = 12, p.minute = 30;
  const double now = EncodeDateTimeOrZero(p);
  SetClockForTests([now] { return now; });
}

// An automatic run inside the test process: the instrument folder
// "Прибор 1" and the program folder "home" (VESTRA_HOME, also where the run
// looks for its printing program) in a fresh folder,
// no data-system block, the clock at the test day; afterwards the block,
// the engine's globals and the clock are reset.
class InProcessRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveSharedBlock();
    std::filesystem::create_directories(Folder());
    std::filesystem::create_directories(Home());
    ::setenv("VESTRA_HOME", Home().c_str(), 1);
    ProgramFilesFolder = Home();
    StopClockAtTestDay();
    // The program folder holds no printing program: the archive's workbooks
    // are written as it would write them.
    SetArchiveHandOverForTests(WriteWorkbook);
  }
  void TearDown() override {
    SetArchiveHandOverForTests({});
    SetClockForTests({});
    ::unsetenv("VESTRA_HOME");
    ProgramFilesFolder.clear();
    CloseChromSharedState();
    RemoveSharedBlock();
    ResetEngineGlobals();
  }
  // A fresh instrument folder and journal, for the next case of a table.
  void Clear() {
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
    std::filesystem::remove_all(Home() + "/Journals_Vestra");
  }
  // The settings of runs whose chromatograms and journal are all they
  // touch: the method `method` and no archive.
  void UseMethodWithoutArchive(uint8_t method) {
    SYSSTATE_ALL rec{};
    const std::string settings = Home() + "/" + kSettingsFileName;
    LoadSettingsFile(rec, settings);
    rec.General.TypeCalc = method;
    rec.General.ArchAuto = 0;
    ASSERT_TRUE(SaveSettingsFile(rec, settings));
  }
  std::string Folder() const { return root_.File("Прибор 1"); }
  std::string Home() const { return root_.File("home"); }
  std::string Path(const std::string& name) const { return Folder() + "/" + name; }
  // The undo records of the instrument folder.
  std::vector<std::string> Records() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Folder()))
      if (IsChromUndoName(e.path().filename().string())) names.push_back(e.path().string());
    return names;
  }
  // The record of the chromatogram at `path` (by its number), or empty.
  std::string RecordOf(const std::string& path) const {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? Folder() + "/" + ChromUndoName(st.st_ino) : std::string();
  }
  bool JournalHas(const std::string& part) const {
    for (const TChromEvent& e : ReadRunJournal(Home()))
      if (e.Text.find(part) != std::string::npos) return true;
    return false;
  }
  // The workbook an archive request names, made as the printing program makes it.
  static bool WriteWorkbook(const INFORM_ARCHIVE& r) {
    std::ofstream(Cp1251ToUtf8(FieldText(r.szNameFile))) << "row";
    return true;
  }

  TempFolder root_;
};

}  // namespace vestra
