// Undo records left by a run killed in the middle of its write-back, met by
// the real program's next run as a laboratory's machine may meet them: the
// machine renamed since, /proc hiding other accounts' processes, a group
// member's record naming pid 1, a chromatogram of another group than its
// folder's, a sticky folder where the next run's account may not remove the
// record; and a writer that a run meets stopped, on a file system without
// locks, whose pid this machine cannot judge (another boot's, a container's).
// Every wait for a run is bounded (tests/sharedstate/programrun.h).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/settingsfile.h"
#include "engine/chromstore/chromfile.h"
#include "engine/globals.h"
#include "sharedstate/gaschrom.h"
#include "sharedstate/loopfolder.h"
#include "sharedstate/programrun.h"
#include "sharedstate/runjournal.h"
#include "shell/core/autorun.h"
#include "shell/core/settings.h"
#include "support/accounts.h"
#include "tools/chromsim/chromdesc.h"

namespace vestra {
namespace {

using testsupport::Account;
using testsupport::kLabGroup;
using testsupport::kOperatorA;
using testsupport::kOperatorB;
using testsupport::kOperatorC;
using testsupport::kOutsider;

constexpr const char* kComputed =
    "Выполнен расчет по М-МВИ-268-13, файлы: a2.chr, a1.chr. Результат проверки приемлемости - положительный.";

// The writer block of an undo record: at byte 96 the boot (40 bytes), the
// host name (64), the pid (u32 at 200), the writer's PID namespace (u32 at
// 204) and the process's start (u64 at 208); the record ends with the zlib
// CRC-32 of all before it.
constexpr std::size_t kWriterBoot = 96;
constexpr std::size_t kWriterPid = 200;
constexpr std::size_t kWriterStart = 208;

// Lets `change` rewrite the bytes of the record at `path` (a layout with a
// writer block), then puts its checksum right; its owner, mode and the rest
// stay as they are.
bool RewriteRecord(const std::string& path, const std::function<void(std::vector<unsigned char>&)>& change) {
  std::vector<unsigned char> bytes = ReadBytes(path);
  if (bytes.size() < 216 + 4 || std::memcmp(bytes.data(), "VESTRAU", 7) != 0) return false;
  change(bytes);
  const uint32_t crc = static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size() - 4)));
  std::memcpy(bytes.data() + bytes.size() - 4, &crc, sizeof crc);
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  const bool ok = fd >= 0 && pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  if (fd >= 0) close(fd);
  return ok;
}

// The writer block's process.
bool RewriteWriter(const std::string& path, uint32_t pid, uint64_t start) {
  return RewriteRecord(path, [&](std::vector<unsigned char>& bytes) {
    std::memcpy(bytes.data() + kWriterPid, &pid, sizeof pid);
    std::memcpy(bytes.data() + kWriterStart, &start, sizeof start);
  });
}

// The writer block's boot: one this machine has not now.
bool RewriteBoot(const std::string& path) {
  return RewriteRecord(path, [](std::vector<unsigned char>& bytes) {
    constexpr char kOtherBoot[40] = "00000000-1111-2222-3333-444444444444";
    std::memcpy(bytes.data() + kWriterBoot, kOtherBoot, sizeof kOtherBoot);
  });
}

