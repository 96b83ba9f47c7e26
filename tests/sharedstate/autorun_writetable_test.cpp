// What the automatic run's write-back keeps, held by the real program in one
// table (docs/automatic-run.md, "What the write-back keeps"): a run on c.chr
// (10:20:30) whose partner is b.chr (10:20), beside a third analysis a.chr
// (10:15), is stopped before each of its steps on a chromatogram (each open,
// its first exclusive lock, each write, and after its write into a file
// before the last), in turn; there one outside action is done (another run
// on the partner, on its own file, on the third analysis; the data system
// rewriting a file in place, renaming a new file over it, emptying it,
// moving it away, putting a FIFO under its name); then the run goes on, the
// data system finishes what it began, and a run that failed is run again,
// as one does. Both with locks (where the data system, as every writer,
// takes a file's exclusive lock for a write into it) and without. The
// folder starts fresh (nothing computed) or with c.chr and b.chr computed
// as a pair, so that the run takes its stored parallel.
//
// What is checked is what the files hold, never what the runs said:
// - every analysis is kept: each name holds the analysis the data system
//   last put there;
// - a file the data system changed before the run's check of it holds what
//   the data system left (and, where a run computed the new file
//   meanwhile, what that run wrote);
// - every computed file names a partner that names it back, and both hold
//   the protocol computed from the two analyses they hold;
// - a pair a run reported (its journal line's verdict) stands, unless a
//   later run that read one of its files after the report computed again.
// Where the run was stopped after its check of a file, an outside write
// into that file cannot be kept out without locks: the table marks such
// cells and does not hold them to the invariants. An outside change that
// the data system makes after the run's check of a file is taken as made
// after the run (the pairs it touches are not judged). A re-run takes its
// stored parallel whose file exists, whatever it holds: the cells where
// another analysis was renamed over it and computed meanwhile are counted
// apart too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/cp1251.h"
#include "engine/chromfile.h"
#include "engine/chromrecords.h"
#include "sharedstate/gaschrom.h"
#include "sharedstate/programrun.h"
#include "sharedstate/runjournal.h"
#include "shell/core/autorun.h"
#include "support/journalfiles.h"
#include "support/tempfolder.h"
#include "tools/chromsim/chromdesc.h"

namespace vestra {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr const char* kOwn = "c.chr";
constexpr const char* kPartner = "b.chr";
constexpr const char* kThird = "a.chr";
// Every wait for another program's lock in the table is short: a file
// held by a stopped run is one that cannot be used now, which is all a
// cell needs to know.
constexpr const char* kLockWait = "VESTRA_CHROM_LOCK_WAIT_MS=300";

// The analyses of the table, as the data system writes them.
struct Made {
  const char* id;
  const char* time;
  double ethane;
};
constexpr Made kAnalyses[] = {
    {"a", "13.12.2026 10:15:00", 3.1},   // the third analysis, a.chr
    {"b", "13.12.2026 10:20:00", 3.1},   // the partner, b.chr
    {"c", "13.12.2026 10:20:30", 3.1},   // the run's own, c.chr
    {"b'", "13.12.2026 10:17:00", 3.2},  // another analysis renamed over b.chr
    {"b~", "13.12.2026 10:20:00", 3.2},  // b.chr re-processed in place
    {"c'", "13.12.2026 10:20:30", 3.15}, // c.chr re-processed (in place or renamed over it)
};

// What a chromatogram file holds, as the invariants look at it.
struct Held {
  bool present = false, regular = false, read = false;
  Bytes key;  // what the data system owns: analysis time, signal, result, tables
  bool calculated = false;
  std::string parallel;  // the file name szParallel1 names
  Bytes protocol;        // with the folder's path replaced by "<F>"
};

bool Replace(Bytes& bytes, const std::string& from, const std::string& to) {
  if (from.empty()) return false;
  bool any = false;
  for (auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end()); at != bytes.end();
       at = std::search(at, bytes.end(), from.begin(), from.end())) {
    const auto offset = at - bytes.begin();
    bytes.erase(at, at + static_cast<std::ptrdiff_t>(from.size()));
    bytes.insert(bytes.begin() + offset, to.begin(), to.end());
    at = bytes.begin() + offset + static_cast<std::ptrdiff_t>(to.size());
    any = true;
  }
  return any;
}

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The pair (the run's own file, its partner) that a journal line reports
// computed with a verdict, or nothing.
std::optional<std::pair<std::string, std::string>> ReportedPair(const std::string& line) {
  const std::string head = "Выполнен расчет по М-МВИ-268-13, файлы: ";
  const auto at = line.find(head);
  if (at == std::string::npos) return std::nullopt;
  if (!line.ends_with("Результат проверки приемлемости - положительный.") &&
      !line.ends_with("Результат проверки приемлемости - отрицательный."))
    return std::nullopt;
  const std::string names = line.substr(at + head.size());
  const auto comma = names.find(", "), dot = names.find(". ");
  if (comma == std::string::npos || dot == std::string::npos || dot < comma) return std::nullopt;
  return std::make_pair(names.substr(0, comma), names.substr(comma + 2, dot - comma - 2));
}

// The parts of `bytes` (a chromatogram in the folder `folders`, each with a
// trailing "/") that the invariants look at.
Held HeldIn(const Bytes& bytes, const std::vector<std::string>& folders) {
  Held h;
  h.present = h.regular = true;
  INFORM_CHROM header{};
  if (bytes.size() < sizeof header) return h;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (header.iExtraRecSize == 0) header.iExtraRecSize = kChromDefaultExtraRecSize;
  if (header.iLastRecSize == 0) header.iLastRecSize = kChromDefaultLastRecSize;
  ChromSections s;
  if (!ComputeChromSections(header, s) || s.EndOffset() > bytes.size()) return h;
  h.read = true;
  const auto at = [&](uint64_t offset) { return bytes.begin() + static_cast<std::ptrdiff_t>(offset); };
  const double time = header.dtAnalysis;
  h.key.assign(reinterpret_cast<const unsigned char*>(&time), reinterpret_cast<const unsigned char*>(&time) + 8);
  h.key.insert(h.key.end(), at(s.headerSize), at(s.ProtocolOffset()));
  h.key.insert(h.key.end(), at(s.TablesOffset()), at(s.EndOffset()));
  h.calculated = header.bCalculated != 0;
  h.parallel = BaseName(Cp1251ToUtf8(FieldText(header.szParallel1)));
  h.protocol.assign(at(s.ProtocolOffset()), at(s.TablesOffset()));
  for (const std::string& f : folders) Replace(h.protocol, f, "<F>/");
  return h;
}

Held HeldAt(const std::string& path, const std::vector<std::string>& folders) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return {};
  if (!S_ISREG(st.st_mode)) {
    Held h;
    h.present = true;
    return h;
  }
  return HeldIn(ReadBytes(path), folders);
}

