// The write-back transaction (engine/chromstore/chromwrite.h) and the steps of one
// file's write-back that it takes each file through.
#include "engine/chromstore/chromwrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "common/atomicfile.h"
#include "common/cp1251.h"
#include "common/regularfile.h"
#include "engine/chromstore/chrominternal.h"
#include "engine/chromstore/chromundo.h"
#include "engine/chromstore/commitmark.h"
#include "engine/chromstore/fileio.h"

namespace vestra {

namespace {

bool ReadAt(int fd, void* buf, uint64_t n, uint64_t off) {
  return TransferAt(fd, static_cast<uint8_t*>(buf), n, off, pread);
}

bool WriteAt(int fd, const std::vector<uint8_t>& buf, uint64_t off) {
  return TransferAt(fd, buf.data(), buf.size(), off, ChromWriteBackCalls().write);
}

// Whether the file holds `bytes` at `off`.
bool Holds(int fd, const std::vector<uint8_t>& bytes, uint64_t off) {
  std::vector<uint8_t> now(bytes.size());
  return ReadAt(fd, now.data(), now.size(), off) && now == bytes;
}

// A write past the file-size limit must fail with EFBIG, not kill the run
// between two steps of a write-back.
void IgnoreFileSizeSignal() {
  struct sigaction old {};
  if (sigaction(SIGXFSZ, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGXFSZ, &ign, nullptr);
  }
}

template <typename T>
bool Differs(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) != 0;
}

// A failed call on a file, with the system's cause.
ChromWriteOutcome CallFailed(int error) { return FailedOutcome(ChromSystemErrorText(error)); }

// What a committed write left behind: its record, which the system would
// not remove, said after the words "файл отката" (Windows-1251).
std::string LeftBehindRest(const std::string& record, int error) {
  return Utf8ToCp1251(record) + W(" не удален: ") + ChromSystemErrorText(error) +
         W("; запись завершена, и он не будет воспроизведен");
}

// The folder (absolute, links resolved) of the record of the file open as
// `fd` by `path`: where the operation's commit mark is made.
std::string MarkFolderOf(int fd, const std::string& path) {
  const std::string folder = ChromUndoFolder(fd, path);
  char* real = ::realpath(folder.c_str(), nullptr);
  if (real == nullptr) return folder;
  std::string resolved(real);
  std::free(real);
  return resolved;
}

}  // namespace

// ---- One file's write-back ----

void TChromFile::TakeOwnedChanges(TChromFile& fresh, bool withProtocol) const {
  const INFORM_CHROM& mine = *header_;
  const INFORM_CHROM& before = *asRead_;
  INFORM_CHROM& now = *fresh.header_;
  if (withProtocol) {
    fresh.SetProtocol(std::string_view(reinterpret_cast<const char*>(protocol_.data()), protocol_.size()));
    now.bResultNegative = mine.bResultNegative;
    now.bCalculated = mine.bCalculated;
  }
  if (Differs(mine.szParallel1, before.szParallel1)) std::memcpy(now.szParallel1, mine.szParallel1, sizeof now.szParallel1);
  if (Differs(mine.szParallel2, before.szParallel2)) std::memcpy(now.szParallel2, mine.szParallel2, sizeof now.szParallel2);
  for (int d = 0; d < kChromExtraCount; ++d) {
    const double value = mine.dExtraConc[d];
    const double old = before.dExtraConc[d];
    if (Differs(value, old)) now.dExtraConc[d] = value;
  }
}

ChromWriteOutcome TChromFile::Write(bool onlyWithProtocol) {
  if (!header_) return WriteOutcome(ChromWriteOutcome::Kind::Unchanged);
  if (onlyWithProtocol && header_->iProtocolSize == 0) return WriteOutcome(ChromWriteOutcome::Kind::Unchanged);
  if (header_->iProtocolSize < 0 || static_cast<uint64_t>(header_->iProtocolSize) != protocol_.size())
    return FailedOutcome();
  // Into the file this image was read from, through the one transaction.
  const auto change = [&](TChromFile& fresh) {
    TakeOwnedChanges(fresh, onlyWithProtocol);
    return true;
  };
  ChromWriteOutcome result = WriteChromFiles({ChromFileChange{path_, change, fd_}}).each.front();
  // The image now holds what was written as its new reading.
  if (result.Written()) *asRead_ = *header_;
  return result;
}

