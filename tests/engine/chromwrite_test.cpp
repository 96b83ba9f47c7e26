// A pair's write-back as one transaction: every call of it (each record's
// making, write and sync, each image's reservation, write and sync, the
// commit mark, each removal) fails in turn, or the process is killed before
// or after it; then each file is opened as the next run opens it. Both
// files must then hold their old images, or both their new ones, and a
// record of a committed write is never played back over its new image.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "engine/chromstore/chromfile.h"
#include "engine/chromstore/chromundo.h"
#include "engine/chromstore/commitmark.h"
#include "engine/errorprotocol.h"
#include "engine/globals.h"
#include "engine/protocol.h"
#include "engine/rtfdoc.h"
#include "engine/shellglobals.h"
#include "support/chromfixture.h"
#include "support/pairwrite.h"
#include "support/tempfolder.h"
#include "support/writecalls.h"
#include "tools/chromsim/chromdesc.h"

namespace cs = vestra::chromsim;

namespace {

// Two analyses of one calibration, each with every section present.
std::string Analysis(const char* sample, const char* methane) { return testsupport::EverySectionChrom(sample, methane); }

// The calls of one pair write (a.chr the run's own file, b.chr its
// partner), in order; the commit point is the folder's sync after the mark.
const std::vector<std::string> kPairCalls = {
    "create record(a.chr)", "write record(a.chr)", "sync record(a.chr)", "sync folder",
    "create record(b.chr)", "write record(b.chr)", "sync record(b.chr)", "sync folder",
    "reserve a.chr",        "write a.chr tail",    "write a.chr header", "sync a.chr",
    "reserve b.chr",        "write b.chr tail",    "write b.chr header", "sync b.chr",
    "create mark",          "write mark",          "sync mark",          "sync folder",
    "remove record(a.chr)", "sync folder",         "remove record(b.chr)", "sync folder",
    "remove mark",          "sync folder"};
constexpr int kMarkWritten = 18;  // the call that writes the mark's content
constexpr int kCommitPoint = 20;  // the call whose success commits

using testsupport::PairWrite;

class ChromPairTransaction : public ::testing::Test {
 protected:
  void SetUp() override {
    a_ = folder_.File("a.chr");
    b_ = folder_.File(BFile());
    oldA_ = testsupport::ChromImageOf(Analysis("Проба A", "93")).bytes;
    oldB_ = testsupport::ChromImageOf(Analysis("Проба B", "91,5")).bytes;
    Reset();
    ASSERT_TRUE(Write().ok);
    newA_ = vestra::ReadBytes(a_);
    newB_ = vestra::ReadBytes(b_);
    ASSERT_NE(newA_, std::vector<unsigned char>(oldA_.begin(), oldA_.end()));
    Reset();
  }
  void TearDown() override {
    vestra::RunChromNames = {};
    vestra::RunResultNames = {};
  }

  // b.chr's name in the folder (a pair in two folders: in a subfolder).
  virtual std::string BFile() const { return "b.chr"; }

  void Reset() {
    for (const auto& name : std::filesystem::directory_iterator(folder_.Folder())) std::filesystem::remove_all(name);
    std::filesystem::create_directories(std::filesystem::path(b_).parent_path());
    ASSERT_TRUE(cs::WriteWholeFile(a_, oldA_.data(), oldA_.size()));
    ASSERT_TRUE(cs::WriteWholeFile(b_, oldB_.data(), oldB_.size()));
  }

  // The run's pair write: both files read, then the protocol written into
  // both, each naming the other.
  PairWrite Write(const std::function<void()>& afterReads = {}) {
    return testsupport::WritePairProtocols(a_, b_, afterReads);
  }

  // Each file opened as the next run opens it (records played back or
  // dropped first).
  void OpenBoth() {
    for (const std::string& p : {a_, b_}) {
      EXPECT_TRUE(vestra::ReadChromFile(p)) << p;
      vestra::FreeChromFile();
    }
  }
  bool BothOld() const {
    return vestra::ReadBytes(a_) == std::vector<unsigned char>(oldA_.begin(), oldA_.end()) &&
           vestra::ReadBytes(b_) == std::vector<unsigned char>(oldB_.begin(), oldB_.end());
  }
  bool BothNew() const { return vestra::ReadBytes(a_) == newA_ && vestra::ReadBytes(b_) == newB_; }
  // Records and marks left in the folder.
  std::vector<std::string> LeftOver() const {
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(folder_.Folder())) {
      const std::string name = e.path().filename().string();
      if (vestra::IsChromUndoName(name) || vestra::IsChromCommitMarkName(name)) left.push_back(name);
    }
    return left;
  }
  testsupport::WriteCallTrace Trace() { return testsupport::WriteCallTrace({a_, b_}); }