bool WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// ----- the rows: the run's steps on its chromatograms ---------------------

enum class StepKind { Open, Lock, Write, AfterWrite };

struct Step {
  StepKind kind;
  std::string file;  // the file name
  int nth = 1;       // Open: the how-many-th open of that file
  std::size_t at = 0;  // its place among the run's steps
  std::string Name() const {
    switch (kind) {
      case StepKind::Open: return "before its open #" + std::to_string(nth) + " of " + file;
      case StepKind::Lock: return "before its first exclusive lock of " + file;
      case StepKind::Write: return "before its write into " + file;
      case StepKind::AfterWrite: return "after its write into " + file;
    }
    return {};
  }
};

// The steps of a run as its trace lists them: "open|lock|write <path>".
std::vector<Step> StepsOfTrace(const std::string& trace) {
  std::vector<Step> steps;
  std::map<std::string, int> opens;
  std::set<std::string> locked;
  std::istringstream in(trace);
  std::vector<std::pair<std::string, std::string>> events;
  for (std::string line; std::getline(in, line);) {
    const auto space = line.find(' ');
    if (space != std::string::npos) events.emplace_back(line.substr(0, space), BaseName(line.substr(space + 1)));
  }
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto& [what, file] = events[i];
    if (what == "open") steps.push_back({StepKind::Open, file, ++opens[file], i});
    if (what == "lock" && locked.insert(file).second) steps.push_back({StepKind::Lock, file, 1, i});
    if (what == "write") {
      steps.push_back({StepKind::Write, file, 1, i});
      if (i + 1 < events.size()) steps.push_back({StepKind::AfterWrite, file, 1, i});
    }
  }
  return steps;
}

// ----- the columns: what happens while the run is stopped ---------------

enum class Act {
  RunOnPartner, RunOnOwn, RunOnThird,
  RewritePartner, RewriteOwn,
  RenameOverPartner, RenameOverPartnerAndRunOnIt, RenameOverOwn, RenameOverOwnAndRunOnIt,
  EmptyPartner, EmptyOwn,
  MovePartner, MoveOwn,
  FifoForPartner, FifoForOwn,
};
constexpr Act kActs[] = {
    Act::RunOnPartner,      Act::RunOnOwn,      Act::RunOnThird,   Act::RewritePartner,
    Act::RewriteOwn,        Act::RenameOverPartner, Act::RenameOverPartnerAndRunOnIt,
    Act::RenameOverOwn,     Act::RenameOverOwnAndRunOnIt, Act::EmptyPartner, Act::EmptyOwn,
    Act::MovePartner,       Act::MoveOwn,       Act::FifoForPartner, Act::FifoForOwn,
};

const char* NameOf(Act a) {
  switch (a) {
    case Act::RunOnPartner: return "another run on the partner";
    case Act::RunOnOwn: return "another run on its own file";
    case Act::RunOnThird: return "another run on the third analysis";
    case Act::RewritePartner: return "the partner rewritten in place";
    case Act::RewriteOwn: return "its own file rewritten in place";
    case Act::RenameOverPartner: return "another analysis renamed over the partner";
    case Act::RenameOverPartnerAndRunOnIt: return "another analysis renamed over the partner, and a run on it";
    case Act::RenameOverOwn: return "a re-processed file renamed over its own";
    case Act::RenameOverOwnAndRunOnIt: return "a re-processed file renamed over its own, and a run on it";
    case Act::EmptyPartner: return "the partner emptied (being rewritten)";
    case Act::EmptyOwn: return "its own file emptied (being rewritten)";
    case Act::MovePartner: return "the partner moved away and back";
    case Act::MoveOwn: return "its own file moved away and back";
    case Act::FifoForPartner: return "a FIFO under the partner's name";
    case Act::FifoForOwn: return "a FIFO under its own name";
  }
  return "";
}

