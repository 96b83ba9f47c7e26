// Playing back undo records (engine/chromundo.h): whom a record is trusted
// from, whether its write-back may be under way, what plays it back, and
// what is said when it cannot be.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "engine/chromundo.h"
#include "engine/fileio.h"
#include "engine/undoparty.h"
#include "engine/undorecord.h"

namespace vestra {

namespace {

bool ReadAll(int fd, uint8_t* p, uint64_t n, uint64_t off) { return TransferAt(fd, p, n, off, ::pread); }

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string ChromName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return Utf8ToCp1251(slash == std::string::npos ? path : path.substr(slash + 1));
}

std::map<std::string, std::string>& Problems() {
  static std::map<std::string, std::string> problems;
  return problems;
}

void Notice(const std::string& text) {
  if (ChromUndoNotice()) ChromUndoNotice()(text);
}

// What the system said, in the words of the program's messages.
std::string SystemErrorText(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return W("нет прав доступа");
    case EROFS: return W("файловая система доступна только для чтения");
    case ENOSPC: return W("нет места на диске");
    case EDQUOT: return W("превышена дисковая квота");
    case EFBIG: return W("превышен допустимый размер файла");
    case EIO: return W("ошибка ввода-вывода");
    case EBUSY: return W("файл занят");
    case ENOENT: return W("файл не найден");
    case ELOOP: return W("путь ведет через символьную ссылку");
    case ENAMETOOLONG: return W("слишком длинное имя");
    case EMFILE:
    case ENFILE: return W("открыто слишком много файлов");
    case ENOMEM: return W("недостаточно памяти");
    case ESTALE: return W("файл на сетевом диске недоступен");
    default: return W("системная ошибка ") + std::to_string(error);
  }
}

// Why a record cannot be trusted (Windows-1251), or empty when it may be: it
// must be a plain file of one name that nobody but its owner may write, and
// its owner must be one who could have written the chromatogram itself
// (root, its owner, or a member of its group when the group may write it).
std::string UntrustedReason(const struct stat& rec, const struct stat& chrom) {
  if (S_ISLNK(rec.st_mode)) return W("является символьной ссылкой");
  if (S_ISDIR(rec.st_mode)) return W("является папкой");
  if (!S_ISREG(rec.st_mode)) return W("не является обычным файлом");
  if ((rec.st_mode & S_IWOTH) != 0) return W("доступен на запись всем пользователям");
  if ((rec.st_mode & S_IWGRP) != 0) return W("доступен на запись группе");
  if (rec.st_nlink != 1) return W("имеет другие имена (жесткие ссылки)");
  if (!AccountMayWriteFile(rec.st_uid, chrom)) return W("принадлежит пользователю без права записи в хроматограмму");
  return {};
}

// What makes the chromatogram usable again when its record cannot be played
// back, or removed, now.
enum class Remedy {
  Untrusted,  // nothing the programs do: the record is not to be believed
  Writer,     // a run of an account that may write the chromatogram
  Owner,      // a run of the record's owner (or root), who may read it
  Finish,     // the write-back under way, when it ends
  FinishBy,   // the same, at the latest at a given moment
  Remove,     // its removal by its owner's run or by the administrator
};

std::string RemedyText(Remedy remedy, const std::string& by) {
  switch (remedy) {
    case Remedy::Untrusted:
      return W("ему нельзя доверять, и хроматограмма не будет прочитана, пока администратор его не проверит");
    case Remedy::Writer: return W("хроматограмму восстановит по нему расчет пользователя с правом записи в нее");
    case Remedy::Owner: return W("хроматограмму восстановит по нему расчет его владельца или администратора");
    case Remedy::Finish: return W("хроматограмма будет прочитана после окончания этой записи");
    case Remedy::FinishBy:
      return W("хроматограмма будет прочитана после окончания этой записи, но не позднее ") + by;
    case Remedy::Remove:
      return W("хроматограмма цела, но запись в нее станет возможна только после того, как его удалит расчет его владельца или администратор");
  }
  return {};
}

struct Refusal {
  std::string cause;  // Windows-1251
  Remedy remedy;
  std::string by;     // FinishBy's moment
};

// The chromatogram and its record, as the messages name them.
struct RecordAt {
  std::string chromPath;   // as the caller reached it (the problem's key)
  std::string recordPath;  // UTF-8
};

// A record that keeps the chromatogram from being read or written: the
// read's and the write-back's failure messages name the record, its owner,
// the cause and what makes the file usable again.
UndoPlayBack Refuse(const RecordAt& at, uid_t owner, const Refusal& why,
                    UndoPlayBack outcome = UndoPlayBack::Foreign) {
  Problems()[at.chromPath] = W(": файл отката прерванной записи ") + Utf8ToCp1251(at.recordPath) +
                             W(" (владелец ") + Utf8ToCp1251(AccountName(owner)) + ") " + why.cause + ": " +
                             RemedyText(why.remedy, why.by);
  return outcome;
}

