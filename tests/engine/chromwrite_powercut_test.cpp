// A power cut during a pair's write-back, and during the play-back that
// mends an interrupted one, modelled from traced runs (tests/support/
// powercut.h): every state a POSIX file system may leave after each call,
// put into the folder and judged by the program's own open of each file, in
// either order. Each file must then read, hold its old or its new image,
// the pair both old or both new, and no undo record may be left.
//
// The write-back's states that leave records are each opened once more,
// a.chr or b.chr first, with that open traced: its own power-cut states are
// judged the same way, and each of its calls is failed once (a full disk
// for what writes, makes or reserves, an I/O error for a sync, a removal or
// a cut), the file never read as a half put-back one, the opens that follow
// finishing the repair. The states such a stopped play-back leaves with
// records are opened once more the same way: the next play-back stopped too.
//
// The write-back's states are judged once more with what an upgrade or
// another account may leave under the mark's name: each state that holds
// the whole mark with the mark as the previous layout wrote it (it commits,
// and goes once spent), and each state that leaves records before the mark
// is made with the operation's own mark made by an account that may not
// write the chromatograms (it commits nothing, and stays, as the journal
// says). A second table does all this for a pair in two folders whose long
// paths make the mark span three sectors (torn at each boundary), with
// three more kinds of cell: the other file opened while the mark's folder
// cannot be opened (EIO, EACCES: nothing read, nothing changed), the mark's
// file opened while the other folder is away, and files under the mark's
// name that are not the operation's mark.
//
// Files are taken generically: the chromatograms and every ".vestra-" entry
// with their bytes and modes, whatever a record or a mark holds.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/fixedtext.h"
#include "engine/chromstore/chromfile.h"
#include "engine/chromstore/chromundo.h"
#include "engine/chromstore/commitmark.h"
#include "engine/globals.h"
#include "engine/protocol.h"
#include "engine/rtfdoc.h"
#include "engine/shellglobals.h"
#include "support/chromfixture.h"
#include "support/pairwrite.h"
#include "support/powercut.h"
#include "support/tempfolder.h"
#include "tools/chromsim/chromdesc.h"

namespace cs = vestra::chromsim;
namespace pc = testsupport::powercut;