// The file the data system changes, or empty for another run.
std::string TargetOf(Act a) {
  switch (a) {
    case Act::RunOnPartner: case Act::RunOnOwn: case Act::RunOnThird: return {};
    case Act::RewritePartner: case Act::RenameOverPartner: case Act::RenameOverPartnerAndRunOnIt:
    case Act::EmptyPartner: case Act::MovePartner: case Act::FifoForPartner: return kPartner;
    default: return kOwn;
  }
}
// The file another run is started on, or empty.
std::string RunOf(Act a) {
  switch (a) {
    case Act::RunOnPartner: case Act::RenameOverPartnerAndRunOnIt: return kPartner;
    case Act::RunOnOwn: case Act::RenameOverOwnAndRunOnIt: return kOwn;
    case Act::RunOnThird: return kThird;
    default: return {};
  }
}
bool Rewrites(Act a) { return a == Act::RewritePartner || a == Act::RewriteOwn; }
bool Renames(Act a) {
  return a == Act::RenameOverPartner || a == Act::RenameOverPartnerAndRunOnIt || a == Act::RenameOverOwn ||
         a == Act::RenameOverOwnAndRunOnIt;
}
bool Empties(Act a) { return a == Act::EmptyPartner || a == Act::EmptyOwn; }
bool MovesAway(Act a) {
  return a == Act::MovePartner || a == Act::MoveOwn || a == Act::FifoForPartner || a == Act::FifoForOwn;
}
bool Fifo(Act a) { return a == Act::FifoForPartner || a == Act::FifoForOwn; }

// The analysis the data system puts under the target's name.
const char* NewAnalysisOf(Act a) {
  if (Rewrites(a)) return TargetOf(a) == kPartner ? "b~" : "c'";
  if (Renames(a)) return TargetOf(a) == kPartner ? "b'" : "c'";
  return nullptr;
}

// ----- one cell ----------------------------------------------------------

struct RunDone {
  std::string file;  // the file name it ran on
  int status = -1;
  std::size_t journalFrom = 0, journalTo = 0;  // its journal lines
  std::string errors;
};

struct CellResult {
  std::string setup;  // why the cell could not be set up, or empty
  std::vector<RunDone> runs;  // in the order they ended
  bool deferred = false;      // the data system waited for the run's lock
  std::optional<Bytes> changed, changedAtRunEnd;  // the target's bytes after the action, and at the run's end
  std::vector<std::string> journal;               // every line, in order
};

struct Cell {
  bool stored = false;  // c.chr and b.chr computed as a pair before
  bool locks = true;
  std::size_t row = 0;
  Act act{};
  std::string folder, home, side, fifos;
  CellResult result;
};

class WriteBackTable : public InProcessRunTest {
 protected:
  void SetUp() override {
    InProcessRunTest::SetUp();
    UseMethodWithoutArchive(3);
    settings_ = ReadBytes(Home() + "/" + kSettingsFileName);
    std::filesystem::create_directories(root_.File("made"));
    for (const Made& m : kAnalyses) {
      Chrom c{.time = m.time, .ethane = m.ethane};
      analyses_[m.id] = MakeAnalysis(c, root_.File(std::string("made/") + m.id));
      ASSERT_FALSE(analyses_[m.id].empty());
    }
    for (const auto& [id, bytes] : analyses_) ids_[HeldIn(bytes, {}).key] = id;
  }

  Bytes MakeAnalysis(const Chrom& c, const std::string& path) {
    std::ofstream(path + ".txt") << Describe(c);
    std::string error;
    if (!chromsim::MakeChromFile(path + ".txt", path, error)) ADD_FAILURE() << error;
    return ReadBytes(path);
  }

  // The real program on `file` of `folder` with the program folder `home`,
  // its error output into `errors`, with or without locks; the library that
  // stops it at a step (tests/support/holdatwrite.c) preloaded, stopping
  // nowhere until the environment names a step.
  ProgramRun RunIn(const std::string& folder, const std::string& home, const std::string& file,
                   const std::string& errors, bool locks) const {
    ProgramRun run;
    run.file = folder + file;
    run.home = home;
    run.errors = errors;
    run.env.push_back(kLockWait);
    // The stopping library comes first, so that the flock it passes on is
    // the one of the library that stands for a file system without locks.
    const std::string bin = std::string(VESTRA_BINARY_DIR) + "/bin/";
    run.preload = "libvestra_holdatwrite.so";
    if (!locks) run.preload += " " + bin + "libvestra_noflock.so";
    return run;
  }

