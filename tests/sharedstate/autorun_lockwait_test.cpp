// Every wait of the real program's run for a chromatogram's lock ends: an
// account outside the laboratory, which may only read the chromatograms,
// holds one of them locked and never lets go. The run's own file, a partner,
// an old file of the folder, a partner held shared while the run would write
// it back: each case in a folder and a program folder of its own, all run at
// once with a wait bound of 1.5 s (VESTRA_CHROM_LOCK_WAIT_MS). The test's
// own wait for the runs has only a safety net far beyond the bound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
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
#include "support/lockholder.h"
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
// or the helper processes holding files, the run.
struct Lab {
  TempFolder root;
  std::string folder = root.File("Прибор 1"), home = root.File("home");
  std::unique_ptr<testsupport::HeldAs> holder;
  std::vector<std::unique_ptr<testsupport::LockHolder>> holders;
  pid_t run = -1;
  int status = -1;
  std::string errors = root.File("run.err");
};

// Makes the lab's folders, its settings (М-МВИ-268-13, no archive) and its
// chromatograms.
void MakeLab(const Lab& lab, const std::vector<std::pair<const char*, Chrom>>& files) {
  ASSERT_TRUE(std::filesystem::create_directory(lab.folder));
  ASSERT_TRUE(std::filesystem::create_directory(lab.home));
  SYSSTATE_ALL settings{};
  const std::string file = lab.home + "/" + kSettingsFileName;
  LoadSettingsFile(settings, file);
  settings.General.TypeCalc = 3;
  settings.General.ArchAuto = 0;
  ASSERT_TRUE(SaveSettingsFile(settings, file));
  for (const auto& [name, chrom] : files) {
    const std::string desc = lab.root.File(std::string(name) + ".txt");
    std::ofstream(desc) << Describe(chrom);
    std::string error;
    ASSERT_TRUE(chromsim::MakeChromFile(desc, lab.folder + "/" + name, error)) << error;
  }
}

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

