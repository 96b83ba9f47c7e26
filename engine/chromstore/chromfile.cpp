#include "engine/chromstore/chromfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <span>

#include "common/atomicfile.h"
#include "common/cp1251.h"
#include "common/regularfile.h"
#include "engine/chromstore/chromlock.h"
#include "engine/chromstore/chrominternal.h"
#include "engine/chromstore/fileio.h"
#include "engine/globals.h"

namespace vestra {

namespace {

// No section of a real file comes near this; keeping every section below it
// lets the section offsets be summed without overflow.
constexpr uint64_t kSectionLimit = uint64_t{1} << 48;
constexpr uint64_t kFirstBytes = 100;  // read and tested before the header

bool CheckedProduct(uint64_t a, uint64_t b, uint64_t& out) {
  if (a != 0 && b > kSectionLimit / a) return false;
  out = a * b;
  return true;
}

bool ReadAt(int fd, void* buf, uint64_t n, uint64_t off) {
  return TransferAt(fd, static_cast<uint8_t*>(buf), n, off, pread);
}

// The sections that are loaded must lie in data the file holds: a sparse
// file whose header claims a huge section (a hole) is refused before
// anything of that size is allocated. A file system that knows no holes
// reports none.
bool HoldsData(int fd, uint64_t from, uint64_t to) {
  if (from >= to) return true;
  const off_t hole = lseek(fd, static_cast<off_t>(from), SEEK_HOLE);
  return hole < 0 || static_cast<uint64_t>(hole) >= to;
}

ChromLockWaitHook& LockWaitHook() {
  static ChromLockWaitHook hook;
  return hook;
}

bool ReadSection(int fd, std::vector<uint8_t>& buf, uint64_t size, uint64_t off) {
  buf.assign(static_cast<std::size_t>(size), 0);
  return size == 0 || ReadAt(fd, buf.data(), size, off);
}

// The numeric fields of each record: a record cut short by the file reads
// them as zero unless they lie wholly inside it (texts are read up to the
// cut).
struct Span {
  std::size_t offset, size;
};
#define VESTRA_SPAN(T, f) Span{offsetof(T, f), sizeof(T::f)}
constexpr Span kResultNumbers[] = {
    VESTRA_SPAN(CHROM_RESULT, iBlockOffset),  VESTRA_SPAN(CHROM_RESULT, iBlockHeadSize),
    VESTRA_SPAN(CHROM_RESULT, iGroupHeadSize), VESTRA_SPAN(CHROM_RESULT, iBlockBodySize),
    VESTRA_SPAN(CHROM_RESULT, iGroupBodySize), VESTRA_SPAN(CHROM_RESULT, iPointSize),
    VESTRA_SPAN(CHROM_RESULT, iGroupPointSize), VESTRA_SPAN(CHROM_RESULT, iBlockCount),
    VESTRA_SPAN(CHROM_RESULT, iMainBlock)};
// iPointCount and each double of dCoef.
constexpr auto kBodyNumbers = [] {
  std::array<Span, 1 + 2 * kChromChannels> a{};
  a[0] = VESTRA_SPAN(CHROM_CALIB_BODY, iPointCount);
  for (std::size_t i = 0; i < 2 * kChromChannels; ++i)
    a[1 + i] = Span{offsetof(CHROM_CALIB_BODY, dCoef) + 8 * i, 8};
  return a;
}();
// Each double of dArea and dHeight, then dConc and dValue.
constexpr auto kPointNumbers = [] {
  std::array<Span, 2 * kChromChannels + 2> a{};
  for (std::size_t i = 0; i < 2 * kChromChannels; ++i) a[i] = Span{8 * i, 8};
  a[2 * kChromChannels] = VESTRA_SPAN(CHROM_CALIB_POINT, dConc);
  a[2 * kChromChannels + 1] = VESTRA_SPAN(CHROM_CALIB_POINT, dValue);
  return a;
}();
constexpr Span kCompNumbers[] = {VESTRA_SPAN(CHROM_COMP, dConc), VESTRA_SPAN(CHROM_COMP, iPeak),
                                 VESTRA_SPAN(CHROM_COMP, iBlock)};
constexpr Span kPeakNumbers[] = {VESTRA_SPAN(CHROM_PEAK, dArea), VESTRA_SPAN(CHROM_PEAK, dHeight)};
#undef VESTRA_SPAN

// A copy of the record T that starts at `pos` of `buf` and is `len` bytes
// long in the file: bytes beyond the record or the buffer read as zero, and
// so does a numeric field that is cut.
template <typename T>
T RecordAt(const std::vector<uint8_t>& buf, std::size_t pos, uint64_t len,
           std::span<const Span> numbers = {}) {
  T rec{};
  if (pos >= buf.size()) return rec;
  const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>({len, sizeof(T), buf.size() - pos}));
  std::memcpy(&rec, buf.data() + pos, n);
  auto* raw = reinterpret_cast<uint8_t*>(&rec);
  for (const Span& f : numbers)
    if (f.offset + f.size > n) std::memset(raw + f.offset, 0, f.size);
  return rec;
}

// (count + 1) x size for a table whose count -1 means "none"; counts below -1
// and record sizes below 1 of a present table are refused (records of no
// size would let any count pass the file's size).
bool TableSize(int32_t count, int32_t recSize, uint64_t& out) {
  out = 0;
  if (count < -1) return false;
  if (count == -1) return true;
  if (recSize < 1) return false;
  return CheckedProduct(static_cast<uint64_t>(count) + 1, static_cast<uint64_t>(recSize), out);
}

}  // namespace

