// What the automatic run's write-back keeps, held by the real program in one
// table (docs/automatic-run.md, "What the write-back keeps"), as storage
// engines test their commit: a run on c.chr (10:20:30) whose partner is
// b.chr (10:20), beside a third analysis a.chr (10:15), is traced call by
// call (tests/support/writesteps.c): each open, lock, name check (stat,
// fstatat, statx, access), write, sync, reservation, truncation, removal,
// rename and link on a chromatogram of its folder or on a file of the
// program's own beside them (".vestra-..."), the folder's syncs too. These
// are the rows. At each, in turn, the run is
// - stopped, and one outside action done there (another run on the
//   partner, on its own file, on the third analysis; the data system
//   rewriting a file in place, renaming a new file over it, emptying it,
//   moving it away, putting a FIFO under its name); then the run goes on,
//   the data system finishes what it began, and a run that failed is run
//   again, as one does;
// - killed (SIGKILL, before the call), then run again on its own file and
//   run on the partner, in either order;
// - made to fail at that call (ENOSPC for a write or a reservation, EIO for
//   any other), then, with nothing failing, run again and run on the
//   partner, in either order.
// Both with locks (where the data system, as every writer, takes a file's
// exclusive lock for a write into it) and without. The folder starts fresh
// (nothing computed) or with c.chr and b.chr computed as a pair, so that
// the run takes its stored parallel. The outside actions are left out at a
// sync, which nothing outside the run sees: one there is one before the
// step that follows.
//
// What is checked is what the files hold, never what the runs said; every
// pair in every cell:
// (1) every analysis is kept: each name holds the analysis the data system
//     last put there;
// (2) no write goes into a file the data system changed after the run read
//     it, unless the run read it anew and computed with it;
// (3) every computed file names a partner that names it back, and both
//     hold the protocol computed from the two analyses they hold;
// (4) a pair a run reported (its journal line's verdict) stands, unless a
//     later run that read one of its files after the report computed again.
// Where the run was killed or a call failed, (1) and (3) are judged also
// right after that run, before the runs that follow it, on the files as
// the next open sees them: the program's own read opens each
// (tests/support/readchroms.cpp: a record left by a write-back played back
// or dropped as every open of the program does), and the folder is then
// put back as the run left it for the runs that follow. What such a run
// leaves is what the operator sees and prints until the next run. A call
// made to fail fails with the errno the program then sees: no message of
// the cell's runs says "системная ошибка 0", and the failed run names no
// other of the two errors than its own.
// Two more kinds of row and column:
// - the next open's play-back: the run on c.chr killed at a few points of
//   its write-back (both records made; the first image written; both
//   images written, before the commit mark; after the commit, the records
//   still there), then the next open, a run on b.chr or on a.chr, traced
//   call by call from its start to its play-back's last change, made to
//   fail at each call and killed before each that follows a change (a kill
//   before another is a kill before the change that follows); judged as
//   the open after it sees the files, and after a run on each file;
// - the folder renamed while the run stands between its commit and its
//   clean-up (from its first step on the commit mark to its last on a
//   record or the mark), the run killed there; then a run on the third
//   analysis (a new analysis in the renamed folder), on its own file and on
//   the partner, in the renamed folder.
// And two more layouts than the one folder:
// - a pair in two folders: b.chr lies in a folder of its own, its name in
//   the run's folder a relative symbolic link to it, so that its record
//   lies there and the commit mark in the other folder; the run killed and
//   its call failed at every step (fresh and stored, with locks), and the
//   next open's play-back as above;
// - a folder a laboratory's group shares (root's, 3775; the chromatograms
//   root's, 0664, the group's; records come out 0640, the group's): the run
//   made by one member, killed or failed at every step; then another member
//   who reads each record's operation id links b.chr under that operation's
//   commit mark name (a file of the mark's name that is not the mark), or
//   is the one who opens and runs next.
// A pair broken by the data system itself is no fault of a run: where it
// put another analysis under a name (renamed a new file over it, or wrote
// it in place) where the run could no longer see it (after the run's check
// of the name once every image is written, after its last write of the
// image, or once the run had ended), or broke the pair computed before the
// cell, the other file may name the changed one, as long as it holds just
// the protocol computed from its analysis and the one the changed file held
// before; where it took the partner of the pair computed before the cell
// away while the run looked for it (the run then searches anew, as for a
// stored parallel that is gone), that file may stay as the earlier run left
// it.
// One kind of cell is excused, for the one file concerned: without locks,
// an outside write into a file between the run's last check of it and its
// own write of the file's image cannot be kept out (2); what follows from
// it in that file and in the pairs that name it is not judged, everything
// else is (a reported pair whose other file names a third is). The run's
// last check is its last read of the file, or its last step on anything
// else before the write, whichever is the later.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/cp1251.h"
#include "engine/chromstore/chromfile.h"
#include "engine/chromstore/chromrecords.h"
#include "engine/chromstore/chromundo.h"
#include "engine/chromstore/commitmark.h"
#include "engine/chromstore/undorecord.h"
#include "sharedstate/gaschrom.h"
#include "sharedstate/programrun.h"
#include "sharedstate/runjournal.h"
#include "shell/core/autorun.h"
#include "support/accounts.h"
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
constexpr const char* kLockWait = "VESTRA_CHROM_LOCK_WAIT_MS=100";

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

// A name that is a symbolic link (a partner in another folder) is followed.
Held HeldAt(const std::string& path, const std::vector<std::string>& folders) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  if (!S_ISREG(st.st_mode)) {
    Held h;
    h.present = true;
    return h;
  }
  return HeldIn(ReadBytes(path), folders);
}

// A file of the program's own beside the chromatograms, or a chromatogram.
bool OfTheFolder(const std::string& name) { return name.ends_with(".chr") || name.starts_with(".vestra-"); }

// The regular files of `folder` that are chromatograms or the program's own:
// what each holds, and its stat.
struct KeptFile {
  Bytes bytes;
  struct stat st {};
};
std::map<std::string, KeptFile> FolderAsItIs(const std::string& folder) {
  std::map<std::string, KeptFile> kept;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    KeptFile k;
    if (!OfTheFolder(name) || lstat((folder + name).c_str(), &k.st) != 0 || !S_ISREG(k.st.st_mode)) continue;
    k.bytes = ReadBytes(folder + name);
    kept[name] = std::move(k);
  }
  return kept;
}

// Puts `folder` back as `kept` says: each file, the same file where it is
// still there (written anew in place), else made anew with its mode and
// owner; each with its times; files made since removed. False where it
// cannot.
bool PutBack(const std::string& folder, const std::map<std::string, KeptFile>& kept) {
  bool ok = true;
  for (const auto& [name, now] : FolderAsItIs(folder))
    if (!kept.count(name)) ok = unlink((folder + name).c_str()) == 0 && ok;
  for (const auto& [name, k] : kept) {
    const std::string path = folder + name;
    struct stat now {};
    const bool same = lstat(path.c_str(), &now) == 0 && now.st_ino == k.st.st_ino && S_ISREG(now.st_mode);
    if (!same && unlink(path.c_str()) != 0 && errno != ENOENT) ok = false;
    const int fd = same ? open(path.c_str(), O_WRONLY | O_CLOEXEC)
                        : open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, k.st.st_mode & 07777);
    if (fd < 0) {
      ok = false;
      continue;
    }
    const timespec times[2] = {k.st.st_atim, k.st.st_mtim};
    ok = pwrite(fd, k.bytes.data(), k.bytes.size(), 0) == static_cast<ssize_t>(k.bytes.size()) &&
         ftruncate(fd, static_cast<off_t>(k.bytes.size())) == 0 && (same || fchown(fd, k.st.st_uid, k.st.st_gid) == 0) &&
         fchmod(fd, k.st.st_mode & 07777) == 0 && futimens(fd, times) == 0 && ok;
    close(fd);
  }
  return ok;
}