// Field 22 of /proc/<pid>/stat: the process's start.
uint64_t StartOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  std::istringstream fields(line.substr(line.rfind(')') + 1));
  std::string field;
  for (int n = 3; fields >> field; ++n)
    if (n == 22) return std::stoull(field);
  return 0;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class AutoRunUndoWriter : public InProcessRunTest {
 protected:
  void SetUp() override {
    InProcessRunTest::SetUp();
    // Method 3 and no archive: the chromatograms are the point here.
    SYSSTATE_ALL rec{};
    LoadSettingsFile(rec, Settings());
    rec.General.TypeCalc = 3;
    rec.General.ArchAuto = 0;
    ASSERT_TRUE(SaveSettingsFile(rec, Settings()));
  }
  std::string Settings() const { return Home() + "/" + kSettingsFileName; }
  // The laboratory's accounts, its program folder shared by its group.
  void ShareWithTheLab() {
    ASSERT_TRUE(testsupport::KnowLabAccounts());
    ASSERT_TRUE(testsupport::MakeLabFolder(Home()));
    ASSERT_EQ(chown(Settings().c_str(), 0, kLabGroup), 0);
    ASSERT_EQ(chmod(Settings().c_str(), 0664), 0);
  }
  // The instrument folder made anew (`mode`, root and `group`; the group
  // database is the laboratory's) with the pair a1.chr (11:20) and a2.chr
  // (12:00) of `owner`, `chromGroup` and `chromMode`; the journal gone.
  void Pair(mode_t mode = 0755, gid_t group = 0, uid_t owner = 0, gid_t chromGroup = 0, mode_t chromMode = 0644) {
    std::filesystem::remove_all(Folder());
    std::filesystem::remove_all(Home() + "/Journals_Vestra");
    ASSERT_TRUE(std::filesystem::create_directory(Folder()));
    ASSERT_EQ(chmod(root_.Folder().c_str(), 0755), 0);
    ASSERT_EQ(chown(Folder().c_str(), 0, group), 0);
    ASSERT_EQ(chmod(Folder().c_str(), mode), 0);
    for (const auto& [name, time] : {std::pair<const char*, const char*>{"a1.chr", "13.12.2026 11:20:00"},
                                     {"a2.chr", "13.12.2026 12:00:00"}}) {
      const std::string desc = root_.File(std::string(name) + ".txt");
      std::ofstream(desc) << Describe({.time = time});
      std::string error;
      ASSERT_TRUE(chromsim::MakeChromFile(desc, Path(name), error)) << error;
      ASSERT_EQ(chown(Path(name).c_str(), owner, chromGroup), 0);
      ASSERT_EQ(chmod(Path(name).c_str(), chromMode), 0);
    }
  }
  std::string Run() const { return Path("a2.chr"); }
  ProgramRun RunOf(const std::string& errors, std::optional<Account> as = std::nullopt, bool noLocks = false) {
    ProgramRun run;
    run.file = Run();
    run.home = Home();
    run.errors = root_.File(errors);
    run.as = as;
    run.noLocks = noLocks;
    return run;
  }
  // A run of `as` killed in the middle of its write-back into a2.chr: its
  // record stays, the file torn (the new tail written, the old header not).
  // The partner's record, kept before any file was touched, restores
  // nothing (the partner is whole): it is taken away, so that each case
  // looks at a2.chr's record alone.
  void KilledWriteBack(std::optional<Account> as = std::nullopt, bool noLocks = false) {
    const std::vector<unsigned char> before = ReadBytes(Run());
    ASSERT_TRUE(KillInWriteBack(RunOf("killed.err", as, noLocks), root_.Folder()))
        << TextOfFile(root_.File("killed.err"));
    ASSERT_EQ(Records().size(), 2u);
    for (const std::string& record : Records())
      if (record != RecordOf(Run())) std::filesystem::remove(record);
    ASSERT_EQ(Records().size(), 1u);
    ASSERT_NE(ReadBytes(Run()), before);
  }
  std::string JournalText() const {
    std::string all;
    for (const TChromEvent& e : ReadRunJournal(Home())) all += e.Text + "\n";
    return all;
  }
  // Whether a2.chr reads whole, marked calculated.
  bool Calculated() {
    if (!ReadChromFile(Run())) return false;
    const bool calculated = ChromFile.Header().bCalculated == 1;
    FreeChromFile();
    return calculated;
  }
  // A run that plays the record back and computes the pair.
  void ComputesThePair(const ProgramRun& run) {
    std::filesystem::remove_all(Home() + "/Journals_Vestra");
    const int status = EndOf(StartProgram(run));
    const std::string said = TextOfFile(run.errors);
    EXPECT_EQ(status, kExitDone) << said;
    EXPECT_TRUE(Records().empty()) << said;
    EXPECT_TRUE(JournalHas(kComputed)) << said << JournalText();
    EXPECT_TRUE(Calculated()) << said;
  }
};

// A run killed in the middle of its write-back, then the machine renamed
// (the next run in a UTS namespace of another host name): the record is of
// this boot, its writer gone. With locks the lock decides, without them the
// writer's process: either way the next run plays it back and computes.
TEST_F(AutoRunUndoWriter, RecordOfThisBootIsPlayedBackAfterTheHostNameChanged) {
  for (const bool noLocks : {false, true}) {
    SCOPED_TRACE(noLocks ? "without locks" : "with locks");
    Pair();
    KilledWriteBack(std::nullopt, noLocks);
    ProgramRun next = RunOf("next.err", std::nullopt, noLocks);
    next.host = "vestra-renamed";
    ComputesThePair(next);
    EXPECT_EQ(TextOfFile(next.errors).find("может еще идти"), std::string::npos);
  }
}