// The one checksum of a header, whichever reader read it: the bytes the
// header's own size gives (at most the 12188 kept), as the file holds them
// before the sizes of older layouts are replaced.
uint32_t HeaderSum(const INFORM_CHROM& h) {
  const auto size = static_cast<uint64_t>(static_cast<uint32_t>(h.iHeaderSize));
  const auto bytes = static_cast<std::size_t>(std::min<uint64_t>(size, sizeof h));
  return ChromUndoChecksum(reinterpret_cast<const uint8_t*>(&h), bytes);
}

FileLock::FileLock(int fd, const std::string& path, int operation, bool oneTry)
    : fd_(fd), path_(path), oneTry_(oneTry) {
  Take(operation);
}

LockTake FileLock::Take(int operation) {
  const ChromLockWaitHook& hook = LockWaitHook();
  if (oneTry_ || hook) taken_ = TakeChromLock(fd_, operation, 0);
  if (!oneTry_ && !hook) taken_ = TakeRunChromLock(fd_, operation, &waitedMs_, &heldEarlier_);
  if (!oneTry_ && hook && taken_ == LockTake::TimedOut)
    taken_ = hook(path_, [this, operation] { return TakeRunChromLock(fd_, operation, &waitedMs_, &heldEarlier_); });
  return taken_;
}

void FileLock::Release() {
  if (taken_ == LockTake::Held) flock(fd_, LOCK_UN);
  taken_ = LockTake::NoLocks;
}

bool ComputeChromSections(const INFORM_CHROM& h, ChromSections& s) {
  s = ChromSections{};
  s.headerSize = static_cast<uint32_t>(h.iHeaderSize);
  if (h.iPoints < 0 || h.iResultSize < 0 || h.iProtocolSize < 0) return false;
  if (!CheckedProduct(static_cast<uint64_t>(h.iPoints), uint64_t{h.bChannels} * 4, s.signalSize))
    return false;
  s.resultSize = static_cast<uint64_t>(h.iResultSize);
  s.protocolSize = static_cast<uint64_t>(h.iProtocolSize);
  for (int d = 0; d < kChromDetectors; ++d) {
    if (!h.bDetector[d]) continue;
    if (h.iDetCount[d] < -1) return false;
    if (h.iDetCount[d] >= 0) s.detectorRecords += static_cast<uint64_t>(h.iDetCount[d]) + 1;
  }
  if (s.detectorRecords > 0) {
    if (h.iDetRecSize < 1) return false;
    if (!CheckedProduct(s.detectorRecords, static_cast<uint64_t>(h.iDetRecSize), s.detectorSize))
      return false;
  }
  if (!TableSize(h.iCompCount, h.iCompRecSize, s.compSize)) return false;
  if (!TableSize(h.iGroupCount, h.iGroupRecSize, s.groupSize)) return false;
  if (h.bExtraTable && !TableSize(h.iCompCount, h.iExtraRecSize, s.extraSize)) return false;
  if (h.iLastCount < 0) return false;
  if (h.iLastCount > 0) {
    if (h.iLastRecSize < 1) return false;
    if (!CheckedProduct(static_cast<uint64_t>(h.iLastCount), static_cast<uint64_t>(h.iLastRecSize),
                        s.lastSize))
      return false;
  }
  return true;
}

