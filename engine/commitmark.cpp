// The commit mark's life (engine/commitmark.h): made, found, trusted and
// retired.
#include "engine/commitmark.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>

#include "common/atomicfile.h"
#include "common/cp1251.h"
#include "engine/fileio.h"
#include "engine/undoparty.h"
#include "engine/undorecord.h"

namespace vestra {

namespace {

constexpr std::string_view kCommitMarkPrefix = ".vestra-commit-";
constexpr std::string_view kMarkMagic = "VESTRAC2\n";
constexpr std::string_view kMarkEnd = "end ";

std::string Hex8(uint32_t value) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", value);
  return hex;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path of the folder open as `dir`, for the journal.
std::string FolderPathOf(int dir) {
  char link[PATH_MAX];
  const std::string self = "/proc/self/fd/" + std::to_string(dir);
  const ssize_t n = ::readlink(self.c_str(), link, sizeof link - 1);
  return n > 0 ? std::string(link, static_cast<std::size_t>(n)) : std::string(".");
}

// A record line names the record `name`: its name, or a path ending in it.
bool NamesRecord(const std::string& line, const std::string& name) {
  return line == name || (line.front() == '/' && BaseName(line) == name);
}

// Says once per process that the file at `path` under a mark's name is no
// mark this program accepts, and why.
void SayNotAMark(const std::string& path, const std::string& why) {
  static std::mutex lock;
  static std::set<std::string> said;
  {
    const std::lock_guard<std::mutex> guard(lock);
    if (!said.insert(path).second) return;
  }
  if (ChromUndoNotice())
    ChromUndoNotice()(W("Файл ") + Utf8ToCp1251(path) + W(" не принят как файл завершения записи: ") + why +
                      W("; он не удаляется программой"));
}

// A file under a mark's name, as met: absent, not to be looked at or read
// (`error`), not to be trusted (`why`), or trusted by its shape with its
// bytes read.
struct MetMark {
  bool present = false;
  int error = 0;    // the system's error where it could not be looked at or read
  std::string why;  // Windows-1251; empty when its shape may be trusted
  struct stat st {};
  std::string text;
};

MetMark MeetMark(int dir, const std::string& name) {
  MetMark mark;
  struct stat entry {};
  if (::fstatat(dir, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    // Only a name that leads nowhere is no mark; one that cannot be looked
    // at may be one.
    mark.present = errno != ENOENT && errno != ENOTDIR;
    if (mark.present) mark.error = errno != 0 ? errno : EIO;
    return mark;
  }
  mark.present = true;
  mark.st = entry;
  if (mark.why = UntrustedFileReason(entry, nullptr); !mark.why.empty()) return mark;
  const OwnedFd fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0 || ::fstat(fd.get(), &mark.st) != 0) {
    if (fd.get() < 0 && (errno == ENOENT || errno == ENOTDIR)) {
      mark.present = false;  // gone meanwhile
      return mark;
    }
    mark.error = errno != 0 ? errno : EIO;
    return mark;
  }
  if (mark.st.st_ino != entry.st_ino || mark.st.st_dev != entry.st_dev) {
    mark.why = W("заменен во время чтения");
    return mark;
  }
  if (mark.why = UntrustedFileReason(mark.st, nullptr); !mark.why.empty()) return mark;
  if (static_cast<uint64_t>(mark.st.st_size) > kLargestCommitMark) {
    mark.why = W("слишком велик для файла завершения записи");
    return mark;
  }
  mark.text.resize(static_cast<std::size_t>(mark.st.st_size));
  if (!TransferAt(fd.get(), mark.text.data(), mark.text.size(), 0, ::pread)) mark.error = errno != 0 ? errno : EIO;
  return mark;
}

// Whether the entry `name` of the folder `dir` may be a record of the
// operation `id`: a record of it, or one that cannot be looked at or read.
bool MayBeRecordOf(int dir, const std::string& name, const std::string& id) {
  const OwnedFd rec(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (rec.get() < 0) return errno != ENOENT;
  struct stat st {};
  if (::fstat(rec.get(), &st) != 0) return true;
  if (!S_ISREG(st.st_mode)) return false;
  std::vector<uint8_t> fixed(kUndoHeadV5);
  const ssize_t n = ::pread(rec.get(), fixed.data(), fixed.size(), 0);
  if (n < 0) return true;
  fixed.resize(static_cast<std::size_t>(n));
  UndoRecord parsed;
  return !PeekUndoHead(fixed, parsed) || parsed.operation.id == id;
}

// Whether a record of the operation `id` may be left under the line `line`
// of a mark in the folder `dir`.
bool RecordLeft(int dir, const std::string& line, const std::string& id) {
  if (line.front() != '/') return MayBeRecordOf(dir, line, id);
  const std::size_t slash = line.rfind('/');
  const std::string folder = slash == 0 ? "/" : line.substr(0, slash);
  const OwnedFd other(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A folder that is not there (moved, not mounted) may still hold it.
  if (other.get() < 0) return true;
  return MayBeRecordOf(other.get(), line.substr(slash + 1), id);
}

// Whether a record of the operation `id` is left among the folder's own.
bool RecordLeftInFolder(int dir, const std::string& id) {
  const int again = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = again < 0 ? nullptr : ::fdopendir(again);
  if (d == nullptr) {
    if (again >= 0) ::close(again);
    return true;
  }
  std::vector<std::string> records;
  while (const dirent* e = ::readdir(d))
    if (IsChromUndoName(e->d_name)) records.emplace_back(e->d_name);
  ::closedir(d);
  return std::any_of(records.begin(), records.end(),
                     [&](const std::string& name) { return MayBeRecordOf(dir, name, id); });
}

// Whether the mark `mark` met in the folder `dir` (`name`) commits the
// record `record` (its name and stat) of the operation `id`.
bool MarkCommits(const MetMark& mark, const std::string& id, const std::string& recordName,
                 const struct stat& record, const struct stat* chrom, const std::string& path) {
  if (!mark.present || mark.error != 0) return false;
  if (!mark.why.empty()) {
    SayNotAMark(path, mark.why);
    return false;
  }
  // Its owner must be one who could write the chromatogram (or, where the
  // chromatogram is not known, the record's own writer or root).
  const bool owner = chrom != nullptr ? AccountMayWriteFile(mark.st.st_uid, *chrom)
                                      : mark.st.st_uid == record.st_uid || mark.st.st_uid == 0;
  if (!owner) {
    SayNotAMark(path, W("принадлежит пользователю без права записи в хроматограмму"));
    return false;
  }
  std::string markId;
  std::vector<std::string> records;
  switch (ParseChromCommitMark(mark.text, markId, records)) {
    case MarkContent::CutShort: return false;  // its writer stopped before the commit point
    case MarkContent::Other:
      SayNotAMark(path, W("его содержимое не является содержимым файла завершения записи"));
      return false;
    case MarkContent::Whole: break;
  }
  if (markId != id || std::none_of(records.begin(), records.end(),
                                   [&](const std::string& line) { return NamesRecord(line, recordName); })) {
    SayNotAMark(path, W("он не называет файл отката ") + Utf8ToCp1251(recordName));
    return false;
  }
  return true;
}

}  // namespace

std::string NewChromOperationId() {
  uint64_t random = 0;
  if (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    random = static_cast<uint64_t>(ts.tv_nsec) * 0x9e3779b97f4a7c15ULL ^ static_cast<uint64_t>(ts.tv_sec);
  }
  char id[kUndoOperationIdSize + 1];
  std::snprintf(id, sizeof id, "%08x%08x%016llx", static_cast<unsigned>(::time(nullptr)),
                static_cast<unsigned>(::getpid()), static_cast<unsigned long long>(random));
  return id;
}

bool IsChromOperationId(std::string_view id) {
  return id.size() == kUndoOperationIdSize &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string ChromCommitMarkName(const std::string& id) { return std::string(kCommitMarkPrefix) + id; }

bool IsChromCommitMarkName(std::string_view name) {
  return name.substr(0, kCommitMarkPrefix.size()) == kCommitMarkPrefix &&
         IsChromOperationId(name.substr(kCommitMarkPrefix.size()));
}

std::string ChromCommitMarkContent(const std::string& id, const std::vector<std::string>& records) {
  std::string text = std::string(kMarkMagic) + id + "\n";
  for (const std::string& record : records) text += record + "\n";
  const uint32_t sum = ChromUndoChecksum(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return text + std::string(kMarkEnd) + Hex8(sum) + "\n";
}

MarkContent ParseChromCommitMark(std::string_view text, std::string& id, std::vector<std::string>& records) {
  id.clear();
  records.clear();
  // A mark's writer writes it whole from its first byte: what a stop leaves
  // is a beginning of it, or zeros where the size went to the disk and the
  // bytes did not.
  std::string_view kept = text;
  while (!kept.empty() && kept.back() == '\0') kept.remove_suffix(1);
  const std::size_t headSize = kMarkMagic.size() + kUndoOperationIdSize + 1;
  const std::string_view head = kept.substr(0, std::min(kept.size(), headSize));
  const auto headFits = [&] {
    if (head.substr(0, std::min(head.size(), kMarkMagic.size())) != kMarkMagic.substr(0, head.size())) return false;
    if (head.size() <= kMarkMagic.size()) return true;
    const std::string_view digits = head.substr(kMarkMagic.size(), kUndoOperationIdSize);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
      return false;
    return head.size() < headSize || head.back() == '\n';
  };
  if (!headFits()) return MarkContent::Other;
  if (kept.size() < headSize) return MarkContent::CutShort;
  // Whole: the lines, then "end <checksum>\n" over every byte before it.
  // Anything else behind a whole head is what a stop left of the writer's
  // bytes (a sector of them lost, or the end not yet written).
  const std::size_t endAt = kept.rfind(kMarkEnd);
  const std::size_t tail = kMarkEnd.size() + 8 + 1;
  if (endAt == std::string_view::npos || endAt < headSize || kept.size() != endAt + tail || kept.back() != '\n' ||
      kept[endAt - 1] != '\n')
    return MarkContent::CutShort;
  const uint32_t sum = ChromUndoChecksum(reinterpret_cast<const uint8_t*>(kept.data()), endAt);
  if (kept.substr(endAt + kMarkEnd.size(), 8) != Hex8(sum)) return MarkContent::CutShort;
  for (std::size_t at = headSize; at < endAt;) {
    const std::size_t end = kept.find('\n', at);
    const std::string_view line = kept.substr(at, end - at);
    // A record's name (no "/") or an absolute path, never empty.
    if (line.empty() || (line.find('/') != std::string_view::npos && line.front() != '/') || line.back() == '/')
      return MarkContent::Other;
    records.emplace_back(line);
    at = end + 1;
  }
  if (records.empty()) return MarkContent::Other;
  id.assign(kept.substr(kMarkMagic.size(), kUndoOperationIdSize));
  return MarkContent::Whole;
}

bool MakeChromCommitMark(const ChromUndoOperation& operation, const std::vector<std::string>& recordPaths,
                         bool& stays) {
  stays = false;
  const OwnedFd dir(::open(operation.markFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return false;
  // A record in the mark's own folder is named by its name alone, so that
  // the two find each other wherever the folder is moved or mounted.
  struct stat markFolder {};
  if (::fstat(dir.get(), &markFolder) != 0) return false;
  std::vector<std::string> lines;
  for (const std::string& path : recordPaths) {
    const std::size_t slash = path.rfind('/');
    struct stat folder {};
    const std::string in = slash == 0 ? "/" : path.substr(0, slash);
    const bool here = slash != std::string::npos && ::stat(in.c_str(), &folder) == 0 &&
                      folder.st_dev == markFolder.st_dev && folder.st_ino == markFolder.st_ino;
    lines.push_back(here ? path.substr(slash + 1) : path);
  }
  const std::string content = ChromCommitMarkContent(operation.id, lines);
  const std::string name = ChromCommitMarkName(operation.id);
  const OwnedFd mark(ChromWriteBackCalls().create(dir.get(), name.c_str(),
                                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (mark.get() < 0) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(content.data());
  if (TransferAt(mark.get(), bytes, content.size(), 0, ChromWriteBackCalls().write) && UndoSync(mark.get()) &&
      UndoSync(dir.get()))
    return true;
  // Not made durably: it must not stand while the old images go back. A
  // removal that cannot be made durable leaves a mark that a power cut may
  // bring back whole, over files half put back: then it stands, and the
  // operation counts as committed (every new image is in and synced).
  const int error = errno;
  stays = ChromWriteBackCalls().remove(dir.get(), name.c_str()) != 0 && errno != ENOENT;
  if (!stays && !UndoSync(dir.get())) stays = true;
  errno = error;
  return false;
}

bool RemoveChromCommitMark(const ChromUndoOperation& operation) {
  const OwnedFd dir(::open(operation.markFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return false;
  const std::string name = ChromCommitMarkName(operation.id);
  if (ChromWriteBackCalls().remove(dir.get(), name.c_str()) != 0 && errno != ENOENT) return false;
  return UndoSync(dir.get());
}

ChromCommitLook ChromOperationCommitted(int dir, const std::string& name, const struct stat& record,
                                        const ChromUndoOperation& operation, const struct stat* chrom) {
  using State = ChromCommitLook::State;
  if (operation.id.empty()) return {};
  const std::string markName = ChromCommitMarkName(operation.id);
  const auto judge = [&](const MetMark& mark, const std::string& path) -> std::optional<ChromCommitLook> {
    if (mark.error != 0) return ChromCommitLook{State::Unknown, path, mark.error};
    if (MarkCommits(mark, operation.id, name, record, chrom, path)) return ChromCommitLook{State::Committed, {}, 0};
    return std::nullopt;
  };
  // First in the record's own folder, by name.
  if (auto look = judge(MeetMark(dir, markName), FolderPathOf(dir) + "/" + markName)) return *look;
  // Else in the folder the record names, where that is another folder (the
  // record of a later file of an operation over two folders).
  const OwnedFd named(::open(operation.markFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat a {}, b {};
  if (named.get() < 0 || ::fstat(named.get(), &a) != 0 || ::fstat(dir, &b) != 0 ||
      (a.st_dev == b.st_dev && a.st_ino == b.st_ino))
    return {};
  if (auto look = judge(MeetMark(named.get(), markName), operation.markFolder + "/" + markName)) return *look;
  return {};
}

void RetireSpentChromCommitMark(int dir, const std::string& name) {
  if (!IsChromCommitMarkName(name)) return;
  const std::string id = name.substr(kCommitMarkPrefix.size());
  const MetMark mark = MeetMark(dir, name);
  if (!mark.present || mark.error != 0) return;
  const std::string path = FolderPathOf(dir) + "/" + name;
  if (!mark.why.empty()) {
    SayNotAMark(path, mark.why);
    return;
  }
  std::string markId;
  std::vector<std::string> records;
  switch (ParseChromCommitMark(mark.text, markId, records)) {
    case MarkContent::Other:
      SayNotAMark(path, W("его содержимое не является содержимым файла завершения записи"));
      return;
    case MarkContent::CutShort:
      if (RecordLeftInFolder(dir, id)) return;
      break;
    case MarkContent::Whole:
      if (markId != id) {
        SayNotAMark(path, W("его содержимое относится к другой записи"));
        return;
      }
      if (std::any_of(records.begin(), records.end(),
                      [&](const std::string& line) { return RecordLeft(dir, line, id); }))
        return;
      break;
  }
  // Removed only while the name still leads to the mark looked at.
  struct stat now {};
  if (::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_ino != mark.st.st_ino ||
      now.st_dev != mark.st.st_dev)
    return;
  if (ChromWriteBackCalls().remove(dir, name.c_str()) == 0) UndoSync(dir);
}

}  // namespace vestra