ChromWriteOutcome TChromFile::UpdateFile(const std::string& path, const std::function<bool(TChromFile&)>& change) {
  return WriteChromFiles({ChromFileChange{path, change}}).each.front();
}

ChromWriteOutcome StoreChromProtocol(const std::string& path, std::string_view rtf,
                                     const std::function<bool(INFORM_CHROM&)>& fields) {
  return TChromFile::UpdateFile(path, [&](TChromFile& file) {
    if (!fields(file.Header())) return false;
    file.SetProtocol(rtf);
    return true;
  });
}

ChromWriteOutcome TChromFile::CheckUnderLock(int fd, const std::string& path, bool lockHeld,
                                             const std::function<bool(TChromFile&)>& change, bool& write) {
  write = false;
  fd_ = fd;
  const UndoOutcome undo = PlayBackChromUndo(fd, path, lockHeld);
  // A record that stays makes the write-back fail, naming it: one this
  // process cannot play back, or one it cannot remove (no write-back begins
  // while a record that cannot be removed lies beside the file).
  if (undo.kind == UndoOutcome::Kind::Held || undo.kind == UndoOutcome::Kind::Kept)
    return HeldOutcome(RecordHold(undo));
  const bool loaded = undo.FileMayBeRead() && Load();
  // Right before it writes, under the lock: a file under the name that is
  // not the one the run read there, or that another run or the data system
  // wrote since, or that cannot be read now, is not the run's to write; nor
  // is a file the run never read, or could not read whole.
  switch (CheckRunRead(path, fd, loaded ? &reading_ : nullptr)) {
    case RunCheck::NotRead:
      return WriteOutcome(ChromWriteOutcome::Kind::NotRead);
    case RunCheck::Changed:
      return WriteOutcome(ChromWriteOutcome::Kind::Changed);
    case RunCheck::NoRun:
      if (!loaded) return WriteOutcome(ChromWriteOutcome::Kind::Unreadable);
      break;
    case RunCheck::AsRead:
      break;
  }
  path_ = path;
  if (!change(*this)) return WriteOutcome(ChromWriteOutcome::Kind::Unchanged);
  write = true;
  return WriteOutcome(ChromWriteOutcome::Kind::Written);
}

bool TChromFile::StillAsRead() const {
  TChromFile now;
  now.fd_ = fd_;
  const bool loaded = now.Load();
  const RunCheck check = CheckRunRead(path_, fd_, loaded ? &now.reading_ : nullptr);
  now.fd_ = -1;
  return check != RunCheck::Changed;
}

ChromWriteOutcome TChromFile::KeepOldImage(const ChromUndoOperation& operation) {
  pending_.reset();
  INFORM_CHROM& h = *header_;
  // The header written must describe the file: its sizes must still be those
  // read, with the protocol size of the protocol buffer.
  ChromSections now;
  if (h.iProtocolSize < 0 || static_cast<uint64_t>(h.iProtocolSize) != protocol_.size() ||
      !ComputeChromSections(h, now) || now.ResultOffset() != sections_.ResultOffset() ||
      now.resultSize != sections_.resultSize || now.TablesSize() != sections_.TablesSize())
    return FailedOutcome();
  // The new image is built in memory first, the old one read from the file
  // for the undo record.
  auto pending = std::make_unique<PendingImage>();
  pending->tail = BuildTail();
  const std::vector<uint8_t>& tail = pending->tail;
  pending->head.resize(static_cast<std::size_t>(std::min<uint64_t>(sections_.headerSize, sizeof(INFORM_CHROM))));
  std::memcpy(pending->head.data(), &h, pending->head.size());
  struct stat st {};
  if (fstat(fd_, &st) != 0) return CallFailed(errno);
  ChromUndoImage& old = pending->old;
  old.device = static_cast<uint64_t>(st.st_dev);
  old.inode = static_cast<uint64_t>(st.st_ino);
  old.fileSize = static_cast<uint64_t>(st.st_size);
  old.resultOffset = sections_.ResultOffset();
  old.resultSize = sections_.resultSize;
  old.resultCrc = ChromUndoChecksum(result_.data(), result_.size());
  old.tailOffset = sections_.ProtocolOffset();
  old.header.resize(pending->head.size());
  // The old tail, and what a longer new tail overwrites of the old file.
  const uint64_t oldEnd = std::max(sections_.EndOffset(), std::min(old.tailOffset + tail.size(), old.fileSize));
  old.tail.resize(static_cast<std::size_t>(oldEnd - old.tailOffset));
  if (!ReadAt(fd_, old.header.data(), old.header.size(), 0) ||
      !ReadAt(fd_, old.tail.data(), old.tail.size(), old.tailOffset))
    return FailedOutcome();
  pending->newEnd = old.tailOffset + tail.size();
  if (!WriteChromUndo(fd_, path_, old, pending->head, tail, operation, &pending->record)) {
    const int error = errno;
    // The record's name taken by another writer's record: another run is
    // writing the file (a file system without locks).
    if (error == EEXIST) return WriteOutcome(ChromWriteOutcome::Kind::Changed);
    return FailedOutcome(ChromUndoNotMadeText(ChromUndoFolder(fd_, path_), error));
  }
  pending_ = std::move(pending);
  return WriteOutcome(ChromWriteOutcome::Kind::Written);
}

