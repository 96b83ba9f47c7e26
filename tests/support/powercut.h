// A power cut modelled on a traced run, as crash-consistency tools do it.
//
// PowerCutTrace records every call of a write-back or of its play-back
// (ChromWriteBackCalls) with what it did to the folder: the bytes a write
// put where, the size a reservation or a cut left, the entry a creation
// made or a removal took, which file or folder a sync made durable. A
// removal made behind the hooks (a plain unlinkat) is seen in the folder at
// the next call or at the end, and recorded there.
//
// CutStates then builds every folder a POSIX file system may leave after a
// power cut following the k-th recorded operation: durable what the last
// fdatasync of each file (its data and size) and the last fsync of the
// folder (its entries) made so; plus, of what was not yet durable, nothing,
// each operation alone, each in-order prefix, every subset when there are at
// most eight, and each write torn at every 512-byte file-offset boundary
// inside it (4096 ones included) after the earlier ones of its prefix.
//
// A folder is handled generically: every regular file it holds, by name,
// with its bytes and mode. Materialize puts a state into the same folder:
// chromatograms rewritten in place (they keep their inodes, which name
// their records), every ".vestra-" entry replaced by the state's. A run
// over several folders (`Folders`: each a path relative to the one given,
// "" for that one itself) names its files by those relative paths, and a
// folder's entries are made durable by that folder's own sync.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/chromstore/chromundo.h"
#include "fdpath.h"