  vestra::TempFolder folder_;
  std::string a_, b_;
  std::vector<uint8_t> oldA_, oldB_;
  std::vector<unsigned char> newA_, newB_;
};

// Runs `work` in a child and returns its exit status (-1: killed otherwise).
int InChild(const std::function<int()>& work) {
  const pid_t pid = fork();
  if (pid == 0) _exit(work());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The journal lines the engine asks for, in UTF-8.
struct Journal {
  Journal() {
    vestra::ChromUndoNotice() = [this](const std::string& text) { lines.push_back(vestra::Cp1251ToUtf8(text)); };
  }
  ~Journal() { vestra::ChromUndoNotice() = nullptr; }
  std::vector<std::string> lines;
};

}  // namespace

// The calls one pair write makes, in order: every record made and synced
// before the first file is touched, one mark made after both images are
// synced, the records removed, then the mark. A one-file write (the water
// content from the open image) takes the same steps.
TEST_F(ChromPairTransaction, PairWriteMakesItsCallsInTheTransactionsOrder) {
  {
    testsupport::WriteCallTrace trace = Trace();
    ASSERT_TRUE(Write().ok);
    EXPECT_EQ(trace.calls, kPairCalls);
  }
  EXPECT_TRUE(BothNew());
  EXPECT_TRUE(LeftOver().empty());
  Reset();
  testsupport::WriteCallTrace trace = Trace();
  ASSERT_TRUE(vestra::ReadChromFile(a_));
  vestra::ChromFile.Header().dExtraConc[0] = 0.125;
  EXPECT_TRUE(vestra::WriteChromFile(false).Written());
  vestra::FreeChromFile();
  EXPECT_EQ(trace.calls, (std::vector<std::string>{"create record(a.chr)", "write record(a.chr)",
                                                   "sync record(a.chr)", "sync folder", "write a.chr tail",
                                                   "write a.chr header", "sync a.chr", "create mark", "write mark",
                                                   "sync mark", "sync folder", "remove record(a.chr)", "sync folder",
                                                   "remove mark", "sync folder"}));
}

// Each call of the pair write fails in turn (a full disk for what writes or
// makes, an I/O error for a sync or a removal), then both files are opened
// as the next run opens them. Before the commit point: both old, the run
// fails saying why and that no file was written. After it: both new, the
// run succeeds, and a record that could not be removed is a committed one:
// said, and removed unplayed by the next open (its mark with it).
TEST_F(ChromPairTransaction, EachFailedCallLeavesBothOldOrBothNew) {
  for (int failing = 1; failing <= static_cast<int>(kPairCalls.size()); ++failing) {
    const std::string call = kPairCalls[static_cast<std::size_t>(failing - 1)];
    SCOPED_TRACE(std::to_string(failing) + ": " + call);
    Reset();
    Journal journal;
    PairWrite w;
    {
      testsupport::WriteCallTrace trace = Trace();
      trace.before = [&](int n, const std::string& name) {
        return n == failing ? testsupport::WriteCallTrace::FailureOf(name) : 0;
      };
      w = Write();
    }
    const bool committed = failing > kCommitPoint;
    EXPECT_EQ(w.ok, committed) << w.error;
    if (!committed) {
      EXPECT_TRUE(BothOld()) << "before anyone opens them";
      EXPECT_EQ(w.error.rfind("Ошибка записи расчета в хроматограмму ", 0), 0u) << w.error;
      const std::string cause = testsupport::WriteCallTrace::FailureOf(call) == ENOSPC ? "нет места на диске"
                                                                                        : "ошибка ввода-вывода";
      EXPECT_NE(w.error.find(cause + "; ни одна хроматограмма не записана"), std::string::npos) << w.error;
    } else if (call.rfind("remove record", 0) == 0) {
      ASSERT_EQ(journal.lines.size(), 1u);
      EXPECT_NE(journal.lines[0].find(" не удален: ошибка ввода-вывода; запись завершена, и он не будет воспроизведен"),
                std::string::npos)
          << journal.lines[0];
    }
    OpenBoth();
    EXPECT_TRUE(committed ? BothNew() : BothOld());
    EXPECT_TRUE(LeftOver().empty()) << LeftOver().front();
  }
}