bool TChromFile::HoldsNewImage() const {
  return pending_ && Holds(fd_, pending_->head, 0) && Holds(fd_, pending_->tail, pending_->old.tailOffset);
}

bool TChromFile::RecordStands() const { return pending_ && OwnChromUndoStands(fd_, path_, pending_->record); }

std::string TChromFile::RecordPath() const { return ChromUndoPath(fd_, path_); }

ChromWriteOutcome TChromFile::WriteNewImage() {
  PendingImage& p = *pending_;
  const ChromUndoImage& old = p.old;
  // Where there are no locks, a writer stopped for longer than a write-back
  // can last may find its record played back by another process meanwhile,
  // and the file written since: so the record is asked for right before the
  // file is overwritten, and again once a failure is met.
  const auto failed = [&](ChromWriteOutcome failure) {
    return RecordStands() ? failure : WriteOutcome(ChromWriteOutcome::Kind::Overtaken);
  };
  if (!RecordStands()) return WriteOutcome(ChromWriteOutcome::Kind::Overtaken);
  p.touched = true;
  // The new size is reserved while the file is whole: a full disk or the
  // file-size limit fails here, not in the middle of the new tail.
  const auto grow = static_cast<off_t>(p.newEnd > old.fileSize ? p.newEnd - old.fileSize : 0);
  if (grow > 0 && ChromWriteBackCalls().reserve(fd_, static_cast<off_t>(old.fileSize), grow) != 0)
    return failed(CallFailed(errno));
  // Asked again after the reservation (a longer file left to the process
  // that played the record back is harmless).
  if (!RecordStands()) return WriteOutcome(ChromWriteOutcome::Kind::Overtaken);
  if (!WriteAt(fd_, p.tail, old.tailOffset) || !WriteAt(fd_, p.head, 0) || !UndoSync(fd_))
    return failed(CallFailed(errno));
  // Only the file as written, under this write-back's own record, is a
  // written file. On a file system without locks another process may have
  // played the record back or written the file meanwhile.
  if (!Holds(fd_, p.head, 0) || !Holds(fd_, p.tail, old.tailOffset))
    return failed(WriteOutcome(ChromWriteOutcome::Kind::Changed));
  return WriteOutcome(ChromWriteOutcome::Kind::Written);
}

ChromWriteOutcome TChromFile::PutBackImage() {
  const std::unique_ptr<PendingImage> p = std::move(pending_);
  if (!p || !p->record.Made()) return WriteOutcome(ChromWriteOutcome::Kind::Unchanged);
  // Once another process has played the record back (a file system
  // without locks), that process's file is the file: nothing of it is
  // overwritten, not even with the old image.
  if (!OwnChromUndoStands(fd_, path_, p->record)) {
    if (!p->touched) return WriteOutcome(ChromWriteOutcome::Kind::Unchanged);
    ChromWriteOutcome overtaken = WriteOutcome(ChromWriteOutcome::Kind::Overtaken);
    overtaken.imageWritten = Holds(fd_, p->head, 0) && Holds(fd_, p->tail, p->old.tailOffset);
    return overtaken;
  }
  if (p->touched) {
    // Nor is anything written over bytes this write-back did not write or
    // read: a file that holds, block for block, neither its old nor its new
    // image was written by another program meanwhile, and keeps that.
    if (!OwnChromUndoImageInFile(fd_, p->record)) {
      RemoveOwnChromUndo(fd_, path_, p->record);
      return WriteOutcome(ChromWriteOutcome::Kind::Foreign);
    }
    // An old image that cannot be written stays in the record, which the
    // next open plays back.
    if (!RestoreChromImage(fd_, p->old)) return CallFailed(errno);
  }
  RemoveOwnChromUndo(fd_, path_, p->record);
  return WriteOutcome(ChromWriteOutcome::Kind::Unchanged);
}