TChromFile::TChromFile() = default;
TChromFile::~TChromFile() { Free(); }

CHROM_RESULT TChromFile::Result() const {
  return RecordAt<CHROM_RESULT>(result_, 0, result_.size(), kResultNumbers);
}

void TChromFile::SetProtocol(std::string_view rtf) {
  protocol_.assign(rtf.begin(), rtf.end());
  if (header_) header_->iProtocolSize = static_cast<int32_t>(protocol_.size());
}

int TChromFile::CompCount() const {
  if (!header_ || header_->iCompCount < 0) return 0;
  return header_->iCompCount + 1;
}

bool TChromFile::Comp(int i, CHROM_COMP& out) const {
  if (!header_ || i < 0 || i >= CompCount()) return false;
  uint64_t rec = static_cast<uint64_t>(header_->iCompRecSize);
  out = RecordAt<CHROM_COMP>(comps_, static_cast<std::size_t>(rec * static_cast<uint64_t>(i)), rec,
                            kCompNumbers);
  return true;
}

bool TChromFile::Peak(int detector, int index, CHROM_PEAK& out) const {
  if (!header_ || detector < 0 || detector >= kChromDetectors || index < 0) return false;
  const INFORM_CHROM& h = *header_;
  uint64_t start = 0;  // records of the tables before this detector's
  for (int d = 0; d < detector; ++d)
    if (h.bDetector[d] && h.iDetCount[d] >= 0) start += static_cast<uint64_t>(h.iDetCount[d]) + 1;
  if (!h.bDetector[detector] || index > h.iDetCount[detector]) return false;
  uint64_t rec = static_cast<uint64_t>(h.iDetRecSize);
  uint64_t pos = (start + static_cast<uint64_t>(index)) * rec;
  if (pos + rec > detectors_.size()) return false;
  out = RecordAt<CHROM_PEAK>(detectors_, static_cast<std::size_t>(pos), rec, kPeakNumbers);
  return true;
}

CHROM_CALIB_HEAD TChromFile::CurrentHead() const {
  if (headPos_ == npos) return CHROM_CALIB_HEAD{};
  return RecordAt<CHROM_CALIB_HEAD>(result_, headPos_, static_cast<uint64_t>(Result().iBlockHeadSize));
}

CHROM_CALIB_BODY TChromFile::CurrentBody() const {
  if (bodyPos_ == npos) return CHROM_CALIB_BODY{};
  return RecordAt<CHROM_CALIB_BODY>(result_, bodyPos_, static_cast<uint64_t>(Result().iBlockBodySize),
                                    kBodyNumbers);
}

CHROM_CALIB_POINT TChromFile::CurrentPoint() const {
  if (pointPos_ == npos) return CHROM_CALIB_POINT{};
  return RecordAt<CHROM_CALIB_POINT>(result_, pointPos_, static_cast<uint64_t>(Result().iPointSize),
                                     kPointNumbers);
}

namespace {

// Why a chromatogram that was opened as `fd` (openError 0) or refused (its
// errno) cannot be written back: its file can be read but not opened for
// writing, or the folder where a write-back keeps its undo record (the
// file's own, reached through any links: `folder` receives it) cannot be
// written. None when neither holds.
TChromFile::ReadFailure WriteAccessDenied(int fd, const std::string& path, int openError, std::string& folder) {
  using Failure = TChromFile::ReadFailure;
  if (openError == EACCES || openError == EPERM || openError == EROFS) {
    const int readOnly = OpenRegularFile(path, O_RDONLY);
    if (readOnly < 0) return Failure::None;
    close(readOnly);
    return Failure::NoWriteAccess;
  }
  if (openError != 0) return Failure::None;
  folder = ChromUndoFolder(fd, path);
  const bool folderDenied = faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 &&
                            (errno == EACCES || errno == EPERM || errno == EROFS);
  return folderDenied ? Failure::FolderNotWritable : Failure::None;
}

}  // namespace

void SetChromLockWaitHook(ChromLockWaitHook hook) { LockWaitHook() = std::move(hook); }