// A run killed in the middle of its write-back, then the machine restarted
// after a power cut, and the instrument folder (a file system of its own)
// mounted again under another device number: the chromatogram keeps its
// inode, its record lies beside it. The next run finds the record as it
// was written, under the name the versions before gave it (with the
// device's number of then), and beside a file that the file system
// numbered anew (found by the name the record keeps): it plays it back and
// computes the pair.
TEST_F(AutoRunUndoWriter, RecordIsPlayedBackAfterItsFolderIsMountedAgainUnderAnotherDevice) {
  enum class Meets { AsWritten, OldName, FileNumberedAnew };
  const std::vector<std::pair<Meets, const char*>> cases = {{Meets::AsWritten, "the record as written"},
                                                            {Meets::OldName, "a record named the old way"},
                                                            {Meets::FileNumberedAnew, "the file numbered anew"}};
  for (const auto& [meets, what] : cases) {
    SCOPED_TRACE(what);
    Pair();
    // The pair moves onto a folder of its own file system.
    const std::string stage = root_.File("stage");
    std::filesystem::remove_all(stage);
    std::filesystem::create_directory(stage);
    for (const char* name : {"a1.chr", "a2.chr"}) std::filesystem::copy_file(Path(name), stage + "/" + name);
    std::filesystem::remove(root_.File("folder.img"));
    LoopFolder folder(root_.File("folder.img"), Folder());
    if (const std::string why = folder.Mount(); !why.empty()) GTEST_SKIP() << why;
    for (const char* name : {"a1.chr", "a2.chr"}) std::filesystem::copy_file(stage + "/" + name, Path(name));
    KilledWriteBack();
    struct stat before {};
    ASSERT_EQ(stat(Run().c_str(), &before), 0);
    const std::string record = Records()[0];
    if (meets == Meets::OldName) {
      char name[64];
      std::snprintf(name, sizeof name, ".vestra-undo-%llx-%llx", static_cast<unsigned long long>(before.st_dev),
                    static_cast<unsigned long long>(before.st_ino));
      ASSERT_EQ(rename(record.c_str(), Path(name).c_str()), 0);
    }
    ASSERT_TRUE(folder.MountAgain());
    struct stat after {};
    ASSERT_EQ(stat(Run().c_str(), &after), 0);
    ASSERT_NE(after.st_dev, before.st_dev);
    ASSERT_EQ(after.st_ino, before.st_ino);
    if (meets == Meets::FileNumberedAnew) {
      const std::string copy = Path("a2.tmp");
      std::filesystem::copy_file(Run(), copy);
      ASSERT_EQ(rename(copy.c_str(), Run().c_str()), 0);
      ASSERT_EQ(stat(Run().c_str(), &after), 0);
      ASSERT_NE(after.st_ino, before.st_ino);
    }
    ComputesThePair(RunOf("next.err"));
  }
}