void TChromFile::TakeNewImage() {
  sections_.protocolSize = protocol_.size();
  // What a read of the file now gives: the header as written, zero beyond.
  INFORM_CHROM& h = *header_;
  const std::size_t headerBytes = pending_->head.size();
  std::memset(reinterpret_cast<uint8_t*>(&h) + headerBytes, 0, sizeof h - headerBytes);
  struct stat st {};
  reading_ = ReadingOf(fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size)
                                            : std::max(pending_->old.fileSize, pending_->newEnd),
                       HeaderSum(h));
  if (const auto id = FileIdOf(fd_)) NoteRunWrite(path_, *id, reading_);
}

UndoRemoval TChromFile::RemoveRecord() {
  return pending_ ? RemoveOwnChromUndo(fd_, path_, pending_->record) : UndoRemoval::NotOwn;
}

// ---- The transaction ----

class ChromWriteTransaction {
 public:
  explicit ChromWriteTransaction(const std::vector<ChromFileChange>& files);
  ~ChromWriteTransaction();
  ChromWriteTransaction(const ChromWriteTransaction&) = delete;
  ChromWriteTransaction& operator=(const ChromWriteTransaction&) = delete;

  ChromFilesWrite Run();

 private:
  struct Entry {
    int fd = -1;
    std::pair<dev_t, ino_t> id{};
    std::unique_ptr<FileLock> lock;
    TChromFile fresh;
    bool write = false;
  };

  void Open();
  void LockAll();
  void CheckAll();
  bool KeepOldImages();
  bool WriteNewImages();
  bool Commit();
  void CleanUp();
  void PutBackAll();

  bool Stopped() const { return result_.stoppedAt >= 0; }
  void Stop(std::size_t i, ChromWriteOutcome outcome);

  const std::vector<ChromFileChange>& files_;
  std::vector<Entry> entries_;
  std::vector<std::size_t> toWrite_;  // the files to write, in the operation's order
  ChromUndoOperation operation_;
  ChromFilesWrite result_;
};

ChromWriteTransaction::ChromWriteTransaction(const std::vector<ChromFileChange>& files)
    : files_(files), entries_(files.size()) {
  result_.outcome.kind = ChromWriteOutcome::Kind::Unchanged;
  result_.each.assign(files.size(), WriteOutcome(ChromWriteOutcome::Kind::Unchanged));
}

ChromWriteTransaction::~ChromWriteTransaction() {
  for (Entry& e : entries_) {
    e.fresh.fd_ = -1;  // the entry's descriptor, closed below
    e.fresh.Free();
    e.lock.reset();
    if (e.fd >= 0) close(e.fd);
  }
}

ChromFilesWrite ChromWriteTransaction::Run() {
  Open();
  if (!Stopped()) LockAll();
  if (!Stopped()) CheckAll();
  if (Stopped() || toWrite_.empty()) return result_;
  IgnoreFileSizeSignal();
  if (KeepOldImages() && WriteNewImages() && Commit())
    CleanUp();
  else
    PutBackAll();
  return result_;
}

void ChromWriteTransaction::Stop(std::size_t i, ChromWriteOutcome outcome) {
  result_.each[i] = outcome;
  result_.outcome = std::move(outcome);
  result_.stoppedAt = static_cast<int>(i);
}

// Each file is opened by the name the run read it under (or through the
// descriptor its image was read from). One that is no longer there, or no
// regular file now, is changed when the run read it.
void ChromWriteTransaction::Open() {
  for (std::size_t i = 0; i < files_.size() && !Stopped(); ++i) {
    Entry& e = entries_[i];
    e.fd = files_[i].fd >= 0 ? fcntl(files_[i].fd, F_DUPFD_CLOEXEC, 0) : OpenRegularFile(files_[i].path, O_RDWR);
    const auto id = e.fd >= 0 ? FileIdOf(e.fd) : std::nullopt;
    if (id) {
      e.id = *id;
      continue;
    }
    if (e.fd >= 0) close(e.fd);
    e.fd = -1;
    switch (CheckRunRead(files_[i].path, -1, nullptr)) {
      case RunCheck::Changed:
        Stop(i, WriteOutcome(ChromWriteOutcome::Kind::Changed));
        break;
      case RunCheck::NotRead:
        result_.each[i] = WriteOutcome(ChromWriteOutcome::Kind::NotRead);
        break;
      default:
        result_.each[i] = WriteOutcome(ChromWriteOutcome::Kind::Unreadable);
        break;
    }
  }
}