bool TChromFile::Read(const std::string& path, ChromWait wait) {
  const bool oneTry = wait == ChromWait::OneTry;
  Free();
  int error = 0;
  fd_ = OpenRegularFile(path, O_RDWR, &error);
  std::string recordFolder;
  const ReadFailure denied = WriteAccessDenied(fd_, path, fd_ < 0 ? error : 0, recordFolder);
  if (fd_ < 0 || denied != ReadFailure::None) {
    Free();
    failure_ = denied != ReadFailure::None ? denied : ReadFailure::Unreadable;
    if (denied == ReadFailure::FolderNotWritable) deniedFolder_ = recordFolder;
    return false;
  }
  path_ = path;
  bool ok;
  bool busy = false;  // another program held the file for the whole wait
  ChromHold busyHold;
  {
    // A write-back that did not end left its undo record: it is played back
    // under the exclusive lock before anything is read.
    FileLock shared(fd_, path, LOCK_SH, oneTry);
    busy = shared.TimedOut();
    busyHold = shared.Busy();
    ok = !busy && !ChromUndoExists(fd_, path) && Load();
  }
  UndoOutcome undo;
  if (!ok && !busy && ChromUndoExists(fd_, path)) {
    FileLock exclusive(fd_, path, LOCK_EX, oneTry);
    busy = exclusive.TimedOut();
    busyHold = exclusive.Busy();
    if (!busy) undo = PlayBackChromUndo(fd_, path, exclusive.Held());
    ok = !busy && undo.FileMayBeRead() && Load();
  }
  // A record that stays and keeps the file unread is said; so is one whose
  // old image could not be put back (the file merely unreadable now: the
  // next open plays the record back again), with the call that failed.
  const bool held = !busy && undo.kind == UndoOutcome::Kind::Held;
  const bool notPutBack = !busy && undo.kind == UndoOutcome::Kind::NotPutBack;
  if (!ok) {
    Free();
    failure_ = busy ? ReadFailure::Busy : held ? ReadFailure::UndoRecord : ReadFailure::Unreadable;
    hold_ = busy ? busyHold : held || notPutBack ? RecordHold(undo) : ChromHold{};
    return false;
  }
  failure_ = ReadFailure::None;
  hold_ = {};
  if (const auto id = FileIdOf(fd_)) NoteRunRead(path, *id, reading_);
  return true;
}

bool TChromFile::Load() {
  header_ = std::make_unique<INFORM_CHROM>();
  // The header of the file may be shorter or longer than ours: only its
  // first 12188 bytes are held, the rest of ours stays zero.
  const ChromHeaderRule rule = [](const INFORM_CHROM& first, uint64_t fileSize) -> std::optional<uint64_t> {
    const uint64_t hs = static_cast<uint32_t>(first.iHeaderSize);
    if (first.bVersion > kChromMaxVersion || hs < kFirstBytes || hs > fileSize) return std::nullopt;
    return hs;
  };
  uint64_t fileSize = 0;
  if (!ReadChromHeaderAt(fd_, *header_, kFirstBytes, rule, &fileSize)) return false;
  // The header as the file holds it, before the sizes of older layouts are replaced.
  const uint32_t headerSum = HeaderSum(*header_);
  if (!LoadSections(fileSize)) return false;
  asRead_ = std::make_unique<INFORM_CHROM>(*header_);
  reading_ = ReadingOf(fileSize, headerSum);
  return true;
}

bool TChromFile::LoadSections(uint64_t fileSize) {
  INFORM_CHROM& h = *header_;
  if (h.iExtraRecSize == 0) h.iExtraRecSize = kChromDefaultExtraRecSize;
  if (h.iLastRecSize == 0) h.iLastRecSize = kChromDefaultLastRecSize;
  ChromSections& s = sections_;
  if (!ComputeChromSections(h, s) || s.EndOffset() > fileSize || !HoldsData(fd_, s.ResultOffset(), s.EndOffset()))
    return false;
  uint64_t off = s.ProtocolOffset();
  bool ok = ReadSection(fd_, result_, s.resultSize, s.ResultOffset()) &&
            ReadSection(fd_, protocol_, s.protocolSize, off);
  off += s.protocolSize;
  ok = ok && ReadSection(fd_, detectors_, s.detectorSize, off);
  off += s.detectorSize;
  ok = ok && ReadSection(fd_, comps_, s.compSize, off);
  off += s.compSize;
  ok = ok && ReadSection(fd_, groups_, s.groupSize, off);
  off += s.groupSize;
  ok = ok && ReadSection(fd_, extra_, s.extraSize, off);
  off += s.extraSize;
  return ok && ReadSection(fd_, last_, s.lastSize, off);
}