// What the next open of each chromatogram of `folder` sees, as the program
// itself opens it (tests/support/readchroms.cpp: under the file's lock, a
// record that a write-back left played back or dropped, as every read of
// the program does; without locks where `locks` is false): the bytes of
// each name it read, after that open. A name it could not read, or that is
// no regular file, is left out, but for one kept unread while a record's
// write-back may still be under way (without locks, a record that names no
// writer that can be seen waits its lifetime, as documented): it is as it
// lies. `said` receives what it said. The folder, and `partnerFolder` where
// the partner's name is a link into it, are then put back as they were (the
// same chromatograms, the same bytes, records and marks as they were), so
// that the runs that follow meet what was left. `as`: the account that
// opens them (none: this process's).
std::map<std::string, Bytes> AsNextOpened(const std::string& folder, const std::vector<std::string>& names, bool locks,
                                          const std::string& out, std::string& said,
                                          const std::string& partnerFolder = {},
                                          const std::optional<testsupport::Account>& as = std::nullopt) {
  std::map<std::string, Bytes> seen;
  const auto kept = FolderAsItIs(folder);
  const auto keptThere = partnerFolder.empty() ? decltype(kept){} : FolderAsItIs(partnerFolder);
  const std::string bin = std::string(VESTRA_BINARY_DIR) + "/bin/";
  std::vector<std::string> mine{kLockWait};
  if (!locks) {
    mine.push_back("LD_PRELOAD=" + bin + "libvestra_noflock.so");
    const char* given = std::getenv("ASAN_OPTIONS");
    mine.push_back(std::string("ASAN_OPTIONS=") + (given != nullptr ? given : "") + ":verify_asan_link_order=0");
  }
  std::vector<std::string> env = RunEnvironment(mine, as.has_value());
  std::vector<std::string> args{bin + "vestra_readchroms"};
  for (const std::string& name : names) {
    struct stat st {};
    if (stat((folder + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) args.push_back(folder + name);
  }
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
  bool started = false;
  if (!as) {
    started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
  } else {
    // Another account's open: only system calls in the child.
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid = fd < 0 ? -1 : fork();
    if (pid == 0) {
      if (dup2(fd, 1) != 1 || dup2(fd, 2) != 2 || !testsupport::BecomeAccount(*as, 002)) _exit(125);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    started = pid > 0;
    if (fd >= 0) close(fd);
  }
  posix_spawn_file_actions_destroy(&actions);
  const int status = started ? EndOf(pid) : -1;
  said = TextOfFile(out);
  if (status != 0) said += "(the reading program ended with " + std::to_string(status) + ")\n";
  for (const std::string& name : names) {
    const auto line = said.find(folder + name + ": ");
    if (line == std::string::npos) continue;
    const std::string outcome = said.substr(line, said.find('\n', line) - line);
    if (outcome.ends_with(": read") || outcome.find("может еще идти") != std::string::npos)
      seen[name] = ReadBytes(folder + name);
  }
  if (!PutBack(folder, kept) || (!partnerFolder.empty() && !PutBack(partnerFolder, keptThere)))
    said += "(the folder could not be put back as it was)\n";
  return seen;
}

bool WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// ----- the rows: the run's steps, call by call -------------------------

// One system call of the run on a file of its folder (tests/support/writesteps.c).
struct Step {
  std::string call;        // "open", "flock-ex", "fstatat", "pwrite", "fdatasync", "unlink", ...
  std::string file;        // its base name; a number in a name of the program's own files that is
                           // a chromatogram's inode is written "[<that file>]", any other "#"
  int nth = 1;             // the how-many-th of this call on this file
  std::size_t number = 0;  // its number among the run's steps, from 1, as the library counts them
  std::size_t line = 0;    // its line in the trace (the reads listed between)
  std::string Name() const { return call + " " + file + " #" + std::to_string(nth); }
  bool LooksAtName() const {
    return call == "open" || call == "stat" || call == "lstat" || call == "fstatat" || call == "statx" ||
           call == "access";
  }
  bool Writes() const { return call == "pwrite" || call == "write"; }
  bool Syncs() const { return call == "fsync" || call == "fdatasync"; }
  bool Reserves() const { return call == "posix_fallocate" || call == "fallocate"; }
  // The error the call fails with where the table makes it fail
  // (tests/support/writesteps.c).
  int FailsWith() const { return Writes() || Reserves() ? ENOSPC : EIO; }
};

// Where a run looked at a file without a step: read it ("read"), looked at
// its descriptor ("fstat"), let its lock go ("unlock", "close"), or listed
// the folder ("list", file ".").
struct Look {
  std::size_t line;
  std::string what, file;
};

// A run's trace: its steps, and its looks between them.
struct Trace {
  std::vector<Step> steps;
  std::vector<Look> looks;
  std::size_t failedAfter = 0;  // the step that was made to fail, or 0
  std::string inodeOrder;       // the chromatograms of its folder by inode number
};

using Inodes = std::map<unsigned long long, std::string>;

// The chromatograms of `inodes` in the order of their numbers (the order
// in which the run locks them).
std::string OrderOf(const Inodes& inodes) {
  std::string order;
  for (const auto& [inode, name] : inodes) order += name + " ";
  return order;
}

// The inode numbers of the chromatograms of `folder` (of the file a name
// that is a symbolic link leads to).
Inodes InodesIn(const std::string& folder) {
  Inodes inodes;
  for (const char* name : {"a.chr", "b.chr", "c.chr"}) {
    struct stat st {};
    if (stat((folder + name).c_str(), &st) == 0) inodes[st.st_ino] = name;
  }
  return inodes;
}

// A name as the rows give it: the numbers in a name of the program's own
// files (".vestra-...", each part between "-", "." and "_" that is all
// hexadecimal digits) that are a chromatogram's inode (hexadecimal or
// decimal) named by that chromatogram, others "#"; a file made without a
// name ("#<inode>") "#tmp".
std::string RowName(const std::string& base, const Inodes& inodes) {
  if (base.starts_with("#")) return "#tmp";
  if (!base.starts_with(".vestra-")) return base;
  std::string out, token;
  const auto flush = [&] {
    const bool number = !token.empty() && std::all_of(token.begin(), token.end(), [](char c) {
      return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    });
    if (!number) {
      out += token;
    } else {
      const unsigned long long hex = std::strtoull(token.c_str(), nullptr, 16);
      const bool decimal = std::all_of(token.begin(), token.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
      auto found = inodes.find(hex);
      if (found == inodes.end() && decimal) found = inodes.find(std::strtoull(token.c_str(), nullptr, 10));
      out += found == inodes.end() ? "#" : "[" + found->second + "]";
    }
    token.clear();
  };
  for (const char c : base) {
    if (c == '-' || c == '.' || c == '_') {
      flush();
      out += c;
    } else {
      token += c;
    }
  }
  flush();
  return out;
}

Trace TraceOf(const std::string& text, const Inodes& inodes) {
  Trace t;
  std::map<std::string, int> seen;
  std::istringstream in(text);
  std::size_t line = 0;
  for (std::string l; std::getline(in, l); ++line) {
    if (l == "failed") {
      t.failedAfter = t.steps.size();
      continue;
    }
    const auto space = l.find(' ');
    if (space == std::string::npos) continue;
    const std::string call = l.substr(0, space), file = RowName(l.substr(space + 1), inodes);
    if (call == "read" || call == "fstat" || call == "unlock" || call == "close" || call == "list") {
      t.looks.push_back({line, call, file});
      continue;
    }
    Step s{call, file, ++seen[call + " " + file], t.steps.size() + 1, line};
    t.steps.push_back(std::move(s));
  }
  return t;
}

// ----- the columns: what happens at the step -----------------------------

enum class Act {
  RunOnPartner, RunOnOwn, RunOnThird,
  RewritePartner, RewriteOwn,
  RenameOverPartner, RenameOverPartnerAndRunOnIt, RenameOverOwn, RenameOverOwnAndRunOnIt,
  EmptyPartner, EmptyOwn,
  MovePartner, MoveOwn,
  FifoForPartner, FifoForOwn,
  Kill, KillThenPartner, Fail, FailThenOwn,
  RenameFolderThenKill,
  // A folder that a laboratory's group shares: another member after the stop.
  KillThenMemberLinks, KillThenOtherMember, FailThenOtherMember,
};
constexpr Act kActs[] = {
    Act::RunOnPartner,      Act::RunOnOwn,      Act::RunOnThird,   Act::RewritePartner,
    Act::RewriteOwn,        Act::RenameOverPartner, Act::RenameOverPartnerAndRunOnIt,
    Act::RenameOverOwn,     Act::RenameOverOwnAndRunOnIt, Act::EmptyPartner, Act::EmptyOwn,
    Act::MovePartner,       Act::MoveOwn,       Act::FifoForPartner, Act::FifoForOwn,
    Act::Kill,              Act::KillThenPartner, Act::Fail, Act::FailThenOwn,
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
    case Act::Kill: return "the run killed there, then the run again and a run on the partner";
    case Act::KillThenPartner: return "the run killed there, then a run on the partner and the run again";
    case Act::Fail: return "the call fails, then a run on the partner and the run again, with nothing failing";
    case Act::FailThenOwn: return "the call fails, then the run again and a run on the partner, with nothing failing";
    case Act::RenameFolderThenKill:
      return "the folder renamed, the run killed there, then runs on the third analysis, its own file and the partner";
    case Act::KillThenMemberLinks:
      return "the run killed there, another member of the group links the partner under the commit mark's name of "
             "each record it can read, then the run again and a run on the partner";
    case Act::KillThenOtherMember:
      return "the run killed there, then another member of the group runs on the partner and on the run's file";
    case Act::FailThenOtherMember:
      return "the call fails, then another member of the group runs on the run's file and on the partner";
  }
  return "";
}

bool Kills(Act a) {
  return a == Act::Kill || a == Act::KillThenPartner || a == Act::RenameFolderThenKill ||
         a == Act::KillThenMemberLinks || a == Act::KillThenOtherMember;
}
bool Fails(Act a) { return a == Act::Fail || a == Act::FailThenOwn || a == Act::FailThenOtherMember; }
bool Outside(Act a) { return !Kills(a) && !Fails(a); }

// The file the data system changes, or empty.
std::string TargetOf(Act a) {
  switch (a) {
    case Act::RunOnPartner: case Act::RunOnOwn: case Act::RunOnThird: case Act::Kill: case Act::KillThenPartner:
    case Act::Fail: case Act::FailThenOwn: case Act::RenameFolderThenKill: case Act::KillThenMemberLinks:
    case Act::KillThenOtherMember: case Act::FailThenOtherMember: return {};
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

// The analysis each name holds when a cell begins.
const char* FirstAnalysisOf(const std::string& name) { return name == kThird ? "a" : name == kPartner ? "b" : "c"; }

// ----- one cell ----------------------------------------------------------

struct RunDone {
  std::string file;  // the file name it ran on
  int status = -1;
  bool killed = false;  // killed by the cell (its journal lines are reports all the same)
  int failedWith = 0;   // the errno of the call the cell made fail, or 0
  std::size_t journalFrom = 0, journalTo = 0;  // its journal lines
  std::string errors;
};

struct CellResult {
  std::string setup;  // why the cell could not be set up, or empty
  std::vector<RunDone> runs;  // in the order they ended
  bool deferred = false;      // the data system waited for the run's lock
  std::optional<Bytes> changed, changedAtRunEnd;  // the target's bytes after the action, and at the run's end
  std::set<std::string> otherWrote;               // the files the other run changed
  std::vector<std::string> journal;               // every line, in order
};

// What is wrong with a cell's end state: one finding, about these files.
struct Finding {
  std::set<std::string> files;
  std::string text;
  // An excused cell passes over a finding that names an excused file; one
  // with `blamed` (the files whose state breaks a reported pair) only when
  // each of these is excused.
  std::set<std::string> blamed = {};
};

struct Cell {
  bool stored = false;  // c.chr and b.chr computed as a pair before
  bool locks = true;
  const Trace* trace = nullptr;  // the run whose steps are the rows
  std::size_t row = 0;
  Act act{};
  // A row of the next open's play-back: where the run on c.chr was killed
  // before (its step's number, and its name), and the file the next open
  // is a run on; 0 and empty for the other rows.
  std::size_t leftAt = 0;
  std::string leftName, nextOn;
  std::string folder, home, side, fifos;
  std::string formerFolder;  // the folder's path before the cell renamed it, or empty
  // A pair in two folders: the folder b.chr lies in, its name in `folder` a
  // relative symbolic link to it; empty where b.chr lies in `folder`.
  std::string partnerFolder;
  // A folder shared by a laboratory's group (root, the group, 3775; the
  // chromatograms root's, 0664): the account the run is made by, and the
  // one of the runs and the open after its stop.
  bool lab = false;
  std::optional<testsupport::Account> runAs, afterAs;
  std::string nextOpenSaid;  // what the program's read said, right after a kill or a failed run
  CellResult result;
  std::vector<Finding> afterFailed;  // a kill's or failed call's cell: what is wrong as its run left the files
  std::vector<Finding> wrong;  // what is wrong with its end state
  std::set<std::string> excused;      // the files excused (Excused)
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
  // lists, stops, kills or fails it at a step (tests/support/writesteps.c)
  // preloaded, doing nothing until the environment asks; made by the
  // account `as` (none: this process's).
  ProgramRun RunIn(const std::string& folder, const std::string& home, const std::string& file,
                   const std::string& errors, bool locks,
                   const std::optional<testsupport::Account>& as = std::nullopt) const {
    ProgramRun run;
    run.file = folder + file;
    run.home = home;
    run.errors = errors;
    run.as = as;
    run.env.push_back(kLockWait);
    // The steps' library comes first, so that the flock it passes on is the
    // one of the library that stands for a file system without locks.
    const std::string bin = std::string(VESTRA_BINARY_DIR) + "/bin/";
    run.preload = "libvestra_writesteps.so";
    if (!locks) run.preload += " " + bin + "libvestra_noflock.so";
    return run;
  }
  // The environment that makes the run of `folder` (and of `partnerFolder`,
  // where the partner lies there) list its steps into `trace`, and do
  // `what` at the step `number` (none: 0).
  static void StepsOf(ProgramRun& run, const std::string& folder, const std::string& trace, std::size_t number,
                      const char* what, const std::string& partnerFolder = {}) {
    std::string folders = folder.substr(0, folder.size() - 1);
    if (!partnerFolder.empty()) folders += ":" + partnerFolder.substr(0, partnerFolder.size() - 1);
    run.env.push_back("VESTRA_STEPS_FOLDER=" + folders);
    run.env.push_back("VESTRA_STEPS_TRACE=" + trace);
    if (number == 0) return;
    run.env.push_back("VESTRA_STEPS_AT=" + std::to_string(number));
    run.env.push_back(std::string("VESTRA_STEPS_DO=") + what);
  }

  // Writes the folder of a cell's start: a.chr, b.chr, c.chr fresh, or
  // with c.chr and b.chr computed as a pair (`stored`). Where
  // `partnerFolder` is given, b.chr lies there and its name in `folder` is
  // a relative symbolic link to it.
  bool Lay(const std::string& folder, const std::string& home, bool stored, const std::string& partnerFolder = {}) {
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(home);
    bool ok = WriteAll(home + kSettingsFileName, settings_);
    ok = ok && WriteAll(folder + kThird, analyses_.at("a")) && WriteAll(folder + kOwn, FirstBytes(stored, kOwn));
    if (partnerFolder.empty()) return ok && WriteAll(folder + kPartner, FirstBytes(stored, kPartner));
    std::filesystem::create_directories(partnerFolder);
    const std::string there = partnerFolder.substr(0, partnerFolder.size() - 1);
    const std::string link = "../" + there.substr(there.find_last_of('/') + 1) + "/" + kPartner;
    return ok && WriteAll(partnerFolder + kPartner, FirstBytes(stored, kPartner)) &&
           symlink(link.c_str(), (folder + kPartner).c_str()) == 0;
  }
  // Makes the laid folder one that a laboratory's group shares: the folder
  // root's and the group's, 3775; the chromatograms written by the data
  // system as root, 0664 with the group; the program folder and its
  // settings the group's too, and the cell's own files open to the runs.
  static bool Share(const Cell& cell) {
    using testsupport::kLabGroup;
    bool ok = testsupport::MakeLabFolder(cell.folder.substr(0, cell.folder.size() - 1)) &&
              chmod(cell.folder.c_str(), 03775) == 0 && testsupport::MakeLabFolder(cell.home.substr(0, cell.home.size() - 1)) &&
              chown((cell.home + kSettingsFileName).c_str(), 0, kLabGroup) == 0 &&
              chmod((cell.home + kSettingsFileName).c_str(), 0664) == 0;
    for (const char* name : {kThird, kPartner, kOwn})
      ok = ok && chown((cell.folder + name).c_str(), 0, kLabGroup) == 0 && chmod((cell.folder + name).c_str(), 0664) == 0;
    std::filesystem::create_directories(cell.fifos);
    return ok && chmod(cell.fifos.c_str(), 0777) == 0;
  }
  // What `name` holds when a cell begins.
  const Bytes& FirstBytes(bool stored, const std::string& name) const {
    if (stored && name != kThird) return storedPair_.at(name);
    return analyses_.at(FirstAnalysisOf(name));
  }

  std::vector<std::string> JournalOf(const std::string& home) const {
    std::vector<std::string> lines;
    for (const TChromEvent& e : testsupport::ReadJournalFile(home + "Journals_Vestra/Journal1/13-12-2026.g_log"))
      lines.push_back(e.Text);
    return lines;
  }

  void Ended(Cell& cell, const ProgramRun& run, int status, bool killed = false, int failedWith = 0) const {
    RunDone d;
    d.file = BaseName(run.file);
    d.status = status;
    d.killed = killed;
    d.failedWith = failedWith;
    d.errors = TextOfFile(run.errors);
    d.journalFrom = cell.result.journal.size();
    cell.result.journal = JournalOf(cell.home);
    d.journalTo = cell.result.journal.size();
    cell.result.runs.push_back(std::move(d));
  }
  // Runs the program on `file` of the cell, to its end (as the account of
  // the runs after the stop).
  void RunOn(Cell& cell, const std::string& file, const std::string& name) const {
    ProgramRun o = RunIn(cell.folder, cell.home, file, cell.fifos + name + ".err", cell.locks, cell.afterAs);
    Ended(cell, o, EndOf(StartProgram(o)));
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

  // The steps of a run on c.chr with nothing in its way, in the layout of
  // `like` (one folder, b.chr in another, or a folder a group shares and
  // the run made by a member).
  // Its folder's path is as long as a cell's (`root` + "/c00000/F/"): the
  // protocol names it, and its length decides whether the file grows.
  Trace TraceSteps(const std::string& root, bool stored, bool locks, const Cell& like = {}) {
    const char* layout = !like.partnerFolder.empty() ? "200/" : like.lab ? "m00/" : "000/";
    const std::string folder = root + "/t" + (stored ? "s" : "f") + (locks ? "l" : "n") + layout;
    Cell lay = like;
    lay.folder = folder + "F/";
    lay.home = folder + "home/";
    lay.fifos = folder;
    if (!like.partnerFolder.empty()) lay.partnerFolder = folder + "P/";
    EXPECT_TRUE(Lay(lay.folder, lay.home, stored, lay.partnerFolder));
    if (lay.lab) {
      EXPECT_TRUE(Share(lay));
    }
    const Inodes inodes = InodesIn(lay.folder);
    ProgramRun run = RunIn(lay.folder, lay.home, kOwn, folder + "run.err", locks, lay.runAs);
    StepsOf(run, lay.folder, folder + "trace", 0, nullptr, lay.partnerFolder);
    EXPECT_EQ(EndOf(StartProgram(run)), kExitDone) << TextOfFile(run.errors);
    Trace t = TraceOf(TextOfFile(folder + "trace"), inodes);
    t.inodeOrder = OrderOf(inodes);
    return t;
  }

  // Lays the cell's folder with its chromatograms in the order of inode
  // numbers of the traced run's, in which the run locks them: each is
  // written anew, as a new file, until they are. False where they never are.
  bool LayInOrder(const Cell& cell, const std::string& order) {
    if (!Lay(cell.folder, cell.home, cell.stored, cell.partnerFolder)) return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (OrderOf(InodesIn(cell.folder)) == order) return !cell.lab || Share(cell);
      std::istringstream names(order);
      for (std::string name; names >> name;) {
        const std::string in = name == kPartner && !cell.partnerFolder.empty() ? cell.partnerFolder : cell.folder;
        const std::string made = in + "new-" + name;
        if (!WriteAll(made, ReadBytes(in + name)) || rename(made.c_str(), (in + name).c_str()) != 0) return false;
      }
    }
    return false;
  }

  // The protocol that a run on `runner` (holding the analysis `runnerId`)
  // computes with `partner` (holding `partnerId`), its folder replaced by
  // "<F>".
  const Bytes& Reference(const std::string& runner, const std::string& runnerId, const std::string& partner,
                         const std::string& partnerId) {
    const std::lock_guard<std::mutex> hold(referencesMutex_);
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

  // The bytes of the three chromatograms (a FIFO or nothing: empty).
  static std::map<std::string, Bytes> Snapshot(const std::string& folder) {
    std::map<std::string, Bytes> bytes;
    for (const char* name : {kThird, kPartner, kOwn}) {
      struct stat st {};
      if (lstat((folder + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) bytes[name] = ReadBytes(folder + name);
    }
    return bytes;
  }

  // Whether the steps the cell's run made before its stop are the traced
  // run's; what differs goes to `setup`.
  static void SameStepsUpTo(const Cell& cell, const Trace& trace, const Inodes& inodes, std::string& setup) {
    const Trace made = TraceOf(TextOfFile(cell.fifos + "trace"), inodes);
    const std::size_t n = trace.steps[cell.row].number;
    if (made.steps.size() < n) {
      setup = "the run made " + std::to_string(made.steps.size()) + " steps, not " + std::to_string(n);
      return;
    }
    for (std::size_t i = 0; i < n; ++i)
      if (made.steps[i].Name() != trace.steps[i].Name()) {
        setup = "its step " + std::to_string(i + 1) + " was " + made.steps[i].Name() + ", not " + trace.steps[i].Name();
        return;
      }
    if (Kills(cell.act) && made.steps.size() != n) setup = "the run went on past the step it was killed at";
    if (Fails(cell.act) && made.failedAfter != n) setup = "the step did not fail";
  }

  // Judges the files of `cell` right after its run was killed or its call
  // failed, as the next open sees them: what such a run leaves is what the
  // operator sees, and prints, until the next run: every analysis kept and
  // every computed pair holding its protocol. The runs that follow cannot be
  // what mends it.
  void JudgeAsNextOpened(Cell& cell) {
    const auto seen = AsNextOpened(cell.folder, {kThird, kPartner, kOwn}, cell.locks, cell.fifos + "read.out",
                                   cell.nextOpenSaid, cell.partnerFolder, cell.afterAs);
    if (cell.nextOpenSaid.find("(the folder could not be put back") != std::string::npos) {
      cell.result.setup = "the folder could not be put back after the read: " + cell.nextOpenSaid;
      return;
    }
    std::map<std::string, Held> files;
    KeptAndPaired(cell.folder, {{kThird, "a"}, {kPartner, "b"}, {kOwn, "c"}},
                  [](const std::string&, const std::string&, const Held&) { return false; }, files,
                  cell.afterFailed, &seen, {cell.formerFolder, cell.partnerFolder});
    for (Finding& f : cell.afterFailed)
      f.text = std::string(Fails(cell.act) ? "right after the failed run" : "right after the kill") +
               ", as the next open sees the files: " + f.text;
  }

  // Another member of the laboratory's group, who may read the run's
  // records (0640, the group's), reads the operation's id of each and links
  // the partner b.chr under the name of that operation's commit mark, where
  // no file has it: a file of the mark's name that is not the mark.
  static void MemberLinksThePartner(Cell& cell) {
    const std::string folder = cell.folder;
    const int status = testsupport::RunAs(testsupport::kOperatorC, 002, [&folder] {
      DIR* dir = opendir(folder.c_str());
      if (dir == nullptr) return 1;
      std::set<std::string> ids;
      for (dirent* e = readdir(dir); e != nullptr; e = readdir(dir)) {
        if (std::strncmp(e->d_name, ".vestra-undo-", 13) != 0) continue;
        const int fd = open((folder + e->d_name).c_str(), O_RDONLY | O_CLOEXEC);
        char magic[8] = {}, id[kUndoOperationIdSize] = {};
        if (fd >= 0 && pread(fd, magic, sizeof magic, 0) == sizeof magic && std::memcmp(magic, "VESTRAU5", 8) == 0 &&
            pread(fd, id, sizeof id, static_cast<off_t>(kUndoHeadV4)) == sizeof id)
          ids.insert(std::string(id, sizeof id));
        if (fd >= 0) close(fd);
      }
      closedir(dir);
      for (const std::string& id : ids)
        if (link((folder + kPartner).c_str(), (folder + ChromCommitMarkName(id)).c_str()) != 0 && errno != EEXIST)
          return 2;
      return 0;
    });
    if (status != 0) cell.result.setup = "the member could not link the partner under a mark's name (" +
                                         std::to_string(status) + ")";
  }

  // Runs `cell` (in a thread of its own: no assertion here).
  void RunCell(Cell& cell) {
    const Trace& trace = *cell.trace;
    CellResult& r = cell.result;
    std::filesystem::create_directories(cell.side);
    std::filesystem::create_directories(cell.fifos);
    if (!LayInOrder(cell, trace.inodeOrder)) {
      r.setup = "the folder could not be laid with its files in the traced run's order";
      return;
    }
    const Inodes inodes = InodesIn(cell.folder);
    const Step& step = trace.steps[cell.row];
    const Act act = cell.act;
    const char* what = Kills(act) ? "kill" : Fails(act) ? "fail" : "hold";
    if (cell.leftAt != 0) {
      // The run on c.chr killed in its write-back; then the next open, a run
      // on `nextOn`, killed or failed at its step; judged as the open after
      // it sees the files, then a run on each file.
      ProgramRun first = RunIn(cell.folder, cell.home, kOwn, cell.fifos + "left.err", cell.locks, cell.runAs);
      StepsOf(first, cell.folder, cell.fifos + "left-trace", cell.leftAt, "kill", cell.partnerFolder);
      Ended(cell, first, EndOf(StartProgram(first)), true);
      if (TraceOf(TextOfFile(cell.fifos + "left-trace"), inodes).steps.size() != cell.leftAt)
        r.setup = "the first run was not killed at its step " + std::to_string(cell.leftAt);
      ProgramRun next = RunIn(cell.folder, cell.home, cell.nextOn, cell.fifos + "next.err", cell.locks, cell.afterAs);
      StepsOf(next, cell.folder, cell.fifos + "trace", step.number, what, cell.partnerFolder);
      Ended(cell, next, EndOf(StartProgram(next)), Kills(act), Fails(act) ? step.FailsWith() : 0);
      if (r.setup.empty()) SameStepsUpTo(cell, trace, inodes, r.setup);
      if (!r.setup.empty()) return;
      JudgeAsNextOpened(cell);
      for (const char* file : {kThird, kOwn, kPartner}) RunOn(cell, file, std::string("after-") + file);
      return;
    }
    ProgramRun run = RunIn(cell.folder, cell.home, kOwn, cell.fifos + "run.err", cell.locks, cell.runAs);
    StepsOf(run, cell.folder, cell.fifos + "trace", step.number, act == Act::RenameFolderThenKill ? "hold" : what,
            cell.partnerFolder);
    if (!Outside(act) && act != Act::RenameFolderThenKill) {
      Ended(cell, run, EndOf(StartProgram(run)), Kills(act), Fails(act) ? step.FailsWith() : 0);
      SameStepsUpTo(cell, trace, inodes, r.setup);
      if (act == Act::KillThenMemberLinks) MemberLinksThePartner(cell);
      JudgeAsNextOpened(cell);
      // Then each file of the pair is run on, in either order: a file left
      // computed beside a partner left not computed (or whose record the
      // next open plays back) is made whole by a run on the one, and left
      // half a pair by a run on the other, which takes a third analysis.
      const bool ownFirst = act == Act::Kill || act == Act::FailThenOwn || act == Act::KillThenMemberLinks ||
                            act == Act::FailThenOtherMember;
      RunOn(cell, ownFirst ? kOwn : kPartner, ownFirst ? "again" : "partner");
      RunOn(cell, ownFirst ? kPartner : kOwn, ownFirst ? "partner" : "again");
      return;
    }
    const std::string held = cell.fifos + "held", go = cell.fifos + "go";
    if (mkfifo(held.c_str(), 0600) != 0 || mkfifo(go.c_str(), 0600) != 0) {
      r.setup = "no FIFO";
      return;
    }
    run.env.push_back("VESTRA_HOLD_HELD=" + held);
    run.env.push_back("VESTRA_HOLD_GO=" + go);
    const pid_t pid = StartProgram(run);
    if (!ReachesTheHold(pid, held)) {
      r.setup = "the run did not reach the step: " + TextOfFile(run.errors);
      EndOf(pid);
      return;
    }
    SameStepsUpTo(cell, trace, inodes, r.setup);

    if (act == Act::RenameFolderThenKill) {
      // The day's folder renamed while the run stands, the run killed there;
      // then a new analysis in the renamed folder is run on (the third
      // analysis, not yet computed), and each file of the pair.
      const std::string from = cell.folder.substr(0, cell.folder.size() - 1);
      const std::string to = from.substr(0, from.size() - 1) + "G";
      if (rename(from.c_str(), to.c_str()) != 0) r.setup = "the folder could not be renamed";
      kill(-pid, SIGKILL);
      Ended(cell, run, EndOf(pid), true);
      if (!r.setup.empty()) return;
      cell.formerFolder = cell.folder;
      cell.folder = to + "/";
      JudgeAsNextOpened(cell);
      for (const char* file : {kThird, kOwn, kPartner}) RunOn(cell, file, std::string("after-") + file);
      return;
    }

    // The outside action while the run stands.
    const std::string target = TargetOf(act), targetPath = cell.folder + target, away = cell.side + target;
    int emptied = -1;  // the data system's descriptor of a file it is rewriting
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
      const auto before = Snapshot(cell.folder);
      RunOn(cell, other, "other");
      const auto after = Snapshot(cell.folder);
      for (const auto& [name, bytes] : after)
        if (!before.count(name) || before.at(name) != bytes) r.otherWrote.insert(name);
    }
    if (!target.empty() && !r.deferred) r.changed = ReadBytes(MovesAway(act) ? away : targetPath);

    // The run goes on.
    const int fifo = open(go.c_str(), O_RDWR | O_CLOEXEC);
    if (fifo < 0 || write(fifo, "G", 1) != 1) r.setup = "the run could not be let go";
    Ended(cell, run, EndOf(pid));
    if (fifo >= 0) close(fifo);
    if (!target.empty() && !r.deferred) r.changedAtRunEnd = ReadBytes(MovesAway(act) ? away : targetPath);

    // The data system ends what it began: the file it was rewriting gets
    // the whole file it writes, which is what the name held when the cell
    // began.
    if (emptied >= 0) {
      const Bytes& whole = FirstBytes(cell.stored, target);
      if (pwrite(emptied, whole.data(), whole.size(), 0) != static_cast<ssize_t>(whole.size()))
        r.setup = "the emptied file could not be written";
      close(emptied);
    }
    if (MovesAway(act)) {
      if (Fifo(act)) unlink(targetPath.c_str());
      if (rename(away.c_str(), targetPath.c_str()) != 0) r.setup = "the file could not be moved back";
    }
    if (r.deferred && Rewrites(act) && !WriteAll(targetPath, analyses_.at(NewAnalysisOf(act))))
      r.setup = "the rewrite failed";

    // A failed run is run again.
    if (r.runs.back().status != kExitDone) RunOn(cell, kOwn, "again");
  }

  // The first two invariants on the files of `folder`: each name holds the
  // analysis `expected` names, and every computed file names a partner
  // that names it back, both holding the protocol computed from the two
  // analyses they hold, unless `brokenBy` says that the data system broke
  // that pair (it gets the file, the file it names, and what the file
  // holds). What is wrong goes to `wrong`; `files` receives what each name
  // holds (`seen`: as given there). `otherFolders`: the folder's path before
  // it was renamed, which protocols written before may name, and the folder
  // a partner in another folder lies in (empty ones left out).
  void KeptAndPaired(const std::string& folder, const std::map<std::string, std::string>& expected,
                     const std::function<bool(const std::string&, const std::string&, const Held&)>& brokenBy,
                     std::map<std::string, Held>& files, std::vector<Finding>& wrong,
                     const std::map<std::string, Bytes>* seen = nullptr,
                     const std::vector<std::string>& otherFolders = {}) {
    std::vector<std::string> folders = {folder, storedFolder_};
    for (const std::string& other : otherFolders)
      if (!other.empty()) folders.push_back(other);
    std::map<std::string, std::string> idOf;
    for (const char* name : {kThird, kPartner, kOwn}) {
      if (seen != nullptr)
        files[name] = seen->count(name) != 0 ? HeldIn(seen->at(name), folders) : Held{};
      else
        files[name] = HeldAt(folder + name, folders);
      const auto id = ids_.find(files[name].key);
      idOf[name] = id == ids_.end() ? "?" : id->second;
    }
    for (const char* name : {kThird, kPartner, kOwn}) {
      const std::string& want = expected.at(name);
      std::ostringstream w;
      if (!files[name].read)
        w << name << " is not a readable chromatogram (it should hold the analysis " << want << ")";
      else if (idOf[name] != want)
        w << name << " holds " << (idOf[name] == "?" ? "no analysis the data system wrote" : idOf[name])
          << " instead of the analysis " << want;
      if (!w.str().empty()) wrong.push_back({{name}, "(1) " + w.str()});
    }
    for (const char* name : {kThird, kPartner, kOwn}) {
      const Held& f = files[name];
      if (!f.read || !f.calculated) continue;
      std::ostringstream w;
      const auto partner = files.find(f.parallel);
      if (partner == files.end() || !partner->second.read || !partner->second.calculated) {
        w << name << " is computed and names " << (f.parallel.empty() ? "nothing" : f.parallel)
          << ", which is not computed";
      } else if (partner->second.parallel != name) {
        w << name << " is computed and names " << f.parallel << ", which names "
          << (partner->second.parallel.empty() ? "nothing" : partner->second.parallel);
      } else {
        const Bytes& one = Reference(name, idOf[name], f.parallel, idOf[f.parallel]);
        const Bytes& other = Reference(f.parallel, idOf[f.parallel], name, idOf[name]);
        if (f.protocol != one && f.protocol != other)
          w << name << " holds a protocol that is not the one of " << name << " (" << idOf[name] << ") and "
            << f.parallel << " (" << idOf[f.parallel] << ")";
      }
      if (!w.str().empty() && !brokenBy(name, f.parallel, f)) wrong.push_back({{name, f.parallel}, "(3) " + w.str()});
    }
  }

  // ----- where in the run the cell stood --------------------------------

  // The line of the trace of the step `name` on `file` that `pick` chooses
  // among all such steps (the first or the last), or nothing.
  static std::optional<std::size_t> LineOf(const Trace& t, const std::string& file,
                                           const std::function<bool(const Step&)>& which, bool last) {
    std::optional<std::size_t> found;
    for (const Step& s : t.steps)
      if (s.file == file && which(s)) {
        found = s.line;
        if (!last) break;
      }
    return found;
  }

  // The stretch of the run in which an outside write into `file` cannot be
  // kept out without locks: from the run's last check of what the file
  // holds to its last write of the file's image. The check is its last
  // read of the file before that write, or its last step on anything but
  // the file, its own files beside it (its record) and the folder, if that
  // is later: a step on another file between the check and the write is a
  // moment at which the run could have looked again. Two lines of the
  // trace: the stop lies after the first and at or before the second.
  // Nothing where the run does not write the file.
  static std::optional<std::pair<std::size_t, std::size_t>> Unguarded(const Trace& t, const std::string& file) {
    std::size_t first = 0;
    bool writes = false;
    for (std::size_t i = 0; i < t.steps.size() && !writes; ++i) {
      writes = t.steps[i].file == file && t.steps[i].Writes();
      first = i;
    }
    if (!writes) return std::nullopt;
    const auto ofTheFile = [&](const std::string& name) {
      return name == file || name == "." || name.find("[" + file + "]") != std::string::npos;
    };
    std::size_t from = 0;
    for (std::size_t i = first; i-- > 0;)
      if (!ofTheFile(t.steps[i].file)) {
        from = t.steps[i].line;
        break;
      }
    for (const Look& look : t.looks)
      if (look.what == "read" && look.file == file && look.line < t.steps[first].line) from = std::max(from, look.line);
    std::size_t to = first;
    while (to + 1 < t.steps.size() && ofTheFile(t.steps[to + 1].file)) ++to;
    while (!(t.steps[to].file == file && t.steps[to].Writes())) --to;
    return std::make_pair(from, t.steps[to].line);
  }

  // The files an outside write goes into where the cell stood between the
  // run's last check of the file and its write, without locks; none with
  // locks, or where the column is none of those.
  std::set<std::string> Excused(const Cell& cell, const Trace& t) const {
    std::set<std::string> excused;
    if (cell.locks || !Outside(cell.act)) return excused;
    std::set<std::string> written = cell.result.otherWrote;
    if (Rewrites(cell.act) || Empties(cell.act)) written.insert(TargetOf(cell.act));
    const std::size_t at = t.steps[cell.row].line;
    for (const std::string& f : written)
      if (const auto window = Unguarded(t, f); window && at > window->first && at <= window->second)
        excused.insert(f);
    return excused;
  }

  // Whether the data system's change of `name` (a new analysis renamed
  // over it, the file written in place) came where the run could no longer
  // see it: a rename after the run's look at the name once every image is
  // written (its check of the name before its commit; a rename between
  // that check and the commit cannot be told), an in-place write after the
  // run's last write of the file's image, or either once the run had ended
  // (a data system that waited for the run's lock).
  static bool ChangedAfterTheRun(const Cell& cell, const Trace& t, const std::string& name) {
    const Act act = cell.act;
    if (name != TargetOf(act) || !(Renames(act) || Rewrites(act) || (Empties(act) && !cell.result.deferred)))
      return false;
    if (cell.result.deferred) return true;
    const std::size_t at = t.steps[cell.row].line;
    if (!Renames(act)) {
      const auto last = LineOf(t, name, [](const Step& s) { return s.Writes(); }, true);
      return !last || at > *last;
    }
    std::size_t images = 0;
    for (const Step& s : t.steps)
      if (s.Writes() && s.file.ends_with(".chr")) images = s.line;
    for (const Step& s : t.steps)
      if (s.file == name && s.LooksAtName() && s.line > images) return at > s.line;
    return false;
  }

  // What is wrong with the files of `cell` after it; none when every
  // invariant holds.
  std::vector<Finding> Judge(const Cell& cell, const Trace& t) {
    const CellResult& r = cell.result;
    const Act act = cell.act;
    const std::string target = TargetOf(act);
    const std::size_t at = t.steps[cell.row].line;
    std::vector<Finding> wrong = cell.afterFailed;
    std::map<std::string, std::string> expected = {{kThird, "a"}, {kPartner, "b"}, {kOwn, "c"}};
    if (NewAnalysisOf(act) != nullptr) expected[target] = NewAnalysisOf(act);
    // The data system took the file away (moved it, or put a FIFO under its
    // name) before the run first looked for it: the run searched the folder
    // anew, as a re-run does when its stored parallel is gone.
    const auto firstLook = LineOf(t, target, [](const Step& s) { return s.LooksAtName(); }, false);
    const bool goneWhenLookedFor = MovesAway(act) && (!firstLook || at <= *firstLook);
    // A pair broken by the data system: one file holds another analysis, or
    // was written anew in place, where the run could no longer see it (or
    // before the cell, the pair being the earlier run's); the other file
    // holds just what a run computed from its analysis and the one the
    // changed file held before. Or the pair computed before the cell, whose
    // file the data system took away while the run looked for it: that file
    // is as the earlier run left it.
    const auto leftByTheEarlierRun = [&](const std::string& name) {
      return cell.stored && storedPair_.count(name) != 0 && ReadBytes(cell.folder + name) == storedPair_.at(name);
    };
    const auto brokenBy = [&](const std::string& name, const std::string& named, const Held& held) {
      if (goneWhenLookedFor && name == target && leftByTheEarlierRun(name)) return true;
      if (named != target || (NewAnalysisOf(act) == nullptr && !Empties(act))) return false;
      const bool earlier = NewAnalysisOf(act) != nullptr && leftByTheEarlierRun(name);
      if (!earlier && !ChangedAfterTheRun(cell, t, named)) return false;
      const auto id = ids_.find(held.key);
      return id != ids_.end() && (held.protocol == Reference(name, id->second, named, FirstAnalysisOf(named)) ||
                                  held.protocol == Reference(named, FirstAnalysisOf(named), name, id->second));
    };
    std::map<std::string, Held> files;
    KeptAndPaired(cell.folder, expected, brokenBy, files, wrong, nullptr, {cell.formerFolder, cell.partnerFolder});
    ErrnoSeen(cell, wrong);

    // No write into a file changed after the run read it: where the data
    // system changed the file the run had read (rewrote it, emptied it,
    // renamed another over it), the run writes nothing into it afterwards,
    // unless it read it anew and computed with what it holds now.
    int opensBefore = 0;
    for (const Step& s : t.steps)
      if (s.call == "open" && s.file == target && s.line < at) ++opensBefore;
    // The run's first look at a stored parallel (whether it is a dated
    // chromatogram) keeps nothing of it: its read is the next open, whose
    // header it decides on.
    const bool readBefore = cell.stored && target == kPartner ? opensBefore >= 2 : opensBefore >= 1;
    const bool computedAnew = (Rewrites(act) || Empties(act)) && files[target].calculated;
    if (r.changed && r.changedAtRunEnd && *r.changed != *r.changedAtRunEnd && readBefore && !computedAnew &&
        !MovesAway(act))
      wrong.push_back({{target},
                       "(2) " + target + ": the run wrote into the file that the data system " +
                           (Renames(act) ? "renamed over the one it read" : "changed since the run read it")});

    // A reported pair stands until a later run that read it computes again.
    struct Report {
      std::size_t run;
      std::string own, partner;
    };
    constexpr std::size_t kEarlier = static_cast<std::size_t>(-1);
    std::vector<Report> reports;
    if (cell.stored) reports.push_back({kEarlier, kOwn, kPartner});
    for (std::size_t k = 0; k < r.runs.size(); ++k) {
      // A killed run's journal lines are reports too.
      if (r.runs[k].status != kExitDone && !r.runs[k].killed) continue;
      for (std::size_t i = r.runs[k].journalFrom; i < r.runs[k].journalTo && i < r.journal.size(); ++i)
        if (const auto pair = ReportedPair(r.journal[i])) reports.push_back({k, pair->first, pair->second});
    }
    // Which run of the cell is the one stopped (it ends after the other run).
    const std::size_t stopped = RunOf(act).empty() ? 0 : 1;
    const auto openedBefore = [&](const std::string& file) {
      return LineOf(t, file, [](const Step& s) { return s.call == "open"; }, false).value_or(at) < at;
    };
    for (std::size_t i = 0; i < reports.size(); ++i) {
      const Report& rep = reports[i];
      bool superseded = false;
      for (std::size_t j = i + 1; j < reports.size(); ++j) {
        const Report& later = reports[j];
        const bool shares = later.own == rep.own || later.own == rep.partner || later.partner == rep.own ||
                            later.partner == rep.partner;
        // The stopped run read before the other run computed the files it
        // had opened by then: it does not supersede that run's pair there.
        bool readAfter = true;
        if (Outside(act) && later.run == stopped && rep.run != kEarlier && rep.run < stopped)
          readAfter = !openedBefore(rep.own) && !openedBefore(rep.partner);
        superseded = superseded || (shares && readAfter);
      }
      // The data system put another analysis under a name of the pair, after
      // the earlier run, or after the stopped run could see it.
      const bool changed = (rep.own == target || rep.partner == target) &&
                           (rep.run == kEarlier ? NewAnalysisOf(act) != nullptr || goneWhenLookedFor
                                                : rep.run == stopped && ChangedAfterTheRun(cell, t, target));
      if (superseded || changed) continue;
      const Held& own = files[rep.own];
      const Held& partner = files[rep.partner];
      const bool stands = own.read && partner.read && own.calculated && partner.calculated &&
                          own.parallel == rep.partner && partner.parallel == rep.own;
      // The files that break the pair: each that is not computed naming
      // the other.
      std::set<std::string> blamed;
      if (!(own.read && own.calculated && own.parallel == rep.partner)) blamed.insert(rep.own);
      if (!(partner.read && partner.calculated && partner.parallel == rep.own)) blamed.insert(rep.partner);
      if (!stands)
        wrong.push_back({{rep.own, rep.partner},
                         "(4) the pair " + rep.own + " + " + rep.partner + " that " +
                             (rep.run == kEarlier ? std::string("an earlier run") : "the run on " + r.runs[rep.run].file) +
                             " reported does not stand: " + rep.own + " " +
                             (own.calculated ? "names " + own.parallel : std::string("is not computed")) + ", " +
                             rep.partner + " " +
                             (partner.calculated ? "names " + partner.parallel : std::string("is not computed")),
                         blamed});
    }
    return wrong;
  }

  // A call the cell made fail reached the program with the errno the table
  // gives it (ENOSPC for a write or a reservation, EIO for any other): no
  // run of the cell says the system error 0, and the run whose call failed
  // names neither of the two errors but its own.
  static void ErrnoSeen(const Cell& cell, std::vector<Finding>& wrong) {
    const CellResult& r = cell.result;
    const std::string zero = Cp1251ToUtf8(ChromSystemErrorText(0));
    for (const RunDone& d : r.runs) {
      std::string said = d.errors;
      for (std::size_t i = d.journalFrom; i < d.journalTo && i < r.journal.size(); ++i) said += r.journal[i] + "\n";
      if (said.find(zero) != std::string::npos)
        wrong.push_back({{}, "(5) the run on " + d.file + " says \"" + zero + "\": a failed call reached it with errno 0"});
      if (d.failedWith == 0) continue;
      const int other = d.failedWith == ENOSPC ? EIO : ENOSPC;
      const std::string otherText = Cp1251ToUtf8(ChromSystemErrorText(other));
      if (said.find(otherText) != std::string::npos)
        wrong.push_back({{}, "(5) the run on " + d.file + " whose call failed with " +
                                 (d.failedWith == ENOSPC ? "ENOSPC" : "EIO") + " says \"" + otherText + "\""});
    }
  }

  // Whether an outside action at the step `row` is one at the step after:
  // - a sync changes nothing that another process sees;
  // - the data system's action on one file (rewriting, renaming over,
  //   emptying, moving it, a FIFO under its name), where from this step to
  //   the next the run neither steps on that file or its own files beside
  //   it, nor reads it, looks at its descriptor, lets its lock go or lists
  //   the folder: nothing the run does between sees the action.
  // The last step is kept.
  static bool SameAsAtTheNextStep(const Trace& t, std::size_t row, Act act) {
    if (row + 1 >= t.steps.size()) return false;
    const Step& s = t.steps[row];
    if (s.Syncs()) return true;
    const std::string target = TargetOf(act);
    if (target.empty() || !RunOf(act).empty()) return false;
    const auto on = [&](const std::string& file) {
      return file == target || file == "." || file.find("[" + target + "]") != std::string::npos;
    };
    if (on(s.file)) return false;
    for (const Look& look : t.looks)
      if (look.line > s.line && look.line < t.steps[row + 1].line && on(look.file)) return false;
    return true;
  }

  static std::string CellName(const Cell& cell) {
    const Trace& t = *cell.trace;
    const std::string where = LayoutOf(cell) + std::string(cell.stored ? "stored pair" : "fresh folder") + ", " +
                              (cell.locks ? "with locks" : "without locks") + ": ";
    const std::string at = t.steps[cell.row].Name() + " (step " + std::to_string(t.steps[cell.row].number) + ")";
    if (cell.leftAt == 0) return where + "at " + at + "; " + NameOf(cell.act);
    return where + "the run on c.chr killed at " + cell.leftName + " (step " + std::to_string(cell.leftAt) +
           "); the next open, a run on " + cell.nextOn + ", at " + at + "; " + ColumnOf(cell);
  }
  // The layout of a cell where it is not the one folder's: "b.chr in
  // another folder, " or "a folder a group shares, ".
  static std::string LayoutOf(const Cell& cell) {
    return !cell.partnerFolder.empty() ? "b.chr in another folder, " : cell.lab ? "a folder a group shares, " : "";
  }
  // The column of a cell, as the failed cells are counted.
  static std::string ColumnOf(const Cell& cell) {
    if (cell.leftAt == 0) return LayoutOf(cell) + NameOf(cell.act);
    return LayoutOf(cell) + "the next open's play-back: " +
           (Kills(cell.act) ? "killed there" : "the call fails there") + ", then runs on a.chr, c.chr and b.chr";
  }

  // The points of the run `t` (on c.chr, the fresh folder, with locks) at
  // which it is killed to leave a write-back for the next open to play back
  // or finish: its first image write or reservation (both records made),
  // its first into the second file (the first image written), its first
  // step on the commit mark, or on a file made without a name, once the
  // second image is begun (both images written), its first removal of a
  // record (the commit made, every record still there). Each: a name, and
  // the step's index.
  static std::vector<std::pair<std::string, std::size_t>> LeftStates(const Trace& t) {
    std::vector<std::pair<std::string, std::size_t>> states;
    std::string firstImage;
    bool records = false, second = false, mark = false, removal = false;
    for (std::size_t i = 0; i < t.steps.size(); ++i) {
      const Step& s = t.steps[i];
      records = records || s.file.starts_with(".vestra-undo-");
      const bool image = s.file.ends_with(".chr") && (s.Writes() || s.Reserves());
      if (records && image && firstImage.empty()) {
        firstImage = s.file;
        states.emplace_back("both records made", i);
      } else if (image && !firstImage.empty() && s.file != firstImage && !second) {
        second = true;
        states.emplace_back("the first image written", i);
      } else if ((s.file.starts_with(".vestra-commit-") || s.file == "#tmp") && second && !mark) {
        mark = true;
        states.emplace_back("both images written, no mark", i);
      } else if (s.call == "unlink" && s.file.starts_with(".vestra-undo-") && mark && !removal) {
        removal = true;
        states.emplace_back("committed, the records there", i);
      }
    }
    return states;
  }

  // Whether the step changes what another process sees (a sync changes
  // nothing on the file system the cells run on): a kill right before a
  // step that follows none such is a kill at the step before it.
  static bool Changes(const Step& s) {
    return s.Writes() || s.Reserves() || s.call == "ftruncate" || s.call == "unlink" || s.call == "rename" ||
           s.call == "link" || (s.call == "open" && s.file.starts_with(".vestra-commit-"));
  }

  // The rows of the next open's play-back in its trace `t`: from its first
  // step to its last change of a chromatogram, a record, a mark or the
  // folder (or sync of one), before its own write-back makes its first
  // record. Nothing where it plays nothing back.
  static std::optional<std::pair<std::size_t, std::size_t>> PlayBackRows(const Trace& t) {
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < t.steps.size(); ++i) {
      const Step& s = t.steps[i];
      if ((s.file.starts_with(".vestra-undo-") || s.file == "#tmp") && (s.Writes() || s.Reserves())) break;
      if ((Changes(s) || s.Syncs()) && !(s.call == "open")) last = i;
    }
    if (!last) return std::nullopt;
    return std::make_pair(std::size_t{0}, *last);
  }

  // The rows between the run's commit and its clean-up: from its first step
  // on the commit mark to its last step on a file of its own, the syncs left
  // out (a rename there is one at the next step).
  static std::vector<std::size_t> CommittedRows(const Trace& t) {
    std::vector<std::size_t> rows;
    std::optional<std::size_t> first, last;
    bool images = false;
    for (std::size_t i = 0; i < t.steps.size(); ++i) {
      if (t.steps[i].file.ends_with(".chr") && t.steps[i].Writes()) images = true;
      // A mark made without a name first ("#tmp") is one once every image is written.
      if ((t.steps[i].file.starts_with(".vestra-commit-") || (t.steps[i].file == "#tmp" && images)) && !first)
        first = i;
      if (t.steps[i].file.starts_with(".vestra-")) last = i;
    }
    if (!first) return rows;
    for (std::size_t i = *first; i <= *last; ++i)
      if (!t.steps[i].Syncs()) rows.push_back(i);
    return rows;
  }

  // The steps of the next open, a run on `nextOn` with nothing in its way,
  // of the folder the run on c.chr (`left`) left when killed at its step
  // `leftAt` (a number).
  // `twoFolders`: b.chr in a folder of its own.
  Trace TraceNextOpen(const std::string& folder, const Trace& left, std::size_t leftAt, const std::string& nextOn,
                      bool twoFolders = false) {
    const std::string home = folder + "home/", f = folder + "F/";
    Cell lay;
    lay.folder = f;
    lay.home = home;
    if (twoFolders) lay.partnerFolder = folder + "P/";
    Trace t;
    if (!LayInOrder(lay, left.inodeOrder)) return t;
    const Inodes inodes = InodesIn(f);
    ProgramRun first = RunIn(f, home, kOwn, folder + "left.err", true);
    StepsOf(first, f, folder + "left-trace", leftAt, "kill", lay.partnerFolder);
    EndOf(StartProgram(first));
    ProgramRun next = RunIn(f, home, nextOn, folder + "next.err", true);
    StepsOf(next, f, folder + "trace", 0, nullptr, lay.partnerFolder);
    EndOf(StartProgram(next));
    t = TraceOf(TextOfFile(folder + "trace"), inodes);
    t.inodeOrder = left.inodeOrder;
    return t;
  }

  static std::string RunsOf(const Cell& cell) {
    std::string t;
    for (const RunDone& d : cell.result.runs) {
      t += "  run on " + d.file + ": exit " + std::to_string(d.status) + "\n";
      if (!cell.result.setup.empty() && !d.errors.empty()) t += "    " + d.errors + "\n";
    }
    for (const std::string& line : cell.result.journal) t += "  | " + line + "\n";
    if (!cell.nextOpenSaid.empty()) {
      std::istringstream said(cell.nextOpenSaid);
      for (std::string line; std::getline(said, line);) t += "  next open: " + line + "\n";
    }
    return t;
  }

  Bytes settings_;
  std::map<std::string, Bytes> analyses_;
  std::map<Bytes, std::string> ids_;
  std::map<std::string, Bytes> storedPair_;
  std::string storedFolder_;
  std::map<std::string, Bytes> references_;
  std::mutex referencesMutex_;
};

TEST_F(WriteBackTable, EveryStepTimesEveryOutsideAction) {
  ComputeStoredPair();
  if (HasFatalFailure()) return;
  // The cells' folders on a file system in memory where the test may mount
  // one (it runs in a mount namespace of its own): thousands of runs sync
  // their files, and what is judged is what the files hold.
  const std::string cellsRoot = root_.File("cells");
  std::filesystem::create_directories(cellsRoot);
  const bool inMemory = mount("tmpfs", cellsRoot.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") == 0;
  struct Unmount {
    std::string at;
    bool mounted;
    ~Unmount() {
      if (mounted) umount2(at.c_str(), MNT_DETACH);
    }
  } unmount{cellsRoot, inMemory};
  std::vector<Cell> cells;
  std::map<std::pair<bool, bool>, Trace> traces;
  std::vector<std::unique_ptr<Trace>> nextOpens;  // the next open's traces, kept where the cells point
  const auto add = [&](bool stored, bool locks, const Trace& trace, std::size_t row, Act act) -> Cell& {
    Cell cell;
    cell.stored = stored;
    cell.locks = locks;
    cell.trace = &trace;
    cell.row = row;
    cell.act = act;
    char name[16];
    std::snprintf(name, sizeof name, "c%05zu", cells.size());
    const std::string base = cellsRoot + "/" + name + "/";
    cell.folder = base + "F/";
    cell.home = base + "home/";
    cell.side = base + "side/";
    cell.fifos = base + "fifo/";
    cells.push_back(std::move(cell));
    return cells.back();
  };
  for (const bool stored : {false, true})
    for (const bool locks : {true, false}) {
      Trace& trace = traces[std::make_pair(stored, locks)];
      trace = TraceSteps(cellsRoot, stored, locks);
      ASSERT_FALSE(trace.steps.empty());
      for (std::size_t row = 0; row < trace.steps.size(); ++row)
        for (const Act act : kActs) {
          // Where an outside action cannot end otherwise than at the next
          // step, it is left out; kills and failures are made at every step.
          if (Outside(act) && SameAsAtTheNextStep(trace, row, act)) continue;
          add(stored, locks, trace, row, act);
        }
      // The folder renamed between the commit and the clean-up.
      for (const std::size_t row : CommittedRows(trace))
        add(stored, locks, trace, row, Act::RenameFolderThenKill);
    }
  // A pair in two folders: b.chr in a folder of its own, its name in the
  // run's folder a relative symbolic link to it (its record lies beside
  // it, the commit mark in the first file's folder). Kills and failures at
  // every call, with locks, the folder fresh or with the pair computed.
  std::map<std::string, Trace> layoutTraces;
  const auto partnerFolderOf = [](const Cell& cell) {
    return cell.folder.substr(0, cell.folder.size() - 2) + "P/";
  };
  for (const bool stored : {false, true}) {
    Cell like;
    like.partnerFolder = "P";
    Trace& trace = layoutTraces[std::string("two folders") + (stored ? ", stored" : "")];
    trace = TraceSteps(cellsRoot, stored, true, like);
    ASSERT_FALSE(trace.steps.empty());
    for (std::size_t row = 0; row < trace.steps.size(); ++row)
      for (const Act act : {Act::Kill, Act::KillThenPartner, Act::Fail, Act::FailThenOwn}) {
        Cell& cell = add(stored, true, trace, row, act);
        cell.partnerFolder = partnerFolderOf(cell);
      }
  }
  // A folder a laboratory's group shares (root's, 3775), the chromatograms
  // root's (0664, the group's): the run made by one member, killed or failed
  // at every call; then another member links the partner under the commit
  // mark's name, or is the one who runs on the files next.
  const bool accounts = testsupport::CanActAsOthers() && testsupport::KnowLabAccounts();
  if (accounts) {
    Cell like;
    like.lab = true;
    like.runAs = testsupport::kOperatorA;
    Trace& trace = layoutTraces["a folder a group shares"];
    trace = TraceSteps(cellsRoot, false, true, like);
    ASSERT_FALSE(trace.steps.empty());
    for (std::size_t row = 0; row < trace.steps.size(); ++row)
      for (const Act act : {Act::KillThenMemberLinks, Act::KillThenOtherMember, Act::FailThenOtherMember}) {
        Cell& cell = add(false, true, trace, row, act);
        cell.lab = true;
        cell.runAs = testsupport::kOperatorA;
        cell.afterAs = act == Act::KillThenMemberLinks ? testsupport::kOperatorA : testsupport::kOperatorC;
      }
  } else {
    std::cout << "the cells of a folder a group shares are left out: they need root\n";
  }
  // The next open's play-back, of what the run on c.chr (the fresh folder,
  // with locks; one folder, and b.chr in another) left where killed at a
  // few points of its write-back: every call of it, killed and failed.
  for (const bool twoFolders : {false, true}) {
    const Trace& left = twoFolders ? layoutTraces.at("two folders") : traces.at({false, true});
    const auto states = LeftStates(left);
    ASSERT_EQ(states.size(), 4u) << "the write-back's points were not all found in its trace";
    for (const auto& [label, leftRow] : states)
      for (const char* nextOn : {kPartner, kThird}) {
        const std::string folder = cellsRoot + "/p" + std::to_string(nextOpens.size()) + "/";
        nextOpens.push_back(
            std::make_unique<Trace>(TraceNextOpen(folder, left, left.steps[leftRow].number, nextOn, twoFolders)));
        const Trace& next = *nextOpens.back();
        const auto rows = PlayBackRows(next);
        ASSERT_TRUE(rows.has_value()) << "the run on " << nextOn << " played nothing back of " << label;
        // VESTRA_TABLE_DUMP lists the next open's calls, its rows marked.
        if (std::getenv("VESTRA_TABLE_DUMP") != nullptr) {
          std::cout << "== " << label << " (" << left.steps[leftRow].Name() << "), next open on " << nextOn << "\n";
          for (std::size_t i = 0; i < next.steps.size(); ++i)
            std::cout << (i >= rows->first && i <= rows->second ? " * " : "   ") << next.steps[i].Name() << "\n";
        }
        for (std::size_t row = rows->first; row <= rows->second; ++row)
          for (const Act act : {Act::Kill, Act::Fail}) {
            // A kill where nothing changed since the step before is a kill
            // there; every call is made to fail.
            if (act == Act::Kill && row > rows->first && !Changes(next.steps[row - 1])) continue;
            Cell& cell = add(false, true, next, row, act);
            if (twoFolders) cell.partnerFolder = partnerFolderOf(cell);
            cell.leftAt = left.steps[leftRow].number;
            cell.leftName = left.steps[leftRow].Name() + " (" + label + ")";
            cell.nextOn = nextOn;
          }
      }
  }
  // While the table is worked on, VESTRA_TABLE_CELLS keeps only the cells
  // whose names hold one of its texts ("|" between them).
  if (const char* only = std::getenv("VESTRA_TABLE_CELLS"); only != nullptr && *only != '\0') {
    std::vector<std::string> texts;
    std::istringstream in(only);
    for (std::string text; std::getline(in, text, '|');) texts.push_back(text);
    std::erase_if(cells, [&](const Cell& cell) {
      const std::string name = CellName(cell);
      return std::none_of(texts.begin(), texts.end(), [&](const std::string& t) { return name.find(t) != std::string::npos; });
    });
  }
  // The references of every pair of analyses a cell may hold, made before
  // the cells judge side by side.
  for (const char* x : {kThird, kPartner, kOwn})
    for (const char* y : {kThird, kPartner, kOwn})
      for (const Made& m : kAnalyses)
        for (const Made& n : kAnalyses)
          if (std::string(x) != y && m.id[0] == x[0] && n.id[0] == y[0]) Reference(x, m.id, y, n.id);
  // The cells are independent: several run side by side, each judged as it
  // ends and its folder then removed.
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 4u, 8u);
  for (unsigned w = 0; w < threads; ++w)
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < cells.size(); i = next++) {
        Cell& cell = cells[i];
        const Trace& t = *cell.trace;
        RunCell(cell);
        if (cell.result.setup.empty()) {
          cell.wrong = Judge(cell, t);
          cell.excused = Excused(cell, t);
        }
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(cell.folder).parent_path().parent_path(), ec);
      }
    });
  for (std::thread& t : workers) t.join();

  std::size_t excusedCells = 0, excusedHeld = 0, failed = 0;
  std::map<std::string, std::size_t> failedByColumn;
  for (Cell& cell : cells) {
    const std::string what = CellName(cell);
    EXPECT_TRUE(cell.result.setup.empty()) << what << ": " << cell.result.setup << "\n" << RunsOf(cell);
    if (!cell.result.setup.empty()) continue;
    for (const RunDone& d : cell.result.runs) EXPECT_NE(d.status, kRunHung) << what;
    std::vector<Finding>& wrong = cell.wrong;
    // Without locks, a write into a file between the run's last check of
    // it and its own write cannot be kept out: the run's write lands over
    // it. What follows from that in the file written into (and in the pairs
    // that name it) is the one thing such a cell cannot keep: invariant 2,
    // "no write goes into a file that changed since the run read it".
    if (!cell.excused.empty()) {
      ++excusedCells;
      const auto before = wrong.size();
      // A finding of a reported pair goes only where each of its files that
      // breaks it is excused: a half pair of another file stays.
      const auto excused = [&](const std::string& n) { return cell.excused.count(n) != 0; };
      std::erase_if(wrong, [&](const Finding& f) {
        return f.blamed.empty() ? std::any_of(f.files.begin(), f.files.end(), excused)
                                : std::all_of(f.blamed.begin(), f.blamed.end(), excused);
      });
      excusedHeld += before == 0 ? 1 : 0;
    }
    std::string text;
    for (const Finding& f : wrong) text += f.text + "\n";
    if (!text.empty()) {
      ++failed;
      ++failedByColumn[ColumnOf(cell)];
    }
    EXPECT_TRUE(text.empty()) << what << "\n" << text << RunsOf(cell);
  }
  std::cout << cells.size() << " cells" << (inMemory ? "" : " (on disk)") << " (" << traces.at({false, true}).steps.size() << ", "
            << traces.at({false, false}).steps.size() << ", " << traces.at({true, true}).steps.size() << ", "
            << traces.at({true, false}).steps.size()
            << " steps: fresh folder and stored pair, with locks and without;";
  for (const auto& [layout, trace] : layoutTraces) std::cout << " " << trace.steps.size() << " " << layout << ";";
  std::cout << ") " << excusedCells
            << " excused for the file written into between the run's check and its write without locks ("
            << excusedHeld << " held all the same); " << failed << " failed\n";
  for (const auto& [column, n] : failedByColumn) std::cout << "  " << n << " failed: " << column << "\n";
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
    std::vector<Finding> found;
    std::map<std::string, Held> files;
    KeptAndPaired(folder, {{kThird, "a"}, {kPartner, "b"}, {kOwn, "c"}},
                  [](const std::string&, const std::string&, const Held&) { return false; }, files, found);
    std::ostringstream wrong;
    for (const Finding& f : found) wrong << f.text << "\n";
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