// The process is killed before or after each call of the pair write (as
// kill -9: what it wrote stays); then both files are opened as the next run
// opens them. Once the mark's content is written, both hold their new
// images (every record left is removed unplayed); before, both their old
// ones: a mark made but still empty commits nothing, and goes with the
// records it leaves unplayed.
TEST_F(ChromPairTransaction, KillAtEachCallLeavesBothOldOrBothNew) {
  for (const bool afterTheCall : {false, true}) {
    for (int at = 1; at <= static_cast<int>(kPairCalls.size()); ++at) {
      SCOPED_TRACE(std::string(afterTheCall ? "killed after " : "killed before ") + std::to_string(at) + ": " +
                   kPairCalls[static_cast<std::size_t>(at - 1)]);
      Reset();
      const int status = InChild([&] {
        testsupport::WriteCallTrace trace = Trace();
        trace.before = [&](int n, const std::string&) {
          if (n == at && !afterTheCall) _exit(9);
          return 0;
        };
        trace.after = [&](int n, const std::string&) {
          if (n == at) _exit(9);
        };
        Write();
        return 0;
      });
      ASSERT_EQ(status, 9);
      OpenBoth();
      const bool committed = afterTheCall ? at >= kMarkWritten : at > kMarkWritten;
      EXPECT_TRUE(committed ? BothNew() : BothOld());
      EXPECT_TRUE(LeftOver().empty()) << LeftOver().front();
    }
  }
}

// A run killed just before the removal of its second record (the issue's
// c/b case), and a run whose second image's sync fails: no half pair, once
// either file is opened again. These use the write and sync calls alone.
TEST_F(ChromPairTransaction, NoHalfPairAfterTheSecondImage) {
  // The first folder sync after both images are synced: today's first
  // record removal's, or the commit mark's.
  struct stat ia {}, ib {};
  const auto syncsOfBoth = [&](int fd, int& images) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    if (S_ISREG(st.st_mode) && (st.st_ino == ia.st_ino || st.st_ino == ib.st_ino)) ++images;
    return S_ISDIR(st.st_mode) && images >= 2;
  };
  ASSERT_EQ(stat(a_.c_str(), &ia), 0);
  ASSERT_EQ(stat(b_.c_str(), &ib), 0);
  const int status = InChild([&] {
    vestra::ChromWriteCalls& calls = vestra::ChromWriteBackCalls();
    const vestra::ChromWriteCalls real = calls;
    auto images = std::make_shared<int>(0);
    calls.sync = [=](int fd) {
      if (syncsOfBoth(fd, *images)) _exit(9);
      return real.sync(fd);
    };
    Write();
    return 0;
  });
  ASSERT_EQ(status, 9);
  OpenBoth();
  EXPECT_TRUE(BothNew() || BothOld()) << "a half pair";

  // The second image's sync fails.
  Reset();
  ASSERT_EQ(stat(a_.c_str(), &ia), 0);
  ASSERT_EQ(stat(b_.c_str(), &ib), 0);
  vestra::ChromWriteCalls& calls = vestra::ChromWriteBackCalls();
  const vestra::ChromWriteCalls real = calls;
  int images = 0;
  calls.sync = [&](int fd) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_ino == ia.st_ino || st.st_ino == ib.st_ino) &&
        ++images == 2) {
      errno = EIO;
      return -1;
    }
    return real.sync(fd);
  };
  const PairWrite w = Write();
  calls = real;
  EXPECT_FALSE(w.ok);
  OpenBoth();
  EXPECT_TRUE(BothOld()) << "a half pair";
}

// Where no lock keeps them out, another program writes a file of the pair
// while the pair is written, and the writes are then undone. The other
// program's bytes are never written over: a file it rewrote in place after
// its new image went in keeps them (its record dropped), and the run says
// so; a later file it changed before its image went in stops the writes,
// and every earlier file gets its old image back.
TEST_F(ChromPairTransaction, PutBackKeepsWhatAnotherProgramWrote) {
  const std::vector<uint8_t> other = testsupport::ChromImageOf(Analysis("Другая проба", "90")).bytes;
  const auto rewrite = [&](const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && pwrite(fd, other.data(), other.size(), 0) == static_cast<ssize_t>(other.size()) &&
                    ftruncate(fd, static_cast<off_t>(other.size())) == 0;
    if (fd >= 0) close(fd);
    return ok;
  };
  const std::vector<unsigned char> theirs(other.begin(), other.end());
  {
    SCOPED_TRACE("a.chr rewritten once its image is in, then b.chr's sync fails");
    testsupport::WriteCallTrace trace = Trace();
    trace.before = [&](int, const std::string& name) {
      if (name != "sync b.chr") return 0;
      EXPECT_TRUE(rewrite(a_));
      return EIO;
    };
    const PairWrite w = Write();
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.error,
              "Ошибка записи расчета в хроматограмму b.chr: ошибка ввода-вывода; ни одна хроматограмма не записана; "
              "a.chr: хроматограмма оставлена такой, какой ее записала другая программа во время этой записи");
  }
  OpenBoth();
  EXPECT_EQ(vestra::ReadBytes(a_), theirs);
  EXPECT_EQ(vestra::ReadBytes(b_), std::vector<unsigned char>(oldB_.begin(), oldB_.end()));
  EXPECT_TRUE(LeftOver().empty());

  Reset();
  {
    SCOPED_TRACE("b.chr rewritten once a.chr's image is in");
    testsupport::WriteCallTrace trace = Trace();
    trace.after = [&](int, const std::string& name) {
      if (name == "sync a.chr") {
        EXPECT_TRUE(rewrite(b_));
      }
    };
    const PairWrite w = Write();
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.error,
              "Ошибка записи расчета в хроматограмму b.chr: хроматограмма изменена другой программой во время "
              "расчета; ни одна хроматограмма не записана");
  }
  OpenBoth();
  EXPECT_EQ(vestra::ReadBytes(a_), std::vector<unsigned char>(oldA_.begin(), oldA_.end()));
  EXPECT_EQ(vestra::ReadBytes(b_), theirs);
  EXPECT_TRUE(LeftOver().empty());
}