  // Writes the folder of a cell's start: a.chr, b.chr, c.chr fresh, or
  // with c.chr and b.chr computed as a pair (`stored`).
  bool Lay(const std::string& folder, const std::string& home, bool stored) {
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(home);
    bool ok = WriteAll(home + kSettingsFileName, settings_);
    const Bytes& c = stored ? storedPair_.at(kOwn) : analyses_.at("c");
    const Bytes& b = stored ? storedPair_.at(kPartner) : analyses_.at("b");
    ok = ok && WriteAll(folder + kThird, analyses_.at("a")) && WriteAll(folder + kPartner, b) && WriteAll(folder + kOwn, c);
    return ok;
  }

  std::vector<std::string> JournalOf(const std::string& home) const {
    std::vector<std::string> lines;
    for (const TChromEvent& e : testsupport::ReadJournalFile(home + "Journals_Vestra/Journal1/13-12-2026.g_log"))
      lines.push_back(e.Text);
    return lines;
  }

  void Ended(Cell& cell, const ProgramRun& run, int status) const {
    RunDone d;
    d.file = BaseName(run.file);
    d.status = status;
    d.errors = TextOfFile(run.errors);
    d.journalFrom = cell.result.journal.size();
    cell.result.journal = JournalOf(cell.home);
    d.journalTo = cell.result.journal.size();
    cell.result.runs.push_back(std::move(d));
  }

  // The pair c.chr and b.chr computed once, as a start for the cells that
  // take the stored parallel.
  void ComputeStoredPair() {
    const std::string folder = root_.File("storedpair") + "/", home = root_.File("storedhome") + "/";
    ASSERT_TRUE(Lay(folder, home, false));
    ProgramRun run = RunIn(folder, home, kOwn, root_.File("storedpair.err"), true);
    ASSERT_EQ(EndOf(StartProgram(run)), kExitDone) << TextOfFile(run.errors);
    storedPair_[kOwn] = ReadBytes(folder + kOwn);
    storedPair_[kPartner] = ReadBytes(folder + kPartner);
    storedFolder_ = folder;
    const Held c = HeldIn(storedPair_[kOwn], {}), b = HeldIn(storedPair_[kPartner], {});
    ASSERT_TRUE(c.calculated && b.calculated);
    // A write-back leaves what the data system wrote as it was.
    ASSERT_EQ(ids_[c.key], "c");
    ASSERT_EQ(ids_[b.key], "b");
  }

  // The steps of a run on c.chr, from its trace.
  std::vector<Step> TraceSteps(bool stored, bool locks) {
    const std::string folder = root_.File(std::string("trace") + (stored ? "s" : "f") + (locks ? "l" : "n")) + "/";
    const std::string home = folder + "home/";
    EXPECT_TRUE(Lay(folder + "F/", home, stored));
    ProgramRun run = RunIn(folder + "F/", home, kOwn, folder + "run.err", locks);
    run.env.push_back("VESTRA_HOLD_TRACE=" + folder + "trace");
    EXPECT_EQ(EndOf(StartProgram(run)), kExitDone) << TextOfFile(run.errors);
    return StepsOfTrace(TextOfFile(folder + "trace"));
  }

  // The protocol that a run on `runner` (holding the analysis `runnerId`)
  // computes with `partner` (holding `partnerId`), its folder replaced by
  // "<F>".
  const Bytes& Reference(const std::string& runner, const std::string& runnerId, const std::string& partner,
                         const std::string& partnerId) {
    const std::string key = runner + "=" + runnerId + "+" + partner + "=" + partnerId;
    if (const auto found = references_.find(key); found != references_.end()) return found->second;
    const std::string folder = root_.File("ref" + std::to_string(references_.size())) + "/";
    const std::string home = folder + "home/", f = folder + "F/";
    std::filesystem::create_directories(f);
    std::filesystem::create_directories(home);
    WriteAll(home + kSettingsFileName, settings_);
    const Made* r = nullptr;
    for (const Made& m : kAnalyses)
      if (runnerId == m.id) r = &m;
    Bytes& out = references_[key];
    if (r == nullptr || !analyses_.count(partnerId)) return out;
    // The runner names the partner as a stored parallel: the run takes it,
    // whichever is the later.
    MakeAnalysis({.time = r->time, .ethane = r->ethane, .parallel1 = f + partner, .calculated = 1}, f + runner);
    WriteAll(f + partner, analyses_[partnerId]);
    ProgramRun run = RunIn(f, home, runner, folder + "run.err", true);
    EndOf(StartProgram(run));
    out = HeldAt(f + runner, {f}).protocol;
    return out;
  }