// Runs the program on every lab's b.chr with the wait bound `boundMs`, the
// runs side by side, and waits for their ends: one safety net for all.
void RunSideBySide(Labs& labs, const std::string& boundMs) {
  for (auto& lab : labs) {
    ProgramRun run;
    run.file = lab->folder + "/b.chr";
    run.home = lab->home;
    run.errors = lab->errors;
    run.env = {"VESTRA_CHROM_LOCK_WAIT_MS=" + boundMs};
    lab->run = StartProgram(run);
    ASSERT_GT(lab->run, 0);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunSafetyNetMs);
  for (auto& lab : labs) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    lab->status = EndOf(lab->run, static_cast<int>(std::max<long long>(left.count(), 0)));
  }
}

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
    std::vector<std::pair<const char*, Chrom>> files;
    for (const auto& [name, time] : c.files) files.push_back({name, {.time = time}});
    ASSERT_NO_FATAL_FAILURE(MakeLab(*lab, files));
    for (const auto& [name, time] : c.files) {
      const std::string path = lab->folder + "/" + name;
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
  ASSERT_NO_FATAL_FAILURE(RunSideBySide(labs, "1500"));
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

// A held file costs a run one bound, and no file is skipped without a wait:
// each case in a folder and a program folder of its own, the runs side by
// side with a bound of 3 s. Files held for good are held until the runs
// ended; a file held for a moment is let go as soon as the run's request for
// it waits (/proc/locks). Every run waits for each held file once: counted
// as the waiting requests that appear in /proc/locks.
struct HeldCase {
  const char* what;
  std::vector<std::pair<const char*, Chrom>> files;  // the run's file b.chr last
  std::vector<const char*> heldForGood;
  const char* heldForAMoment;     // or nullptr
  int status;                     // the run's exit status
  std::vector<std::string> said;  // in the journal, each once
  std::vector<std::string> never;  // nowhere in the journal
};

constexpr const char* kHeldBoundMs = "3000";

const std::vector<HeldCase>& HeldCases() {
  static const std::vector<HeldCase> cases = {
      {"re-run of a computed pair whose stored parallel is held",
       {{"a.chr", {.time = "13.12.2026 11:20:00", .parallel1 = "b.chr", .calculated = 1}},
        {"b.chr", {.time = "13.12.2026 12:00:00", .parallel1 = "a.chr", .calculated = 1}}},
       {"a.chr"},
       nullptr,
       kExitFailed,
       {"Выполнен расчет по М-МВИ-268-13, файлы: b.chr, a.chr. Ошибка чтения файла хроматограммы a.chr: файл "
        "занят другой программой и не освободился за 3 с"},
       {"не прочитана", "Для расчета нет требуемого количества файлов хроматограмм", "протокола ошибки"}},
      {"a candidate held for a moment after another file used up the bound",
       {{"a.chr", {.time = "13.12.2026 11:00:00"}},
        {"a0.chr", {.time = "13.12.2026 11:20:00"}},
        {"a1.chr", {.time = "13.12.2026 11:40:00"}},
        {"b.chr", {.time = "13.12.2026 12:00:00"}}},
       {"a.chr"},
       "a1.chr",
       kExitDone,
       {"Хроматограмма a.chr не прочитана: файл занят другой программой и не освободился за 3 с",
        "Выполнен расчет по М-МВИ-268-13, файлы: b.chr, a1.chr."},
       {"a1.chr не прочитана"}},
      {"a candidate held for good after another file used up the bound",
       {{"a.chr", {.time = "13.12.2026 11:00:00"}},
        {"a0.chr", {.time = "13.12.2026 11:20:00"}},
        {"a1.chr", {.time = "13.12.2026 11:40:00"}},
        {"b.chr", {.time = "13.12.2026 12:00:00"}}},
       {"a.chr", "a1.chr"},
       nullptr,
       kExitDone,
       {"Хроматограмма a.chr не прочитана: файл занят другой программой и не освободился за 3 с",
        "Хроматограмма a1.chr не прочитана: файл занят другой программой и не освободился за 2 с",
        "Выполнен расчет по М-МВИ-268-13, файлы: b.chr, a0.chr."},
       {}},
  };
  return cases;
}

// Watches /proc/locks for requests that wait for the files of the watched
// inodes, until it goes: counts each file's waits (a waiting request seen
// where none was), and runs the file's `onWait`, when it has one, at its
// first.
class LockWaitWatch {
 public:
  void Watch(ino_t inode, std::function<void()> onWait = {}) { files_[inode].onWait = std::move(onWait); }
  void Start() {
    thread_ = std::thread([this] {
      while (!stop_) {
        for (auto& [inode, file] : files_) {
          const bool waits = testsupport::LockRequestWaits(inode);
          if (waits && !file.waiting && file.waits++ == 0 && file.onWait) file.onWait();
          file.waiting = waits;
        }
        ::poll(nullptr, 0, 1);
      }
    });
  }
  ~LockWaitWatch() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int Waits(ino_t inode) const { return files_.at(inode).waits; }

 private:
  struct File {
    std::function<void()> onWait;
    bool waiting = false;
    int waits = 0;
  };
  std::map<ino_t, File> files_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(AutoRunLockWait, HeldFileCostsTheRunOneBoundAndNoFileIsSkippedWithoutAWait) {
  RemoveSharedBlock();
  Labs labs;
  LockWaitWatch watch;
  for (const HeldCase& c : HeldCases()) {
    SCOPED_TRACE(c.what);
    auto lab = std::make_unique<Lab>();
    ASSERT_NO_FATAL_FAILURE(MakeLab(*lab, c.files));
    const auto hold = [&](const char* name) {
      lab->holders.push_back(std::make_unique<testsupport::LockHolder>(
          lab->folder + "/" + name, [](int) {}, [](int) {}));
      return lab->holders.back().get();
    };
    for (const char* name : c.heldForGood) {
      ASSERT_TRUE(hold(name)->held());
      watch.Watch(InodeOf(lab->folder + "/" + name));
    }
    if (c.heldForAMoment != nullptr) {
      testsupport::LockHolder* moment = hold(c.heldForAMoment);
      ASSERT_TRUE(moment->held());
      watch.Watch(InodeOf(lab->folder + "/" + c.heldForAMoment), [moment] { moment->Release(); });
    }
    labs.push_back(std::move(lab));
  }
  watch.Start();
  ASSERT_NO_FATAL_FAILURE(RunSideBySide(labs, kHeldBoundMs));
  watch.Stop();
  for (std::size_t i = 0; i < labs.size(); ++i) {
    const HeldCase& c = HeldCases()[i];
    const Lab& lab = *labs[i];
    SCOPED_TRACE(c.what);
    std::string journal;
    for (const TChromEvent& e : ReadRunJournal(lab.home)) journal += e.Text + "\n";
    EXPECT_NE(lab.status, kRunHung);
    EXPECT_EQ(lab.status, c.status) << TextOfFile(lab.errors) << journal;
    for (const std::string& text : c.said) EXPECT_EQ(Count(journal, text), 1u) << text << "\n" << journal;
    for (const std::string& text : c.never) EXPECT_EQ(Count(journal, text), 0u) << text << "\n" << journal;
    for (const char* name : c.heldForGood) {
      EXPECT_EQ(watch.Waits(InodeOf(lab.folder + "/" + name)), 1) << name << " waited for again";
    }
    if (c.heldForAMoment != nullptr) {
      EXPECT_EQ(watch.Waits(InodeOf(lab.folder + "/" + c.heldForAMoment)), 1) << "not waited for";
    }
  }
}

}  // namespace
}  // namespace vestra
