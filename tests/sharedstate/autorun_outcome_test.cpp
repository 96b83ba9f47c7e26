// The automatic run's outcome as the data system and whoever started the
// program see it: the exit status, the error output, the journal and the
// block, for runs made in this process (fake or real operations) and by the
// real program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/fixedtext.h"
#include "engine/chromstore/chromfile.h"
#include "engine/chromstore/chromundo.h"
#include "engine/globals.h"
#include "engine/unrtf_reader.h"
#include "engine/shellglobals.h"
#include "sharedstate/gaschrom.h"
#include "sharedstate/programspawn.h"
#include "shell/core/archiveschedule.h"
#include "shell/core/autorun.h"
#include "shell/core/chromshared.h"
#include "shell/core/commandline.h"
#include "shell/core/journal.h"
#include "shell/core/printhandover.h"
#include "shell/core/settings.h"
#include "sharedstate/runjournal.h"
#include "support/childrun.h"
#include "support/sharedblock.h"
#include "support/tempfolder.h"
#include "tools/chromsim/chromdesc.h"

extern char** environ;

namespace vestra {
namespace {

int32_t Positive() { return 2; }
int32_t Negative() { return 1; }
int32_t Fails() {
  LastErrorText = W("Отказ расчета");
  return 0;
}
// A calibration control whose library does not carry it, as the engine's
// driver ends it.
int32_t GradNotCarried() {
  LastErrorText = W("Контроль градуировки по МИ 268-16 недоступен в данной установке");
  OperationNotCarried = true;
  return 0;
}

struct Outcome {
  int status = -1;
  std::string errors;  // the run's error output
};

class AutoRunOutcome : public InProcessRunTest {
 protected:
  void SetUp() override {
    InProcessRunTest::SetUp();
    Method(3);
  }