// A run killed in the middle of its write-back into a2.chr, then the
// instrument folder copied onto a file system of its own that numbers its
// files anew (a restore, a fresh volume), the other chromatogram copied
// first: it takes the number that names a2.chr's record. That file is no
// business of the record: its run neither drops the record nor reads a2.chr
// torn, and the run on a2.chr plays the record back and computes the pair,
// whichever run comes first and whether the other file's name sorts before
// or after a2.chr's.
TEST_F(AutoRunUndoWriter, RecordIsTiedToItsFileWhenAnotherFileTookItsNumber) {
  struct Case {
    const char* other;
    bool otherRunsFirst;
  };
  for (const Case c : {Case{"a1.chr", true}, Case{"a1.chr", false}, Case{"b1.chr", true}, Case{"b1.chr", false}}) {
    SCOPED_TRACE(std::string(c.other) + (c.otherRunsFirst ? ", its run first" : ", a2.chr's run first"));
    Pair();
    if (std::string(c.other) != "a1.chr") {
      ASSERT_EQ(rename(Path("a1.chr").c_str(), Path(c.other).c_str()), 0);
    }
    const auto stageOf = [&](const std::string& stage, const std::vector<std::string>& names) {
      std::filesystem::remove_all(stage);
      std::filesystem::create_directory(stage);
      for (const std::string& name : names) std::filesystem::copy_file(Path(name), stage + "/" + name);
    };
    const auto copyIn = [&](const std::string& stage, const std::vector<std::string>& names) {
      for (const std::string& name : names) std::filesystem::copy_file(stage + "/" + name, Path(name));
    };
    const std::string first = root_.File("first"), second = root_.File("second");
    stageOf(first, {"a2.chr", c.other});
    std::string record;
    ino_t number = 0;
    {
      // a2.chr numbered first on a fresh file system; its write-back killed there.
      std::filesystem::remove(root_.File("first.img"));
      LoopFolder folder(root_.File("first.img"), Folder());
      if (const std::string why = folder.Mount(); !why.empty()) GTEST_SKIP() << why;
      copyIn(first, {"a2.chr", c.other});
      KilledWriteBack();
      record = Records()[0].substr(Folder().size() + 1);
      struct stat st {};
      ASSERT_EQ(stat(Run().c_str(), &st), 0);
      ASSERT_EQ(record, ChromUndoName(st.st_ino));
      number = st.st_ino;
      stageOf(second, {"a2.chr", c.other, record});
    }
    // The copy: the other file numbered first.
    std::filesystem::remove(root_.File("second.img"));
    LoopFolder folder(root_.File("second.img"), Folder());
    if (const std::string why = folder.Mount(); !why.empty()) GTEST_SKIP() << why;
    copyIn(second, {c.other, "a2.chr", record});
    struct stat other {}, torn {};
    ASSERT_EQ(stat(Path(c.other).c_str(), &other), 0);
    ASSERT_EQ(stat(Run().c_str(), &torn), 0);
    ASSERT_EQ(other.st_ino, number) << "the other file took the record's number";
    ASSERT_NE(torn.st_ino, number);
    std::filesystem::remove_all(Home() + "/Journals_Vestra");
    ProgramRun otherRun = RunOf("other.err");
    otherRun.file = Path(c.other);
    ProgramRun tornRun = RunOf("torn.err");
    if (c.otherRunsFirst) EndOf(StartProgram(otherRun));
    EXPECT_EQ(EndOf(StartProgram(tornRun)), kExitDone) << TextOfFile(tornRun.errors);
    if (!c.otherRunsFirst) EndOf(StartProgram(otherRun));
    const std::string said = TextOfFile(otherRun.errors) + TextOfFile(tornRun.errors) + JournalText();
    EXPECT_TRUE(Records().empty()) << said;
    EXPECT_EQ(said.find("удален без восстановления"), std::string::npos) << said;
    EXPECT_EQ(said.find("Ошибка чтения файла хроматограммы"), std::string::npos) << said;
    EXPECT_TRUE(JournalHas("Выполнен расчет по М-МВИ-268-13, файлы: a2.chr, " + std::string(c.other))) << said;
    EXPECT_TRUE(Calculated()) << said;
  }
}

