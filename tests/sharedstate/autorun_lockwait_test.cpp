// Every wait of the real program's run for a chromatogram's lock ends: an
// account outside the laboratory, which may only read the chromatograms,
// holds one of them locked and never lets go. The run's own file, a partner,
// an old file of the folder, a partner held shared while the run would write
// it back: each case in a folder and a program folder of its own, all run at
// once with a wait bound of 1.5 s (VESTRA_CHROM_LOCK_WAIT_MS). The test's
// own wait for the runs has only a safety net far beyond the bound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/settingsfile.h"
#include "sharedstate/gaschrom.h"
#include "sharedstate/programrun.h"
#include "sharedstate/runjournal.h"
#include "shell/core/autorun.h"
#include "shell/core/journal.h"
#include "shell/core/settings.h"
#include "support/accounts.h"
#include "support/sharedblock.h"
#include "support/tempfolder.h"
#include "tools/chromsim/chromdesc.h"

namespace vestra {
namespace {

constexpr const char* kBusy = ": файл занят другой программой и не освободился за 2 с";

struct Case {
  const char* what;
  std::vector<std::pair<const char*, const char*>> files;  // name, analysis time; the run's file b.chr last
  const char* held;                                        // the file the other account holds
  int operation;                                           // LOCK_EX or LOCK_SH
  int status;                                              // the run's exit status
  std::vector<std::string> journal;                        // what the run's journal says, each once
};

// One case: its instrument folder and program folder, the other account
// holding a file, the run.
struct Lab {
  TempFolder root;
  std::string folder = root.File("Прибор 1"), home = root.File("home");
  std::unique_ptr<testsupport::HeldAs> holder;
  pid_t run = -1;
  int status = -1;
  std::string errors = root.File("run.err");
};

// The cases' labs. Each holder is a forked child that has the pipes of the
// holders made before it: they let go last made first, so that each sees
// the end of its pipe.
struct Labs : std::vector<std::unique_ptr<Lab>> {
  Labs() = default;
  Labs(const Labs&) = delete;
  Labs& operator=(const Labs&) = delete;
  ~Labs() {
    while (!empty()) pop_back();
  }
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"exclusive lock on the run's own file",
       {{"a.chr", "13.12.2026 11:20:00"}, {"b.chr", "13.12.2026 12:00:00"}},
       "b.chr",
       LOCK_EX,
       kExitUnreadable,
       {std::string("Расчет после анализа. Ошибка чтения файла хроматограммы b.chr") + kBusy}},
      {"exclusive lock on the only partner",
       {{"a.chr", "13.12.2026 11:20:00"}, {"b.chr", "13.12.2026 12:00:00"}},
       "a.chr",
       LOCK_EX,
       kExitDone,
       {std::string("Хроматограмма a.chr не прочитана") + kBusy,
        "Расчет по М-МВИ-268-13, файл: b.chr. Для расчета нет требуемого количества файлов хроматограмм"}},
      {"exclusive lock on one partner of two",
       {{"a0.chr", "13.12.2026 11:20:00"}, {"a.chr", "13.12.2026 11:40:00"}, {"b.chr", "13.12.2026 12:00:00"}},
       "a.chr",
       LOCK_EX,
       kExitDone,
       {std::string("Хроматограмма a.chr не прочитана") + kBusy,
        "Выполнен расчет по М-МВИ-268-13, файлы: b.chr, a0.chr. Результат проверки приемлемости - положительный."}},
      {"exclusive lock on an old file of the folder",
       {{"old.chr", "06.12.2026 12:00:00"}, {"a.chr", "13.12.2026 11:20:00"}, {"b.chr", "13.12.2026 12:00:00"}},
       "old.chr",
       LOCK_EX,
       kExitDone,
       {"Выполнен расчет по М-МВИ-268-13, файлы: b.chr, a.chr. Результат проверки приемлемости - положительный."}},
      {"shared lock on the partner that the run would write back",
       {{"a.chr", "13.12.2026 11:20:00"}, {"b.chr", "13.12.2026 12:00:00"}},
       "a.chr",
       LOCK_SH,
       kExitFailed,
       {std::string("Ошибка записи расчета в хроматограмму a.chr") + kBusy}},
  };
  return cases;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(AutoRunLockWait, EveryWaitForAChromatogramLockEnds) {
  if (!testsupport::CanActAsOthers()) GTEST_SKIP() << "acting as other accounts needs root";
  RemoveSharedBlock();
  Labs labs;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    auto lab = std::make_unique<Lab>();
    ASSERT_EQ(chmod(lab->root.Folder().c_str(), 0755), 0);
    ASSERT_TRUE(std::filesystem::create_directory(lab->folder));
    ASSERT_TRUE(std::filesystem::create_directory(lab->home));
    SYSSTATE_ALL settings{};
    const std::string file = lab->home + "/" + kSettingsFileName;
    LoadSettingsFile(settings, file);
    settings.General.TypeCalc = 3;  // М-МВИ-268-13, no archive
    settings.General.ArchAuto = 0;
    ASSERT_TRUE(SaveSettingsFile(settings, file));
    for (const auto& [name, time] : c.files) {
      const std::string desc = lab->root.File(std::string(name) + ".txt");
      std::ofstream(desc) << Describe({.time = time});
      std::string error;
      const std::string path = lab->folder + "/" + name;
      ASSERT_TRUE(chromsim::MakeChromFile(desc, path, error)) << error;
      ASSERT_EQ(chmod(path.c_str(), 0644), 0);  // the other account may only read it
    }
    const std::string held = lab->folder + "/" + c.held;
    const int operation = c.operation;
    lab->holder = std::make_unique<testsupport::HeldAs>(testsupport::kOutsider, [held, operation] {
      const int fd = open(held.c_str(), O_RDONLY | O_CLOEXEC);
      return fd >= 0 && flock(fd, operation | LOCK_NB) == 0;
    });
    ASSERT_TRUE(lab->holder->taken());
    labs.push_back(std::move(lab));
  }
  for (std::size_t i = 0; i < labs.size(); ++i) {
    ProgramRun run;
    run.file = labs[i]->folder + "/b.chr";
    run.home = labs[i]->home;
    run.errors = labs[i]->errors;
    run.env = {"VESTRA_CHROM_LOCK_WAIT_MS=1500"};
    labs[i]->run = StartProgram(run);
    ASSERT_GT(labs[i]->run, 0);
  }
  // One safety net for all: the runs wait side by side.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunSafetyNetMs);
  for (auto& lab : labs) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    lab->status = EndOf(lab->run, static_cast<int>(std::max<long long>(left.count(), 0)));
  }
  for (std::size_t i = 0; i < labs.size(); ++i) {
    const Case& c = Cases()[i];
    const Lab& lab = *labs[i];
    SCOPED_TRACE(c.what);
    const std::string said = TextOfFile(lab.errors);
    std::string journal;
    std::vector<TChromEvent> events = ReadRunJournal(lab.home);
    for (const TChromEvent& e : events) journal += e.Text + "\n";
    EXPECT_NE(lab.status, kRunHung) << "the run still waited after " << kRunSafetyNetMs / 1000 << " s";
    EXPECT_EQ(lab.status, c.status) << said << journal;
    for (const std::string& text : c.journal) EXPECT_EQ(Count(journal, text), 1u) << text << "\n" << journal;
    if (c.status == kExitUnreadable) {
      EXPECT_NE(said.find(c.journal[0].substr(c.journal[0].find("Ошибка"))), std::string::npos) << said;
      EXPECT_EQ(events.size(), 1u) << journal;
      EXPECT_TRUE(!events.empty() && events[0].Kind == ek_READERROR) << journal;
    }
    if (c.status == kExitFailed) {
      EXPECT_NE(said.find(c.journal[0]), std::string::npos) << said;
    }
    // A skipped file is journalled as a read error.
    for (const TChromEvent& e : events) {
      if (e.Text.rfind("Хроматограмма ", 0) == 0) {
        EXPECT_EQ(e.Kind, ek_READERROR) << e.Text;
      }
    }
  }
}

}  // namespace
}  // namespace vestra