namespace {

// A folder of its own on a memory file system where there is one: the
// model decides what survives, and the program's syncs cost nothing there.
class ShmFolder {
 public:
  ShmFolder() {
    std::filesystem::path base = "/dev/shm";
    if (::access(base.c_str(), W_OK | X_OK) != 0) base = std::filesystem::temp_directory_path();
    std::string pattern = (base / "vestra-powercut-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) != nullptr) path_ = buf.data();
  }
  ~ShmFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ShmFolder(const ShmFolder&) = delete;
  ShmFolder& operator=(const ShmFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

std::size_t HashOf(const pc::FolderState& state) {
  std::string all;
  for (const auto& [name, image] : state) {
    all += name + '\0' + std::to_string(image.mode) + '\0' + std::to_string(image.bytes.size()) + '\0';
    all.append(image.bytes.begin(), image.bytes.end());
  }
  return std::hash<std::string>{}(all);
}

bool HasRecord(const pc::FolderState& state) {
  for (const auto& entry : state)
    if (vestra::IsChromUndoName(pc::BaseOf(entry.first))) return true;
  return false;
}

// The commit mark a state holds (its relative path), or "".
std::string MarkIn(const pc::FolderState& state) {
  for (const auto& entry : state)
    if (vestra::IsChromCommitMarkName(pc::BaseOf(entry.first))) return entry.first;
  return {};
}

// What the program's own read of `file` says (tests/support/readchroms.cpp)
// in a process whose every open of `folder` fails with `error`
// (tests/support/failfolder.c); empty where it cannot be run.
std::string ReadWithFolderFailing(const std::string& file, const std::string& folder, int error,
                                  const std::string& out) {
  const std::string bin = std::string(VESTRA_BINARY_DIR) + "/bin/";
  std::vector<std::string> args{bin + "vestra_readchroms", file};
  std::vector<std::string> env{"LD_PRELOAD=" + bin + "libvestra_failfolder.so", "VESTRA_FAIL_FOLDER=" + folder,
                               "VESTRA_FAIL_ERRNO=" + std::to_string(error), "LANG=C.UTF-8"};
  if (const char* asan = std::getenv("ASAN_OPTIONS"))
    env.push_back(std::string("ASAN_OPTIONS=") + asan + ":verify_asan_link_order=0");
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  for (std::string& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = -1;
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  const auto said = vestra::ReadBytes(out);
  std::remove(out.c_str());
  return {said.begin(), said.end()};
}

std::string FolderPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// An account that may not write the chromatograms (root's, 0644).
constexpr uid_t kNobody = 65534;

// A state that leaves records, and how it came about.
struct Leftover {
  pc::FolderState state;
  std::string where;
};

// How many play-backs in a row are stopped: the first open's, and the next
// open's of a state the first one's stop left.
constexpr int kDepth = 2;

// The tally of the cells judged.
struct Table {
  int cells = 0;
  int failed = 0;
  std::map<std::string, int> kinds;                     // "<phase>: <problem>" -> failing cells
  std::map<std::string, std::pair<int, int>> phases;  // phase -> cells, failing cells
  static constexpr int kShown = 20;

  void Judged(const std::string& phase, const std::string& where, const std::vector<std::string>& problems) {
    ++cells;
    ++phases[phase].first;
    if (problems.empty()) return;
    ++failed;
    ++phases[phase].second;
    std::string said;
    for (const std::string& p : problems) {
      said += (said.empty() ? "" : "; ") + p;
      ++kinds[phase + ": " + p];
    }
    if (failed <= kShown) ADD_FAILURE() << where << ": " << said;
  }
};

class ChromPowerCut : public ::testing::Test {
 protected:
  // The folder of a file of the pair, relative to the table's own ("": that
  // one).
  virtual std::string FolderOf(char) const { return {}; }
  std::string NameOf(char f) const { return pc::Joined(FolderOf(f), f == 'a' ? "a.chr" : "b.chr"); }

  void SetUp() override {
    ASSERT_FALSE(folder_.Path().empty());
    for (const char f : {'a', 'b'})
      if (!FolderOf(f).empty()) {
        folders_.push_back(FolderOf(f));
        std::filesystem::create_directories(folder_.Path() + "/" + FolderOf(f));
      }
    if (!folders_.empty() && folders_.size() < 2) folders_.insert(folders_.begin(), "");
    a_ = folder_.Path() + "/" + NameOf('a');
    b_ = folder_.Path() + "/" + NameOf('b');
    oldA_ = testsupport::ChromImageOf(testsupport::EverySectionChrom("Проба A", "93")).bytes;
    oldB_ = testsupport::ChromImageOf(testsupport::EverySectionChrom("Проба B", "91,5")).bytes;
    ASSERT_TRUE(cs::WriteWholeFile(a_, oldA_.data(), oldA_.size()));
    ASSERT_TRUE(cs::WriteWholeFile(b_, oldB_.data(), oldB_.size()));
    ASSERT_TRUE(Write());
    newA_ = ReadFile(a_);
    newB_ = ReadFile(b_);
    ASSERT_NE(newA_, oldA_);
    // The files keep these inodes from here on: every state is put in place.
    pc::FolderState start;
    start[NameOf('a')] = {oldA_, 0644};
    start[NameOf('b')] = {oldB_, 0644};
    Put(start);
  }
  void TearDown() override {
    vestra::RunChromNames = {};
    vestra::RunResultNames = {};
  }

  static std::vector<uint8_t> ReadFile(const std::string& path) {
    const auto b = vestra::ReadBytes(path);
    return {b.begin(), b.end()};
  }
  void Put(const pc::FolderState& state) {
    std::string error;
    if (!pc::Materialize(folder_.Path(), state, error, folders_)) FAIL() << error;
  }

  // The run's pair write: both files read, then the protocol written into
  // both, each naming the other.
  bool Write() { return testsupport::WritePairProtocols(a_, b_).ok; }

  // One file opened as the next run opens it (records played back or
  // dropped first).
  static bool Open(const std::string& path) {
    const bool read = vestra::ReadChromFile(path);
    vestra::FreeChromFile();
    return read;
  }
  const std::string& PathOf(char f) const { return f == 'a' ? a_ : b_; }
  const std::vector<uint8_t>& OldOf(char f) const { return f == 'a' ? oldA_ : oldB_; }
  const std::vector<uint8_t>& NewOf(char f) const { return f == 'a' ? newA_ : newB_; }
  std::string ImageOf(char f) const {
    const std::vector<uint8_t> now = ReadFile(PathOf(f));
    return now == OldOf(f) ? "old" : now == NewOf(f) ? "new" : "";
  }

  // How a state is opened: as it is; with the other file's folder moved
  // away while the first file is opened (and back before the other is);
  // with its mark owned by an account that may not write the
  // chromatograms (refused, it commits nothing and stays).
  enum class Opened { AsItIs, OtherFolderAway, MarkRefused };

  // What is wrong once `state` is put in the folder and both files are
  // opened, `first` first; nothing when all is well.
  std::vector<std::string> Judge(const pc::FolderState& state, char first, Opened how = Opened::AsItIs) {
    const auto key = std::make_pair(HashOf(state), static_cast<char>(first + 3 * static_cast<int>(how)));
    if (const auto known = verdicts_.find(key); known != verdicts_.end()) return known->second;
    Put(state);
    std::vector<std::string> problems;
    const bool away = how == Opened::OtherFolderAway;
    const std::string refused = how == Opened::MarkRefused ? folder_.Path() + "/" + MarkIn(state) : std::string();
    if (!refused.empty() && ::chown(refused.c_str(), kNobody, kNobody) != 0)
      problems.push_back("the mark could not be given to another account");
    const char second = first == 'a' ? 'b' : 'a';
    const std::string top = FolderOf(second).substr(0, FolderOf(second).find('/'));
    const std::string there = folder_.Path() + "/" + top, aside = there + "-away";
    if (away && std::rename(there.c_str(), aside.c_str()) != 0) ADD_FAILURE() << "cannot move " << there;
    if (!Open(PathOf(first))) problems.push_back(std::string(1, first) + ".chr not read");
    if (away && std::rename(aside.c_str(), there.c_str()) != 0) ADD_FAILURE() << "cannot move " << there << " back";
    if (!Open(PathOf(second))) problems.push_back(std::string(1, second) + ".chr not read");
    const std::string a = ImageOf('a'), b = ImageOf('b');
    if (a.empty()) problems.push_back("a.chr neither its old nor its new image");
    if (b.empty()) problems.push_back("b.chr neither its old nor its new image");
    if (!a.empty() && !b.empty() && a != b) problems.push_back("half pair (a.chr " + a + ", b.chr " + b + ")");
    for (const std::string& name : pc::EntriesOf(folder_.Path(), folders_))
      if (vestra::IsChromUndoName(pc::BaseOf(name))) problems.push_back("record left");
    struct stat st {};
    if (!refused.empty() && ::lstat(refused.c_str(), &st) != 0) problems.push_back("the refused mark removed");
    verdicts_[key] = problems;
    return problems;
  }

  // Judges `state` in both orders as cells of `phase` at `where`.
  void JudgeBothOrders(const pc::FolderState& state, const std::string& phase, const std::string& where,
                       Opened how = Opened::AsItIs) {
    for (const char first : {'a', 'b'})
      table_.Judged(phase, where + ", opened " + (first == 'a' ? "a then b" : "b then a"), Judge(state, first, how));
  }

  // Every power-cut state of `trace`, each once, after each of its
  // operations; those that leave records are added to `leaving`.
  void JudgeCuts(const pc::Trace& trace, const std::string& phase, const std::string& where,
                 std::vector<std::pair<pc::FolderState, std::string>>* leaving) {
    std::set<std::size_t> seen;
    for (std::size_t k = 1; k <= trace.ops.size(); ++k)
      for (pc::CutState& s : pc::CutStates(trace, k)) {
        if (!seen.insert(HashOf(s.folder)).second) continue;
        const std::string at = where + "cut after op " + trace.ops[k - 1].label + ", state \"" + s.how + "\"";
        JudgeBothOrders(s.folder, phase, at);
        if (leaving != nullptr && HasRecord(s.folder)) leaving->emplace_back(std::move(s.folder), at);
      }
  }

  // The open of `first` from `state`, traced.
  pc::Trace TraceOpen(const pc::FolderState& state, char first, int& calls) {
    Put(state);
    pc::PowerCutTrace trace(folder_.Path(), {NameOf('a'), NameOf('b')}, folders_);
    Open(PathOf(first));
    calls = trace.calls;
    return trace.Finish();
  }

  // The open of `first` from `left.state`: the power-cut states after each
  // of its calls, then each call failed once and the opens that follow.
  // The states that still leave records go into `leaving`.
  void PlayBackOf(const Leftover& left, char first, int depth, std::vector<Leftover>* leaving) {
    const std::string phase = depth == 1 ? "play-back" : "play-back " + std::to_string(depth);
    const std::string opened = left.where + "; " + first + ".chr opened first: ";
    int calls = 0;
    const pc::Trace playBack = TraceOpen(left.state, first, calls);
    ASSERT_EQ(pc::AllApplied(playBack), pc::Snapshot(folder_.Path(), folders_))
        << opened << "the trace misses an operation";
    std::vector<std::pair<pc::FolderState, std::string>> cut;
    JudgeCuts(playBack, phase + " cut", opened + phase + " ", &cut);
    if (leaving != nullptr)
      for (auto& [state, where] : cut) leaving->push_back({std::move(state), where});
    for (int j = 1; j <= calls; ++j) {
      Put(left.state);
      std::string failed;
      std::vector<std::string> halfRead;
      {
        pc::PowerCutTrace trace(folder_.Path(), {NameOf('a'), NameOf('b')}, folders_);
        trace.failCall = j;
        if (Open(PathOf(first)) && ImageOf(first).empty())
          halfRead.push_back(std::string(1, first) + ".chr read as neither image after its play-back failed");
        failed = j <= static_cast<int>(trace.callLabels.size()) ? trace.callLabels[static_cast<std::size_t>(j - 1)]
                                                                : "?";
      }
      const pc::FolderState after = pc::Snapshot(folder_.Path(), folders_);
      const std::string at = opened + phase + " call " + std::to_string(j) + " \"" + failed + "\" failed";
      for (const char next : {'a', 'b'}) {
        std::vector<std::string> problems = halfRead;
        for (std::string& p : Judge(after, next)) problems.push_back(std::move(p));
        table_.Judged(phase + " failed call", at + ", then opened " + (next == 'a' ? "a then b" : "b then a"),
                      problems);
      }
      if (leaving != nullptr && HasRecord(after)) leaving->push_back({after, at});
    }
  }

  // The whole table: the write-back's power-cut states and the play-backs
  // of those that leave records, down to kDepth; then `more` on the
  // write-back's trace and states.
  void RunTable(const std::function<void(const pc::Trace&, const std::vector<pc::CutState>&)>& more = {});

  ShmFolder folder_;
  pc::Folders folders_;
  std::string a_, b_;
  std::vector<uint8_t> oldA_, oldB_, newA_, newB_;
  std::map<std::pair<std::size_t, char>, std::vector<std::string>> verdicts_;
  Table table_;
};

}  // namespace

void ChromPowerCut::RunTable(
    const std::function<void(const pc::Trace&, const std::vector<pc::CutState>&)>& more) {
  // The write-back, traced with its bytes.
  const pc::FolderState start = pc::Snapshot(folder_.Path(), folders_);
  pc::Trace writeBack;
  {
    pc::PowerCutTrace trace(folder_.Path(), {NameOf('a'), NameOf('b')}, folders_);
    ASSERT_TRUE(Write());
    writeBack = trace.Finish();
  }
  ASSERT_EQ(pc::AllApplied(writeBack), pc::Snapshot(folder_.Path(), folders_)) << "the trace misses what the run did";
  ASSERT_EQ(writeBack.start, start);

  std::vector<std::pair<pc::FolderState, std::string>> leaving;
  JudgeCuts(writeBack, "write-back", "write-back ", &leaving);
  const std::size_t leavingRecords = leaving.size();

  // The play-back of each state that leaves records: its own power cuts and
  // each of its calls failed. The states these leave with records are
  // opened in turn (a play-back stopped in its own play-back), down to
  // kDepth play-backs.
  std::vector<Leftover> next;
  for (auto& [state, where] : leaving) next.push_back({std::move(state), where});
  std::set<std::pair<std::size_t, char>> traced;
  for (int depth = 1; depth <= kDepth && !next.empty(); ++depth) {
    std::vector<Leftover> now = std::move(next);
    next.clear();
    for (const Leftover& left : now)
      for (const char first : {'a', 'b'})
        if (traced.insert({HashOf(left.state), first}).second)
          PlayBackOf(left, first, depth, depth < kDepth ? &next : nullptr);
  }

  // The write-back's states once more, each once.
  std::vector<pc::CutState> states;
  std::set<std::size_t> seen;
  for (std::size_t k = 1; k <= writeBack.ops.size(); ++k)
    for (pc::CutState& s : pc::CutStates(writeBack, k))
      if (seen.insert(HashOf(s.folder)).second) {
        s.how = "cut after op " + writeBack.ops[k - 1].label + ", state \"" + s.how + "\"";
        states.push_back(std::move(s));
      }
  // The mark as the write-back made it, and the records it made, in order.
  std::string mark;
  int markFile = -1;
  std::vector<uint8_t> markBytes;
  std::vector<std::string> records;
  for (const pc::Op& op : writeBack.ops) {
    if (op.kind == pc::Op::Kind::Create && vestra::IsChromUndoName(pc::BaseOf(op.name))) records.push_back(op.name);
    if (op.kind == pc::Op::Kind::Create && vestra::IsChromCommitMarkName(pc::BaseOf(op.name))) {
      mark = op.name;
      markFile = op.file;
    }
    if (op.kind == pc::Op::Kind::Write && op.file == markFile && markFile >= 0) markBytes = op.bytes;
  }
  ASSERT_FALSE(mark.empty() || markBytes.empty()) << "the write-back made no mark";
  const std::string id = pc::BaseOf(mark).substr(std::string(".vestra-commit-").size());
  // Each state that holds the whole mark, once more with the mark as the
  // previous layout wrote it: "VESTRAC1", the id, each record's path, its
  // presence the commit (as an upgrade between a stop and the next open
  // finds it). Each state that leaves records before the mark is made, with
  // the operation's own mark put there by an account that may not write
  // the chromatograms: refused, it commits nothing, and the journal says it
  // stays.
  std::string previous = "VESTRAC1\n" + id + "\n";
  for (const std::string& r : records) previous += folder_.Path() + "/" + r + "\n";
  const bool root = ::geteuid() == 0;
  if (!root) std::printf("the cells of a refused mark are left out: they need root\n");
  for (const pc::CutState& s : states) {
    const std::string m = MarkIn(s.folder);
    if (!m.empty() && s.folder.at(m).bytes == markBytes) {
      pc::FolderState with = s.folder;
      with[m].bytes.assign(previous.begin(), previous.end());
      JudgeBothOrders(with, "previous layout's mark", "write-back " + s.how + ", its mark as the previous layout wrote it");
    } else if (m.empty() && HasRecord(s.folder) && root) {
      pc::FolderState with = s.folder;
      with[mark] = {markBytes, 0644};
      JudgeBothOrders(with, "refused mark", "write-back " + s.how + ", the operation's mark made by another account",
                      Opened::MarkRefused);
    }
  }
  if (more) more(writeBack, states);

  if (table_.failed > Table::kShown)
    ADD_FAILURE() << table_.failed - Table::kShown << " more failing cells not shown";
  for (const auto& [phase, n] : table_.phases)
    std::printf("%s: %d cells, failed: %d\n", phase.c_str(), n.first, n.second);
  for (const auto& [kind, n] : table_.kinds) std::printf("  %s: %d cells\n", kind.c_str(), n);
  std::printf("write-back states leaving records: %zu\n", leavingRecords);
  EXPECT_EQ(table_.failed, 0);
  std::printf("power-cut cells%s: %d, failed: %d\n", FolderOf('b').empty() ? "" : " (a pair in two folders)",
              table_.cells, table_.failed);
}

TEST_F(ChromPowerCut, EveryPowerCutStateOfTheWriteBackAndItsPlayBackKeepsThePair) { RunTable(); }

namespace {

// A pair in two folders whose paths are long: the commit mark lies in the
// folder of one file's record and names the other record by its path, so
// that it spans three sectors and a power cut may tear it at each sector
// boundary (a mark cut short names only a part of its records).
class ChromPowerCutTwoFolders : public ChromPowerCut {
 protected:
  std::string FolderOf(char f) const override {
    std::string path = f == 'a' ? "pair-a" : "pair-b";
    for (int i = 0; i < 5; ++i) path += "/" + std::string(200, f == 'a' ? 'x' : 'y');
    return path;
  }
};

}  // namespace

// Besides the table: each write-back state that holds the mark is also
// opened from the mark's folder while the other folder is away (moved,
// not mounted), that folder back before its file is opened; and each state
// that leaves records before the mark is made gets a file under the mark's
// name that is no mark of this operation: another operation's mark naming
// these records, and this operation's mark naming other records. Neither
// commits anything.
TEST_F(ChromPowerCutTwoFolders, EveryPowerCutStateOfTheWriteBackAndItsPlayBackKeepsThePair) {
  ASSERT_GT(folder_.Path().size() + FolderOf('b').size(), 1024u);
  RunTable([&](const pc::Trace& writeBack, const std::vector<pc::CutState>& states) {
    std::string mark;
    for (const pc::Op& op : writeBack.ops)
      if (op.kind == pc::Op::Kind::Create && vestra::IsChromCommitMarkName(pc::BaseOf(op.name))) mark = op.name;
    ASSERT_FALSE(mark.empty()) << "the write-back made no mark";
    const std::string id = pc::BaseOf(mark).substr(std::string(".vestra-commit-").size());
    const std::string markFolder = FolderPart(mark);
    ASSERT_TRUE(markFolder == FolderOf('a') || markFolder == FolderOf('b'));
    const char markSide = markFolder == FolderOf('a') ? 'a' : 'b';
    const char otherSide = markSide == 'a' ? 'b' : 'a';
    const std::string bin = std::string(VESTRA_BINARY_DIR) + "/bin/";
    const bool canFail = std::filesystem::exists(bin + "vestra_readchroms") &&
                         std::filesystem::exists(bin + "libvestra_failfolder.so");
    if (!canFail) ADD_FAILURE() << "the reading program or its preload is not built";
    const std::string markPath = std::filesystem::canonical(folder_.Path() + "/" + markFolder).string();
    // The other file's record as its writer made it whole.
    std::string otherRecord;
    std::vector<uint8_t> otherRecordBytes;
    int otherRecordFile = -1;
    for (const pc::Op& op : writeBack.ops) {
      if (op.kind == pc::Op::Kind::Create && FolderPart(op.name) == FolderOf(otherSide) &&
          vestra::IsChromUndoName(pc::BaseOf(op.name))) {
        otherRecord = op.name;
        otherRecordFile = op.file;
      }
      if (op.kind == pc::Op::Kind::Write && op.file == otherRecordFile && otherRecordFile >= 0)
        otherRecordBytes = op.bytes;
    }
    ASSERT_FALSE(otherRecord.empty() || otherRecordBytes.empty());
    for (const pc::CutState& s : states) {
      // The other file opened, its record whole, while the mark's folder
      // cannot be opened (an I/O error, refused access): whether its
      // record's operation was committed is not known, so its file is
      // neither read nor changed, and nothing else is; the opens that
      // follow judge as ever.
      const auto record = s.folder.find(otherRecord);
      if (record != s.folder.end() && record->second.bytes == otherRecordBytes && canFail)
        for (const int error : {EIO, EACCES}) {
          Put(s.folder);
          const std::string said =
              ReadWithFolderFailing(PathOf(otherSide), markPath, error, folder_.Path() + "/read.out");
          std::vector<std::string> problems;
          if (said.empty()) problems.push_back("the reading program did not run");
          if (said.find(PathOf(otherSide) + ": read") != std::string::npos)
            problems.push_back(std::string(1, otherSide) + ".chr read while its mark's folder could not be opened");
          if (pc::Snapshot(folder_.Path(), folders_) != s.folder)
            problems.push_back("the folders changed while the mark's folder could not be opened");
          for (std::string& p : Judge(s.folder, otherSide)) problems.push_back(std::move(p));
          table_.Judged("mark's folder failing", "write-back " + s.how + ", " + std::string(1, otherSide) +
                                                     ".chr opened while the mark's folder fails with " +
                                                     (error == EIO ? "EIO" : "EACCES"),
                        problems);
        }
      if (!MarkIn(s.folder).empty()) {
        table_.Judged("other folder away", "write-back " + s.how + ", " + std::string(1, markSide) +
                                               ".chr opened with the other folder away",
                      Judge(s.folder, markSide, Opened::OtherFolderAway));
        continue;
      }
      if (!HasRecord(s.folder)) continue;
      // The lines a mark of this folder gives the records the state holds.
      std::vector<std::string> lines;
      for (const auto& entry : s.folder)
        if (vestra::IsChromUndoName(pc::BaseOf(entry.first)))
          lines.push_back(FolderPart(entry.first) == markFolder ? pc::BaseOf(entry.first)
                                                                 : folder_.Path() + "/" + entry.first);
      const std::string otherFolder = folder_.Path() + "/" + FolderOf(markSide == 'a' ? 'b' : 'a');
      const std::pair<const char*, std::string> planted[] = {
          {"another operation's mark naming these records",
           vestra::ChromCommitMarkContent(std::string(32, '0'), lines)},
          {"this operation's mark naming other records",
           vestra::ChromCommitMarkContent(id, {".vestra-undo-1", otherFolder + "/.vestra-undo-2"})},
      };
      for (const auto& [what, content] : planted) {
        pc::FolderState with = s.folder;
        with[mark] = {std::vector<uint8_t>(content.begin(), content.end()), 0644};
        JudgeBothOrders(with, "not its mark", "write-back " + s.how + ", under the mark's name " + what);
      }
    }
  });
}

// The model itself, on a run made by hand: a record made and synced with
// its folder, then a two-sector write of the file. A file whose entry is
// not durable is not there whatever its data; an unsynced write is absent,
// whole, or torn at its sector boundary.
TEST(PowerCutModel, BuildsTheStatesAFileSystemMayLeave) {
  pc::Trace trace;
  const std::vector<uint8_t> old(1024, 'o'), fresh(1024, 'n');
  trace.start["f"] = {old, 0644};
  trace.files.push_back({old, 0644, 1, "f"});
  trace.files.push_back({{}, 0600, 2, ".vestra-undo-1"});
  trace.entries["f"] = 0;
  const auto op = [](pc::Op::Kind kind, int file, const std::string& label) {
    pc::Op o;
    o.kind = kind;
    o.file = file;
    o.label = label;
    return o;
  };
  pc::Op create = op(pc::Op::Kind::Create, 1, "create record");
  create.name = ".vestra-undo-1";
  pc::Op record = op(pc::Op::Kind::Write, 1, "write record");
  record.bytes = {'r', 'e', 'c'};
  pc::Op image = op(pc::Op::Kind::Write, 0, "write f");
  image.bytes = fresh;
  trace.ops = {create, record, op(pc::Op::Kind::Sync, 1, "sync record"), op(pc::Op::Kind::SyncFolder, -1, "sync folder"),
               image};
  const auto folders = [&](std::size_t k) {
    std::set<pc::FolderState> all;
    for (const pc::CutState& s : pc::CutStates(trace, k)) all.insert(s.folder);
    return all;
  };
  const pc::FileImage oldF{old, 0644}, emptyRecord{{}, 0600}, wholeRecord{{'r', 'e', 'c'}, 0600};
  // After the record's write: neither it nor its entry durable.
  EXPECT_EQ(folders(2), (std::set<pc::FolderState>{{{"f", oldF}},
                                                   {{"f", oldF}, {".vestra-undo-1", emptyRecord}},
                                                   {{"f", oldF}, {".vestra-undo-1", wholeRecord}}}));
  // After the record's sync, its folder not yet synced: its bytes durable,
  // its entry not.
  EXPECT_EQ(folders(3), (std::set<pc::FolderState>{{{"f", oldF}}, {{"f", oldF}, {".vestra-undo-1", wholeRecord}}}));
  // After the file's write: old, new, or its first sector new.
  std::vector<uint8_t> torn = old;
  std::fill(torn.begin(), torn.begin() + 512, 'n');
  EXPECT_EQ(folders(5), (std::set<pc::FolderState>{{{"f", oldF}, {".vestra-undo-1", wholeRecord}},
                                                   {{"f", {fresh, 0644}}, {".vestra-undo-1", wholeRecord}},
                                                   {{"f", {torn, 0644}}, {".vestra-undo-1", wholeRecord}}}));
  EXPECT_EQ(pc::AllApplied(trace), (pc::FolderState{{"f", {fresh, 0644}}, {".vestra-undo-1", wholeRecord}}));
}