// After a failed pair write the run's reading of each file is still what it
// read (the old images are back): its error protocol goes into both.
TEST_F(ChromPairTransaction, ErrorProtocolGoesIntoFilesPutBack) {
  vestra::AutomaticRun = 1;
  {
    const vestra::ChromReadRun run;
    for (const std::string& p : {a_, b_}) {
      ASSERT_TRUE(vestra::ReadChromFile(p));
      vestra::FreeChromFile();
    }
    {
      // The image's sync fails once; the put-back's own sync goes through.
      testsupport::WriteCallTrace trace = Trace();
      bool failed = false;
      trace.before = [&](int, const std::string& name) {
        if (name != "sync b.chr" || failed) return 0;
        failed = true;
        return EIO;
      };
      EXPECT_FALSE(Write().ok);
    }
    vestra::LastErrorText = vestra::W("Ошибка");
    const std::vector<vestra::ChromWriteOutcome> written = vestra::WriteErrorReport(vestra::kErrorKindAnalysis);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_TRUE(written[0].Written());
    EXPECT_TRUE(written[1].Written());
  }
  vestra::AutomaticRun = 0;
}

// ---- The repair of an interrupted write-back ----

class ChromPairRepair : public ChromPairTransaction {
 protected:
  // The pair write killed right after its call `at`.
  void LeaveKilledAfter(int at) {
    const int status = InChild([&] {
      testsupport::WriteCallTrace trace = Trace();
      trace.after = [&](int n, const std::string&) {
        if (n == at) _exit(9);
      };
      Write();
      return 0;
    });
    ASSERT_EQ(status, 9);
  }
  static bool Open(const std::string& path) {
    const bool read = vestra::ReadChromFile(path);
    vestra::FreeChromFile();
    return read;
  }
  // Records and marks left in the folder and its subfolders.
  std::vector<std::string> LeftAnywhere() const {
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder_.Folder())) {
      const std::string name = e.path().filename().string();
      if (vestra::IsChromUndoName(name) || vestra::IsChromCommitMarkName(name)) left.push_back(name);
    }
    return left;
  }
  // The previous version's write-back killed at each call after its
  // commit point, then the files opened in either order (see below).
  void PreviousVersionsMarkCases() {
    for (const int at : {kCommitPoint, 21, 22, 23, 24}) {
      for (const bool bFirst : {false, true}) {
        SCOPED_TRACE("killed after " + kPairCalls[static_cast<std::size_t>(at - 1)] + (bFirst ? ", b.chr first" : ""));
        Reset();
        const std::string folder = std::filesystem::canonical(folder_.Folder()).string();
        const std::string recordA = folder + "/" + RecordName(a_);
        const std::string recordB =
            std::filesystem::canonical(std::filesystem::path(b_).parent_path()).string() + "/" + RecordName(b_);
        LeaveKilledAfter(at);
        std::string mark;
        for (const auto& e : std::filesystem::directory_iterator(folder_.Folder()))
          if (vestra::IsChromCommitMarkName(e.path().filename().string())) mark = e.path().string();
        ASSERT_FALSE(mark.empty());
        const std::string id = mark.substr(mark.size() - 32);
        const std::string bytes = "VESTRAC1\n" + id + "\n" + recordA + "\n" + recordB + "\n";
        ASSERT_TRUE(std::filesystem::exists(mark));
        ASSERT_TRUE(cs::WriteWholeFile(mark, bytes.data(), bytes.size()));
        const std::vector<const std::string*> order = bFirst ? std::vector<const std::string*>{&b_, &a_}
                                                             : std::vector<const std::string*>{&a_, &b_};
        for (const std::string* p : order) EXPECT_TRUE(Open(*p));
        EXPECT_TRUE(BothNew()) << "a committed operation undone, or a half pair";
        const std::vector<std::string> left = LeftAnywhere();
        EXPECT_TRUE(left.empty()) << left.front();
      }
    }
  }
  // The operation id a record of the pair names.
  std::string OperationId() const {
    struct stat st {};
    if (stat(a_.c_str(), &st) != 0) return {};
    const std::vector<unsigned char> rec =
        vestra::ReadBytes(std::filesystem::path(a_).parent_path() / vestra::ChromUndoName(st.st_ino));
    return rec.size() < 504 ? std::string() : std::string(rec.begin() + 472, rec.begin() + 504);
  }
  std::string RecordName(const std::string& path) const {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? vestra::ChromUndoName(st.st_ino) : std::string();
  }
};