// A run killed in the middle of its write-back into a2.chr, then the torn
// file renamed a3.chr, and a new analysis (12:20) written as a2.chr, the
// name the record keeps. The record is a3.chr's: a run that meets it (the
// search of a run on a1.chr, the own read of a run on the new a2.chr) plays
// it back onto a3.chr and drops nothing, also where the folder's listing
// numbers its entries otherwise than a stat of the files does (some FUSE
// mounts; a preloaded readdir stands for one).
TEST_F(AutoRunUndoWriter, RenamedTornFilesRecordIsPlayedBackWhateverTheListingsNumbers) {
  struct Case {
    const char* run;
    bool otherNumbers;
  };
  for (const Case c : {Case{"a1.chr", false}, Case{"a1.chr", true}, Case{"a2.chr", false}, Case{"a2.chr", true}}) {
    SCOPED_TRACE(std::string("run on ") + c.run + (c.otherNumbers ? ", listing numbered otherwise" : ""));
    Pair();
    const std::vector<unsigned char> whole = ReadBytes(Run());
    KilledWriteBack();
    ASSERT_EQ(rename(Run().c_str(), Path("a3.chr").c_str()), 0);
    const std::string desc = root_.File("new.txt");
    std::ofstream(desc) << Describe({.time = "13.12.2026 12:20:00"});
    std::string error;
    ASSERT_TRUE(chromsim::MakeChromFile(desc, Run(), error)) << error;
    std::filesystem::remove_all(Home() + "/Journals_Vestra");
    ProgramRun run = RunOf("run.err");
    run.file = Path(c.run);
    if (c.otherNumbers) run.preload = "libvestra_xordino.so";
    EXPECT_EQ(EndOf(StartProgram(run)), kExitDone) << TextOfFile(run.errors);
    const std::string said = TextOfFile(run.errors) + JournalText();
    EXPECT_TRUE(Records().empty()) << said;
    EXPECT_EQ(said.find("Файл отката прерванной записи"), std::string::npos) << said;
    if (std::string(c.run) == "a1.chr") {
      // Too early for a partner: the search only read a3.chr, put back whole.
      EXPECT_EQ(ReadBytes(Path("a3.chr")), whole) << said;
    } else {
      EXPECT_TRUE(JournalHas("Выполнен расчет по М-МВИ-268-13, файлы: a2.chr, a3.chr")) << said;
      ASSERT_TRUE(ReadChromFile(Path("a3.chr"))) << said;
      EXPECT_EQ(ChromFile.Header().bCalculated, 1) << said;
      FreeChromFile();
    }
  }
}