  // Runs `cell` (in a thread of its own: no assertion here).
  void RunCell(Cell& cell, const Step& step) {
    CellResult& r = cell.result;
    if (!Lay(cell.folder, cell.home, cell.stored)) {
      r.setup = "the folder could not be laid";
      return;
    }
    std::filesystem::create_directories(cell.side);
    std::filesystem::create_directories(cell.fifos);
    ProgramRun run = RunIn(cell.folder, cell.home, kOwn, cell.fifos + "run.err", cell.locks);
    const std::string held = cell.fifos + "held", go = cell.fifos + "go";
    if (mkfifo(held.c_str(), 0600) != 0 || mkfifo(go.c_str(), 0600) != 0) {
      r.setup = "no FIFO";
      return;
    }
    run.env.push_back("VESTRA_HOLD_HELD=" + held);
    run.env.push_back("VESTRA_HOLD_GO=" + go);
    const std::string path = cell.folder + step.file;
    switch (step.kind) {
      case StepKind::Open:
        run.env.insert(run.env.end(), {"VESTRA_HOLD_AT=open", "VESTRA_HOLD_OPEN=" + path,
                                       "VESTRA_HOLD_NTH=" + std::to_string(step.nth)});
        break;
      case StepKind::Lock: run.env.insert(run.env.end(), {"VESTRA_HOLD_AT=filelock", "VESTRA_HOLD_FILE=" + path}); break;
      case StepKind::Write: run.env.insert(run.env.end(), {"VESTRA_HOLD_AT=write", "VESTRA_HOLD_FILE=" + path}); break;
      case StepKind::AfterWrite:
        run.env.insert(run.env.end(), {"VESTRA_HOLD_AT=header", "VESTRA_HOLD_FILE=" + path, "VESTRA_HOLD_AFTER=1"});
        break;
    }
    const pid_t pid = StartProgram(run);
    if (!ReachesTheHold(pid, held)) {
      r.setup = "the run did not reach the step: " + TextOfFile(run.errors);
      EndOf(pid);
      return;
    }

    // The outside action while the run stands.
    const Act act = cell.act;
    const std::string target = TargetOf(act), targetPath = cell.folder + target, away = cell.side + target;
    int emptied = -1;  // the data system's descriptor of a file it is rewriting
    Bytes original;
    // A data system that takes locks waits while the run holds the file's
    // lock: its change comes once the run has ended.
    const auto lockedByTheRun = [&]() {
      if (!cell.locks) return false;
      const int fd = open(targetPath.c_str(), O_RDONLY | O_CLOEXEC);
      const bool busy = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      if (fd >= 0) close(fd);
      return busy;
    };
    if (Rewrites(act) || Empties(act)) r.deferred = lockedByTheRun();
    if (!target.empty()) original = ReadBytes(targetPath);
    if (Rewrites(act) && !r.deferred) {
      const int fd = open(targetPath.c_str(), O_WRONLY | O_CLOEXEC);
      if (cell.locks) flock(fd, LOCK_EX);
      const Bytes& now = analyses_.at(NewAnalysisOf(act));
      const bool ok = fd >= 0 && ftruncate(fd, 0) == 0 &&
                      pwrite(fd, now.data(), now.size(), 0) == static_cast<ssize_t>(now.size());
      if (fd >= 0) close(fd);
      if (!ok) r.setup = "the rewrite failed";
    }
    if (Renames(act)) {
      const std::string made = cell.side + "new.chr";
      if (!WriteAll(made, analyses_.at(NewAnalysisOf(act))) || rename(made.c_str(), targetPath.c_str()) != 0)
        r.setup = "the rename failed";
    }
    if (Empties(act) && !r.deferred) {
      emptied = open(targetPath.c_str(), O_WRONLY | O_CLOEXEC);
      if (cell.locks && emptied >= 0) flock(emptied, LOCK_EX);
      if (emptied < 0 || ftruncate(emptied, 0) != 0) r.setup = "the file could not be emptied";
    }
    if (MovesAway(act)) {
      if (rename(targetPath.c_str(), away.c_str()) != 0 || (Fifo(act) && mkfifo(targetPath.c_str(), 0644) != 0))
        r.setup = "the file could not be moved away";
    }
    if (const std::string other = RunOf(act); !other.empty()) {
      ProgramRun o = RunIn(cell.folder, cell.home, other, cell.fifos + "other.err", cell.locks);
      Ended(cell, o, EndOf(StartProgram(o)));
    }
    if (!target.empty() && !r.deferred) r.changed = ReadBytes(MovesAway(act) ? away : targetPath);

    // The run goes on.
    const int fifo = open(go.c_str(), O_RDWR | O_CLOEXEC);
    if (fifo < 0 || write(fifo, "G", 1) != 1) r.setup = "the run could not be let go";
    Ended(cell, run, EndOf(pid));
    if (fifo >= 0) close(fifo);
    if (!target.empty() && !r.deferred) r.changedAtRunEnd = ReadBytes(MovesAway(act) ? away : targetPath);

    // The data system ends what it began.
    if (emptied >= 0) {
      if (pwrite(emptied, original.data(), original.size(), 0) != static_cast<ssize_t>(original.size()))
        r.setup = "the emptied file could not be written back";
      close(emptied);
    }
    if (MovesAway(act)) {
      if (Fifo(act)) unlink(targetPath.c_str());
      if (rename(away.c_str(), targetPath.c_str()) != 0) r.setup = "the file could not be moved back";
    }
    if (r.deferred && Rewrites(act) && !WriteAll(targetPath, analyses_.at(NewAnalysisOf(act))))
      r.setup = "the rewrite failed";

    // A failed run is run again.
    if (r.runs.back().status != kExitDone) {
      ProgramRun again = RunIn(cell.folder, cell.home, kOwn, cell.fifos + "again.err", cell.locks);
      Ended(cell, again, EndOf(StartProgram(again)));
    }
  }

