// Playing back undo records (engine/chromstore/undoplayback.h): whom a record is
// trusted from, whether its write-back may be under way, what plays it back,
// and what is said when it cannot be.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "engine/chromstore/chromlock.h"
#include "engine/chromstore/chromundo.h"
#include "engine/chromstore/commitmark.h"
#include "engine/chromstore/fileio.h"
#include "engine/chromstore/undoparty.h"
#include "engine/chromstore/undoplayback.h"
#include "engine/chromstore/undorecord.h"

namespace vestra {

namespace {

bool ReadAll(int fd, uint8_t* p, uint64_t n, uint64_t off) { return TransferAt(fd, p, n, off, ::pread); }

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The file's name in its folder as the messages show it.
std::string ChromName(const std::string& path) { return Utf8ToCp1251(BaseNameOf(path)); }

void Notice(const std::string& text) {
  if (ChromUndoNotice()) ChromUndoNotice()(text);
}

}  // namespace

namespace {

std::string SystemErrorText(int error) { return ChromSystemErrorText(error); }

std::string RemedyText(UndoRemedy remedy, const std::string& by) {
  switch (remedy) {
    case UndoRemedy::Untrusted:
      return W("ему нельзя доверять, и хроматограмма не будет прочитана, пока администратор его не проверит");
    case UndoRemedy::Writer: return W("хроматограмму восстановит по нему расчет пользователя с правом записи в нее");
    case UndoRemedy::Owner: return W("хроматограмму восстановит по нему расчет его владельца или администратора");
    case UndoRemedy::Finish: return W("хроматограмма будет прочитана после окончания этой записи");
    case UndoRemedy::FinishBy:
      return W("хроматограмма будет прочитана после окончания этой записи, но не позднее ") + by;
    case UndoRemedy::Remove:
      return W("хроматограмма цела, но запись в нее станет возможна только после того, как его удалит расчет его владельца или администратор");
    case UndoRemedy::NewerVersion:
      return W("эта версия его не воспроизводит и не удаляет, и хроматограмму восстановит по нему расчет версии, которая его сделала, или более новой");
    case UndoRemedy::Retry:
      return W("хроматограмма будет восстановлена или прочитана следующим расчетом, когда этот файл удастся прочитать");
    case UndoRemedy::PutBack:
      return W("хроматограмму восстановит по нему следующий расчет, которому удастся запись в нее");
  }
  return {};
}

// Why a record is not played back, by the call of its put-back that failed.
std::string NotPutBackText(RestoreCall call) {
  switch (call) {
    case RestoreCall::Write: return W("не воспроизведен: прежние байты не записаны в хроматограмму (pwrite)");
    case RestoreCall::Sync: return W("не воспроизведен: хроматограмма не сохранена на диске (fdatasync)");
    case RestoreCall::Stat: return W("не воспроизведен: размер хроматограммы не получен (fstat)");
    case RestoreCall::Truncate: return W("не воспроизведен: хроматограмма не возвращена к прежнему размеру (ftruncate)");
  }
  return {};
}

// Why a record stays, before it is tied to its record and owner.
struct Holding {
  std::string cause;  // Windows-1251
  UndoRemedy remedy;
  std::string by;     // FinishBy's moment
};

// What the journal says after "удален без восстановления: " of a record
// that restores nothing (Windows-1251); `name` is the file's name the
// record keeps.
std::string DropText(UndoDrop why, const std::string& name) {
  switch (why) {
    case UndoDrop::Torn: return W("файл отката неполный или поврежден");
    case UndoDrop::OldLayout: return W("файл отката сделан другой версией программы");
    case UndoDrop::OtherFile: return W("файл отката относится к другому файлу");
    case UndoDrop::WrittenSince: return W("файл хроматограммы изменен после прерванной записи");
    case UndoDrop::Replaced:
      return W("хроматограмма ") + Utf8ToCp1251(name) + W(" заменена в папке другим файлом");
    case UndoDrop::Committed: return {};
  }
  return {};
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
std::optional<Holding> WriteBackUnderWay(const std::vector<uint8_t>& bytes, const struct stat& rec) {
  UndoRecord head;
  const bool named = PeekUndoHead(bytes, head) && head.hasWriter;
  switch (named ? StateOf(head.writer, rec.st_uid) : WriterState::Unknown) {
    case WriterState::Gone:
    case WriterState::ThisProcess: return std::nullopt;
    case WriterState::Alive:
      return Holding{W("принадлежит записи, которая еще идет (процесс ") + std::to_string(head.writer.pid) + ")",
                     UndoRemedy::Finish, {}};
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
  return Holding{cause, UndoRemedy::FinishBy, MomentText(made + kUndoWriterLifetimeSeconds)};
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

// No record of a chromatogram comes near this; a larger file under a
// record's name is read no further than its layout's magic.
constexpr off_t kLargestLeftRecord = off_t{1} << 30;

// A record as met in its folder: what its name leads to, and, opened
// (never through a link), its file, its bytes and what they parse to.
struct MetRecord {
  int dir = -1;      // its folder, open while it is looked at
  std::string name;  // its name in the folder
  std::string path;  // UTF-8
  ino_t nameInode = 0;
  struct stat entry {};
  int openError = 0;  // errno of its open, or 0
  struct stat st {};
  int readError = 0;  // errno of its read, or 0
  std::vector<uint8_t> bytes;
  UndoParse parse = UndoParse::Torn;  // the bytes' layout; Good: `record` is whole
  UndoRecord record;
};

// Opens, reads and parses the record `name` of the folder `dir` (`folder`
// by name) that lies beside the file of stat `chrom` (nullptr: beside no
// known file). Nothing when the name leads nowhere.
std::optional<MetRecord> MeetRecord(int dir, const std::string& folder, const std::string& name,
                                    const struct stat* chrom) {
  MetRecord met;
  met.dir = dir;
  met.name = name;
  met.path = JoinPath(folder, name);
  met.nameInode = ChromUndoNameInode(name).value_or(0);
  if (::fstatat(dir, name.c_str(), &met.entry, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  met.st = met.entry;
  const OwnedFd open(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (open.get() < 0 || ::fstat(open.get(), &met.st) != 0) {
    met.openError = errno != 0 ? errno : EIO;
    return met;
  }
  if (!S_ISREG(met.st.st_mode)) return met;
  // A record too large for its file is read as far as its layout shows.
  const bool whole = chrom != nullptr ? PlausibleSize(met.st, *chrom) : met.st.st_size <= kLargestLeftRecord;
  const auto size = static_cast<std::size_t>(whole ? met.st.st_size : std::min<off_t>(met.st.st_size, 8));
  met.bytes.resize(size);
  if (!ReadAll(open.get(), met.bytes.data(), met.bytes.size(), 0)) {
    met.readError = errno != 0 ? errno : EIO;
    met.bytes.clear();
  }
  met.parse = ParseUndoRecord(met.bytes, met.record);
  return met;
}

// The file a record is met beside: open as `fd` (its stat `chrom`);
// `byName`: the record was found by the name it keeps, no entry of the
// folder having its inode.
struct FileBeside {
  int fd = -1;
  struct stat chrom {};
  bool byName = false;
};

// Whether the file is the one the record's write-back left, whatever its
// number: its result section (which no write-back touches) as it was, its
// size one that the write-back could have left (never shorter than before,
// never longer than the new tail made it), and the overwritten part the old
// or the new image, block for block.
bool LeftByWriteBack(const FileBeside& file, const UndoRecord& record) {
  return LeftByUndoWriteBack(file.fd, file.chrom, record);
}

// Whether the operation of the whole record `met` (beside the file `file`
// when known) was committed (engine/chromstore/commitmark.h).
ChromCommitLook OperationCommitted(const MetRecord& met, const FileBeside* file) {
  return ChromOperationCommitted(met.dir, met.name, met.st, met.record.operation,
                                 file != nullptr ? &file->chrom : nullptr);
}

// Once a record of an operation is removed: its mark, where it is spent,
// in the record's folder and in the folder the record names.
void RetireSpentMarks(const MetRecord& met) {
  const UndoRecord& record = met.record;
  if (record.operation.id.empty()) return;
  const std::string mark = ChromCommitMarkName(record.operation.id);
  RetireSpentChromCommitMark(met.dir, mark);
  if (!record.operation.markFromRecord.empty()) {
    const OwnedFd relative(
        ::openat(met.dir, record.operation.markFromRecord.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (relative.get() >= 0) RetireSpentChromCommitMark(relative.get(), mark);
  }
  const OwnedFd other(::open(record.operation.markFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (other.get() >= 0) RetireSpentChromCommitMark(other.get(), mark);
}

}  // namespace

bool LeftByUndoWriteBack(int fd, const struct stat& st, const UndoRecord& record) {
  const ChromUndoImage& image = record.old;
  const auto size = static_cast<uint64_t>(st.st_size);
  const uint64_t grownTo = image.tailOffset + std::max<uint64_t>(image.tail.size(), record.newTailLen);
  // Parsed, the offsets are far from overflowing, and the result section
  // lies within the old file.
  if (size < image.fileSize || size > std::max(image.fileSize, grownTo)) return false;
  std::vector<uint8_t> result(static_cast<std::size_t>(image.resultSize));
  return ReadAll(fd, result.data(), result.size(), image.resultOffset) &&
         ChromUndoChecksum(result.data(), result.size()) == image.resultCrc && MadeByUndoRecord(fd, record);
}

namespace {

UndoOutcome HeldBy(const MetRecord& met, uid_t owner, Holding why, UndoOutcome::Kind kind = UndoOutcome::Kind::Held) {
  UndoOutcome out;
  out.kind = kind;
  out.record = met.path;
  out.owner = owner;
  out.cause = std::move(why.cause);
  out.remedy = why.remedy;
  out.by = std::move(why.by);
  return out;
}

UndoOutcome DroppedFor(UndoDrop why) {
  UndoOutcome out;
  out.kind = UndoOutcome::Kind::Dropped;
  out.drop = why;
  return out;
}

// The play-back's decision, step by step, in the order docs/automatic-run.md
// gives it. Each step either decides (a value) or passes (nothing).
using Decision = std::optional<UndoOutcome>;

// 1. A record met by the name it keeps, beside a file that is not the one
// its write-back left, restores nothing there, whoever made it: the file
// was replaced under that name. Its write-back may still be under way on
// its own file, away from the folder now, whose lock no one here holds.
Decision ReplacedUnderItsName(const MetRecord& met, const FileBeside* file) {
  if (file == nullptr || !file->byName || met.openError != 0 || met.readError != 0 ||
      met.parse != UndoParse::Good || LeftByWriteBack(*file, met.record))
    return std::nullopt;
  if (std::optional<Holding> underWay = WriteBackUnderWay(met.bytes, met.st))
    return HeldBy(met, met.st.st_uid, std::move(*underWay));
  return DroppedFor(UndoDrop::Replaced);
}

// 2. A record is trusted (its name's entry, then the file opened) when it
// is a regular file of one name that nobody but its owner may write, of an
// owner who could write the chromatogram; and only an account that may
// write the chromatogram plays it back. With no file known, its shape alone
// is judged.
Decision NotTrusted(const MetRecord& met, const FileBeside* file, bool playsBack) {
  const struct stat* chrom = file != nullptr ? &file->chrom : nullptr;
  if (std::string reason = UntrustedFileReason(met.entry, chrom); !reason.empty())
    return HeldBy(met, met.entry.st_uid, {reason, UndoRemedy::Untrusted, {}});
  if (file != nullptr && playsBack && (::fcntl(file->fd, F_GETFL) & O_ACCMODE) != O_RDWR)
    return HeldBy(met, met.entry.st_uid,
                  {W("не воспроизводится: у этого пользователя нет права записи в хроматограмму"),
                   UndoRemedy::Writer, {}});
  if (met.openError == EACCES || met.openError == EPERM)
    return HeldBy(met, met.entry.st_uid, {W("недоступен этому пользователю для чтения"), UndoRemedy::Owner, {}});
  // A record that cannot be opened or read now (an I/O error) is looked at
  // again by the next run.
  if (met.openError != 0)
    return HeldBy(met, met.entry.st_uid,
                  {W("не открывается для чтения: ") + SystemErrorText(met.openError), UndoRemedy::Retry, {}});
  if (std::string reason = UntrustedFileReason(met.st, chrom); !reason.empty())
    return HeldBy(met, met.st.st_uid, {reason, UndoRemedy::Untrusted, {}});
  if (met.readError != 0)
    return HeldBy(met, met.st.st_uid,
                  {W("не читается: ") + SystemErrorText(met.readError), UndoRemedy::Retry, {}});
  return std::nullopt;
}

// 3. Where the file's lock is held no write-back is under way, on any
// machine that shares the lock; without locks the writer block decides.
Decision UnderWay(const MetRecord& met, bool locked) {
  if (locked) return std::nullopt;
  if (std::optional<Holding> underWay = WriteBackUnderWay(met.bytes, met.st))
    return HeldBy(met, met.st.st_uid, std::move(*underWay));
  return std::nullopt;
}

// 4. Only a whole record of a layout this version plays back restores
// anything; a later version's may hold the only copy of its file's old
// image, which only that version knows how to put back.
Decision NotWhole(const MetRecord& met) {
  switch (met.parse) {
    case UndoParse::Good: return std::nullopt;
    case UndoParse::Torn:
    case UndoParse::Damaged: return DroppedFor(UndoDrop::Torn);
    case UndoParse::OldLayout: return DroppedFor(UndoDrop::OldLayout);
    case UndoParse::NewerLayout:
      return HeldBy(met, met.st.st_uid, {W("сделан более новой версией программы"), UndoRemedy::NewerVersion, {}});
    case UndoParse::UnknownLayout:
      return HeldBy(met, met.st.st_uid, {W("имеет неизвестный формат"), UndoRemedy::Untrusted, {}});
  }
  return std::nullopt;
}

// 5. A record of a committed operation: its file holds the new image (or
// what was written since), never to be played over. Where its mark cannot
// be looked at or read, whether it was committed is not known: the record
// stays and keeps its file unread until the mark can be read.
Decision Committed(const MetRecord& met, const FileBeside* file) {
  const ChromCommitLook look = OperationCommitted(met, file);
  switch (look.state) {
    case ChromCommitLook::State::Committed: return DroppedFor(UndoDrop::Committed);
    case ChromCommitLook::State::Unknown:
      return HeldBy(met, met.st.st_uid,
                    {W("принадлежит записи, файл завершения которой ") + Utf8ToCp1251(look.mark) +
                         W(" не читается: ") + SystemErrorText(look.error),
                     UndoRemedy::Retry, {}});
    case ChromCommitLook::State::NotCommitted: break;
  }
  return std::nullopt;
}

// 6. The record must be this file's, whatever its number, and the file
// what its write-back (or an earlier play-back of it) left: so a played
// back record cuts nothing but what its own write-back added.
Decision NotThisFilesImage(const MetRecord& met, const FileBeside* file) {
  if (file == nullptr) return std::nullopt;
  if (met.record.old.inode != static_cast<uint64_t>(met.nameInode)) return DroppedFor(UndoDrop::OtherFile);
  if (!LeftByWriteBack(*file, met.record))
    return DroppedFor(file->byName ? UndoDrop::Replaced : UndoDrop::WrittenSince);
  return std::nullopt;
}

// What the record `met` means for the file `file` (nullptr: no file of the
// folder is known to be its own), before anything is done: PlayedBack when
// it is to be played back (without a file: a whole, trusted record of an
// operation not committed), Dropped with the reason when it restores
// nothing, Held with the reason when it must stay and keep its file unread.
// `locked`: the file's exclusive or shared lock is held, so no write-back
// of it is under way. `playsBack`: the record is to be played back here
// (the file must be open for writing), not merely looked at.
UndoOutcome Judge(const MetRecord& met, const FileBeside* file, bool locked, bool playsBack) {
  if (Decision d = ReplacedUnderItsName(met, file)) return *d;
  if (Decision d = NotTrusted(met, file, playsBack)) return *d;
  if (Decision d = UnderWay(met, locked)) return *d;
  if (Decision d = NotWhole(met)) return *d;
  if (Decision d = Committed(met, file)) return *d;
  if (Decision d = NotThisFilesImage(met, file)) return *d;
  UndoOutcome playBack;
  playBack.kind = UndoOutcome::Kind::PlayedBack;
  return playBack;
}

// Removes the record `name` of the folder `dir` while the name still leads
// to the record met (`rec`), and syncs the folder.
bool RemoveRecord(int dir, const std::string& name, const struct stat& rec) {
  struct stat now {};
  if (::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (now.st_ino != rec.st_ino) return false;
  if (ChromWriteBackCalls().remove(dir, name.c_str()) != 0 && errno != ENOENT) return false;
  return UndoSync(dir);
}

// Journals the removal of the record at `path`, after "удален без
// восстановления: " the reason, and `end`.
void SayDropped(const std::string& path, const UndoOutcome& dropped, const std::string& name, const std::string& end) {
  Notice(W("Файл отката прерванной записи ") + Utf8ToCp1251(path) + W(" удален без восстановления: ") +
         DropText(dropped.drop, name) + end);
}

// Puts the old image of the whole record `met` back into the file `file`,
// open read-write. Nothing when it is back; NotPutBack, naming the call that
// failed and the system's error, when it is not: the record stays.
std::optional<UndoOutcome> PutBack(const FileBeside& file, const MetRecord& met) {
  RestoreCall failed = RestoreCall::Write;
  if (RestoreChromImage(file.fd, met.record.old, &failed)) return std::nullopt;
  const int error = errno != 0 ? errno : EIO;
  return HeldBy(met, met.st.st_uid,
                {NotPutBackText(failed) + ": " + SystemErrorText(error),
                 UndoRemedy::PutBack, {}},
                UndoOutcome::Kind::NotPutBack);
}

// Removes the record `met`, played back or dropped as `meaning` says, from
// beside the chromatogram at `path`; retires its operation's spent mark and
// journals a record dropped unplayed. One that this account cannot remove
// stays (Kept). The outcome.
UndoOutcome RemoveMet(const MetRecord& met, const UndoOutcome& meaning, const std::string& path) {
  const auto kept = [&](std::string cause) {
    return HeldBy(met, met.st.st_uid, {std::move(cause), UndoRemedy::Remove, {}}, UndoOutcome::Kind::Kept);
  };
  if (std::string stuck = WhyNotRemovable(met.dir, met.st); !stuck.empty()) return kept(std::move(stuck));
  if (!RemoveRecord(met.dir, met.name, met.st)) return kept(W("не удаляется: ") + SystemErrorText(errno));
  // The mark of its operation may be spent now (committed, or one cut
  // short that committed nothing).
  RetireSpentMarks(met);
  if (meaning.kind == UndoOutcome::Kind::Dropped && meaning.drop != UndoDrop::Committed)
    SayDropped(met.path, meaning, met.record.name.empty() ? BaseNameOf(path) : met.record.name,
               W("; хроматограмма ") + ChromName(path) + W(" прочитана как есть"));
  return meaning;
}

// The name a record keeps of its file, read from its fixed part (any
// layout that keeps one), or empty.
std::string KeptName(int dir, const std::string& name) {
  const OwnedFd rec(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (rec.get() < 0 || ::fstat(rec.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  std::vector<uint8_t> head(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), kUndoHeadV5));
  UndoRecord record;
  if (!ReadAll(rec.get(), head.data(), head.size(), 0) || !PeekUndoHead(head, record)) return {};
  return record.name;
}

// The record `name` of the folder `dir` (`folder` by name) whose file no
// entry of the folder has (`inode` by its name): one that restores nothing,
// or whose file was replaced under its name, is removed and journalled; one
// that keeps the name of a file of the folder that is its own file under
// another number stays for that file's read, its name into `named`; one
// whose file has left the folder stays, said once.
void LookAtLeftRecord(int dir, const std::string& folder, const std::string& name, ino_t inode,
                      std::set<std::string>* named) {
  const std::optional<MetRecord> meeting = MeetRecord(dir, folder, name, nullptr);
  if (!meeting || meeting->openError != 0 || !S_ISREG(meeting->st.st_mode)) return;
  const MetRecord& met = *meeting;
  // The file under the name the record keeps, as it is under its shared
  // lock, tried once: a file held now is looked at by its own read.
  UndoRecord peek;
  const std::string kept = PeekUndoHead(met.bytes, peek) ? peek.name : std::string();
  const OwnedFd fd(kept.empty() ? -1 : ::openat(dir, kept.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  FileBeside file;
  file.fd = fd.get();
  file.byName = true;
  const bool found = fd.get() >= 0 && ::fstat(fd.get(), &file.chrom) == 0 && S_ISREG(file.chrom.st_mode);
  if (found && file.chrom.st_ino == inode) return;  // back meanwhile
  LockTake lock = LockTake::NoLocks;
  if (found) {
    lock = TakeChromLock(fd.get(), LOCK_SH, 0);
    if (lock == LockTake::TimedOut) {
      if (named != nullptr) named->insert(kept);
      return;
    }
  }
  // Looked at, not played back: the file is open for reading only.
  const UndoOutcome meaning = Judge(met, found ? &file : nullptr, lock == LockTake::Held, false);
  const UndoRecord& record = met.record;
  if (lock == LockTake::Held) ::flock(fd.get(), LOCK_UN);
  switch (meaning.kind) {
    case UndoOutcome::Kind::Dropped:
      if (!WhyNotRemovable(dir, met.st).empty() || !RemoveRecord(dir, name, met.st)) return;
      RetireSpentMarks(met);
      if (meaning.drop != UndoDrop::Committed) SayDropped(met.path, meaning, kept, {});
      return;
    case UndoOutcome::Kind::PlayedBack:
      if (found) break;
      {
        // The file may exist elsewhere (moved to another folder): the record stays.
        static std::set<std::string> said;
        if (!said.insert(met.path).second) return;
        const std::string chrom =
            record.name.empty() ? W("хроматограммы") : W("хроматограммы ") + Utf8ToCp1251(record.name);
        Notice(W("Файл отката прерванной записи ") + Utf8ToCp1251(met.path) + W(" сохранен: ") + chrom +
               W(", к которой он относится (индексный дескриптор ") + std::to_string(inode) +
               W("), в папке нет; если ее переместили, верните ее в эту папку, и расчет восстановит ее по этому файлу"));
      }
      return;
    default: break;
  }
  // Its own file under another number, or one it keeps unread: that file's
  // read plays it back or says why not.
  if (found && named != nullptr) named->insert(kept);
}

}  // namespace

std::string UndoOutcomeText(const UndoOutcome& outcome) {
  if ((outcome.kind != UndoOutcome::Kind::Kept && outcome.kind != UndoOutcome::Kind::Held &&
       outcome.kind != UndoOutcome::Kind::NotPutBack) ||
      outcome.record.empty())
    return {};
  return W("файл отката прерванной записи ") + Utf8ToCp1251(outcome.record) + W(" (владелец ") +
         Utf8ToCp1251(AccountName(outcome.owner)) + ") " + outcome.cause + ": " +
         RemedyText(outcome.remedy, outcome.by);
}

namespace {

// The listings kept while a ChromListingScope lives, by folder.
struct ListingCache {
  std::mutex lock;
  int scopes = 0;
  std::map<std::pair<dev_t, ino_t>, std::shared_ptr<const ChromFolderList>> folders;
};
ListingCache& Listings() {
  static ListingCache cache;
  return cache;
}

// Whether the listing's numbers are those a stat gives its files, told by
// the first entry that can be looked at: a file other than a record where
// there is one (a record is made by a write-back, a chromatogram by the
// data system), else a record.
bool ListedNumbersAreStats(int dir, const ChromFolderList& list) {
  for (const bool record : {false, true})
    for (const ChromFolderEntry& e : list.entries) {
      if (e.name == "." || e.name == ".." || IsChromUndoName(e.name) != record) continue;
      if (!record && e.type != DT_REG && e.type != DT_UNKNOWN) continue;
      struct stat st {};
      if (::fstatat(dir, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return st.st_ino == e.inode;
    }
  return true;
}

// A record is named by its file's number as fstat gives it, while some file
// systems (FUSE mounts, overlays) give a listing's entries other numbers.
// Where the listing holds records, one entry's listed number is compared
// with its stat's, once per listing; where they differ, every entry's
// number is taken from a stat of it (0 for one that is gone), so that the
// records and the files are matched in one numbering. A folder without
// records costs nothing more.
void TakeNumbersFromStat(int dir, ChromFolderList& list) {
  if (list.records.empty() || ListedNumbersAreStats(dir, list)) return;
  for (ChromFolderEntry& e : list.entries) {
    struct stat st {};
    e.inode = ::fstatat(dir, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_ino : 0;
  }
}

std::shared_ptr<ChromFolderList> ReadFolderList(int dir) {
  auto list = std::make_shared<ChromFolderList>();
  ::clock_gettime(CLOCK_REALTIME, &list->listedAt);
  const int again = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = again < 0 ? nullptr : ::fdopendir(again);
  if (d == nullptr) {
    if (again >= 0) ::close(again);
    return nullptr;
  }
  std::vector<std::string> marks;
  while (const dirent* e = ::readdir(d)) {
    list->entries.push_back({e->d_name, static_cast<ino_t>(e->d_ino), e->d_type});
    if (IsChromUndoName(e->d_name)) list->records.insert(e->d_name);
    if (IsChromCommitMarkName(e->d_name)) marks.emplace_back(e->d_name);
  }
  ::closedir(d);
  // The commit marks no record of which is left (a write-back cut off
  // between its last record's removal and its mark's).
  for (const std::string& mark : marks) RetireSpentChromCommitMark(dir, mark);
  TakeNumbersFromStat(dir, *list);
  return list;
}

// Whether the file of the number `inode`, as the listing `list` of the
// folder `dir` shows it, is the one the write-back of `record` left (a file
// held by another program now counts as one: it is not judged here).
bool NumberedFileIsOwn(int dir, const ChromFolderList& list, ino_t inode, const UndoRecord& record) {
  for (const ChromFolderEntry& e : list.entries) {
    if (e.inode != inode || IsChromUndoName(e.name)) continue;
    const OwnedFd fd(::openat(dir, e.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    FileBeside file;
    file.fd = fd.get();
    if (fd.get() < 0 || ::fstat(fd.get(), &file.chrom) != 0 || !S_ISREG(file.chrom.st_mode) ||
        file.chrom.st_ino != inode)
      continue;
    const LockTake lock = TakeChromLock(fd.get(), LOCK_SH, 0);
    if (lock == LockTake::TimedOut) return true;
    const bool own = LeftByWriteBack(file, record);
    if (lock == LockTake::Held) ::flock(fd.get(), LOCK_UN);
    if (own) return true;
  }
  return false;
}

// The whole record `name` of the folder `dir`, read beside the file of stat
// `chrom`; nothing when it is no whole record of a played layout.
std::optional<UndoRecord> WholeRecord(int dir, const std::string& name, const struct stat& chrom) {
  std::optional<MetRecord> met = MeetRecord(dir, {}, name, &chrom);
  if (!met || met->openError != 0 || met->readError != 0 || !S_ISREG(met->st.st_mode) ||
      met->parse != UndoParse::Good)
    return std::nullopt;
  return std::move(met->record);
}

}  // namespace

std::shared_ptr<const ChromFolderList> ListUndoFolder(int dir) {
  struct stat folder {};
  if (::fstat(dir, &folder) != 0) return nullptr;
  const std::pair<dev_t, ino_t> key{folder.st_dev, folder.st_ino};
  ListingCache& cache = Listings();
  bool kept = false;
  {
    const std::lock_guard<std::mutex> guard(cache.lock);
    kept = cache.scopes > 0;
    if (const auto found = cache.folders.find(key); kept && found != cache.folders.end()) return found->second;
  }
  std::shared_ptr<const ChromFolderList> list = ReadFolderList(dir);
  if (!kept) return list;
  const std::lock_guard<std::mutex> guard(cache.lock);
  if (list != nullptr && cache.scopes > 0) cache.folders.emplace(key, list);
  return list;
}

ChromListingScope::ChromListingScope() {
  const std::lock_guard<std::mutex> guard(Listings().lock);
  ++Listings().scopes;
}

ChromListingScope::~ChromListingScope() {
  const std::lock_guard<std::mutex> guard(Listings().lock);
  if (--Listings().scopes == 0) Listings().folders.clear();
}

std::string FindChromUndo(int dir, int fd, const struct stat& file, const std::string& entry) {
  FileBeside self;
  self.fd = fd;
  self.chrom = file;
  // Whether the file's bytes are what the record's write-back left.
  const auto matches = [&](const std::string& name) {
    if (fd < 0) return false;
    const std::optional<UndoRecord> record = WholeRecord(dir, name, file);
    return record && LeftByWriteBack(self, *record);
  };
  // A record of the file's number is its own unless it keeps another name
  // and the file's bytes are not its write-back's.
  const auto ownByNumber = [&](const std::string& name) {
    const std::string kept = KeptName(dir, name);
    return kept.empty() || kept == entry || matches(name);
  };
  const std::string own = ChromUndoName(file.st_ino);
  struct stat st {};
  if (::fstatat(dir, own.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && ownByNumber(own)) return own;
  const std::shared_ptr<const ChromFolderList> list = ListUndoFolder(dir);
  if (list == nullptr) return {};
  // A name of the versions before, of whatever device the file system had.
  std::vector<std::string> named;
  for (const std::string& name : list->records) {
    const std::optional<ino_t> inode = ChromUndoNameInode(name);
    if (!inode || name == own || ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (*inode == file.st_ino) {
      if (ownByNumber(name)) return name;
    } else if (!entry.empty() && KeptName(dir, name) == entry) {
      named.push_back(name);
    }
  }
  // A record that keeps the file's name: the file's own when its bytes
  // match; otherwise the file of its number's when that one's match; else
  // no file of the folder is its own, and the file replaced it under the name.
  for (const std::string& name : named)
    if (matches(name)) return name;
  for (const std::string& name : named) {
    const std::optional<UndoRecord> record = WholeRecord(dir, name, file);
    if (!record || !NumberedFileIsOwn(dir, *list, *ChromUndoNameInode(name), *record)) return name;
  }
  return {};
}

// The steps, in the order docs/automatic-run.md ("The play-back's steps")
// gives them: find the record, meet it, judge it, put the old image back,
// remove the record.
UndoOutcome PlayBackChromUndo(int fd, const std::string& path, bool locked) {
  std::string entry;
  const std::string folder = ChromUndoFolder(fd, path, &entry);
  const OwnedFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  FileBeside file;
  file.fd = fd;
  if (dir.get() < 0 || ::fstat(fd, &file.chrom) != 0) return {};
  const std::string name = FindChromUndo(dir.get(), fd, file.chrom, entry);
  if (name.empty()) return {};
  file.byName = ChromUndoNameInode(name) != file.chrom.st_ino;
  const std::optional<MetRecord> met = MeetRecord(dir.get(), folder, name, &file.chrom);
  if (!met) return {};
  const UndoOutcome meaning = Judge(*met, &file, locked, true);
  if (meaning.kind != UndoOutcome::Kind::PlayedBack && meaning.kind != UndoOutcome::Kind::Dropped) return meaning;
  if (meaning.kind == UndoOutcome::Kind::PlayedBack)
    if (std::optional<UndoOutcome> notPutBack = PutBack(file, *met)) return *notPutBack;
  return RemoveMet(*met, meaning, path);
}

void DropReplacedChromUndos(const std::string& folder, const std::set<std::string>& records,
                            std::vector<ino_t> inodes, std::set<std::string>* named) {
  const OwnedFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (records.empty() || dir.get() < 0) return;
  std::sort(inodes.begin(), inodes.end());
  for (const std::string& name : records) {
    const std::optional<ino_t> inode = ChromUndoNameInode(name);
    if (!inode) continue;
    if (!std::binary_search(inodes.begin(), inodes.end(), *inode)) {
      LookAtLeftRecord(dir.get(), folder, name, *inode, named);
      continue;
    }
    // Another file may carry its number (the folder copied onto a file
    // system that numbered its files anew): the file of the name it keeps
    // looks for it too.
    if (named != nullptr)
      if (std::string kept = KeptName(dir.get(), name); !kept.empty()) named->insert(std::move(kept));
  }
}

}  // namespace vestra