bool TChromFile::Seek(uint8_t mode, int32_t block, int32_t point) {
  if (!header_) return false;
  if (mode != 2 && mode != 3) return true;
  const CHROM_RESULT r = Result();
  const uint64_t size = result_.size();
  // A body must hold its point count; with both parts non-empty every block
  // advances the position, so the walk ends within the section.
  if (block < 0 || block >= r.iBlockCount || r.iBlockOffset < 0 || r.iBlockHeadSize < 1 ||
      r.iBlockBodySize < 4 || r.iPointSize < 0 || (mode == 3 && point < 0))
    return false;
  const uint64_t head = static_cast<uint64_t>(r.iBlockHeadSize);
  const uint64_t body = static_cast<uint64_t>(r.iBlockBodySize);
  const uint64_t pointSize = static_cast<uint64_t>(r.iPointSize);
  uint64_t pos = static_cast<uint64_t>(r.iBlockOffset);
  int32_t count = 0;  // the current block's iPointCount
  for (int32_t k = 0;; ++k) {
    if (pos + head + body > size) return false;
    count = LoadAt<int32_t>(result_.data(), static_cast<std::size_t>(pos + head));
    if (count < 0) return false;
    if (k == block) break;
    uint64_t points = 0;
    if (!CheckedProduct(static_cast<uint64_t>(count), pointSize, points)) return false;
    pos += head + body + points;
  }
  uint64_t pointPos = pos + head + body;
  if (mode == 3) {
    if (point >= count) return false;
    pointPos += static_cast<uint64_t>(point) * pointSize;
    if (pointPos + pointSize > size) return false;
  }
  headPos_ = static_cast<std::size_t>(pos);
  bodyPos_ = static_cast<std::size_t>(pos + head);
  if (mode == 3) pointPos_ = static_cast<std::size_t>(pointPos);
  return true;
}

std::vector<uint8_t> TChromFile::BuildTail() const {
  std::vector<uint8_t> tail;
  tail.reserve(protocol_.size() + static_cast<std::size_t>(sections_.TablesSize()));
  for (const auto* part : {&protocol_, &detectors_, &comps_, &groups_, &extra_, &last_})
    tail.insert(tail.end(), part->begin(), part->end());
  return tail;
}

ChromReading TChromFile::ReadingOf(uint64_t fileSize, uint32_t headerSum) const {
  ChromReading r;
  r.size = fileSize;
  r.header = headerSum;
  r.result = ChromUndoChecksum(result_.data(), result_.size());
  const std::vector<uint8_t> tail = BuildTail();
  r.tail = ChromUndoChecksum(tail.data(), tail.size());
  return r;
}

void TChromFile::Free() {
  pending_.reset();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  path_.clear();
  header_.reset();
  asRead_.reset();
  sections_ = ChromSections{};
  for (auto* part : {&result_, &protocol_, &detectors_, &comps_, &groups_, &extra_, &last_}) {
    part->clear();
    part->shrink_to_fit();
  }
  headPos_ = bodyPos_ = pointPos_ = npos;
}