// A folder of twenty thousand files (years of a data system's output) with
// the pair computed in it, and beside them the record of a chromatogram
// that has left the folder: a re-run of the pair asks the file system about
// files by name about as often as without that record (the record is found
// among the folder's records, no entry of the folder is looked at for it).
TEST_F(AutoRunUndoWriter, ReRunBesideAnotherFilesRecordLooksAtNoEntryOfTheFolder) {
  Pair();
  KilledWriteBack();
  // The torn file leaves the folder (it keeps its number elsewhere); its
  // record, made to keep the name "gone.chr", waits for it outside meanwhile.
  const std::string record = Records()[0];
  const std::string kept = root_.File("record.kept");
  ASSERT_EQ(rename(record.c_str(), kept.c_str()), 0);
  ASSERT_EQ(rename(Run().c_str(), root_.File("gone.chr").c_str()), 0);
  ASSERT_TRUE(RewriteRecord(kept, [](std::vector<unsigned char>& bytes) {
    std::memset(bytes.data() + 216, 0, 256);
    std::memcpy(bytes.data() + 216, "gone.chr", 8);
  }));
  Pair();
  for (int i = 0; i < 20000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/f%05d.dat", i);
    const int fd = open((Folder() + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  ComputesThePair(RunOf("first.err"));
  // The run's stat calls and its listings of the instrument folder.
  const auto costOfReRun = [&](const std::string& errors) -> std::pair<uint64_t, uint64_t> {
    const std::string counter = root_.File("stats");
    std::filesystem::remove(counter);
    ProgramRun run = RunOf(errors);
    run.preload = "libvestra_countstat.so";
    run.env.push_back("VESTRA_STAT_COUNT=" + counter);
    run.env.push_back("VESTRA_LISTED_FOLDER=" + std::filesystem::canonical(Folder()).string());
    EXPECT_EQ(EndOf(StartProgram(run)), kExitDone) << TextOfFile(run.errors);
    const std::vector<unsigned char> bytes = ReadBytes(counter);
    uint64_t n[2] = {0, 0};
    if (bytes.size() == sizeof n) std::memcpy(n, bytes.data(), sizeof n);
    return {n[0], n[1]};
  };
  const uint64_t without = costOfReRun("without.err").first;
  ASSERT_EQ(rename(kept.c_str(), record.c_str()), 0);
  const auto [beside, listings] = costOfReRun("beside.err");
  ASSERT_GT(without, 0u) << "the counter counts";
  EXPECT_LE(listings, 1u) << "listings of the folder in one run";
  EXPECT_LE(beside * 2, without * 3) << beside << " stat calls beside the record, " << without << " without";
  EXPECT_LT(beside, without + 20000) << "a look at every entry of the folder";
  EXPECT_EQ(Records(), std::vector<std::string>{record}) << "the record stays for its file";
  EXPECT_TRUE(Calculated());
}

// /proc mounted hidepid=2: operator A's run cannot see the processes of
// other accounts. Operator B's record names a living process of another
// account (its pid and start). Where the lock is held it decides: played
// back. Without locks the record, whose writer cannot be seen, is judged by
// its age: refused while younger than a write-back can last, naming the
// moment by which it will be read; played back once older.
TEST_F(AutoRunUndoWriter, WriterHiddenByProcIsJudgedByTheLockOrTheRecordsAge) {
  if (!testsupport::CanActAsOthers()) GTEST_SKIP() << "acting as other accounts needs root";
  ShareWithTheLab();
  int pipeFds[2] = {-1, -1};
  ASSERT_EQ(pipe(pipeFds), 0);
  const testsupport::HeldAs other(kOutsider, [&] {
    const pid_t self = getpid();
    return write(pipeFds[1], &self, sizeof self) == static_cast<ssize_t>(sizeof self);
  });
  ASSERT_TRUE(other.taken());
  pid_t living = 0;
  ASSERT_EQ(read(pipeFds[0], &living, sizeof living), static_cast<ssize_t>(sizeof living));
  close(pipeFds[0]);
  close(pipeFds[1]);
  const uint64_t start = StartOf(living);
  ASSERT_NE(start, 0u);
  for (const bool noLocks : {false, true}) {
    SCOPED_TRACE(noLocks ? "without locks" : "with locks");
    Pair(02775, kLabGroup, kOperatorC.uid, kLabGroup, 0660);
    KilledWriteBack(kOperatorB);
    const std::string record = Records()[0];
    ASSERT_TRUE(RewriteWriter(record, static_cast<uint32_t>(living), start));
    ProgramRun reader = RunOf("reader.err", kOperatorA, noLocks);
    reader.hidePids = true;
    if (!noLocks) {
      ComputesThePair(reader);
      continue;
    }
    const std::vector<unsigned char> torn = ReadBytes(Run());
    EXPECT_EQ(EndOf(StartProgram(reader)), kExitUnreadable);
    const std::string said = TextOfFile(reader.errors);
    EXPECT_NE(said.find(record + " (владелец vestra-b) принадлежит записи с компьютера "), std::string::npos) << said;
    EXPECT_NE(said.find(", которая может еще идти (начата "), std::string::npos) << said;
    EXPECT_NE(said.find("): хроматограмма будет прочитана после окончания этой записи, но не позднее "),
              std::string::npos)
        << said;
    // The cause is said once.
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);)
      EXPECT_LE(Count(line, "принадлежит записи"), 1u) << line;
    EXPECT_EQ(Count(JournalText(), record), 1u) << JournalText();
    EXPECT_EQ(Records(), std::vector<std::string>{record});
    EXPECT_EQ(ReadBytes(Run()), torn) << "nothing played back";
    // Older than a write-back can last (600 s) by the kernel's clock.
    ASSERT_TRUE(MakeOlder(record, 700));
    ComputesThePair(reader);
  }
}

// A group member who may write the chromatogram leaves a trusted record
// (its own, from its killed write-back, 0640) that names pid 1 and pid 1's
// start: pid 1 is root's, so it is not the writer of a member's record.
// Played back, with locks and without.
TEST_F(AutoRunUndoWriter, MembersRecordNamingPidOneIsPlayedBack) {
  if (!testsupport::CanActAsOthers()) GTEST_SKIP() << "acting as other accounts needs root";
  ShareWithTheLab();
  const uint64_t start = StartOf(1);
  ASSERT_NE(start, 0u);
  for (const bool noLocks : {false, true}) {
    SCOPED_TRACE(noLocks ? "without locks" : "with locks");
    Pair(02775, kLabGroup, kOperatorC.uid, kLabGroup, 0660);
    KilledWriteBack(kOperatorB);
    const std::string record = Records()[0];
    struct stat st {};
    ASSERT_EQ(stat(record.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOperatorB.uid);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_TRUE(RewriteWriter(record, 1, start));
    ComputesThePair(RunOf("reader.err", kOperatorA, noLocks));
  }
}

// A chromatogram of another group (0660, G2) in the laboratory's setgid
// folder (G1): the record of a write-back killed by the file's owner, or by
// root, is readable by no member of G1 outside G2 (0600, or 0640 of G2),
// and the writer's next run plays it back.
TEST_F(AutoRunUndoWriter, RecordIsReadableByNoOneTheChromatogramKeepsOut) {
  if (!testsupport::CanActAsOthers()) GTEST_SKIP() << "acting as other accounts needs root";
  ShareWithTheLab();
  const gid_t other = kOutsider.gid;  // G2: the operators are not in it
  for (const std::optional<Account> writer : {std::optional<Account>(kOperatorA), std::optional<Account>()}) {
    SCOPED_TRACE(writer ? "the owner's write-back" : "root's write-back");
    Pair(02775, kLabGroup, kOperatorA.uid, other, 0660);
    KilledWriteBack(writer);
    const std::string record = Records()[0];
    struct stat st {};
    ASSERT_EQ(stat(record.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, writer ? writer->uid : 0u);
    const mode_t mode = st.st_mode & 07777;
    EXPECT_TRUE(mode == 0600 || (mode == 0640 && st.st_gid == other))
        << std::oct << "mode " << mode << std::dec << ", group " << st.st_gid;
    EXPECT_EQ(testsupport::RunAs(kOperatorC, 002,
                                 [&] {
                                   const int fd = open(record.c_str(), O_RDONLY | O_CLOEXEC);
                                   return fd < 0 && errno == EACCES ? 0 : 1;
                                 }),
              0)
        << "a member of the folder's group reads the record";
    ComputesThePair(RunOf("next.err", writer));
  }
}

// A sticky folder (3775, the laboratory's group): operator B's write-back
// was killed, and operator A, who may write the chromatogram but may not
// remove B's record, runs. A's run plays the record back (the file is whole
// again) but begins no write-back beside it: its write failure names the
// record, its owner and why it stays, in Russian under the C locale. B's
// run removes the record and computes; A's next run writes again.
TEST_F(AutoRunUndoWriter, RecordThatCannotBeRemovedBlocksOnlyWritesAndSaysWhy) {
  if (!testsupport::CanActAsOthers()) GTEST_SKIP() << "acting as other accounts needs root";
  ShareWithTheLab();
  Pair(03775, kLabGroup, kOperatorC.uid, kLabGroup, 0660);
  const std::vector<unsigned char> whole = ReadBytes(Run());
  KilledWriteBack(kOperatorB);
  const std::string record = Records()[0];
  ProgramRun a = RunOf("a.err", kOperatorA);
  a.env.push_back("LC_ALL=C");
  EXPECT_EQ(EndOf(StartProgram(a)), kExitFailed);
  const std::string said = TextOfFile(a.errors);
  const std::string failure = "Ошибка записи расчета в хроматограмму a2.chr: файл отката прерванной записи " + record +
                              " (владелец vestra-b) не удаляется этим пользователем: у папки установлен бит sticky";
  EXPECT_NE(said.find(failure), std::string::npos) << said;
  EXPECT_TRUE(JournalHas(failure)) << JournalText();
  std::istringstream lines(said + JournalText());
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Ошибка записи расчета в хроматограмму") != std::string::npos) {
      EXPECT_NE(line.find(failure), std::string::npos) << "a bare write failure: " << line;
    }
  }
  EXPECT_EQ(Records(), std::vector<std::string>{record});
  EXPECT_EQ(ReadBytes(Run()), whole) << "played back: the file is whole";
  ComputesThePair(RunOf("b.err", kOperatorB));
  ProgramRun again = RunOf("again.err", kOperatorA);
  std::filesystem::remove_all(Home() + "/Journals_Vestra");
  EXPECT_EQ(EndOf(StartProgram(again)), kExitDone) << TextOfFile(again.errors);
  EXPECT_TRUE(Records().empty());
  EXPECT_TRUE(JournalHas("Выполнен расчет по М-МВИ-268-13, файлы: a2.chr")) << JournalText();
}

// A writer stopped once its whole new image is in a2.chr (a file system
// without locks), for longer than a write-back can last, its record one
// that this machine cannot judge by its pid: another boot's (the writer
// block's boot rewritten), or a process's in a PID namespace of its own (a
// container on this machine). A later run plays the record back and
// computes the pair; then the writer goes on and finds its partner a1.chr
// changed since it read it and its own record gone: it writes nothing more,
// neither an old image nor an error protocol, so both files keep what the
// later run wrote (a2.chr the image the writer had written, which the later
// run's computation of the same pair wrote again), and its run fails saying
// why and what a2.chr holds.
TEST_F(AutoRunUndoWriter, StaleWriterLeavesWhatALaterRunWrote) {
  struct Case {
    const char* what;
    bool ownPidNamespace;
  };
  const bool namespaces = OwnPidNamespacesWork();
  for (const Case& c : {Case{"another boot", false}, Case{"another PID namespace", true}}) {
    SCOPED_TRACE(c.what);
    if (c.ownPidNamespace && !namespaces) continue;
    Pair();
    ProgramRun stale = RunOf("stale.err", std::nullopt, true);
    stale.ownPidNamespace = c.ownPidNamespace;
    HeldRun writer(stale, root_.Folder(), true);
    ASSERT_TRUE(writer.Holds()) << TextOfFile(stale.errors);
    // Both files' records, made before the first file was touched.
    ASSERT_EQ(Records().size(), 2u);
    for (const std::string& record : Records()) {
      if (!c.ownPidNamespace) {
        ASSERT_TRUE(RewriteBoot(record));
      }
      ASSERT_TRUE(MakeOlder(record, 700));
    }
    ComputesThePair(RunOf("later.err", std::nullopt, true));
    const std::vector<unsigned char> run = ReadBytes(Run()), partner = ReadBytes(Path("a1.chr"));
    EXPECT_EQ(writer.LetGo(), kExitFailed);
    const std::string said = TextOfFile(stale.errors);
    const std::string failure =
        "Ошибка записи расчета в хроматограмму a1.chr: хроматограмма изменена другой программой во время расчета; "
        "a2.chr: файл отката воспроизведен другим расчетом, пока эта запись была приостановлена; в хроматограмме "
        "записан результат этого расчета";
    EXPECT_NE(said.find(failure), std::string::npos) << said;
    EXPECT_TRUE(JournalHas(failure)) << JournalText();
    EXPECT_EQ(said.find("Ошибка записи протокола ошибки"), std::string::npos) << said;
    EXPECT_EQ(ReadBytes(Run()), run) << "the later run's a2.chr";
    EXPECT_EQ(ReadBytes(Path("a1.chr")), partner) << "the later run's a1.chr";
    EXPECT_TRUE(Records().empty());
  }
  if (!namespaces) {
    GTEST_SKIP() << "a PID namespace of its own needs root (unshare --pid)";
  }
}

// A writer in a PID namespace of its own (a container on this machine),
// stopped in the middle of its write-back on a file system without locks
// (its new tail written, its header not): its pid means another process to
// the host. A run on the host leaves its young record alone: the torn file
// is not read (state 3), the message names the record as one whose
// write-back may still be under way. The writer then ends its write-back.
TEST_F(AutoRunUndoWriter, YoungRecordOfAnotherPidNamespaceIsLeftAlone) {
  if (!OwnPidNamespacesWork()) {
    GTEST_SKIP() << "a PID namespace of its own needs root (unshare --pid)";
  }
  Pair();
  ProgramRun container = RunOf("container.err", std::nullopt, true);
  container.ownPidNamespace = true;
  HeldRun writer(container, root_.Folder(), false);
  ASSERT_TRUE(writer.Holds()) << TextOfFile(container.errors);
  // Both files' records, made before the first file was touched.
  const std::vector<std::string> records = Records();
  ASSERT_EQ(records.size(), 2u);
  const std::string record = RecordOf(Run());
  const std::vector<unsigned char> torn = ReadBytes(Run());
  const ProgramRun host = RunOf("host.err", std::nullopt, true);
  EXPECT_EQ(EndOf(StartProgram(host)), kExitUnreadable);
  const std::string said = TextOfFile(host.errors);
  EXPECT_NE(said.find(record + " (владелец root) принадлежит записи с компьютера "), std::string::npos) << said;
  EXPECT_NE(said.find(", которая может еще идти (начата "), std::string::npos) << said;
  EXPECT_EQ(Records(), records);
  EXPECT_EQ(ReadBytes(Run()), torn) << "nothing played back";
  std::filesystem::remove_all(Home() + "/Journals_Vestra");
  EXPECT_EQ(writer.LetGo(), kExitDone) << TextOfFile(container.errors);
  EXPECT_TRUE(Records().empty());
  EXPECT_TRUE(JournalHas(kComputed)) << JournalText();
  EXPECT_TRUE(Calculated());
}

}  // namespace
}  // namespace vestra
