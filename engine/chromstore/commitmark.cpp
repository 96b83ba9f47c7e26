// The commit mark's life (engine/chromstore/commitmark.h): made, found, trusted and
// retired.
#include "engine/chromstore/commitmark.h"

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
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>

#include "common/atomicfile.h"
#include "common/cp1251.h"
#include "engine/chromstore/fileio.h"
#include "engine/chromstore/undoparty.h"
#include "engine/chromstore/undorecord.h"

namespace vestra {

namespace {

constexpr std::string_view kCommitMarkPrefix = ".vestra-commit-";
constexpr std::string_view kMarkMagic = "VESTRAC3\n";
constexpr std::string_view kSecondMarkMagic = "VESTRAC2\n";
constexpr std::string_view kEarlierMarkMagic = "VESTRAC1";
constexpr std::string_view kMarkEnd = "end ";

std::string Hex8(uint32_t value) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", value);
  return hex;
}

// The path of the folder open as `dir`, for the journal.
std::string FolderPathOf(int dir) {
  const std::string path = DescriptorPath(dir);
  return path.empty() ? std::string(".") : path;
}

// A record line names the record `name`: its name, or a path ending in it.
bool NamesRecord(const std::string& line, const std::string& name) {
  return line == name || (line.front() == '/' && BaseNameOf(line) == name);
}

// Journals `line`, the refusal of the file at `path` under a mark's name,
// once per process.
void SayRefusedOnce(const std::string& path, const std::string& line) {
  static std::mutex lock;
  static std::set<std::string> said;
  {
    const std::lock_guard<std::mutex> guard(lock);
    if (!said.insert(path).second) return;
  }
  if (ChromUndoNotice()) ChromUndoNotice()(line);
}

// A file under a mark's name that is no mark this program accepts for a
// record, and why: the program never removes it.
void SayRefused(const std::string& path, const std::string& why) {
  SayRefusedOnce(path, W("Файл ") + Utf8ToCp1251(path) + W(" не принят как файл завершения записи: ") + why +
                           W("; он не удаляется программой"));
}

// The bytes under a mark's name, as met: absent, not to be looked at or
// read (`error`), of a shape not to be trusted (`why`), or read.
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

// Whether the owner `owner` of a mark of the layout `layout` is one its
// layout's writer trusted, met as `trust` says.
bool OwnerTrusted(uid_t owner, char layout, const ChromMarkTrust& trust) {
  if (trust.sweep) return owner == ::geteuid() || owner == 0;
  // An earlier version trusted a mark of the record's own owner alone.
  if (layout == '1') return owner == trust.recordOwner;
  // One who could write the chromatogram (or, where the chromatogram is
  // not known, the record's own writer or root).
  return trust.chrom != nullptr ? AccountMayWriteFile(owner, *trust.chrom)
                                : owner == trust.recordOwner || owner == 0;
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

// Says once per process that the mark at `mark` waits for the folder
// `folder`, which is not there, before it can be removed.
void SayWaitsForFolder(const std::string& mark, const std::string& folder) {
  static std::mutex lock;
  static std::set<std::string> said;
  {
    const std::lock_guard<std::mutex> guard(lock);
    if (!said.insert(mark + "\n" + folder).second) return;
  }
  if (ChromUndoNotice())
    ChromUndoNotice()(W("Файл завершения записи ") + Utf8ToCp1251(mark) + W(" не удаляется, пока папка ") +
                      Utf8ToCp1251(folder) + W(", в которой может лежать файл отката его записи, недоступна"));
}

// Whether a record of the operation `id` may be left at the absolute path
// `path`; `missing` receives its folder when that folder is not there.
bool RecordLeftAt(const std::string& path, const std::string& id, std::string& missing) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  const OwnedFd other(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (other.get() < 0) {
    if (errno == ENOENT) missing = folder;
    // A folder that is not there (moved, not mounted), or that cannot be
    // opened, may still hold it.
    return true;
  }
  return MayBeRecordOf(other.get(), path.substr(slash + 1), id);
}

// Whether a record of the operation `id` may be left under the line `line`
// (and `relative`, its path from the mark's folder, where the mark has it)
// of a mark in the folder `dir` (`markPath` for the journal). A record
// elsewhere is gone when a folder it may lie in, by either path, holds none
// and the other path's folder holds none or is not there.
bool RecordLeft(int dir, const std::string& line, const std::string& relative, const std::string& id,
                const std::string& markPath) {
  if (line.front() != '/') return MayBeRecordOf(dir, line, id);
  bool looked = false;
  if (!relative.empty()) {
    const std::size_t slash = relative.rfind('/');
    const OwnedFd folder(::openat(dir, relative.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0 && errno != ENOENT) return true;
    if (folder.get() >= 0) {
      if (MayBeRecordOf(folder.get(), relative.substr(slash + 1), id)) return true;
      looked = true;
    }
  }
  std::string missing;
  if (!RecordLeftAt(line, id, missing)) return false;
  if (missing.empty()) return true;
  if (looked) return false;
  SayWaitsForFolder(markPath, missing);
  return true;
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

// Whether an earlier version's mark (every record by its absolute path)
// still has a record left: by each path, and, where a path's folder is not
// there, by its name in the mark's own folder (the folder moved with the
// mark in it); a mark cut short also among its folder's own records.
bool EarlierRecordLeft(int dir, const ChromMarkFile& mark, const std::string& markPath) {
  if (!mark.whole && RecordLeftInFolder(dir, mark.id)) return true;
  for (const std::string& line : mark.records) {
    if (line.front() != '/') {
      if (MayBeRecordOf(dir, BaseNameOf(line), mark.id)) return true;
      continue;
    }
    std::string missing;
    if (!RecordLeftAt(line, mark.id, missing)) continue;
    if (missing.empty()) return true;
    if (MayBeRecordOf(dir, BaseNameOf(line), mark.id)) return true;
    // Not in the mark's folder either: it may lie in the folder not there.
    SayWaitsForFolder(markPath, missing);
    return true;
  }
  return false;
}

// Whether the mark `mark` (`path`), met for a record of its operation,
// commits the record `recordName`; the journal names a file refused.
bool MarkCommits(const ChromMarkFile& mark, const std::string& recordName, const std::string& path) {
  switch (mark.kind) {
    case ChromMarkFile::Kind::None:
    case ChromMarkFile::Kind::Unreadable: return false;
    case ChromMarkFile::Kind::Refused: SayRefused(path, mark.why); return false;
    case ChromMarkFile::Kind::Mark: break;
  }
  // An earlier version's mark committed its operation by its presence: it
  // was made only once every file held its new image, synced.
  if (mark.layout == '1') return true;
  if (!mark.whole) return false;  // its writer stopped before the commit point
  if (std::none_of(mark.records.begin(), mark.records.end(),
                   [&](const std::string& line) { return NamesRecord(line, recordName); })) {
    // This program's mark of the operation, naming other records: it goes
    // once none of them is left.
    SayRefusedOnce(path, W("Файл ") + Utf8ToCp1251(path) +
                             W(" не принят как файл завершения записи: он не называет файл отката ") +
                             Utf8ToCp1251(recordName) +
                             W("; он удаляется программой, когда названных в нем файлов отката не останется"));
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

namespace {

// An earlier version's layout: "VESTRAC1\n", the id, "\n", then each
// record's absolute path and "\n"; no end line. Its writer took the mark's
// mere presence as the commit. `kept` is the content without the zeros a
// stop may leave behind it.
MarkContent ParseEarlierMark(std::string_view kept, std::string& id, std::vector<std::string>& records) {
  const std::size_t headSize = kEarlierMarkMagic.size() + 1 + kUndoOperationIdSize + 1;
  if (kept.size() > kEarlierMarkMagic.size() && kept[kEarlierMarkMagic.size()] != '\n') return MarkContent::Other;
  if (kept.size() >= headSize) {
    const std::string_view digits = kept.substr(kEarlierMarkMagic.size() + 1, kUndoOperationIdSize);
    if (!IsChromOperationId(digits) || kept[headSize - 1] != '\n') return MarkContent::Other;
    id.assign(digits);
  }
  // Each whole line a record; a last line without its "\n" was cut short.
  std::size_t at = std::min(kept.size(), headSize);
  for (std::size_t end; at < kept.size() && (end = kept.find('\n', at)) != std::string_view::npos; at = end + 1) {
    const std::string_view line = kept.substr(at, end - at);
    if (line.find('\0') != std::string_view::npos) return MarkContent::CutShort;  // a part lost
    if (line.empty()) return MarkContent::Other;
    records.emplace_back(line);
  }
  return at == kept.size() && !records.empty() ? MarkContent::Whole : MarkContent::CutShort;
}

}  // namespace

MarkContent ParseChromCommitMark(std::string_view text, std::string& id, std::vector<std::string>& records) {
  char layout = 0;
  return ParseChromCommitMark(text, id, records, layout);
}

MarkContent ParseChromCommitMark(std::string_view text, std::string& id, std::vector<std::string>& records,
                                 char& layout, std::vector<std::string>* relatives) {
  id.clear();
  records.clear();
  if (relatives != nullptr) relatives->clear();
  // A mark's writer writes it whole from its first byte: what a stop leaves
  // is a beginning of it, or zeros where the size went to the disk and the
  // bytes did not.
  std::string_view kept = text;
  while (!kept.empty() && kept.back() == '\0') kept.remove_suffix(1);
  if (kept.substr(0, kEarlierMarkMagic.size()) == kEarlierMarkMagic) {
    layout = '1';
    return ParseEarlierMark(kept, id, records);
  }
  // "VESTRAC2": the layout before the relative paths, read as written.
  const std::size_t magicLetters = kSecondMarkMagic.size() - 1;
  const bool second = kept.substr(0, magicLetters) == kSecondMarkMagic.substr(0, magicLetters);
  const std::string_view magic = second ? kSecondMarkMagic : kMarkMagic;
  layout = magic[magic.size() - 2];
  const std::size_t headSize = magic.size() + kUndoOperationIdSize + 1;
  const std::string_view head = kept.substr(0, std::min(kept.size(), headSize));
  const auto headFits = [&] {
    if (head.substr(0, std::min(head.size(), magic.size())) != magic.substr(0, head.size())) return false;
    if (head.size() <= magic.size()) return true;
    const std::string_view digits = head.substr(magic.size(), kUndoOperationIdSize);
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
  std::string_view relative;  // a relative path waiting for its absolute one
  for (std::size_t at = headSize; at < endAt;) {
    const std::size_t end = kept.find('\n', at);
    const std::string_view line = kept.substr(at, end - at);
    at = end + 1;
    // A record's name (no "/"), an absolute path, or ("VESTRAC3") a path
    // relative to the mark's folder followed by the same record's absolute
    // path; never empty, never ending in "/".
    if (line.empty() || line.back() == '/') return MarkContent::Other;
    const bool isRelative = line.front() != '/' && line.find('/') != std::string_view::npos;
    if (!relative.empty() && (line.front() != '/' || BaseNameOf(std::string(line)) != BaseNameOf(std::string(relative))))
      return MarkContent::Other;
    if (isRelative) {
      if (second) return MarkContent::Other;
      relative = line;
      continue;
    }
    records.emplace_back(line);
    if (relatives != nullptr) relatives->emplace_back(relative);
    relative = {};
  }
  if (records.empty() || !relative.empty()) return MarkContent::Other;
  id.assign(kept.substr(magic.size(), kUndoOperationIdSize));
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
    if (here) {
      lines.push_back(path.substr(slash + 1));
      continue;
    }
    // One elsewhere: by its path from the mark's folder too, so that the
    // two find each other wherever their common parent goes.
    const std::filesystem::path relative =
        std::filesystem::path(path).lexically_relative(std::filesystem::path(operation.markFolder));
    const std::string from = relative.string();
    if (!relative.empty() && relative.is_relative() && from.find('/') != std::string::npos && from.back() != '/' &&
        from.find('\n') == std::string::npos)
      lines.push_back(from);
    lines.push_back(path);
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

ChromMarkFile JudgeChromCommitMark(int dir, const std::string& name, const ChromMarkTrust& trust) {
  using Kind = ChromMarkFile::Kind;
  ChromMarkFile file;
  const MetMark met = MeetMark(dir, name);
  file.st = met.st;
  if (!met.present) return file;
  if (met.error != 0) {
    file.kind = Kind::Unreadable;
    file.error = met.error;
    return file;
  }
  file.kind = Kind::Refused;
  if (!met.why.empty()) {
    file.why = met.why;
    return file;
  }
  const std::string_view nameId = std::string_view(name).substr(std::min(name.size(), kCommitMarkPrefix.size()));
  switch (ParseChromCommitMark(met.text, file.id, file.records, file.layout, &file.relatives)) {
    case MarkContent::Other:
      file.why = W("его содержимое не является содержимым файла завершения записи");
      return file;
    case MarkContent::CutShort: file.whole = false; break;
    case MarkContent::Whole: file.whole = true; break;
  }
  if (!file.id.empty() && file.id != nameId) {
    file.why = W("его содержимое относится к другой записи");
    return file;
  }
  file.id.assign(nameId);
  if (!OwnerTrusted(met.st.st_uid, file.layout, trust)) {
    file.why = W("принадлежит пользователю без права записи в хроматограмму");
    file.foreignOwner = true;
    return file;
  }
  file.kind = Kind::Mark;
  return file;
}

ChromCommitLook ChromOperationCommitted(int dir, const std::string& name, const struct stat& record,
                                        const ChromUndoOperation& operation, const struct stat* chrom) {
  using State = ChromCommitLook::State;
  if (operation.id.empty()) return {};
  const std::string markName = ChromCommitMarkName(operation.id);
  const ChromMarkTrust trust{chrom, record.st_uid, false};
  const auto judge = [&](int folder, const std::string& path) -> std::optional<ChromCommitLook> {
    const ChromMarkFile mark = JudgeChromCommitMark(folder, markName, trust);
    if (mark.kind == ChromMarkFile::Kind::Unreadable) return ChromCommitLook{State::Unknown, path, mark.error};
    if (MarkCommits(mark, name, path)) return ChromCommitLook{State::Committed, {}, 0};
    return std::nullopt;
  };
  // First in the record's own folder, by name.
  if (auto look = judge(dir, FolderPathOf(dir) + "/" + markName)) return *look;
  // Else in the folder the record names, where that is another folder (the
  // record of a later file of an operation over two folders): by its path
  // from the record's folder (wherever their common parent went), then by
  // its absolute path. Only a folder that is not there holds no mark; one
  // that cannot be opened may.
  struct stat own {};
  if (::fstat(dir, &own) != 0) return ChromCommitLook{State::Unknown, FolderPathOf(dir), errno != 0 ? errno : EIO};
  const auto inFolder = [&](const OwnedFd& folder, int openError,
                            const std::string& path) -> std::optional<ChromCommitLook> {
    if (folder.get() < 0) {
      if (openError == ENOENT) return std::nullopt;
      return ChromCommitLook{State::Unknown, path + "/" + markName, openError != 0 ? openError : EIO};
    }
    struct stat st {};
    if (::fstat(folder.get(), &st) != 0)
      return ChromCommitLook{State::Unknown, path + "/" + markName, errno != 0 ? errno : EIO};
    if (st.st_dev == own.st_dev && st.st_ino == own.st_ino) return std::nullopt;
    return judge(folder.get(), path + "/" + markName);
  };
  std::optional<ChromCommitLook> unknown;
  if (!operation.markFromRecord.empty()) {
    std::string path =
        std::filesystem::path(FolderPathOf(dir) + "/" + operation.markFromRecord).lexically_normal().string();
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    const OwnedFd relative(::openat(dir, operation.markFromRecord.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int openError = relative.get() < 0 ? errno : 0;
    if (auto look = inFolder(relative, openError, path)) {
      if (look->state == State::Committed) return *look;
      unknown = look;
    }
  }
  const OwnedFd named(::open(operation.markFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const int openError = named.get() < 0 ? errno : 0;
  if (auto look = inFolder(named, openError, operation.markFolder)) {
    if (look->state == State::Committed) return *look;
    if (!unknown) unknown = look;
  }
  return unknown ? *unknown : ChromCommitLook{};
}

void RetireSpentChromCommitMark(int dir, const std::string& name) {
  if (!IsChromCommitMarkName(name)) return;
  const ChromMarkFile mark = JudgeChromCommitMark(dir, name, ChromMarkTrust{nullptr, 0, true});
  const std::string path = FolderPathOf(dir) + "/" + name;
  switch (mark.kind) {
    case ChromMarkFile::Kind::None:
    case ChromMarkFile::Kind::Unreadable: return;
    case ChromMarkFile::Kind::Refused:
      // Another account's mark is that account's runs' to remove.
      if (!mark.foreignOwner) SayRefused(path, mark.why);
      return;
    case ChromMarkFile::Kind::Mark: break;
  }
  // Spent: no record of its operation left anywhere it names.
  if (mark.layout == '1') {
    if (EarlierRecordLeft(dir, mark, path)) return;
  } else if (!mark.whole) {
    if (RecordLeftInFolder(dir, mark.id)) return;
  } else {
    for (std::size_t i = 0; i < mark.records.size(); ++i)
      if (RecordLeft(dir, mark.records[i], i < mark.relatives.size() ? mark.relatives[i] : std::string(), mark.id,
                     path))
        return;
  }
  // Removed only while the name still leads to the mark looked at.
  struct stat now {};
  if (::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_ino != mark.st.st_ino ||
      now.st_dev != mark.st.st_dev)
    return;
  if (ChromWriteBackCalls().remove(dir, name.c_str()) == 0) UndoSync(dir);
}

}  // namespace vestra