// The next open of a file beside the records of an interrupted pair write
// is itself stopped at each of its calls: killed there, or the call failing
// (a full disk for what writes, an I/O error for a sync, a cut or a
// removal). Whatever it left, the opens that follow finish the play-back:
// both files hold their old images and no record is left. The write is
// interrupted once both records are made, once a.chr's image is in, after
// b.chr's header before its sync, and once both images are synced; the
// first open is of either file.
TEST_F(ChromPairRepair, PlayBackStoppedAtEachCallIsFinishedByTheNextOpen) {
  for (const int left : {8, 12, 15, 16}) {
    for (const std::string* first : {&b_, &a_}) {
      const std::string firstName = std::filesystem::path(*first).filename().string();
      Reset();
      LeaveKilledAfter(left);
      std::vector<std::string> calls;
      {
        testsupport::WriteCallTrace trace = Trace();
        EXPECT_TRUE(Open(*first));
        calls = trace.calls;
      }
      ASSERT_FALSE(calls.empty());
      for (int j = 1; j <= static_cast<int>(calls.size()) + 1; ++j) {
        for (const bool kill : {true, false}) {
          if (!kill && j > static_cast<int>(calls.size())) continue;
          const std::string call = j > static_cast<int>(calls.size()) ? "the end" : calls[static_cast<std::size_t>(j - 1)];
          SCOPED_TRACE("write killed after " + kPairCalls[static_cast<std::size_t>(left - 1)] + ", open of " +
                       firstName + (kill ? " killed before " : " failing at ") + std::to_string(j) + ": " + call);
          Reset();
          LeaveKilledAfter(left);
          if (kill) {
            const int status = InChild([&] {
              testsupport::WriteCallTrace trace = Trace();
              trace.before = [&](int n, const std::string&) {
                if (n == j) _exit(9);
                return 0;
              };
              Open(*first);
              _exit(9);
              return 0;
            });
            ASSERT_EQ(status, 9);
          } else {
            testsupport::WriteCallTrace trace = Trace();
            trace.before = [&](int n, const std::string& name) {
              return n == j ? testsupport::WriteCallTrace::FailureOf(name) : 0;
            };
            Open(*first);
          }
          OpenBoth();
          EXPECT_TRUE(BothOld()) << "an analysis lost or a half pair";
          EXPECT_TRUE(LeftOver().empty()) << LeftOver().front();
        }
      }
    }
  }
}