// The exclusive locks of all the files, taken in the order of their device
// and inode numbers, which every process follows: two operations on
// overlapping files never wait for each other. A file held past the run's
// bound stops the operation.
void ChromWriteTransaction::LockAll() {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].fd >= 0) order.push_back(i);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return entries_[a].id < entries_[b].id; });
  for (std::size_t k = 0; k < order.size() && !Stopped(); ++k) {
    Entry& e = entries_[order[k]];
    // A file under two names is locked once: a second lock of its own
    // would wait for the first.
    if (k > 0 && entries_[order[k - 1]].id == e.id) continue;
    e.lock = std::make_unique<FileLock>(e.fd, files_[order[k]].path, LOCK_EX);
    if (e.lock->TimedOut()) Stop(order[k], HeldOutcome(e.lock->Busy()));
  }
}

// Every file is checked before any is touched.
void ChromWriteTransaction::CheckAll() {
  for (std::size_t i = 0; i < files_.size() && !Stopped(); ++i) {
    Entry& e = entries_[i];
    if (e.fd < 0) continue;
    const bool lockHeld = e.lock != nullptr ? e.lock->Held() : true;
    const ChromWriteOutcome checked = e.fresh.CheckUnderLock(e.fd, files_[i].path, lockHeld, files_[i].change, e.write);
    using Kind = ChromWriteOutcome::Kind;
    if (checked.kind == Kind::Held || checked.kind == Kind::Changed)
      Stop(i, checked);
    else if (e.write)
      toWrite_.push_back(i);
    else
      result_.each[i] = checked;
  }
}

// Every file's old image goes into its undo record, synced with its folder,
// before the first file is touched: a kill from here to the commit leaves
// records that the next open of each file plays back.
bool ChromWriteTransaction::KeepOldImages() {
  const std::size_t first = toWrite_.front();
  operation_.id = NewChromOperationId();
  operation_.markFolder = MarkFolderOf(entries_[first].fd, files_[first].path);
  for (const std::size_t i : toWrite_) {
    const ChromWriteOutcome kept = entries_[i].fresh.KeepOldImage(operation_);
    if (!kept.Written()) {
      Stop(i, kept);
      return false;
    }
  }
  return true;
}

// Each new image goes in and is synced. Each file is looked at once more
// right before: where no lock keeps other writers out, another run may have
// written it meanwhile. Then a rename, which takes no lock, must not have
// put another file under any name.
bool ChromWriteTransaction::WriteNewImages() {
  for (const std::size_t i : toWrite_) {
    TChromFile& file = entries_[i].fresh;
    if (!file.StillAsRead()) {
      Stop(i, WriteOutcome(ChromWriteOutcome::Kind::Changed));
      return false;
    }
    const ChromWriteOutcome written = file.WriteNewImage();
    if (!written.Written()) {
      Stop(i, written);
      return false;
    }
  }
  for (const std::size_t i : toWrite_) {
    struct stat named {};
    if (::stat(files_[i].path.c_str(), &named) != 0 || std::make_pair(named.st_dev, named.st_ino) != entries_[i].id) {
      Stop(i, WriteOutcome(ChromWriteOutcome::Kind::Changed));
      return false;
    }
  }
  return true;
}

// The one commit point: every record still this operation's, then its mark
// made and synced with its folder. A mark that was made but could not be
// made durable, and cannot be removed either, stands: every new image is
// in and synced, so the operation is committed.
bool ChromWriteTransaction::Commit() {
  for (const std::size_t i : toWrite_)
    if (!entries_[i].fresh.RecordStands()) {
      // Played back by another process once this image was in, or in the
      // gap before it went in: then the file holds this run's image.
      ChromWriteOutcome overtaken = WriteOutcome(ChromWriteOutcome::Kind::Overtaken);
      overtaken.imageWritten = entries_[i].fresh.HoldsNewImage();
      Stop(i, overtaken);
      return false;
    }
  bool stays = false;
  std::vector<std::string> records;
  for (const std::size_t i : toWrite_) records.push_back(entries_[i].fresh.RecordPath());
  if (MakeChromCommitMark(operation_, records, stays) || stays) return true;
  Stop(toWrite_.front(), FailedOutcome(ChromCommitMarkNotMadeText(operation_.markFolder, errno)));
  return false;
}