namespace {

// ReadChromHeaderAt for a file whose fstat is `st`: the header bytes the
// file holds are read at once, `rule` judges the first of them.
bool ReadHeaderOf(int fd, const struct stat& st, INFORM_CHROM& h, uint64_t firstBytes, const ChromHeaderRule& rule) {
  if (!S_ISREG(st.st_mode)) return false;
  const auto size = static_cast<uint64_t>(st.st_size);
  const auto want = static_cast<std::size_t>(std::min<uint64_t>(firstBytes, sizeof h));
  const auto have = static_cast<std::size_t>(std::min<uint64_t>(size, sizeof h));
  auto* bytes = reinterpret_cast<uint8_t*>(&h);
  if (have < want || !ReadAt(fd, &h, have, 0)) {
    std::memset(bytes, 0, sizeof h);
    return false;
  }
  std::memset(bytes + have, 0, sizeof h - have);
  // The rule sees the first bytes only, as if no more had been read: a
  // header kept zero beyond them holds them while it judges.
  static thread_local std::unique_ptr<INFORM_CHROM> first = std::make_unique<INFORM_CHROM>();
  auto* firstBytesOf = reinterpret_cast<uint8_t*>(first.get());
  std::memcpy(firstBytesOf, bytes, want);
  const std::optional<uint64_t> headerSize = rule(*first, size);
  std::memset(firstBytesOf, 0, want);
  if (!headerSize.has_value() || std::min<uint64_t>(*headerSize, sizeof h) > have) {
    std::memset(bytes, 0, sizeof h);
    return false;
  }
  const auto keep = static_cast<std::size_t>(std::min<uint64_t>(*headerSize, sizeof h));
  std::memset(bytes + keep, 0, have - std::min(have, keep));
  return true;
}

// A write-back that did not end: played back when this account may write
// the file, so that the header read is the one that will stay. False when
// the file (open for reading as `fd`) must not be read: its record stays,
// or another program held the file for the whole wait; `hold` says which.
bool PlayBackBeforeReading(const std::string& path, int fd, ChromHold& hold) {
  const int rw = OpenRegularFile(path, O_RDWR);
  UndoOutcome r;
  {
    // A record still there once no write-back holds the file is one that
    // this account cannot play back.
    FileLock lock(rw >= 0 ? rw : fd, path, rw >= 0 ? LOCK_EX : LOCK_SH);
    if (lock.TimedOut()) {
      if (rw >= 0) close(rw);
      hold = lock.Busy();
      return false;
    }
    if (rw >= 0 || ChromUndoExists(fd, path)) r = PlayBackChromUndo(rw >= 0 ? rw : fd, path, lock.Held());
  }
  if (rw >= 0) close(rw);
  hold = r.FileMayBeRead() ? ChromHold{} : RecordHold(r);
  return r.FileMayBeRead();
}

// A file whose change time is within this of the listing (or after it) may
// have been written by a write-back that began after the listing.
constexpr long long kListingMarginNs = 2'000'000'000LL;

bool ChangedSinceListing(const struct stat& st, const ListedChromFolder& listing) {
  const long long changed = static_cast<long long>(st.st_ctim.tv_sec) * 1'000'000'000LL + st.st_ctim.tv_nsec;
  const long long listed =
      static_cast<long long>(listing.listedAt.tv_sec) * 1'000'000'000LL + listing.listedAt.tv_nsec;
  return changed >= listed - kListingMarginNs;
}

// Whether the file `fd` (`st`, reached as `path`) of the listed folder has an
// undo record now: looked up by name in the folder kept open by the listing,
// or through the file's path when the folder could not be kept open.
bool UndoRecordNow(const ListedChromFolder& listing, int fd, const struct stat& st, const std::string& path) {
  if (listing.folder < 0) return ChromUndoExists(fd, path);
  const std::size_t slash = path.rfind('/');
  return !FindChromUndo(listing.folder, fd, st, slash == std::string::npos ? path : path.substr(slash + 1)).empty();
}

// Whether the listing showed a record of the file `st` by the name `entry`:
// one of its inode, or one that keeps its name.
bool ListedUndoRecord(const ListedChromFolder& listing, const struct stat& st, const std::string& entry) {
  for (const std::string& name : listing.records)
    if (ChromUndoNameInode(name) == st.st_ino) return true;
  return listing.named.count(entry) != 0;
}

}  // namespace

bool ReadChromHeaderAt(int fd, INFORM_CHROM& h, uint64_t firstBytes, const ChromHeaderRule& rule,
                       uint64_t* fileSize) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  if (fileSize != nullptr) *fileSize = static_cast<uint64_t>(st.st_size);
  return ReadHeaderOf(fd, st, h, firstBytes, rule);
}

bool ReadChromHeaderFile(const std::string& path, INFORM_CHROM& h, uint64_t firstBytes,
                         const ChromHeaderRule& rule, ChromHold* held, std::pair<dev_t, ino_t>* id) {
  if (held != nullptr) *held = {};
  // Non-blocking open: a FIFO or device under a chromatogram's name must not hang the reader.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  ChromHold hold;
  if (ChromUndoExists(fd, path) && !PlayBackBeforeReading(path, fd, hold)) {
    close(fd);
    if (held != nullptr) *held = hold;
    return false;
  }
  bool ok;
  {
    FileLock lock(fd, path, LOCK_SH);
    if (lock.TimedOut() && held != nullptr) *held = lock.Busy();
    ok = !lock.TimedOut() && ReadChromHeaderAt(fd, h, firstBytes, rule);
  }
  if (id != nullptr)
    if (const auto fileId = FileIdOf(fd)) *id = *fileId;
  close(fd);
  return ok;
}

ListedChromFolder::~ListedChromFolder() {
  if (folder >= 0) close(folder);
}