// A file under the commit mark's name commits the pair only when it is the
// operation's own: a regular file of one name that nobody but its owner may
// write, of an owner who could write the chromatograms, its content whole,
// of this operation and naming each record. The write is killed once both
// images are synced, before its mark; then a file is put under the mark's
// name. Anything else leaves both files old and the journal names it; it
// is never removed (not even by the partner's open, once no record is
// left), but for a mark of the operation's form that names other records:
// the journal says it goes once none of those is left, and so it does; a
// mark cut short commits nothing and goes with the records.
TEST_F(ChromPairRepair, OnlyTheOperationsOwnMarkCommits) {
  enum class Then { Old, OldSaid, OldKept, New };
  struct Case {
    const char* what;
    std::function<void(const std::string& mark, const std::string& id)> put;
    Then then;
    bool asRoot = false;  // another account's file: made by root alone
  };
  const auto content = [&](const std::string& id, std::vector<std::string> records) {
    return vestra::ChromCommitMarkContent(id, records);
  };
  const auto write = [](const std::string& path, const std::string& text, mode_t mode) {
    ASSERT_TRUE(cs::WriteWholeFile(path, text.data(), text.size()));
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  };
  const std::string other = "00000000000000000000000000000000";
  const std::vector<Case> cases = {
      {"a hard link of b.chr", [&](const std::string& m, const std::string&) { ASSERT_EQ(link(b_.c_str(), m.c_str()), 0); },
       Then::OldKept},
      {"a symbolic link", [&](const std::string& m, const std::string&) { ASSERT_EQ(symlink(a_.c_str(), m.c_str()), 0); },
       Then::OldKept},
      {"a FIFO", [&](const std::string& m, const std::string&) { ASSERT_EQ(mkfifo(m.c_str(), 0600), 0); }, Then::OldKept},
      {"a folder", [&](const std::string& m, const std::string&) { ASSERT_EQ(mkdir(m.c_str(), 0700), 0); }, Then::OldKept},
      {"the whole mark, writable by the group",
       [&](const std::string& m, const std::string& id) { write(m, content(id, {RecordName(a_), RecordName(b_)}), 0664); },
       Then::OldKept},
      {"the whole mark with a second name",
       [&](const std::string& m, const std::string& id) {
         write(m, content(id, {RecordName(a_), RecordName(b_)}), 0644);
         ASSERT_EQ(link(m.c_str(), (m + "-copy").c_str()), 0);
       },
       Then::OldKept},
      {"a 2 MiB file", [&](const std::string& m, const std::string&) { write(m, std::string(2 << 20, 'x'), 0644); },
       Then::OldKept},
      {"another operation's mark",
       [&](const std::string& m, const std::string&) { write(m, content(other, {RecordName(a_), RecordName(b_)}), 0644); },
       Then::OldKept},
      {"the whole mark of an account that may not write the chromatograms (a member of a group that may "
       "write the folder)",
       [&](const std::string& m, const std::string& id) {
         write(m, content(id, {RecordName(a_), RecordName(b_)}), 0644);
         ASSERT_EQ(chown(m.c_str(), 65534, 65534), 0);
       },
       Then::OldKept, true},
      {"a mark naming other records",
       [&](const std::string& m, const std::string& id) { write(m, content(id, {".vestra-undo-1", ".vestra-undo-2"}), 0644); },
       Then::OldSaid},
      {"a mark cut short",
       [&](const std::string& m, const std::string& id) {
         const std::string whole = content(id, {RecordName(a_), RecordName(b_)});
         write(m, whole.substr(0, whole.size() - 5), 0644);
       },
       Then::Old},
      {"the operation's own mark",
       [&](const std::string& m, const std::string& id) { write(m, content(id, {RecordName(a_), RecordName(b_)}), 0644); },
       Then::New},
  };
  for (const Case& c : cases) {
    if (c.asRoot && geteuid() != 0) continue;
    SCOPED_TRACE(c.what);
    Reset();
    LeaveKilledAfter(16);  // "sync b.chr": both images in, no mark
    const std::string id = OperationId();
    ASSERT_TRUE(vestra::IsChromOperationId(id));
    const std::string mark = folder_.File(vestra::ChromCommitMarkName(id));
    c.put(mark, id);
    Journal journal;
    OpenBoth();
    struct stat st {};
    const bool markStays = lstat(mark.c_str(), &st) == 0;
    std::string said;
    for (const std::string& line : journal.lines) said += line + "\n";
    switch (c.then) {
      case Then::New:
        EXPECT_TRUE(BothNew());
        EXPECT_FALSE(markStays);
        break;
      case Then::Old:
        EXPECT_TRUE(BothOld());
        EXPECT_FALSE(markStays);
        break;
      case Then::OldSaid:
      case Then::OldKept:
        EXPECT_TRUE(BothOld()) << "a file under the mark's name committed the pair";
        EXPECT_EQ(markStays, c.then == Then::OldKept);
        EXPECT_NE(said.find("Файл " + mark + " не принят как файл завершения записи: "), std::string::npos) << said;
        EXPECT_EQ(said.find("он не удаляется программой") != std::string::npos, markStays) << said;
        break;
    }
    for (const std::string& name : LeftOver()) EXPECT_EQ(name, vestra::ChromCommitMarkName(id));
    std::filesystem::remove_all(mark);
    std::filesystem::remove(mark + "-copy");
  }
}

// The previous version wrote its mark as "VESTRAC1\n", the id, "\n" and
// each record's absolute path with "\n", and took the mark's presence as
// the commit. Its write-back killed at each call after its commit point
// (the records and the mark it left, the mark holding those bytes), the
// files are opened in either order: both keep their new images, and no
// record or mark is left.
TEST_F(ChromPairRepair, PreviousVersionsMarkCommitsAndGoes) { PreviousVersionsMarkCases(); }