namespace {

// Whether a record's path leads to an entry, or cannot be looked at.
bool RecordNameTaken(const std::string& record) {
  struct stat st {};
  return record.empty() || ::lstat(record.c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace

// Committed: every file holds its new image, which the run's reading of it
// becomes. The records go, then the mark, only once no record of the
// operation can come back. A record that stays is a committed one (never
// played back): the write says so, and the journal.
void ChromWriteTransaction::CleanUp() {
  bool allRemoved = true;
  std::string leftBehind;
  for (const std::size_t i : toWrite_) {
    TChromFile& file = entries_[i].fresh;
    file.TakeNewImage();
    ChromWriteOutcome written = WriteOutcome(ChromWriteOutcome::Kind::Written);
    const std::string record = file.RecordPath();
    switch (file.RemoveRecord()) {
      case UndoRemoval::Removed:
        break;
      case UndoRemoval::NotOwn:
        // Not told to be this operation's: where the record's name still
        // leads somewhere (or cannot be looked at), the mark stays, so that
        // a committed record is never played back.
        if (RecordNameTaken(record)) allRemoved = false;
        break;
      case UndoRemoval::Unsynced:
        allRemoved = false;
        break;
      case UndoRemoval::Failed: {
        allRemoved = false;
        const std::string rest = LeftBehindRest(record, errno);
        written.leftBehind = W("файл отката ") + rest;
        if (ChromUndoNotice())
          ChromUndoNotice()(W("Хроматограмма ") + Utf8ToCp1251(files_[i].path) + W(" записана; файл отката ") + rest);
        if (leftBehind.empty()) leftBehind = written.leftBehind;
        break;
      }
    }
    result_.each[i] = written;
  }
  if (allRemoved) RemoveChromCommitMark(operation_);
  result_.outcome = WriteOutcome(ChromWriteOutcome::Kind::Written);
  result_.outcome.leftBehind = leftBehind;
}

// Before the commit point: every old image goes back (the last written
// first), and no file of the operation keeps its new one.
void ChromWriteTransaction::PutBackAll() {
  result_.undone = true;
  for (auto k = toWrite_.size(); k-- > 0;) {
    const std::size_t i = toWrite_[k];
    const ChromWriteOutcome back = entries_[i].fresh.PutBackImage();
    if (static_cast<int>(i) == result_.stoppedAt) result_.stoppedAsRead = back.kind == ChromWriteOutcome::Kind::Unchanged;
    // The stopping file keeps its cause, unless it now holds another
    // program's bytes, or this run's image that it could not take back.
    if (static_cast<int>(i) != result_.stoppedAt || back.kind == ChromWriteOutcome::Kind::Foreign ||
        back.imageWritten)
      result_.each[i] = back;
  }
}

ChromFilesWrite WriteChromFiles(const std::vector<ChromFileChange>& files) {
  ChromWriteTransaction transaction(files);
  return transaction.Run();
}

// ---- What a write says ----

std::string ChromWriteOutcome::Text() const {
  switch (kind) {
    case Kind::Held:
      return hold.Text();
    // Each cause one whole literal, as the README and the help quote it.
    case Kind::Overtaken:
      if (imageWritten)
        return W("файл отката воспроизведен другим расчетом, пока эта запись была приостановлена; в хроматограмме записан результат этого расчета");
      return W("файл отката воспроизведен другим расчетом, пока эта запись была приостановлена; хроматограмма оставлена такой, какой ее оставил тот расчет");
    case Kind::Changed:
      return W("хроматограмма изменена другой программой во время расчета");
    case Kind::NotRead:
      return W("хроматограмма не прочитана этим расчетом под этим именем");
    case Kind::Foreign:
      return W("хроматограмма оставлена такой, какой ее записала другая программа во время этой записи");
    case Kind::Failed:
      return cause;
    case Kind::Written:
      return leftBehind;
    default:
      return {};
  }
}

std::string ChromWriteSuffix(const ChromWriteOutcome& outcome) {
  const std::string text = outcome.Text();
  return text.empty() ? std::string() : ": " + text;
}

}  // namespace vestra