void StartChromFolderListing(ListedChromFolder& listing, const std::string& folder) {
  listing.records.clear();
  listing.links.clear();
  listing.named.clear();
  if (listing.folder >= 0) close(listing.folder);
  listing.folder = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  clock_gettime(CLOCK_REALTIME, &listing.listedAt);
}

bool ReadListedChromHeader(const std::string& path, const ListedChromFolder& listing, INFORM_CHROM& h,
                           uint64_t firstBytes, const ChromHeaderRule& rule, std::pair<dev_t, ino_t>* id,
                           const std::function<bool(std::pair<dev_t, ino_t>)>& wanted, ChromHold* held) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  bool ok;
  {
    // The file as it is once no write-back holds it; the lock goes with the
    // descriptor.
    FileLock lock(fd, path, LOCK_SH);
    const auto busy = [&] {
      if (held != nullptr) *held = lock.Busy();
      return false;
    };
    struct stat st {};
    ok = !lock.TimedOut() ? fstat(fd, &st) == 0 : busy();
    if (ok && id != nullptr) *id = {st.st_dev, st.st_ino};
    ok = ok && S_ISREG(st.st_mode) && (!wanted || wanted({st.st_dev, st.st_ino}));
    // The record's name is the file's inode, in the folder of the file
    // itself: a link's file has it where the link leads. A record made after
    // the listing by a write-back that was cut off left the file as it was,
    // unless the file changed since.
    const std::size_t slash = path.rfind('/');
    const std::string entry = slash == std::string::npos ? path : path.substr(slash + 1);
    const bool linked = listing.links.count(entry) != 0;
    if (ok && (linked                             ? ChromUndoExists(fd, path)
               : ChangedSinceListing(st, listing) ? UndoRecordNow(listing, fd, st, path)
                                                  : ListedUndoRecord(listing, st, entry))) {
      lock.Release();
      ChromHold hold;
      ok = PlayBackBeforeReading(path, fd, hold);
      if (!ok && held != nullptr) *held = hold;
      ok = ok && (lock.Take(LOCK_SH) != LockTake::TimedOut || busy());
      ok = ok && fstat(fd, &st) == 0;
    }
    ok = ok && ReadHeaderOf(fd, st, h, firstBytes, rule);
    lock.LeaveToClose();
  }
  close(fd);
  return ok;
}

bool ReadChromFile(const std::string& path) { return ChromFile.Read(path); }
bool SeekChromResult(uint8_t mode, int32_t block, int32_t point) {
  return ChromFile.Seek(mode, block, point);
}
ChromWriteOutcome WriteChromFile(bool onlyWithProtocol) { return ChromFile.Write(onlyWithProtocol); }
void FreeChromFile() { ChromFile.Free(); }

std::string ChromReadErrorText(const std::string& name) {
  switch (ChromFile.LastReadFailure()) {
    case TChromFile::ReadFailure::NoWriteAccess:
      return W("Нет доступа на запись к файлу хроматограммы ") + name;
    case TChromFile::ReadFailure::FolderNotWritable:
      return W("Нет доступа на запись к папке хроматограмм ") + Utf8ToCp1251(ChromFile.DeniedFolder());
    case TChromFile::ReadFailure::UndoRecord:
    case TChromFile::ReadFailure::Busy:
      return W("Ошибка чтения файла хроматограммы ") + name + ChromHoldSuffix(ChromFile.Hold());
    default:
      // A record whose old image could not be put back is named; any other
      // unreadable file has no hold.
      return W("Ошибка чтения файла хроматограммы ") + name + ChromHoldSuffix(ChromFile.Hold());
  }
}

void NoteChromHeaderRead(const std::string& path, std::pair<dev_t, ino_t> id, const INFORM_CHROM& h) {
  ChromReading reading;
  reading.whole = false;
  reading.header = HeaderSum(h);
  NoteRunRead(path, id, reading);
}

bool ChromHold::Held() const {
  return busy || record.kind == UndoOutcome::Kind::Held || record.kind == UndoOutcome::Kind::Kept ||
         record.kind == UndoOutcome::Kind::NotPutBack;
}

std::string ChromHold::Text() const {
  if (busy) return ChromBusyText(waitedMs, heldEarlier);
  return UndoOutcomeText(record);
}

std::string ChromHoldSuffix(const ChromHold& hold) {
  const std::string text = hold.Text();
  return text.empty() ? std::string() : ": " + text;
}

}  // namespace vestra