// The write is killed once committed and its first record removed; the
// day's folder is then renamed (or mounted elsewhere), and a new analysis
// comes into it: its open lists the folder. The mark and the record left
// find each other by name in the moved folder: the mark stays while the
// record does, the record is removed unplayed, and both files keep their
// new images.
TEST_F(ChromPairRepair, MarkAndRecordFindEachOtherInAMovedFolder) {
  LeaveKilledAfter(21);  // "remove record(a.chr)"
  const std::string from = std::filesystem::path(a_).parent_path().string();
  const std::string to = from + "-moved";
  ASSERT_EQ(rename(from.c_str(), to.c_str()), 0);
  const std::string c = to + "/c.chr";
  ASSERT_TRUE(cs::WriteWholeFile(c, oldA_.data(), oldA_.size()));
  EXPECT_TRUE(Open(c));
  EXPECT_TRUE(Open(to + "/b.chr"));
  EXPECT_TRUE(Open(to + "/a.chr"));
  EXPECT_EQ(vestra::ReadBytes(to + "/a.chr"), newA_);
  EXPECT_EQ(vestra::ReadBytes(to + "/b.chr"), newB_) << "a committed record played back over its new image";
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(to)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(".vestra-", 0) == 0) left.push_back(name);
  }
  EXPECT_TRUE(left.empty()) << left.front();
  ASSERT_EQ(rename(to.c_str(), from.c_str()), 0);
}

// A pair in two folders: the mark lies in a.chr's folder and names b.chr's
// record by its path. A mark made but still empty commits nothing, and the
// sweep of a.chr's folder does not make b.chr's record a committed one;
// once the mark is whole, b.chr's record finds it from its own folder.
class ChromPairInTwoFolders : public ChromPairRepair {
 protected:
  std::string BFile() const override { return "sub/b.chr"; }
  std::vector<std::string> LeftInBoth() const {
    std::vector<std::string> left;
    for (const std::string& folder : {folder_.Folder(), folder_.File("sub")})
      for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(".vestra-", 0) == 0) left.push_back(name);
      }
    return left;
  }
};

// The previous version's mark over a pair in two folders (b.chr's record
// named by its absolute path), as above for one folder.
TEST_F(ChromPairInTwoFolders, PreviousVersionsMarkCommitsAndGoes) { PreviousVersionsMarkCases(); }

// A pair in two folders, its write killed once committed: b.chr's record
// finds no mark in its own folder and looks in the folder it names. Where
// that folder cannot be opened (an I/O error, or refused access, as a
// network share gives them), whether the pair was committed is not known:
// the open of b.chr (in another process, whose open of that folder fails)
// keeps b.chr unread with its new image and its record, and says so naming
// the mark's folder. Once the folder opens again, both files keep their new
// images and nothing is left.
TEST_F(ChromPairInTwoFolders, MarkFolderThatCannotBeOpenedHoldsTheRecord) {
  const std::string bin = std::string(VESTRA_BINARY_DIR) + "/bin/";
  if (!std::filesystem::exists(bin + "vestra_readchroms") || !std::filesystem::exists(bin + "libvestra_failfolder.so"))
    GTEST_SKIP() << "the reading program or its preload is not built";
  for (const int error : {EIO, EACCES}) {
    SCOPED_TRACE(error == EIO ? "EIO" : "EACCES");
    Reset();
    LeaveKilledAfter(kCommitPoint);
    const std::string folder = std::filesystem::canonical(folder_.Folder()).string();
    const std::string recordB = std::filesystem::path(b_).parent_path().string() + "/" + RecordName(b_);
    const std::string out = folder_.File("sub/read.out");
    std::vector<std::string> args{bin + "vestra_readchroms", b_};
    std::vector<std::string> env{"LD_PRELOAD=" + bin + "libvestra_failfolder.so", "VESTRA_FAIL_FOLDER=" + folder,
                                 "VESTRA_FAIL_ERRNO=" + std::to_string(error), "LANG=C.UTF-8"};
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
      env.push_back(std::string("ASAN_OPTIONS=") + asan + ":verify_asan_link_order=0");
    const int status = InChild([&] {
      const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) return 120;
      std::vector<char*> argv, envp;
      for (std::string& a : args) argv.push_back(a.data());
      for (std::string& e : env) envp.push_back(e.data());
      argv.push_back(nullptr);
      envp.push_back(nullptr);
      execve(argv[0], argv.data(), envp.data());
      return 121;
    });
    ASSERT_EQ(status, 0);
    const std::vector<unsigned char> said = vestra::ReadBytes(out);
    const std::string text(said.begin(), said.end());
    std::filesystem::remove(out);
    EXPECT_EQ(text.find(b_ + ": read"), std::string::npos) << text;
    EXPECT_NE(text.find(folder + "/.vestra-commit-"), std::string::npos) << "the mark's folder not named:\n" << text;
    EXPECT_EQ(vestra::ReadBytes(b_), newB_) << "a record of a committed pair played back";
    EXPECT_TRUE(std::filesystem::exists(recordB)) << text;
    OpenBoth();
    EXPECT_TRUE(BothNew());
    const std::vector<std::string> left = LeftAnywhere();
    EXPECT_TRUE(left.empty()) << left.front();
  }
}