  void Method(int m) {
    SYSSTATE_ALL rec{};
    const std::string settings = Home() + "/" + kSettingsFileName;
    LoadSettingsFile(rec, settings);
    rec.General.TypeCalc = static_cast<uint8_t>(m);
    ASSERT_TRUE(SaveSettingsFile(rec, settings));
  }
  std::string Make(const std::string& name, const Chrom& c, const std::string& extra = "") {
    const std::string desc = root_.File(name + ".txt");
    std::ofstream(desc) << extra << Describe(c);
    std::string error;
    EXPECT_TRUE(chromsim::MakeChromFile(desc, Path(name), error)) << error;
    return Path(name);
  }
  // One run in this process with `keys` before "/F=" + `file`.
  Outcome RunHere(const std::string& keys, const std::string& file, int32_t (*calc)() = nullptr,
                  int32_t (*grad)() = nullptr) {
    ResetEngineGlobals();
    SettingsRecord = SYSSTATE_ALL{};  // as a new process starts with it
    ParseCommandLine(keys + "/F=" + file);
    AutoRunDrivers drivers = DefaultAutoRunDrivers();
    if (calc != nullptr) drivers.calc = calc;
    if (grad != nullptr) drivers.grad = grad;
    Outcome o;
    ::testing::internal::CaptureStderr();
    o.status = RunAfterAnalysis(drivers);
    o.errors = ::testing::internal::GetCapturedStderr();
    return o;
  }
  std::vector<TChromEvent> Journal() const { return ReadRunJournal(Home()); }
  bool Journalled(const std::string& text) const {
    for (const TChromEvent& e : Journal())
      if (e.Text == text) return true;
    return false;
  }
  // The program folder cannot take a journal: its journal root is a file.
  void SpoilJournalRoot() {
    std::filesystem::remove_all(Home() + "/Journals_Vestra");
    std::ofstream(Home() + "/Journals_Vestra") << "x";
  }
};

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// Exit 0 whenever the block took the outcome; without a block a failed run
// says so by its status. Every failed case writes its text to the error
// output.
TEST_F(AutoRunOutcome, ExitStatusAndErrorOutput) {
  Make("a1.chr", {.time = "13.12.2026 11:20:00"});
  Make("a2.chr", {.time = "13.12.2026 12:00:00"});
  struct Case {
    const char* what;
    bool block;
    std::string file;
    int32_t (*calc)();
    bool spoilJournal;
    int status;
    const char* error;  // expected on the error output; "" none at all
  } cases[] = {
      {"missing file, block", true, "none.chr", nullptr, false, kExitDone,
       "Ошибка чтения файла хроматограммы none.chr"},
      {"missing file, no block", false, "none.chr", nullptr, false, kExitUnreadable,
       "Ошибка чтения файла хроматограммы none.chr"},
      {"failed operation, block", true, "a2.chr", Fails, false, kExitDone, "Отказ расчета"},
      {"failed operation, no block", false, "a2.chr", Fails, false, kExitFailed, "Отказ расчета"},
      {"computed, no block", false, "a2.chr", Positive, false, kExitDone, ""},
      {"too few, no block", false, "a1.chr", Positive, false, kExitDone, ""},
      {"journal not writable, block", true, "a2.chr", Positive, true, kExitDone,
       "Запись журнала не выполнена: Расчет после анализа. Выполнен расчет по М-МВИ-268-13"},
      {"journal not writable, no block", false, "a2.chr", Positive, true, kExitNotWritten,
       "Запись журнала не выполнена: Расчет после анализа. Выполнен расчет по М-МВИ-268-13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Home() + "/Journals_Vestra");
    if (c.spoilJournal) SpoilJournalRoot();
    TestSharedBlock* block = c.block ? new TestSharedBlock : nullptr;
    const Outcome o = RunHere("/R ", Path(c.file), c.calc);
    delete block;
    EXPECT_EQ(o.status, c.status);
    if (std::string(c.error).empty())
      EXPECT_EQ(o.errors, "");
    else
      EXPECT_TRUE(Has(o.errors, std::string("CorvanixVestra: ") + c.error)) << o.errors;
  }
}

// A data folder that cannot serve the run (missing, or a file): the run
// computes nothing, since it would take the default method and lose its
// journal; it creates no folder, leaves the chromatograms as they were, says
// why on the error output and reports state 4.
TEST_F(AutoRunOutcome, UnusableDataFolderComputesNothing) {
  Make("a1.chr", {.time = "13.12.2026 11:20:00"});
  Make("a2.chr", {.time = "13.12.2026 12:00:00"});
  const std::vector<unsigned char> before1 = ReadBytes(Path("a1.chr")), before2 = ReadBytes(Path("a2.chr"));
  const std::string missing = root_.File("no-such-folder");
  const std::string file = root_.File("a-file");
  std::ofstream(file) << "x";
  struct Case {
    std::string home;
    std::string error;
  } cases[] = {
      {missing, "Нет папки данных программы " + missing + "/: расчет не выполнен"},
      {file, "Папка данных программы " + file + "/ не является папкой: расчет не выполнен"},
  };
  for (const Case& c : cases) {
    setenv("VESTRA_HOME", c.home.c_str(), 1);
    for (bool withBlock : {false, true}) {
      SCOPED_TRACE(c.home + (withBlock ? ", block" : ", no block"));
      TestSharedBlock* block = withBlock ? new TestSharedBlock : nullptr;
      const Outcome o = RunHere("/R ", Path("a2.chr"), Positive);
      const int32_t state = withBlock ? reinterpret_cast<SHARED_CHROM_STATE*>(block->bytes())->iRunState[0] : 4;
      delete block;
      EXPECT_EQ(o.status, withBlock ? kExitDone : kExitFailed);
      EXPECT_EQ(state, 4);
      EXPECT_TRUE(Has(o.errors, "CorvanixVestra: " + c.error)) << o.errors;
      EXPECT_TRUE(Has(o.errors, "CorvanixVestra: Запись журнала не выполнена: Расчет после анализа. " + c.error))
          << o.errors;
      EXPECT_FALSE(std::filesystem::exists(missing));
      EXPECT_EQ(ReadBytes(Path("a1.chr")), before1);
      EXPECT_EQ(ReadBytes(Path("a2.chr")), before2);
    }
  }
}

// The data folder on a disk of its own, named in /etc/fstab, whose disk is
// not mounted: its mount point is an empty folder of the file system
// beneath, which the run could write. The real program, in a mount
// namespace whose /etc/fstab names the folder, computes nothing, writes
// nothing there and says why; once a disk is mounted on the folder (a
// tmpfs holding the settings) the same run computes the pair.
TEST_F(AutoRunOutcome, DataFolderOfADiskNotMountedComputesNothing) {
  if (std::system("unshare -m --propagation private true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no mount namespace (unshare -m)";
  UseMethodWithoutArchive(3);
  Make("a1.chr", {.time = "13.12.2026 11:20:00"});
  Make("a2.chr", {.time = "13.12.2026 12:00:00"});
  const std::vector<unsigned char> before1 = ReadBytes(Path("a1.chr")), before2 = ReadBytes(Path("a2.chr"));
  const std::string disk = root_.File("disk");
  std::filesystem::create_directory(disk);
  const std::string fstab = root_.File("fstab");
  std::ofstream(fstab) << "# the laboratory's data disk\nUUID=0f1e2d3c " << disk << " ext4 defaults 0 2\n";
  const std::string program = std::string(VESTRA_BINARY_DIR) + "/bin/CorvanixVestra";
  const std::string err = root_.File("stderr.txt");
  // `mountDisk`: a tmpfs is mounted on the folder first, with the settings
  // of the test's data folder copied into it.
  const auto run = [&](bool mountDisk) {
    std::string script = "mount --bind \"$0\" /etc/fstab || exit 120; ";
    if (mountDisk)
      script += "mount -t tmpfs disk \"$VESTRA_HOME\" && cp \"$1\" \"$VESTRA_HOME/\" || exit 121; shift; ";
    script += "exec \"$@\"";
    std::vector<std::string> args{"unshare", "-m", "--propagation", "private", "sh", "-c", script, fstab};
    if (mountDisk) args.push_back(Home() + "/" + kSettingsFileName);
    args.insert(args.end(), {"faketime", "-f", "2026-12-13 12:30:00", program, "/R", "/F=" + Path("a2.chr")});
    const pid_t pid = SpawnWithEnvironment(args, {"VESTRA_HOME=" + disk}, err);
    int status = -1;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  };
  EXPECT_EQ(run(false), kExitFailed);
  std::string text;
  ASSERT_TRUE(chromsim::ReadWholeFile(err, text));
  const std::string refused = "Диск папки данных программы " + disk + "/ не смонтирован: расчет не выполнен";
  EXPECT_TRUE(Has(text, "CorvanixVestra: " + refused + "\n")) << text;
  EXPECT_TRUE(std::filesystem::is_empty(disk));
  EXPECT_EQ(ReadBytes(Path("a1.chr")), before1);
  EXPECT_EQ(ReadBytes(Path("a2.chr")), before2);

  EXPECT_EQ(run(true), kExitDone);
  ASSERT_TRUE(chromsim::ReadWholeFile(err, text));
  EXPECT_FALSE(Has(text, "не смонтирован")) << text;
  EXPECT_TRUE(std::filesystem::is_empty(disk));
  for (const char* name : {"a1.chr", "a2.chr"}) {
    ASSERT_TRUE(ReadChromFile(Path(name))) << name;
    EXPECT_EQ(ChromFile.Header().bCalculated, 1) << name;
    FreeChromFile();
  }
}

// The real program, as the data system starts it, without a block.
TEST_F(AutoRunOutcome, ProgramExitStatusWithoutABlock) {
  const std::string program = std::string(VESTRA_BINARY_DIR) + "/bin/CorvanixVestra";
  const std::string err = root_.File("stderr.txt");
  std::vector<std::string> args{program, "/R", "/F=" + Path("none.chr")};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int status = -1;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kExitUnreadable);
  std::string text;
  ASSERT_TRUE(chromsim::ReadWholeFile(err, text));
  EXPECT_EQ(text, "CorvanixVestra: Ошибка чтения файла хроматограммы none.chr\n");
}

// A file system that refuses locks does not stop the run: the real program,
// with every flock failing, still computes the pair and writes both files.
// It runs on the test day (faketime), whose journal the test reads.
TEST_F(AutoRunOutcome, RunWithoutLocksStillWrites) {
  // The chromatograms are the point here: the archive's hand-over to the
  // printing program is not tried without locks (it would be a lost row).
  {
    SYSSTATE_ALL rec{};
    const std::string settings = Home() + "/" + kSettingsFileName;
    LoadSettingsFile(rec, settings);
    rec.General.ArchAuto = 0;
    ASSERT_TRUE(SaveSettingsFile(rec, settings));
  }
  Make("a1.chr", {.time = "13.12.2026 11:20:00"});
  Make("a2.chr", {.time = "13.12.2026 12:00:00"});
  const std::string program = std::string(VESTRA_BINARY_DIR) + "/bin/CorvanixVestra";
  std::vector<std::string> args{"faketime", "-f", "2026-12-13 12:30:00", program, "/R", "/F=" + Path("a2.chr")};
  const std::vector<std::string> env{"VESTRA_HOME=" + Home(), "LD_PRELOAD=" + std::string(VESTRA_BINARY_DIR) +
                                                                  "/bin/libvestra_noflock.so"};
  const pid_t pid = SpawnWithEnvironment(args, env, "");
  ASSERT_GT(pid, 0);
  int status = -1;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kExitDone);
  for (const char* name : {"a1.chr", "a2.chr"}) {
    ASSERT_TRUE(ReadChromFile(Path(name))) << name;
    EXPECT_EQ(ChromFile.Header().bCalculated, 1) << name;
    FreeChromFile();
  }
  EXPECT_TRUE(Journalled("Расчет после анализа. Выполнен расчет по М-МВИ-268-13, файлы: a2.chr, a1.chr. "
                         "Результат проверки приемлемости - положительный."));
}

// A relative "/F=" path: the search and the protocol use the absolute
// folder, the block keeps the name as the data system gave it.
TEST_F(AutoRunOutcome, RelativePathGivesTheFolderAndKeepsTheGivenName) {
  Make("a1.chr", {.time = "13.12.2026 11:20:00"});
  Make("a2.chr", {.time = "13.12.2026 12:00:00"});
  TestSharedBlock block;
  ASSERT_TRUE(block.ok());
  auto* state = reinterpret_cast<SHARED_CHROM_STATE*>(block.bytes());
  SetFieldText(state->szLastChrom[0], "a2.chr");
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(Folder());
  const Outcome o = RunHere("/R ", "a2.chr");
  std::filesystem::current_path(here);
  EXPECT_EQ(o.status, kExitDone) << o.errors;
  EXPECT_EQ(state->iRunState[0], 2) << o.errors;
  EXPECT_EQ(FieldText(state->szRunChrom[0][0]), "a2.chr");
  EXPECT_EQ(Cp1251ToUtf8(FieldText(state->szRunChrom[0][1])), Path("a1.chr"));
  EXPECT_EQ(state->bLastChromUsed[0], 1);
  ASSERT_TRUE(ReadChromFile(Path("a2.chr")));
  const std::string protocol(ChromFile.Protocol().begin(), ChromFile.Protocol().end());
  FreeChromFile();
  std::string text;
  for (const std::string& line : unrtf_test::Read(protocol).lines) text += line + "\n";
  EXPECT_TRUE(Has(text, "Путь: " + Folder() + "/\n")) << text;
}

// The negative-verdict bit of the calculation belongs to a pair; a single
// analysis never sets it.
TEST_F(AutoRunOutcome, NegativeBitOnlyOutsideSingleAnalysis) {
  struct Case {
    const char* what;
    int model;
    int32_t (*calc)();
    int32_t bit;
  } cases[] = {{"pair, negative", 3, Negative, 1},
               {"pair, positive", 3, Positive, 0},
               {"single analysis, negative", 13, Negative, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
    Make("a1.chr", {.time = "13.12.2026 11:20:00", .model = c.model});
    Make("a2.chr", {.time = "13.12.2026 12:00:00", .model = c.model});
    TestSharedBlock block;
    const Outcome o = RunHere("/R ", Path("a2.chr"), c.calc);
    const auto* state = reinterpret_cast<const SHARED_CHROM_STATE*>(block.bytes());
    EXPECT_EQ(state->iRunState[0], c.calc == Negative ? 1 : 2);
    EXPECT_EQ(state->iCalcFlags[0] & 1, c.bit);
  }
}

// A water value that cannot be written back into the chromatogram is
// journalled with its cause (the write-back's undo record cannot be made
// either), and said on the error output.
TEST_F(AutoRunOutcome, FailedWaterWriteBackIsJournalled) {
  const std::string file = Make("w.chr", {.time = "13.12.2026 12:00:00", .model = 13},
                                "bExtraPresent[0]=1\nszExtraName[0]=Вода\ndExtraConc[0]=0,5\n");
  TestSharedBlock block;
  auto* state = reinterpret_cast<SHARED_CHROM_STATE*>(block.bytes());
  state->bWaterSet[0] = 1;
  state->dWater20[0] = 0.625;
  // A file-size limit below the chromatogram's size makes every write into it
  // fail; the journal file stays below the limit.
  const auto report = testsupport::RunUnderFileSizeLimit(4000, [&] {
    const Outcome o = RunHere("/R ", file);
    return std::to_string(o.status) + "\n" + o.errors;
  });
  ASSERT_TRUE(report.has_value());
  EXPECT_TRUE(Journalled("Расчет после анализа. Ошибка записи влагосодержания в хроматограмму w.chr: файл отката "
                         "не создается в папке " + std::filesystem::canonical(Folder()).string() +
                         ": превышен допустимый размер файла"))
      << *report;
  EXPECT_TRUE(Has(*report, "CorvanixVestra: Расчет после анализа. Ошибка записи влагосодержания в хроматограмму w.chr"))
      << *report;
}

// A settings file whose content does not fill its record stops the run with
// a journal line that names it (it is no longer computed with the defaults
// under a reset line); a missing one is created without a word.
TEST_F(AutoRunOutcome, DamagedSettingsAreJournalled) {
  const std::string settings = Home() + "/" + kSettingsFileName;
  Make("a1.chr", {.time = "13.12.2026 12:00:00"});
  std::vector<uint8_t> current(sizeof(SYSSTATE_ALL), 0);
  {
    SYSSTATE_ALL rec{};
    LoadSettingsFile(rec, settings);
    std::memcpy(current.data(), &rec, sizeof rec);
  }
  auto cut = [&](std::size_t n) { return std::vector<uint8_t>(current.begin(), current.begin() + n); };
  std::vector<uint8_t> noise(sizeof(SYSSTATE_ALL));
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool exists;
    bool journalled;
  } cases[] = {
      {"missing", {}, false, false},
      {"whole", current, true, false},
      {"cut to 12 bytes", cut(12), true, true},
      {"cut to 100 bytes", cut(100), true, true},
      {"random bytes", noise, true, true},
      {"zeros", std::vector<uint8_t>(sizeof(SYSSTATE_ALL), 0), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Home() + "/Journals_Vestra");
    std::filesystem::remove(settings);
    if (c.exists) {
      ASSERT_TRUE(chromsim::WriteWholeFile(settings, c.bytes.data(), c.bytes.size()));
    }
    RunHere("", Path("a1.chr"));
    EXPECT_FALSE(Journalled("Изменилась структура настроек программы, настройки программы заданы по умолчанию"));
    bool stopped = false;
    for (const TChromEvent& e : Journal())
      stopped |= e.Text.rfind("Ошибка чтения файла настроек " + settings + ": ", 0) == 0 &&
                 Has(e.Text, "; расчет не выполнен");
    EXPECT_EQ(stopped, c.journalled);
  }
}

// A control that this installation does not carry is journalled as not
// done (no "Выполнен контроль"), with the library's sentence; the run fails
// with it as its message. A failed control that was carried keeps its line.
TEST_F(AutoRunOutcome, ControlNotCarriedIsJournalledAsNotDone) {
  Method(5);
  Make("g1.chr", {.time = "13.12.2026 10:00:00", .grad = 1});
  Make("g2.chr", {.time = "13.12.2026 11:00:00", .grad = 1});
  const std::string run = Make("g3.chr", {.time = "13.12.2026 12:00:00", .grad = 1});
  const std::string sentence = "Контроль градуировки по МИ 268-16 недоступен в данной установке";
  Outcome o = RunHere("/R ", run, nullptr, GradNotCarried);
  EXPECT_TRUE(Has(o.errors, sentence)) << o.errors;
  EXPECT_TRUE(Journalled("Расчет после анализа. Контроль градуировки не выполнен, файлы: g3.chr, g2.chr, g1.chr. " +
                         sentence));
  o = RunHere("/R ", run, nullptr, Fails);
  EXPECT_TRUE(Journalled("Расчет после анализа. Выполнен контроль градуировки, файлы: g3.chr, g2.chr, g1.chr. "
                         "Отказ расчета"));
}

// A run whose journal lines or archive workbook were not written keeps its
// verdict, and its message in the block names what was not written; the
// error output says it too, with the cause.
TEST_F(AutoRunOutcome, LostJournalLinesAndArchiveRowsAreNamedInTheBlock) {
  Make("a1.chr", {.time = "13.12.2026 11:20:00"});
  Make("a2.chr", {.time = "13.12.2026 12:00:00"});
  const std::string lock = "Ошибка программы печати: Нет блокировки файла архива Work13.xls - запись не выполнена";
  struct Case {
    const char* what;
    bool spoilJournal;
    bool archived;            // the work file's row is written
    std::string handOverText; // why not (UTF-8), as the hand-over says it
    std::string message;      // in the block, after the verdict's own text (none)
    std::string error;        // on the error output ("" none at all)
  } cases[] = {
      {"nothing lost", false, true, "", "", ""},
      {"archive locked", false, false, lock, "Не записаны: архив Work13.xls", lock},
      {"archive not written, no reason", false, false, "", "Не записаны: архив Work13.xls",
       "Ошибка записи архива Work13.xls"},
      {"printing program killed", false, false, Cp1251ToUtf8(PrintProgramAbortedText(9)),
       "Не записаны: архив Work13.xls",
       "Программа печати завершилась аварийно (сигнал 9): запись архива Work13.xls не выполнена"},
      {"journal not writable", true, true, "", "Не записаны: строки журнала (1)",
       "Запись журнала не выполнена: Расчет после анализа. Выполнен расчет по М-МВИ-268-13"},
      {"both", true, false, lock, "Не записаны: строки журнала (2), архив Work13.xls",
       "Запись журнала не выполнена: " + lock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Home() + "/Journals_Vestra");
    std::filesystem::remove_all(Home() + "/Archives_Vestra");
    if (c.spoilJournal) SpoilJournalRoot();
    SetArchiveHandOverForTests([&c](const INFORM_ARCHIVE& r) {
      if (r.bArchiveType != static_cast<uint8_t>(TArchiveType::atWork)) return true;
      if (!c.archived) {
        LastErrorText = Utf8ToCp1251(c.handOverText);
        return false;
      }
      return WriteWorkbook(r);
    });
    TestSharedBlock block;
    const Outcome o = RunHere("/R ", Path("a2.chr"));
    SetArchiveHandOverForTests(WriteWorkbook);
    const auto* state = reinterpret_cast<const SHARED_CHROM_STATE*>(block.bytes());
    EXPECT_EQ(o.status, kExitDone);
    EXPECT_EQ(state->iRunState[0], 2) << "the verdict stays";
    EXPECT_EQ(Cp1251ToUtf8(FieldText(state->szRunMessage[0])), c.message);
    if (c.error.empty())
      EXPECT_EQ(o.errors, "");
    else
      EXPECT_TRUE(Has(o.errors, "CorvanixVestra: " + c.error)) << o.errors;
    if (!c.spoilJournal && !c.archived) {
      EXPECT_TRUE(Journalled(c.error)) << "journalled as said";
    }
  }
  // Without a block the exit status says that a row was lost.
  SetArchiveHandOverForTests([](const INFORM_ARCHIVE&) { return false; });
  const Outcome o = RunHere("/R ", Path("a2.chr"));
  EXPECT_EQ(o.status, kExitNotWritten) << o.errors;
}

// The pair's write into the partner fails once the run's own file was
// written (its undo record cannot be written: a full disk; its image or its
// sync fails: an I/O error). The run fails, and no file that holds a
// computed result takes the error protocol: every file that holds one is
// not computed, and none holds it over the pair's protocol.
TEST_F(AutoRunOutcome, ErrorProtocolNeverGoesOverAWrittenFile) {
  enum class Step { Record, Image, Sync };
  const struct {
    const char* what;
    Step step;
    int error;
  } cases[] = {
      {"the partner's record write: full disk", Step::Record, ENOSPC},
      {"the partner's image write: I/O error", Step::Image, EIO},
      {"the partner's image sync: I/O error", Step::Sync, EIO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
    Make("a1.chr", {.time = "13.12.2026 11:20:00"});
    Make("a2.chr", {.time = "13.12.2026 12:00:00"});
    struct stat partner {};
    ASSERT_EQ(stat(Path("a1.chr").c_str(), &partner), 0);
    char hex[32];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(partner.st_ino));
    // Whether `fd` is the step's file: the partner itself, or its undo record.
    const auto isTarget = [&](int fd) {
      struct stat st {};
      if (fstat(fd, &st) != 0) return false;
      if (c.step != Step::Record) return st.st_ino == partner.st_ino;
      char link[PATH_MAX] = {};
      const std::string proc = "/proc/self/fd/" + std::to_string(fd);
      return readlink(proc.c_str(), link, sizeof link - 1) > 0 &&
             std::string(link).find(std::string(".vestra-undo-") + hex) != std::string::npos;
    };
    ChromWriteCalls& calls = ChromWriteBackCalls();
    const ChromWriteCalls real = calls;
    bool failed = false;
    calls.write = [&](int fd, const void* data, std::size_t size, off_t offset) -> ssize_t {
      if (!failed && c.step != Step::Sync && isTarget(fd)) {
        failed = true;
        errno = c.error;
        return -1;
      }
      return real.write(fd, data, size, offset);
    };
    calls.sync = [&](int fd) {
      if (!failed && c.step == Step::Sync && isTarget(fd)) {
        failed = true;
        errno = c.error;
        return -1;
      }
      return real.sync(fd);
    };
    const Outcome o = RunHere("/R ", Path("a2.chr"));
    calls = real;
    ASSERT_TRUE(failed);
    EXPECT_EQ(o.status, kExitFailed) << o.errors;
    EXPECT_TRUE(Has(o.errors, "Ошибка записи расчета в хроматограмму a1.chr")) << o.errors;
    for (const char* name : {"a1.chr", "a2.chr"}) {
      ASSERT_TRUE(ReadChromFile(Path(name))) << name;
      const std::string protocol(ChromFile.Protocol().begin(), ChromFile.Protocol().end());
      const bool computed = ChromFile.Header().bCalculated != 0;
      FreeChromFile();
      std::string text;
      for (const std::string& line : unrtf_test::Read(protocol).lines) text += line + "\n";
      const bool errorProtocol = Has(text, "Ошибка записи расчета в хроматограмму");
      EXPECT_FALSE(computed && errorProtocol) << name << ": an error protocol over the pair's\n" << text;
    }
  }
}

// A re-run whose calculation fails: a file that holds a computed pair (it
// and a partner that names it back) keeps it, error protocol or not; a
// computed file whose partner is gone (it may come back: moved away for a
// moment) takes the error protocol and keeps its computed mark, and its new
// partner takes the error protocol too.
TEST_F(AutoRunOutcome, ErrorProtocolKeepsAComputedPairAndUncomputesAHalfOne) {
  const struct {
    const char* what;
    const char* ownPartner;   // a2.chr's stored parallel
    bool pairKept;            // both files keep their bytes
  } cases[] = {
      {"the pair a2+a1 computed", "a1.chr", true},
      {"a2.chr names a file that is gone", "gone.chr", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
    Make("a1.chr", {.time = "13.12.2026 11:20:00", .parallel1 = c.pairKept ? "a2.chr" : "", .calculated = c.pairKept});
    Make("a2.chr", {.time = "13.12.2026 12:00:00", .parallel1 = c.ownPartner, .calculated = 1});
    const std::vector<unsigned char> a1 = ReadBytes(Path("a1.chr")), a2 = ReadBytes(Path("a2.chr"));
    const Outcome o = RunHere("/R ", Path("a2.chr"), Fails);
    EXPECT_EQ(o.status, kExitFailed) << o.errors;
    EXPECT_EQ(ReadBytes(Path("a1.chr")) == a1, c.pairKept);
    EXPECT_EQ(ReadBytes(Path("a2.chr")) == a2, c.pairKept);
    if (c.pairKept) continue;
    for (const char* name : {"a1.chr", "a2.chr"}) {
      ASSERT_TRUE(ReadChromFile(Path(name))) << name;
      const std::string protocol(ChromFile.Protocol().begin(), ChromFile.Protocol().end());
      EXPECT_EQ(ChromFile.Header().bCalculated, std::string(name) == "a2.chr" ? 1 : 0) << name;
      FreeChromFile();
      std::string text;
      for (const std::string& line : unrtf_test::Read(protocol).lines) text += line + "\n";
      EXPECT_TRUE(Has(text, "Отказ расчета")) << name << "\n" << text;
    }
  }
}

}  // namespace
}  // namespace vestra