namespace testsupport::powercut {

struct FileImage {
  std::vector<uint8_t> bytes;
  mode_t mode = 0;
  auto operator<=>(const FileImage&) const = default;
  bool operator==(const FileImage&) const = default;
};
// A folder: its regular files by name (by relative path over several).
using FolderState = std::map<std::string, FileImage>;
// The folders of a run relative to its first one; empty: that one alone.
using Folders = std::vector<std::string>;

inline std::string BaseOf(const std::string& name) { return name.substr(name.rfind('/') + 1); }
inline bool IsProgramEntry(const std::string& name) { return BaseOf(name).rfind(".vestra-", 0) == 0; }
inline Folders FoldersOr(const Folders& folders) { return folders.empty() ? Folders{""} : folders; }
inline std::string Joined(const std::string& sub, const std::string& name) {
  return sub.empty() ? name : sub + "/" + name;
}

inline bool ReadWhole(int fd, std::vector<uint8_t>& bytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

inline bool WriteWhole(int fd, const std::vector<uint8_t>& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

inline std::vector<std::string> EntriesOf(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.emplace_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The entries of every folder of the run, by relative path.
inline std::vector<std::string> EntriesOf(const std::string& folder, const Folders& folders) {
  std::vector<std::string> names;
  for (const std::string& sub : FoldersOr(folders))
    for (const std::string& name : EntriesOf(sub.empty() ? folder : folder + "/" + sub))
      names.push_back(Joined(sub, name));
  return names;
}

// Every regular file of the folders, with its bytes and mode.
inline FolderState Snapshot(const std::string& folder, const Folders& folders = {}) {
  FolderState state;
  for (const std::string& name : EntriesOf(folder, folders)) {
    const int fd = ::open((folder + "/" + name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    FileImage image;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadWhole(fd, image.bytes)) {
      image.mode = st.st_mode & 07777;
      state[name] = std::move(image);
    }
    ::close(fd);
  }
  return state;
}

// Puts `state` into the folder; false (with `error` said) when it cannot.
inline bool Materialize(const std::string& folder, const FolderState& state, std::string& error,
                        const Folders& folders = {}) {
  for (const std::string& name : EntriesOf(folder, folders))
    if (IsProgramEntry(name) && ::unlink((folder + "/" + name).c_str()) != 0) {
      error = "cannot remove " + name;
      return false;
    }
  for (const auto& [name, image] : state) {
    const std::string path = folder + "/" + name;
    const bool made = IsProgramEntry(name);
    // A chromatogram keeps its inode: opened without O_CREAT.
    const int fd = made ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                        : ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    const bool ok = fd >= 0 && WriteWhole(fd, image.bytes) &&
                    ::ftruncate(fd, static_cast<off_t>(image.bytes.size())) == 0 && ::fchmod(fd, image.mode) == 0;
    if (fd >= 0) ::close(fd);
    if (!ok) {
      error = "cannot put " + name + " back";
      return false;
    }
  }
  return true;
}

// One operation of a traced run.
struct Op {
  enum class Kind { Write, Sync, SyncFolder, Reserve, Create, Remove, Truncate };
  Kind kind = Kind::Write;
  std::string label;  // "write b.chr tail", "remove record(a.chr) [unlinkat]"
  int call = 0;       // the hooked call's number (from 1); 0 for one seen in the folder only
  int file = -1;      // the file it touches or whose entry it makes or takes
  int folder = 0;     // the folder whose entry it makes or takes, or which it syncs
  std::string name;   // the entry made or taken
  uint64_t offset = 0;
  std::vector<uint8_t> bytes;  // what a write wrote
  uint64_t size = 0;           // the size a reservation or a cut leaves
  bool IsEntryOp() const { return kind == Kind::Create || kind == Kind::Remove; }
  bool IsDataOp() const { return kind == Kind::Write || kind == Kind::Reserve || kind == Kind::Truncate; }
};

// A file of a traced run: one of the folder's at the start, or one a
// creation made (its bytes empty at first).
struct TracedFile {
  std::vector<uint8_t> bytes;  // at the start
  mode_t mode = 0;             // as last seen after a call
  ino_t inode = 0;
  std::string name;
};

struct Trace {
  FolderState start;
  std::vector<TracedFile> files;
  std::map<std::string, int> entries;  // at the start: name -> file
  std::vector<Op> ops;
};

// One power-cut state: the folder and how it came about.
struct CutState {
  FolderState folder;
  std::string how;  // "durable", "durable + ops {3,5}", "durable + ops {3} + op 5 torn at 4096"
};

// The errno a failed call gets: a full disk for what writes, makes or
// reserves, an I/O error for a sync, a removal or a cut.
inline int FailureOf(Op::Kind kind) {
  return kind == Op::Kind::Write || kind == Op::Kind::Create || kind == Op::Kind::Reserve ? ENOSPC : EIO;
}

class PowerCutTrace {
 public:
  // `folder`: the folder of the run (no trailing "/"); `chroms`: the
  // chromatograms' names (relative paths), which name their records in the
  // labels; `folders`: the run's folders, relative to `folder`.
  PowerCutTrace(std::string folder, std::vector<std::string> chroms, const Folders& folders = {})
      : folder_(std::move(folder)),
        folders_(FoldersOr(folders)),
        chroms_(std::move(chroms)),
        real_(vestra::ChromWriteBackCalls()) {
    struct stat st {};
    for (const std::string& sub : folders_)
      folderInodes_.push_back(::stat((sub.empty() ? folder_ : folder_ + "/" + sub).c_str(), &st) == 0 ? st.st_ino : 0);
    trace_.start = Snapshot(folder_, folders);
    for (const auto& [name, image] : trace_.start) {
      TracedFile f;
      f.bytes = image.bytes;
      f.mode = image.mode;
      f.name = name;
      if (::stat((folder_ + "/" + name).c_str(), &st) == 0) f.inode = st.st_ino;
      trace_.entries[name] = static_cast<int>(trace_.files.size());
      trace_.files.push_back(std::move(f));
    }
    entries_ = trace_.entries;
    for (const std::string& c : chroms_)
      if (::stat((folder_ + "/" + c).c_str(), &st) == 0) recordOf_[vestra::ChromUndoName(st.st_ino)] = BaseOf(c);
    Install();
  }
  ~PowerCutTrace() { vestra::ChromWriteBackCalls() = real_; }
  PowerCutTrace(const PowerCutTrace&) = delete;
  PowerCutTrace& operator=(const PowerCutTrace&) = delete;

  // The hooked call of this number (from 1) fails with FailureOf its kind.
  int failCall = 0;
  // The hooked calls made, and their labels.
  int calls = 0;
  std::vector<std::string> callLabels;

  // The trace, once the run is over (removals behind the hooks seen).
  const Trace& Finish() {
    SeeUnhookedRemovals();
    return trace_;
  }

 private:
  std::string EntryLabel(const std::string& path) const {
    const std::string name = BaseOf(path);
    if (name.rfind(".vestra-commit-", 0) == 0) return "mark";
    if (const auto r = recordOf_.find(name); r != recordOf_.end()) return "record(" + r->second + ")";
    return name;
  }
  int FileOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    for (int i = static_cast<int>(trace_.files.size()) - 1; i >= 0; --i)
      if (trace_.files[static_cast<std::size_t>(i)].inode == st.st_ino) return i;
    return -1;
  }
  // The name the fd's file has (or had), as /proc/self/fd says.
  static std::string NameOf(int fd) { return NameOfDescriptor(fd); }
  // Which of the run's folders `fd` is open for; -1 for none.
  int FolderOf(int fd) const {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
    for (std::size_t i = 0; i < folderInodes_.size(); ++i)
      if (folderInodes_[i] == st.st_ino) return static_cast<int>(i);
    return -1;
  }
  int FolderOfEntry(const std::string& name) const {
    const std::string sub = name.find('/') == std::string::npos ? "" : name.substr(0, name.rfind('/'));
    for (std::size_t i = 0; i < folders_.size(); ++i)
      if (folders_[i] == sub) return static_cast<int>(i);
    return 0;
  }
  void SeeMode(int file, int fd) {
    struct stat st {};
    if (file >= 0 && ::fstat(fd, &st) == 0) trace_.files[static_cast<std::size_t>(file)].mode = st.st_mode & 07777;
  }
  // Entries the model holds that the folder no longer does: removed by a
  // call outside the hooks.
  void SeeUnhookedRemovals() {
    const std::vector<std::string> now = EntriesOf(folder_, folders_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (std::binary_search(now.begin(), now.end(), it->first)) {
        ++it;
        continue;
      }
      Op op;
      op.kind = Op::Kind::Remove;
      op.label = "remove " + EntryLabel(it->first) + " [unlinkat]";
      op.file = it->second;
      op.folder = FolderOfEntry(it->first);
      op.name = it->first;
      trace_.ops.push_back(std::move(op));
      it = entries_.erase(it);
    }
  }
  // Numbers the call; true when it is to fail (errno set).
  bool Begin(const std::string& label, Op::Kind kind) {
    SeeUnhookedRemovals();
    ++calls;
    callLabels.push_back(label);
    if (calls != failCall) return false;
    errno = FailureOf(kind);
    return true;
  }
  void Push(Op op) {
    op.call = calls;
    op.label = std::to_string(calls) + " " + op.label;
    trace_.ops.push_back(std::move(op));
  }

  void Install() {
    vestra::ChromWriteCalls& hooks = vestra::ChromWriteBackCalls();
    hooks.write = [this](int fd, const void* data, std::size_t n, off_t at) -> ssize_t {
      const int file = FileOf(fd);
      const std::string name = NameOf(fd);
      std::string label = "write " + EntryLabel(name);
      if (!IsProgramEntry(name)) label += at == 0 ? " header" : " tail";
      if (Begin(label, Op::Kind::Write)) return -1;
      const ssize_t r = real_.write(fd, data, n, at);
      const int error = errno;
      if (r > 0) {
        Op op;
        op.kind = Op::Kind::Write;
        op.label = label;
        op.file = file;
        op.offset = static_cast<uint64_t>(at);
        const auto* p = static_cast<const uint8_t*>(data);
        op.bytes.assign(p, p + r);
        Push(std::move(op));
        SeeMode(file, fd);
      }
      errno = error;
      return r;
    };
    hooks.sync = [this](int fd) {
      const int folderIndex = FolderOf(fd);
      const bool folder = folderIndex >= 0;
      const int file = folder ? -1 : FileOf(fd);
      const std::string label = "sync " + (folder ? std::string("folder") : EntryLabel(NameOf(fd)));
      if (Begin(label, Op::Kind::Sync)) return -1;
      const int r = real_.sync(fd);
      const int error = errno;
      if (r == 0 && (folder || file >= 0)) {
        Op op;
        op.kind = folder ? Op::Kind::SyncFolder : Op::Kind::Sync;
        op.label = label;
        op.file = file;
        op.folder = folder ? folderIndex : 0;
        Push(std::move(op));
      }
      errno = error;
      return r;
    };
    hooks.reserve = [this](int fd, off_t at, off_t n) {
      const int file = FileOf(fd);
      const std::string label = "reserve " + EntryLabel(NameOf(fd));
      if (Begin(label, Op::Kind::Reserve)) return -1;
      const int r = real_.reserve(fd, at, n);
      const int error = errno;
      struct stat st {};
      if (r == 0 && ::fstat(fd, &st) == 0) {
        Op op;
        op.kind = Op::Kind::Reserve;
        op.label = label;
        op.file = file;
        op.size = static_cast<uint64_t>(st.st_size);
        Push(std::move(op));
      }
      errno = error;
      return r;
    };
    hooks.truncate = [this](int fd, off_t length) {
      const int file = FileOf(fd);
      const std::string label = "truncate " + EntryLabel(NameOf(fd));
      if (Begin(label, Op::Kind::Truncate)) return -1;
      const int r = real_.truncate(fd, length);
      const int error = errno;
      if (r == 0) {
        Op op;
        op.kind = Op::Kind::Truncate;
        op.label = label;
        op.file = file;
        op.size = static_cast<uint64_t>(length);
        Push(std::move(op));
      }
      errno = error;
      return r;
    };
    hooks.create = [this](int dir, const char* name, int flags, mode_t mode) {
      const std::string label = "create " + EntryLabel(name);
      if (Begin(label, Op::Kind::Create)) return -1;
      const int r = real_.create(dir, name, flags, mode);
      const int error = errno;
      struct stat st {};
      const int in = FolderOf(dir);
      if (r >= 0 && in >= 0 && ::fstat(r, &st) == 0) {
        const std::string path = Joined(folders_[static_cast<std::size_t>(in)], name);
        TracedFile f;
        f.inode = st.st_ino;
        f.mode = st.st_mode & 07777;
        f.name = path;
        Op op;
        op.kind = Op::Kind::Create;
        op.label = label;
        op.file = static_cast<int>(trace_.files.size());
        op.folder = in;
        op.name = path;
        trace_.files.push_back(std::move(f));
        entries_[path] = op.file;
        Push(std::move(op));
      }
      errno = error;
      return r;
    };
    hooks.remove = [this](int dir, const char* name) {
      const std::string label = "remove " + EntryLabel(name);
      if (Begin(label, Op::Kind::Remove)) return -1;
      const int r = real_.remove(dir, name);
      const int error = errno;
      const int in = FolderOf(dir);
      const std::string path = in >= 0 ? Joined(folders_[static_cast<std::size_t>(in)], name) : std::string();
      if (r == 0 && in >= 0 && entries_.count(path) != 0) {
        Op op;
        op.kind = Op::Kind::Remove;
        op.label = label;
        op.file = entries_[path];
        op.folder = in;
        op.name = path;
        entries_.erase(path);
        Push(std::move(op));
      }
      errno = error;
      return r;
    };
  }

  std::string folder_;
  Folders folders_;
  std::vector<std::string> chroms_;
  vestra::ChromWriteCalls real_;
  std::vector<ino_t> folderInodes_;
  std::map<std::string, std::string> recordOf_;  // record name -> chromatogram
  std::map<std::string, int> entries_;           // the folder's entries as traced so far
  Trace trace_;
};

namespace detail {

inline void Apply(const Op& op, std::vector<uint8_t>& bytes, uint64_t keep = UINT64_MAX) {
  switch (op.kind) {
    case Op::Kind::Write: {
      const uint64_t n = std::min<uint64_t>(op.bytes.size(), keep);
      if (bytes.size() < op.offset + n) bytes.resize(static_cast<std::size_t>(op.offset + n), 0);
      std::copy(op.bytes.begin(), op.bytes.begin() + static_cast<std::ptrdiff_t>(n),
                bytes.begin() + static_cast<std::ptrdiff_t>(op.offset));
      break;
    }
    case Op::Kind::Reserve:
      if (bytes.size() < op.size) bytes.resize(static_cast<std::size_t>(op.size), 0);
      break;
    case Op::Kind::Truncate: bytes.resize(static_cast<std::size_t>(op.size), 0); break;
    default: break;
  }
}

}  // namespace detail

// The distinct states a power cut right after the first `k` operations of
// `trace` may leave.
inline std::vector<CutState> CutStates(const Trace& trace, std::size_t k) {
  const std::vector<Op>& ops = trace.ops;
  k = std::min(k, ops.size());
  // What each folder's last sync and each file's last sync made durable.
  std::map<int, std::ptrdiff_t> folderSync;
  std::vector<std::ptrdiff_t> fileSync(trace.files.size(), -1);
  for (std::size_t i = 0; i < k; ++i) {
    if (ops[i].kind == Op::Kind::SyncFolder) folderSync[ops[i].folder] = static_cast<std::ptrdiff_t>(i);
    if (ops[i].kind == Op::Kind::Sync && ops[i].file >= 0)
      fileSync[static_cast<std::size_t>(ops[i].file)] = static_cast<std::ptrdiff_t>(i);
  }
  std::map<std::string, int> entries = trace.entries;
  std::vector<std::vector<uint8_t>> data;
  std::vector<std::size_t> pending;
  for (const TracedFile& f : trace.files) data.push_back(f.bytes);
  for (std::size_t i = 0; i < k; ++i) {
    const Op& op = ops[i];
    const auto at = static_cast<std::ptrdiff_t>(i);
    if (op.IsEntryOp()) {
      const auto synced = folderSync.find(op.folder);
      if (synced == folderSync.end() || at >= synced->second) {
        pending.push_back(i);
      } else if (op.kind == Op::Kind::Create) {
        entries[op.name] = op.file;
      } else {
        entries.erase(op.name);
      }
    } else if (op.IsDataOp() && op.file >= 0) {
      if (at >= fileSync[static_cast<std::size_t>(op.file)])
        pending.push_back(i);
      else
        detail::Apply(op, data[static_cast<std::size_t>(op.file)]);
    }
  }
  std::vector<CutState> states;
  std::set<FolderState> seen;
  // The durable state plus the pending operations `chosen` (in order), the
  // last one torn after `keep` bytes when `keep` is given.
  const auto add = [&](const std::vector<std::size_t>& chosen, uint64_t keep, std::string how) {
    std::map<std::string, int> e = entries;
    std::map<int, std::vector<uint8_t>> changed;
    const auto bytesOf = [&](int file) -> std::vector<uint8_t>& {
      auto it = changed.find(file);
      if (it == changed.end()) it = changed.emplace(file, data[static_cast<std::size_t>(file)]).first;
      return it->second;
    };
    for (std::size_t c = 0; c < chosen.size(); ++c) {
      const Op& op = ops[chosen[c]];
      if (op.kind == Op::Kind::Create) e[op.name] = op.file;
      if (op.kind == Op::Kind::Remove) e.erase(op.name);
      if (op.IsDataOp()) detail::Apply(op, bytesOf(op.file), c + 1 == chosen.size() ? keep : UINT64_MAX);
    }
    FolderState folder;
    for (const auto& [name, file] : e) {
      const auto it = changed.find(file);
      folder[name] = {it != changed.end() ? it->second : data[static_cast<std::size_t>(file)],
                      trace.files[static_cast<std::size_t>(file)].mode};
    }
    if (seen.insert(folder).second) states.push_back({std::move(folder), std::move(how)});
  };
  const auto opsText = [&](const std::vector<std::size_t>& chosen) {
    std::string text = "durable";
    if (chosen.empty()) return text;
    text += " + ops {";
    for (std::size_t c = 0; c < chosen.size(); ++c)
      text += (c ? ", " : "") + ops[chosen[c]].label;
    return text + "}";
  };
  add({}, UINT64_MAX, "durable");
  for (std::size_t p : pending) add({p}, UINT64_MAX, opsText({p}));
  for (std::size_t n = 1; n <= pending.size(); ++n) {
    const std::vector<std::size_t> prefix(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
    add(prefix, UINT64_MAX, opsText(prefix));
  }
  if (pending.size() <= 8)
    for (unsigned mask = 1; mask < (1u << pending.size()); ++mask) {
      std::vector<std::size_t> chosen;
      for (std::size_t b = 0; b < pending.size(); ++b)
        if ((mask & (1u << b)) != 0) chosen.push_back(pending[b]);
      add(chosen, UINT64_MAX, opsText(chosen));
    }
  for (std::size_t n = 0; n < pending.size(); ++n) {
    const Op& op = ops[pending[n]];
    if (op.kind != Op::Kind::Write) continue;
    std::vector<std::size_t> chosen(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n + 1));
    const std::vector<std::size_t> before(chosen.begin(), chosen.end() - 1);
    for (uint64_t edge = (op.offset / 512 + 1) * 512; edge < op.offset + op.bytes.size(); edge += 512)
      add(chosen, edge - op.offset, opsText(before) + " + " + op.label + " torn at " + std::to_string(edge));
  }
  return states;
}

// The folder once every operation of `trace` reached the disk: what the run
// left, as a kill leaves it.
inline FolderState AllApplied(const Trace& trace) {
  std::map<std::string, int> entries = trace.entries;
  std::vector<std::vector<uint8_t>> data;
  for (const TracedFile& f : trace.files) data.push_back(f.bytes);
  for (const Op& op : trace.ops) {
    if (op.kind == Op::Kind::Create) entries[op.name] = op.file;
    if (op.kind == Op::Kind::Remove) entries.erase(op.name);
    if (op.IsDataOp() && op.file >= 0) detail::Apply(op, data[static_cast<std::size_t>(op.file)]);
  }
  FolderState folder;
  for (const auto& [name, file] : entries)
    folder[name] = {data[static_cast<std::size_t>(file)], trace.files[static_cast<std::size_t>(file)].mode};
  return folder;
}

}  // namespace testsupport::powercut