// The kernel's own clock, which stamps the record's file: never a clock a
// test may set for the program's dates.
time_t FileSystemNow() {
  struct timespec ts {};
  if (::syscall(SYS_clock_gettime, CLOCK_REALTIME, &ts) != 0) return ::time(nullptr);
  return ts.tv_sec;
}

// A moment of the file system's clock as the messages show it.
std::string MomentText(time_t t) {
  struct tm local {};
  if (::localtime_r(&t, &local) == nullptr) return {};
  DateTimeParts p;
  p.year = local.tm_year + 1900, p.month = local.tm_mon + 1, p.day = local.tm_mday;
  p.hour = local.tm_hour, p.minute = local.tm_min, p.second = local.tm_sec;
  return FormatDateTime(EncodeDateTimeOrZero(p));
}

// Why the record (`bytes`, whole or torn, its file's stat `rec`) belongs to a
// write-back that may still be under way, where no lock tells; nothing when
// its writer is gone or is this process. A record of this boot is judged by
// its process; one of another boot, of a process this account may not see,
// or of the layout that names no writer, by its age.
std::optional<Refusal> WriteBackUnderWay(const std::vector<uint8_t>& bytes, const struct stat& rec) {
  UndoRecord head;
  const bool named = PeekUndoHead(bytes, head) && head.hasWriter;
  switch (named ? StateOf(head.writer, rec.st_uid) : WriterState::Unknown) {
    case WriterState::Gone:
    case WriterState::ThisProcess: return std::nullopt;
    case WriterState::Alive:
      return Refusal{W("принадлежит записи, которая еще идет (процесс ") + std::to_string(head.writer.pid) + ")",
                     Remedy::Finish, {}};
    case WriterState::Unknown: break;
  }
  const time_t made = rec.st_mtim.tv_sec;
  const time_t age = FileSystemNow() - made;
  if (age > kUndoWriterLifetimeSeconds || age < -kUndoWriterLifetimeSeconds) return std::nullopt;
  std::string cause = W("принадлежит записи");
  if (named) {
    const std::string host(head.writer.host, strnlen(head.writer.host, sizeof head.writer.host));
    if (!host.empty()) cause += W(" с компьютера ") + Utf8ToCp1251(host);
  }
  cause += W(", которая может еще идти (начата ") + MomentText(made) + ")";
  return Refusal{cause, Remedy::FinishBy, MomentText(made + kUndoWriterLifetimeSeconds)};
}