  // The first two invariants on the files of `folder`: each name holds the
  // analysis `expected` names, and every computed file (but those
  // `touched`) names a partner that names it back, both holding the
  // protocol computed from the two analyses they hold. What is wrong goes
  // to `wrong`; `files` receives what each name holds.
  void KeptAndPaired(const std::string& folder, const std::map<std::string, std::string>& expected,
                     const std::function<bool(const std::string&)>& touched, std::map<std::string, Held>& files,
                     std::ostringstream& wrong) {
    const std::vector<std::string> folders = {folder, storedFolder_};
    std::map<std::string, std::string> idOf;
    for (const char* name : {kThird, kPartner, kOwn}) {
      files[name] = HeldAt(folder + name, folders);
      const auto id = ids_.find(files[name].key);
      idOf[name] = id == ids_.end() ? "?" : id->second;
    }
    for (const char* name : {kThird, kPartner, kOwn}) {
      const std::string& want = expected.at(name);
      if (!files[name].read)
        wrong << name << " is not a readable chromatogram (it should hold the analysis " << want << ")\n";
      else if (idOf[name] != want)
        wrong << name << " holds " << (idOf[name] == "?" ? "no analysis the data system wrote" : idOf[name])
              << " instead of the analysis " << want << "\n";
    }
    for (const char* name : {kThird, kPartner, kOwn}) {
      const Held& f = files[name];
      if (!f.read || !f.calculated || touched(name) || touched(f.parallel)) continue;
      const auto partner = files.find(f.parallel);
      if (partner == files.end() || !partner->second.read || !partner->second.calculated) {
        wrong << name << " is computed and names " << (f.parallel.empty() ? "nothing" : f.parallel)
              << ", which is not computed\n";
        continue;
      }
      if (partner->second.parallel != name) {
        wrong << name << " is computed and names " << f.parallel << ", which names "
              << (partner->second.parallel.empty() ? "nothing" : partner->second.parallel) << "\n";
        continue;
      }
      const Bytes& one = Reference(name, idOf[name], f.parallel, idOf[f.parallel]);
      const Bytes& other = Reference(f.parallel, idOf[f.parallel], name, idOf[name]);
      if (f.protocol != one && f.protocol != other)
        wrong << name << " holds a protocol that is not the one of " << name << " (" << idOf[name] << ") and "
              << f.parallel << " (" << idOf[f.parallel] << ")\n";
    }
  }