// A pair in two folders (b.chr in a subfolder), its write killed after its
// commit: once its mark is made, once a.chr's record is removed, once
// both are. Their common parent is then renamed (or mounted elsewhere):
// the mark and b.chr's record find each other by their paths from one
// another, whichever file is opened first. Both keep their new images and
// no record or mark is left.
TEST_F(ChromPairInTwoFolders, MarkAndRecordFindEachOtherWhereverTheirCommonParentGoes) {
  for (const int at : {kCommitPoint, 22, 24}) {
    for (const bool bFirst : {false, true}) {
      SCOPED_TRACE("killed after " + kPairCalls[static_cast<std::size_t>(at - 1)] + (bFirst ? ", b.chr first" : ""));
      Reset();
      LeaveKilledAfter(at);
      const std::string from = std::filesystem::path(a_).parent_path().string();
      const std::string to = from + "-moved";
      ASSERT_EQ(rename(from.c_str(), to.c_str()), 0);
      const std::vector<std::string> order = bFirst ? std::vector<std::string>{to + "/sub/b.chr", to + "/a.chr"}
                                                    : std::vector<std::string>{to + "/a.chr", to + "/sub/b.chr"};
      Journal journal;
      for (const std::string& p : order) EXPECT_TRUE(Open(p));
      ASSERT_EQ(rename(to.c_str(), from.c_str()), 0);
      EXPECT_TRUE(BothNew()) << "a half pair";
      const std::vector<std::string> left = LeftAnywhere();
      EXPECT_TRUE(left.empty()) << left.front();
      for (const std::string& line : journal.lines) EXPECT_EQ(line.find("не удаляется"), std::string::npos) << line;
    }
  }
}

// The same pair killed once a.chr's record is removed; b.chr's folder then
// moved out of their common parent. The mark waits for b.chr's record in
// the folder it names, which is not there: an open of a.chr leaves it, and
// the journal names that folder once; once the folder is back, the open of
// b.chr finishes the write-back.
TEST_F(ChromPairInTwoFolders, MarkWaitingForAFolderNotThereIsSaidOnce) {
  LeaveKilledAfter(22);
  const std::string sub = std::filesystem::canonical(folder_.File("sub")).string();
  vestra::TempFolder away;
  const std::string moved = away.File("sub");
  ASSERT_EQ(rename(sub.c_str(), moved.c_str()), 0);
  {
    Journal journal;
    EXPECT_TRUE(Open(a_));
    EXPECT_TRUE(Open(a_));
    std::size_t said = 0;
    for (const std::string& line : journal.lines)
      if (line.find(" не удаляется, пока папка " + sub + ",") != std::string::npos) ++said;
    EXPECT_EQ(said, 1u) << (journal.lines.empty() ? std::string("no journal line") : journal.lines.front());
  }
  EXPECT_EQ(LeftAnywhere().size(), 1u) << "the mark removed while a record it names may be left";
  ASSERT_EQ(rename(moved.c_str(), sub.c_str()), 0);
  OpenBoth();
  EXPECT_TRUE(BothNew());
  const std::vector<std::string> left = LeftAnywhere();
  EXPECT_TRUE(left.empty()) << left.front();
}

TEST_F(ChromPairInTwoFolders, EmptyMarkCommitsNothingAndAWholeOneCommitsBoth) {
  for (const int at : {17, 18, 21, 23}) {
    SCOPED_TRACE("killed after " + kPairCalls[static_cast<std::size_t>(at - 1)]);
    Reset();
    LeaveKilledAfter(at);
    OpenBoth();
    EXPECT_TRUE(at >= 18 ? BothNew() : BothOld());
    const std::vector<std::string> left = LeftInBoth();
    EXPECT_TRUE(left.empty()) << left.front();
  }
}