// Why this account cannot remove the record `rec` of the folder `dir`
// (Windows-1251), or empty when it can.
std::string WhyNotRemovable(int dir, const struct stat& rec) {
  if (::faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    if (errno == EROFS) return W("не удаляется: файловая система доступна только для чтения");
    return W("не удаляется этим пользователем: у него нет права записи в папку");
  }
  struct stat folder {};
  const uid_t self = ::geteuid();
  if (::fstat(dir, &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 && self != 0 && rec.st_uid != self &&
      folder.st_uid != self)
    return W("не удаляется этим пользователем: у папки установлен бит sticky, и удалить файл в ней могут только "
             "его владелец, владелец папки и администратор");
  return {};
}

bool PlausibleSize(const struct stat& rec, const struct stat& chrom) {
  return static_cast<uint64_t>(rec.st_size) <= LargestUndoRecord(static_cast<uint64_t>(chrom.st_size));
}

// Plays back the trusted record `bytes` (open in the folder `dir`, its stat
// `rec`) of the file open read-write as `fd`, whose stat is `chrom`, or
// drops it when it restores nothing.
UndoPlayBack PlayBackRecord(int fd, const RecordAt& at, const struct stat& chrom, int dir, const struct stat& rec,
                            const std::vector<uint8_t>& bytes) {
  const std::string stuck = WhyNotRemovable(dir, rec);
  const auto kept = [&](const std::string& cause) {
    return Refuse(at, rec.st_uid, {cause, Remedy::Remove, {}}, UndoPlayBack::Kept);
  };
  // A record that restores nothing goes, and the journal says why.
  const auto drop = [&](const char* why) {
    if (!stuck.empty()) return kept(stuck);
    if (!RemoveChromUndo(fd, at.chromPath)) return kept(W("не удаляется: ") + SystemErrorText(errno));
    Notice(W("Файл отката прерванной записи ") + Utf8ToCp1251(at.recordPath) + W(" удален без восстановления: ") +
           W(why) + W("; хроматограмма ") + ChromName(at.chromPath) + W(" прочитана как есть"));
    return UndoPlayBack::Dropped;
  };
  UndoRecord record;
  switch (ParseUndoRecord(bytes, record)) {
    case UndoParse::Good: break;
    case UndoParse::Damaged: return drop("файл отката неполный или поврежден");
    case UndoParse::OtherLayout: return drop("файл отката сделан другой версией программы");
  }
  const ChromUndoImage& image = record.old;
  // The record must be this file's: the same inode, the size one that its
  // write-back could have left (never shorter than before, never longer
  // than the new tail made it), the result section (which no write-back
  // touches) as it was, and the overwritten part its old or its new image,
  // block for block. So a played back record cuts nothing but what its own
  // write-back added.
  if (image.device != static_cast<uint64_t>(chrom.st_dev) || image.inode != static_cast<uint64_t>(chrom.st_ino))
    return drop("файл отката относится к другому файлу");
  constexpr const char* kWrittenSince = "файл хроматограммы изменен после прерванной записи";
  const auto size = static_cast<uint64_t>(chrom.st_size);
  const uint64_t grownTo = image.tailOffset + std::max<uint64_t>(image.tail.size(), record.newTailLen);
  if (size < image.fileSize || size > std::max(image.fileSize, grownTo)) return drop(kWrittenSince);
  std::vector<uint8_t> result(static_cast<std::size_t>(image.resultSize));
  if (!ReadAll(fd, result.data(), result.size(), image.resultOffset) ||
      ChromUndoChecksum(result.data(), result.size()) != image.resultCrc || !MadeByUndoRecord(fd, record))
    return drop(kWrittenSince);
  if (!RestoreChromImage(fd, image)) return UndoPlayBack::Failed;
  if (!stuck.empty()) return kept(stuck);
  if (!RemoveChromUndo(fd, at.chromPath)) return kept(W("не удаляется: ") + SystemErrorText(errno));
  return UndoPlayBack::Done;
}

// The inodes of the folder's entries, undo records aside.
std::vector<ino_t> FolderInodes(int dir) {
  std::vector<ino_t> inodes;
  const int again = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = again < 0 ? nullptr : ::fdopendir(again);
  if (d == nullptr) {
    if (again >= 0) ::close(again);
    return inodes;
  }
  while (const dirent* e = ::readdir(d)) {
    struct stat st {};
    if (std::strncmp(e->d_name, ".vestra-undo-", 13) != 0 &&
        ::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
      inodes.push_back(st.st_ino);
  }
  ::closedir(d);
  std::sort(inodes.begin(), inodes.end());
  return inodes;
}

// No record of a chromatogram comes near this; a larger file under a
// record's name is left as it is.
constexpr off_t kLargestLeftRecord = off_t{1} << 30;

// The record `name` of the folder `dir` (`folder` by name) whose file no
// entry of the folder has: removed when it restores nothing or its file was
// replaced under its name, kept and said once when its file has left.
void LookAtLeftRecord(int dir, const std::string& folder, const std::string& name, ino_t inode) {
  const OwnedFd rec(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (rec.get() < 0 || ::fstat(rec.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kLargestLeftRecord)
    return;
  std::vector<uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  if (!ReadAll(rec.get(), bytes.data(), bytes.size(), 0) || WriteBackUnderWay(bytes, st)) return;
  const std::string path = JoinPath(folder, name);
  // Removes the record (still the one read) and journals it with `end`.
  const auto remove = [&](const std::string& end) {
    struct stat byName {};
    if (::fstatat(dir, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) != 0 || byName.st_ino != st.st_ino ||
        ::unlinkat(dir, name.c_str(), 0) != 0)
      return;
    UndoSync(dir);
    Notice(W("Файл отката прерванной записи ") + Utf8ToCp1251(path) + end);
  };
  UndoRecord record;
  switch (ParseUndoRecord(bytes, record)) {
    case UndoParse::Damaged:
      return remove(W(" удален без восстановления: файл отката неполный или поврежден"));
    case UndoParse::OtherLayout:
      return remove(W(" удален без восстановления: файл отката сделан другой версией программы"));
    case UndoParse::Good: break;
  }
  if (!record.name.empty()) {
    struct stat now {};
    if (::fstatat(dir, record.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0) {
      if (static_cast<uint64_t>(now.st_ino) == record.old.inode) return;  // back meanwhile
      return remove(W(" удален без восстановления: хроматограмма ") + Utf8ToCp1251(record.name) +
                    W(" заменена в папке другим файлом"));
    }
  }
  // The file may exist elsewhere (moved to another folder): the record stays.
  static std::set<std::string> said;
  if (!said.insert(path).second) return;
  const std::string chrom = record.name.empty() ? W("хроматограммы") : W("хроматограммы ") + Utf8ToCp1251(record.name);
  Notice(W("Файл отката прерванной записи ") + Utf8ToCp1251(path) + W(" сохранен: ") + chrom +
         W(", к которой он относится (индексный дескриптор ") + std::to_string(inode) +
         W("), в папке нет; если ее переместили, верните ее в эту папку, и расчет восстановит ее по этому файлу"));
}

}  // namespace

std::string ChromFileProblem(const std::string& path) {
  const auto it = Problems().find(path);
  return it == Problems().end() ? std::string() : it->second;
}

void SetChromFileProblem(const std::string& path, const std::string& text) {
  if (text.empty()) {
    Problems().erase(path);
  } else {
    Problems()[path] = text;
  }
}

std::string ChromUndoNotMadeText(const std::string& folder, int error) {
  return W(": файл отката не создается в папке ") + Utf8ToCp1251(folder) + ": " + SystemErrorText(error);
}

std::function<void(const std::string& text)>& ChromUndoNotice() {
  static std::function<void(const std::string& text)> notice;
  return notice;
}

UndoPlayBack PlayBackChromUndo(int fd, const std::string& path, bool locked) {
  Problems().erase(path);
  const std::string name = ChromUndoName(fd);
  const std::string folder = ChromUndoFolder(fd, path);
  const OwnedFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat chrom {};
  if (name.empty() || dir.get() < 0 || ::fstat(fd, &chrom) != 0) return UndoPlayBack::None;
  struct stat entry {};
  if (::fstatat(dir.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return UndoPlayBack::None;
  const RecordAt at{path, JoinPath(folder, name)};
  if (std::string reason = UntrustedReason(entry, chrom); !reason.empty())
    return Refuse(at, entry.st_uid, {reason, Remedy::Untrusted, {}});
  // Only an account that may write the chromatogram puts its old image back.
  if ((::fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR)
    return Refuse(at, entry.st_uid,
                  {W("не воспроизводится: у этого пользователя нет права записи в хроматограмму"), Remedy::Writer, {}});
  const OwnedFd rec(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (rec.get() < 0 || ::fstat(rec.get(), &st) != 0) {
    if (errno == EACCES || errno == EPERM)
      return Refuse(at, entry.st_uid, {W("недоступен этому пользователю для чтения"), Remedy::Owner, {}});
    return Refuse(at, entry.st_uid, {W("не открывается для чтения: ") + SystemErrorText(errno), Remedy::Untrusted, {}});
  }
  if (std::string reason = UntrustedReason(st, chrom); !reason.empty())
    return Refuse(at, st.st_uid, {reason, Remedy::Untrusted, {}});
  std::vector<uint8_t> bytes;
  if (PlausibleSize(st, chrom)) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    if (!ReadAll(rec.get(), bytes.data(), bytes.size(), 0))
      return Refuse(at, st.st_uid, {W("не читается: ") + SystemErrorText(errno), Remedy::Untrusted, {}});
  }
  // Where the file's lock is held no write-back is under way, on any machine
  // that shares the lock; without locks the writer block decides.
  if (!locked)
    if (const std::optional<Refusal> underWay = WriteBackUnderWay(bytes, st)) return Refuse(at, st.st_uid, *underWay);
  return PlayBackRecord(fd, at, chrom, dir.get(), st, bytes);
}

void DropReplacedChromUndos(const std::string& folder, const std::set<std::string>& records,
                            std::vector<ino_t> inodes) {
  const OwnedFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat self {};
  if (records.empty() || dir.get() < 0 || ::fstat(dir.get(), &self) != 0) return;
  std::sort(inodes.begin(), inodes.end());
  bool looked = false;  // the inodes as fstat gives them (a listing's may differ)
  for (const std::string& name : records) {
    unsigned long long device = 0, inode = 0;
    int used = 0;
    if (std::sscanf(name.c_str(), ".vestra-undo-%llx-%llx%n", &device, &inode, &used) != 2 ||
        static_cast<std::size_t>(used) != name.size() || device != static_cast<unsigned long long>(self.st_dev))
      continue;
    const auto listed = [&] { return std::binary_search(inodes.begin(), inodes.end(), static_cast<ino_t>(inode)); };
    if (listed()) continue;
    if (!looked) {
      inodes = FolderInodes(dir.get());
      looked = true;
      if (listed()) continue;
    }
    LookAtLeftRecord(dir.get(), folder, name, static_cast<ino_t>(inode));
  }
}

}  // namespace vestra