  // What is wrong with the files of `cell` after it; empty when every
  // invariant holds.
  std::string Judge(const Cell& cell, const std::vector<Step>& steps) {
    const CellResult& r = cell.result;
    const Step& step = steps[cell.row];
    const Act act = cell.act;
    const std::string target = TargetOf(act);
    // The run's steps done before it stood: what it had read and checked.
    const auto before = [&](const char* what, const std::string& file) {
      std::size_t i = 0;
      for (const Step& s : steps) {
        const bool done = s.at < step.at || (step.kind == StepKind::AfterWrite && s.at == step.at);
        if (done && s.file == file && ((what == std::string("open") && s.kind == StepKind::Open) ||
                                       (what == std::string("lock") && s.kind == StepKind::Lock)))
          ++i;
      }
      return i > 0;
    };
    const auto opensBefore = [&](const std::string& file) {
      int n = 0;
      for (const Step& s : steps)
        if (s.kind == StepKind::Open && s.file == file && s.at < step.at) ++n;
      return n;
    };
    const bool targetChangedAfterCheck = !target.empty() && (r.deferred || before("lock", target));
    std::ostringstream wrong;
    std::map<std::string, std::string> expected = {{kThird, "a"}, {kPartner, "b"}, {kOwn, "c"}};
    if (NewAnalysisOf(act) != nullptr) expected[target] = NewAnalysisOf(act);
    // A file that the data system changed after the run's check of it, as
    // after the run: the pairs it is in are not judged. (A file moved away
    // after the check is still the file the run read and may write.)
    // The pair computed before the cell is broken by the data system itself
    // where it put another analysis under one of its names, or took the
    // file away before the run first looked for it (the run then searched
    // the folder anew, as a re-run does when its stored parallel is not
    // there): the other file, still as that earlier run left it, is not
    // judged by what it names.
    const bool brokenBeforeTheRun =
        NewAnalysisOf(act) != nullptr || (MovesAway(act) && !before("open", target));
    const auto leftByTheEarlierRun = [&](const std::string& name) {
      return cell.stored && brokenBeforeTheRun && storedPair_.count(name) != 0 &&
             ReadBytes(cell.folder + name) == storedPair_.at(name);
    };
    const auto touched = [&](const std::string& name) {
      return (targetChangedAfterCheck && !MovesAway(act) && name == target) || leftByTheEarlierRun(name);
    };
    std::map<std::string, Held> files;
    KeptAndPaired(cell.folder, expected, touched, files, wrong);
    // No write into a file changed after the run read it and before its
    // check of it (a file changed before the run read it is what it read).
    // The run's first look at a stored parallel (whether it is a dated
    // chromatogram) keeps nothing of it: its read is the next open, whose
    // header it decides on.
    const bool readBefore = cell.stored && target == kPartner ? opensBefore(target) >= 2 : opensBefore(target) >= 1;
    // A file rewritten in place under the same header, that the run then
    // read whole and computed with its partner, holds the protocol of what
    // it holds now (judged with the pairs below).
    const bool computedAnew = Rewrites(act) && files[target].calculated;
    if (r.changed && r.changedAtRunEnd && *r.changed != *r.changedAtRunEnd && readBefore && !computedAnew &&
        !(MovesAway(act) && targetChangedAfterCheck))
      wrong << target << ": the run wrote into the file that the data system "
            << (Renames(act) ? "renamed over the one it read" : "changed since the run read it") << "\n";
    // A reported pair stands until a later run that read it computes again.
    struct Report {
      std::size_t run;
      std::string own, partner;
    };
    std::vector<Report> reports;
    if (cell.stored) reports.push_back({static_cast<std::size_t>(-1), kOwn, kPartner});
    for (std::size_t k = 0; k < r.runs.size(); ++k) {
      if (r.runs[k].status != kExitDone) continue;
      for (std::size_t i = r.runs[k].journalFrom; i < r.runs[k].journalTo && i < r.journal.size(); ++i)
        if (const auto pair = ReportedPair(r.journal[i])) reports.push_back({k, pair->first, pair->second});
    }
    // Which run of the cell is the one stopped (it ends after the other run).
    const std::size_t stopped = RunOf(act).empty() ? 0 : 1;
    for (std::size_t i = 0; i < reports.size(); ++i) {
      const Report& rep = reports[i];
      if (touched(rep.own) || touched(rep.partner)) continue;
      bool superseded = false;
      for (std::size_t j = i + 1; j < reports.size(); ++j) {
        const Report& later = reports[j];
        const bool shares = later.own == rep.own || later.own == rep.partner || later.partner == rep.own ||
                            later.partner == rep.partner;
        // The stopped run read before the other run computed the files it
        // had opened by then: it does not supersede that run's pair there.
        bool readAfter = true;
        if (later.run == stopped && rep.run != static_cast<std::size_t>(-1) && rep.run < stopped)
          readAfter = !before("open", rep.own) && !before("open", rep.partner);
        superseded = superseded || (shares && readAfter);
      }
      // The data system put another analysis under a name of the pair.
      if (rep.run == static_cast<std::size_t>(-1) && (rep.own == target || rep.partner == target) &&
          NewAnalysisOf(act) != nullptr)
        superseded = true;
      if (superseded) continue;
      const Held& own = files[rep.own];
      const Held& partner = files[rep.partner];
      const bool stands = own.read && partner.read && own.calculated && partner.calculated &&
                          own.parallel == rep.partner && partner.parallel == rep.own;
      if (!stands)
        wrong << "the pair " << rep.own << " + " << rep.partner << " that "
              << (rep.run == static_cast<std::size_t>(-1) ? std::string("an earlier run")
                                                           : "the run on " + r.runs[rep.run].file)
              << " reported does not stand: " << rep.own << " "
              << (own.calculated ? "names " + own.parallel : std::string("is not computed")) << ", "
              << rep.partner << " " << (partner.calculated ? "names " + partner.parallel : std::string("is not computed"))
              << "\n";
    }
    return wrong.str();
  }

  // Whether the cell cannot hold without locks: the outside action writes
  // into a file the stopped run had checked already.
  static bool CannotHoldWithoutLocks(const Cell& cell, const std::vector<Step>& steps) {
    if (cell.locks) return false;
    const Step& step = steps[cell.row];
    std::set<std::string> checked;
    for (const Step& s : steps)
      if (s.kind == StepKind::Lock && (s.at < step.at || (step.kind == StepKind::AfterWrite && s.at == step.at)))
        checked.insert(s.file);
    std::set<std::string> written;
    const Act act = cell.act;
    if (Rewrites(act) || Empties(act)) written.insert(TargetOf(act));
    const std::string other = RunOf(act);
    if (other == kThird) written.insert(kThird);
    if (other == kOwn) written.insert({kOwn, kPartner});
    if (other == kPartner) written.insert({kPartner, cell.stored && !Renames(act) ? kOwn : kThird});
    for (const std::string& f : written)
      if (checked.count(f) != 0) return true;
    return false;
  }

  std::string CellName(const Cell& cell, const std::vector<Step>& steps) const {
    return std::string(cell.stored ? "stored pair" : "fresh folder") + ", " + (cell.locks ? "with locks" : "without locks") +
           ": stopped " + steps[cell.row].Name() + "; " + NameOf(cell.act);
  }

  static std::string RunsOf(const Cell& cell) {
    std::string t;
    for (const RunDone& d : cell.result.runs) t += "  run on " + d.file + ": exit " + std::to_string(d.status) + "\n";
    for (const std::string& line : cell.result.journal) t += "  | " + line + "\n";
    return t;
  }

  Bytes settings_;
  std::map<std::string, Bytes> analyses_;
  std::map<Bytes, std::string> ids_;
  std::map<std::string, Bytes> storedPair_;
  std::string storedFolder_;
  std::map<std::string, Bytes> references_;
};

TEST_F(WriteBackTable, EveryStepTimesEveryOutsideAction) {
  ComputeStoredPair();
  if (HasFatalFailure()) return;
  std::vector<Cell> cells;
  std::map<std::pair<bool, bool>, std::vector<Step>> steps;
  for (const bool stored : {false, true})
    for (const bool locks : {true, false}) {
      std::vector<Step>& rows = steps[std::make_pair(stored, locks)];
      rows = TraceSteps(stored, locks);
      ASSERT_FALSE(rows.empty());
      for (std::size_t row = 0; row < rows.size(); ++row)
        for (const Act act : kActs) {
          Cell cell;
          cell.stored = stored;
          cell.locks = locks;
          cell.row = row;
          cell.act = act;
          const std::string base = root_.File("cell" + std::to_string(cells.size())) + "/";
          cell.folder = base + "F/";
          cell.home = base + "home/";
          cell.side = base + "side/";
          cell.fifos = base + "fifo/";
          cells.push_back(std::move(cell));
        }
    }
  // The cells are independent: a few run side by side.
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < cells.size(); i = next++)
        RunCell(cells[i], steps.at(std::make_pair(cells[i].stored, cells[i].locks))[cells[i].row]);
    });
  for (std::thread& t : workers) t.join();

  std::size_t unguarded = 0, unguardedHeld = 0, storedRule = 0, storedRuleHeld = 0;
  for (const Cell& cell : cells) {
    const std::vector<Step>& s = steps.at(std::make_pair(cell.stored, cell.locks));
    const std::string what = CellName(cell, s);
    ASSERT_TRUE(cell.result.setup.empty()) << what << ": " << cell.result.setup;
    for (const RunDone& d : cell.result.runs) EXPECT_NE(d.status, kRunHung) << what;
    const std::string wrong = Judge(cell, s);
    if (CannotHoldWithoutLocks(cell, s)) {
      ++unguarded;
      unguardedHeld += wrong.empty() ? 1 : 0;
      continue;
    }
    // A re-run takes its stored parallel whose file exists, whatever that
    // file holds now: where the data system renamed another analysis over it
    // and a run computed that one with a third file, the re-run computes
    // its pair over it, and the third file names a file that names another.
    if (cell.stored && cell.act == Act::RenameOverPartnerAndRunOnIt) {
      ++storedRule;
      storedRuleHeld += wrong.empty() ? 1 : 0;
      continue;
    }
    EXPECT_TRUE(wrong.empty()) << what << "\n" << wrong << RunsOf(cell);
  }
  std::cout << cells.size() << " cells; " << unguarded << " cannot hold without locks (" << unguardedHeld
            << " held all the same); " << storedRule << " take a stored parallel replaced and computed since ("
            << storedRuleHeld << " held all the same)\n";
}

// Six runs started at once on the three analyses, two on each, as a data
// system that re-processes a batch starts them, with locks, round after
// round on a fresh folder: whatever order their steps take, every analysis
// is kept, every computed file names a partner that names it back and both
// hold the protocol of their two analyses, and both files of every pair a
// run reported are computed.
TEST_F(WriteBackTable, SixRunsAtOnceOnThreeAnalyses) {
  // The steps that go wrong fall a few milliseconds apart: a few rounds in
  // twenty show it.
  constexpr int kRounds = 20;
  const std::string folder = root_.File("six") + "/F/", home = root_.File("six") + "/home/";
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::filesystem::remove_all(root_.File("six"));
    ASSERT_TRUE(Lay(folder, home, false));
    std::vector<ProgramRun> runs;
    for (const char* name : {kOwn, kPartner, kThird, kOwn, kPartner, kThird})
      runs.push_back(RunIn(folder, home, name, root_.File("six") + "/run" + std::to_string(runs.size()) + ".err", true));
    std::vector<pid_t> pids;
    for (const ProgramRun& run : runs) pids.push_back(StartProgram(run));
    std::string said;
    for (std::size_t i = 0; i < pids.size(); ++i) {
      const int status = EndOf(pids[i]);
      EXPECT_NE(status, kRunHung);
      said += "  run on " + BaseName(runs[i].file) + ": exit " + std::to_string(status) + "\n" + TextOfFile(runs[i].errors);
    }
    std::ostringstream wrong;
    std::map<std::string, Held> files;
    KeptAndPaired(folder, {{kThird, "a"}, {kPartner, "b"}, {kOwn, "c"}}, [](const std::string&) { return false; },
                  files, wrong);
    const std::vector<std::string> journal = JournalOf(home);
    for (const std::string& line : journal) {
      said += "  | " + line + "\n";
      const auto pair = ReportedPair(line);
      if (!pair) continue;
      if (!files[pair->first].calculated || !files[pair->second].calculated)
        wrong << "the pair " << pair->first << " + " << pair->second << " that a run reported does not stand: "
              << pair->first << (files[pair->first].calculated ? " names " + files[pair->first].parallel : " is not computed")
              << ", " << pair->second
              << (files[pair->second].calculated ? " names " + files[pair->second].parallel : " is not computed") << "\n";
    }
    EXPECT_TRUE(wrong.str().empty()) << wrong.str() << said;
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace vestra
