#include "engine/chromstore/chromundo.h"
#include "engine/chromstore/commitmark.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <string_view>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/atomicfile.h"
#include "common/cp1251.h"
#include "engine/chromstore/fileio.h"
#include "engine/chromstore/undoplayback.h"
#include "engine/chromstore/undorecord.h"

namespace vestra {

namespace {

constexpr char kMagic[8] = {'V', 'E', 'S', 'T', 'R', 'A', 'U', '5'};
constexpr std::size_t kMagicFamily = 7;  // "VESTRAU" and a layout digit
// No offset or size of a chromatogram comes near this: sums of two stay far
// from overflowing.
constexpr uint64_t kMaxOffset = uint64_t{1} << 48;

// The fixed part of the layout `digit`, or 0 for a layout never played back.
std::size_t HeadSizeOf(char digit) {
  switch (digit) {
    case '2': return kUndoHeadV2;
    case '3': return kUndoHeadV3;
    case '4': return kUndoHeadV4;
    case '5': return kUndoHeadV5;
    default: return 0;
  }
}

// The overwritten part of a file: the header [0, headerLen) and the tail
// area [tailOffset, tailOffset + max(old tail, new tail)).
struct Region {
  uint64_t at, size;
};
std::vector<Region> Overwritten(const ChromUndoImage& old, uint64_t newTailLen) {
  return {{0, old.header.size()}, {old.tailOffset, std::max<uint64_t>(old.tail.size(), newTailLen)}};
}

// Calls fn(offset within the region, size) for each block of the region,
// the blocks cut at file offsets that are multiples of the block size.
template <typename Fn>
void ForEachBlock(const Region& r, Fn fn) {
  uint64_t pos = r.at;
  const uint64_t end = r.at + r.size;
  while (pos < end) {
    const uint64_t next = std::min<uint64_t>(end, (pos / kUndoBlockSize + 1) * kUndoBlockSize);
    fn(pos - r.at, next - pos);
    pos = next;
  }
}

// The number of blocks ForEachBlock visits, counted without visiting them.
uint64_t BlockCount(const std::vector<Region>& regions) {
  uint64_t n = 0;
  for (const Region& r : regions)
    if (r.size > 0) n += (r.at + r.size - 1) / kUndoBlockSize - r.at / kUndoBlockSize + 1;
  return n;
}

// The region's bytes of the old image (beyond the old file: zeros) and of
// the new one (the new bytes, then what of the old tail a shorter new tail
// leaves in place).
std::vector<uint8_t> OldBytes(const ChromUndoImage& old, std::size_t region, uint64_t size) {
  std::vector<uint8_t> out(region == 0 ? old.header : old.tail);
  out.resize(static_cast<std::size_t>(size), 0);
  return out;
}
std::vector<uint8_t> NewBytes(const ChromUndoImage& old, std::size_t region, const std::vector<uint8_t>& bytes,
                              uint64_t size) {
  std::vector<uint8_t> out = OldBytes(old, region, size);
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(bytes.size(), size)),
            out.begin());
  return out;
}

std::vector<uint32_t> BlockSums(const std::vector<uint8_t>& bytes, const Region& r) {
  std::vector<uint32_t> sums;
  ForEachBlock(r, [&](uint64_t off, uint64_t n) {
    sums.push_back(ChromUndoChecksum(bytes.data() + off, static_cast<std::size_t>(n)));
  });
  return sums;
}

template <typename T>
void Append(std::vector<uint8_t>& out, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

// A file name as a record keeps it: one entry of a folder, no "/".
bool IsEntryName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.size() < kUndoNameSize;
}

// Moves exactly n bytes at `off`; false on an error or a short transfer.
bool WriteAll(int fd, const uint8_t* p, uint64_t n, uint64_t off) {
  return TransferAt(fd, p, n, off, ChromWriteBackCalls().write);
}

// Whether the name `name` in the folder `dir` is the record open as `rec`.
bool IsRecordOf(int dir, const std::string& name, int rec) {
  struct stat byName {}, open {};
  return ::fstatat(dir, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(rec, &open) == 0 &&
         byName.st_dev == open.st_dev && byName.st_ino == open.st_ino;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The path of the file open as `fd`, reached by `path`, with its links
// resolved: realpath of the name when it still leads to that file, else
// what /proc says of the descriptor, else the name as given.
std::string ResolvedPath(int fd, const std::string& path) {
  struct stat open {};
  if (::fstat(fd, &open) != 0) return path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    std::string resolved(real);
    std::free(real);
    struct stat st {};
    if (::stat(resolved.c_str(), &st) == 0 && SameFile(st, open)) return resolved;
  }
  if (const std::string resolved = DescriptorPath(fd); !resolved.empty()) {
    struct stat st {};
    if (::stat(resolved.c_str(), &st) == 0 && SameFile(st, open)) return resolved;
  }
  return path;
}

// The folder of the record of the file open as `fd`, reached by `path`,
// opened for its entries.
int OpenUndoFolder(int fd, const std::string& path) {
  return ::open(FolderOf(ResolvedPath(fd, path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

std::vector<uint8_t> SerializeUndoRecord(const ChromUndoImage& im, uint64_t newTailLen,
                                         const std::vector<uint32_t>& newSums, const std::string& name,
                                         const ChromUndoOperation& operation) {
  UndoRecordHead head{};
  std::memcpy(head.magic, kMagic, sizeof kMagic);
  head.device = im.device;
  head.inode = im.inode;
  head.fileSize = im.fileSize;
  head.resultOffset = im.resultOffset;
  head.resultSize = im.resultSize;
  head.resultCrc = im.resultCrc;
  head.headerLen = im.header.size();
  head.tailOffset = im.tailOffset;
  head.tailLen = im.tail.size();
  head.newTailLen = newTailLen;
  head.blockSize = kUndoBlockSize;
  head.blockCount = newSums.size();
  UndoRecordWriterPart writer{ThisUndoWriter()};
  UndoRecordNamePart file{};
  if (IsEntryName(name)) std::memcpy(file.name, name.data(), name.size());
  auto op = std::make_unique<UndoRecordOperationPart>();
  std::memset(op.get(), 0, sizeof *op);
  if (IsChromOperationId(operation.id)) std::memcpy(op->id, operation.id.data(), operation.id.size());
  if (operation.markFolder.size() < kUndoMarkFolderSize)
    std::memcpy(op->markFolder, operation.markFolder.data(), operation.markFolder.size());
  // Behind the absolute path and its zero: the same folder relative to the
  // record's own, where it fits.
  if (!operation.markFromRecord.empty() &&
      operation.markFolder.size() + 1 + operation.markFromRecord.size() < kUndoMarkFolderSize)
    std::memcpy(op->markFolder + operation.markFolder.size() + 1, operation.markFromRecord.data(),
                operation.markFromRecord.size());
  std::vector<uint8_t> out;
  out.reserve(kUndoHeadV5 + im.header.size() + im.tail.size() + 4 * newSums.size() + 4);
  Append(out, head);
  Append(out, writer);
  Append(out, file);
  Append(out, *op);
  out.insert(out.end(), im.header.begin(), im.header.end());
  out.insert(out.end(), im.tail.begin(), im.tail.end());
  for (const uint32_t sum : newSums) Append(out, sum);
  Append(out, ChromUndoChecksum(out.data(), out.size()));
  return out;
}

bool PeekUndoHead(const std::vector<uint8_t>& bytes, UndoRecord& rec) {
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, kMagicFamily) != 0) return false;
  const char layout = static_cast<char>(bytes[kMagicFamily]);
  const std::size_t headSize = HeadSizeOf(layout);
  if (headSize == 0 || bytes.size() < headSize) return false;
  rec.layout = layout;
  rec.hasWriter = headSize >= kUndoHeadV3;
  rec.name.clear();
  if (rec.hasWriter) std::memcpy(&rec.writer, bytes.data() + kUndoHeadV2, sizeof rec.writer);
  if (headSize >= kUndoHeadV4) {
    const auto* name = reinterpret_cast<const char*>(bytes.data() + kUndoHeadV3);
    std::string text(name, strnlen(name, kUndoNameSize));
    if (IsEntryName(text)) rec.name = std::move(text);
  }
  rec.operation = {};
  if (headSize >= kUndoHeadV5) {
    // An id that is not one the writer makes, or a folder that is not an
    // absolute path, names no operation: the record is played back as any.
    const auto* at = reinterpret_cast<const char*>(bytes.data() + kUndoHeadV4);
    std::string id(at, strnlen(at, kUndoOperationIdSize));
    const char* folder = at + kUndoOperationIdSize;
    std::string markFolder(folder, strnlen(folder, kUndoMarkFolderSize));
    if (IsChromOperationId(id) && !markFolder.empty() && markFolder.front() == '/' &&
        markFolder.size() < kUndoMarkFolderSize) {
      // A relative path behind it (a record in another folder than its
      // mark's), never absolute.
      const std::size_t relAt = markFolder.size() + 1;
      std::string fromRecord(folder + relAt, strnlen(folder + relAt, kUndoMarkFolderSize - relAt));
      if (!fromRecord.empty() && (fromRecord.front() == '/' || relAt + fromRecord.size() >= kUndoMarkFolderSize))
        fromRecord.clear();
      rec.operation = {std::move(id), std::move(markFolder), std::move(fromRecord)};
    }
  }
  return true;
}

UndoParse UndoLayoutOf(const std::vector<uint8_t>& buf) {
  // A record is written whole from its first byte, and a cut-off one holds
  // at most a beginning of its magic, the rest zeros (or nothing).
  const std::size_t n = std::min(buf.size(), sizeof kMagic);
  std::size_t same = 0;
  while (same < n && same < kMagicFamily && buf[same] == static_cast<uint8_t>(kMagic[same])) ++same;
  if (std::all_of(buf.begin() + static_cast<std::ptrdiff_t>(same), buf.begin() + static_cast<std::ptrdiff_t>(n),
                  [](uint8_t b) { return b == 0; }))
    return UndoParse::Torn;
  if (same < kMagicFamily || n < sizeof kMagic) return UndoParse::UnknownLayout;
  const char digit = static_cast<char>(buf[kMagicFamily]);
  if (HeadSizeOf(digit) != 0) return UndoParse::Good;
  if (digit == '1') return UndoParse::OldLayout;
  return digit > '5' && digit <= '9' ? UndoParse::NewerLayout : UndoParse::UnknownLayout;
}

UndoParse ParseUndoRecord(const std::vector<uint8_t>& buf, UndoRecord& rec) {
  if (const UndoParse layout = UndoLayoutOf(buf); layout != UndoParse::Good) return layout;
  if (!PeekUndoHead(buf, rec)) return UndoParse::Damaged;
  const std::size_t headSize = HeadSizeOf(rec.layout);
  UndoRecordHead head{};
  if (buf.size() < headSize + sizeof(uint32_t)) return UndoParse::Damaged;
  std::memcpy(&head, buf.data(), sizeof head);
  const std::size_t body = buf.size() - sizeof(uint32_t);
  uint32_t sum = 0;
  std::memcpy(&sum, buf.data() + body, sizeof sum);
  if (sum != ChromUndoChecksum(buf.data(), body)) return UndoParse::Damaged;
  // The sizes must add up to the record's own and the offsets describe a
  // chromatogram (the header, the result section, the tail within the old
  // file): nothing overflows below.
  const uint64_t room = body - headSize;
  if (head.blockSize != kUndoBlockSize || head.headerLen > kUndoMaxHeader || head.tailLen > room ||
      head.blockCount > room / 4 || head.headerLen + head.tailLen + 4 * head.blockCount != room ||
      head.newTailLen > kMaxOffset || head.tailOffset > kMaxOffset || head.fileSize > kMaxOffset ||
      head.resultOffset > kMaxOffset || head.resultSize > kMaxOffset || head.headerLen > head.resultOffset ||
      head.resultOffset + head.resultSize != head.tailOffset || head.tailOffset + head.tailLen > head.fileSize)
    return UndoParse::Damaged;
  ChromUndoImage& im = rec.old;
  im.device = head.device;
  im.inode = head.inode;
  im.fileSize = head.fileSize;
  im.resultOffset = head.resultOffset;
  im.resultSize = head.resultSize;
  im.resultCrc = head.resultCrc;
  im.tailOffset = head.tailOffset;
  const auto headerAt = buf.begin() + static_cast<std::ptrdiff_t>(headSize);
  const auto tailAt = headerAt + static_cast<std::ptrdiff_t>(head.headerLen);
  const auto sumsAt = tailAt + static_cast<std::ptrdiff_t>(head.tailLen);
  im.header.assign(headerAt, tailAt);
  im.tail.assign(tailAt, sumsAt);
  rec.newTailLen = head.newTailLen;
  // The new tail's length must fit the checksums the record holds.
  if (BlockCount(Overwritten(im, rec.newTailLen)) != head.blockCount) return UndoParse::Damaged;
  rec.newSums.resize(static_cast<std::size_t>(head.blockCount));
  std::memcpy(rec.newSums.data(), &*sumsAt, rec.newSums.size() * 4);
  return UndoParse::Good;
}

bool MadeByUndoRecord(int fd, const UndoRecord& rec) {
  const std::vector<Region> regions = Overwritten(rec.old, rec.newTailLen);
  std::size_t k = 0;
  for (std::size_t i = 0; i < regions.size(); ++i) {
    const Region& r = regions[i];
    // The file as it is now; bytes past its end read as zeros.
    std::vector<uint8_t> now(static_cast<std::size_t>(r.size), 0);
    for (uint64_t done = 0; done < r.size;) {
      const ssize_t n = ::pread(fd, now.data() + done, static_cast<std::size_t>(r.size - done),
                                static_cast<off_t>(r.at + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;
      done += static_cast<uint64_t>(n);
    }
    const std::vector<uint8_t> old = OldBytes(rec.old, i, r.size);
    bool match = true;
    ForEachBlock(r, [&](uint64_t off, uint64_t n) {
      // Only what lies below the old size is judged: past it the file holds
      // the new tail, the zeros of its reservation, or nothing, whichever of
      // the write-back's or the play-back's steps reached the disk (the
      // play-back cuts the file only once the old bytes are synced).
      const uint64_t at = r.at + off;
      const uint64_t below = at >= rec.old.fileSize ? 0 : std::min<uint64_t>(n, rec.old.fileSize - at);
      if (below > 0) {
        const uint32_t sum = ChromUndoChecksum(now.data() + off, static_cast<std::size_t>(n));
        match = match && k < rec.newSums.size() &&
                (sum == rec.newSums[k] || std::memcmp(now.data() + off, old.data() + off, below) == 0);
      }
      ++k;
    });
    if (!match) return false;
  }
  return k == rec.newSums.size();
}

std::vector<uint32_t> NewImageSums(const ChromUndoImage& image, const std::vector<uint8_t>& newHeader,
                                   const std::vector<uint8_t>& newTail) {
  const std::vector<Region> regions = Overwritten(image, newTail.size());
  std::vector<uint32_t> sums = BlockSums(NewBytes(image, 0, newHeader, regions[0].size), regions[0]);
  const std::vector<uint32_t> tailSums = BlockSums(NewBytes(image, 1, newTail, regions[1].size), regions[1]);
  sums.insert(sums.end(), tailSums.begin(), tailSums.end());
  return sums;
}

uint64_t LargestUndoRecord(uint64_t fileSize) {
  return kUndoHeadV5 + 4 + kUndoMaxHeader + fileSize + 4 * ((kUndoMaxHeader + 2 * fileSize) / kUndoBlockSize + 4);
}

uint32_t ChromUndoChecksum(const uint8_t* data, std::size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (size > 0) {
    const uInt chunk = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
    crc = crc32(crc, data, chunk);
    data += chunk;
    size -= chunk;
  }
  return static_cast<uint32_t>(crc);
}

ChromWriteCalls& ChromWriteBackCalls() {
  static ChromWriteCalls calls{
      [](int fd, const void* data, std::size_t size, off_t offset) { return ::pwrite(fd, data, size, offset); },
      [](int fd) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? ::fsync(fd) : ::fdatasync(fd);
      },
      [](int fd, off_t offset, off_t length) {
        const int r = ::posix_fallocate(fd, offset, length);
        if (r != 0) errno = r;
        return r == 0 ? 0 : -1;
      },
      [](int dir, const char* name, int flags, mode_t mode) { return ::openat(dir, name, flags, mode); },
      [](int dir, const char* name) { return ::unlinkat(dir, name, 0); },
      [](int fd, off_t length) { return ::ftruncate(fd, length); }};
  return calls;
}

namespace {

// Every record's name begins so; the inode follows in hexadecimal, in the
// versions before after the device and a "-".
constexpr std::string_view kUndoNamePrefix = ".vestra-undo-";

// A number in lowercase hexadecimal as the names write it; false on
// anything else (or one too long for 64 bits).
bool ParseHex(std::string_view text, unsigned long long& value) {
  if (text.empty() || text.size() > 16) return false;
  value = 0;
  for (const char c : text) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    value = value * 16 + static_cast<unsigned long long>(digit);
  }
  return true;
}

// The name of the record of the file open as `fd`.
std::string ChromUndoNameOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  return ChromUndoName(st.st_ino);
}

}  // namespace

std::string ChromUndoName(ino_t inode) {
  char hex[32];
  std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(inode));
  return std::string(kUndoNamePrefix) + hex;
}

bool IsChromUndoName(std::string_view name) { return name.substr(0, kUndoNamePrefix.size()) == kUndoNamePrefix; }

std::optional<ino_t> ChromUndoNameInode(std::string_view name) {
  if (!IsChromUndoName(name)) return std::nullopt;
  name.remove_prefix(kUndoNamePrefix.size());
  const std::size_t dash = name.find('-');
  unsigned long long device = 0, inode = 0;
  if (dash != std::string_view::npos && !ParseHex(name.substr(0, dash), device)) return std::nullopt;
  if (!ParseHex(dash == std::string_view::npos ? name : name.substr(dash + 1), inode)) return std::nullopt;
  return static_cast<ino_t>(inode);
}

std::string ChromUndoFolder(int fd, const std::string& path, std::string* entry) {
  const std::string resolved = ResolvedPath(fd, path);
  if (entry != nullptr) *entry = BaseNameOf(resolved);
  return FolderOf(resolved);
}

bool ChromUndoExists(int fd, const std::string& path) {
  const std::string resolved = ResolvedPath(fd, path);
  const OwnedFd dir(::open(FolderOf(resolved).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  return dir.get() >= 0 && ::fstat(fd, &st) == 0 && !FindChromUndo(dir.get(), fd, st, BaseNameOf(resolved)).empty();
}

OwnChromUndo::~OwnChromUndo() {
  if (fd_ >= 0) ::close(fd_);
}

bool WriteChromUndo(int fd, const std::string& path, const ChromUndoImage& image,
                    const std::vector<uint8_t>& newHeader, const std::vector<uint8_t>& newTail,
                    const ChromUndoOperation& operation, OwnChromUndo* record) {
  struct stat chrom {};
  const std::string name = ChromUndoNameOf(fd);
  const std::string resolved = ResolvedPath(fd, path);
  const OwnedFd dir(::open(FolderOf(resolved).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (name.empty() || dir.get() < 0 || ::fstat(fd, &chrom) != 0) return false;
  if (newHeader.size() > image.header.size()) {
    errno = EINVAL;
    return false;
  }
  const std::vector<uint32_t> sums = NewImageSums(image, newHeader, newTail);
  const OwnedFd rec(
      ChromWriteBackCalls().create(dir.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (rec.get() < 0) return false;
  // Nobody but its owner may write it, in a folder shared by a group too;
  // it is readable by the chromatogram's group only when it has that group
  // (a setgid folder gives it the folder's, which may be another): it holds
  // the old header, which no one the chromatogram keeps out may read.
  struct stat own {};
  bool ok = ::fstat(rec.get(), &own) == 0;
  mode_t mode = 0600;
  if (ok && (chrom.st_mode & S_IRGRP) != 0 &&
      (own.st_gid == chrom.st_gid || ::fchown(rec.get(), static_cast<uid_t>(-1), chrom.st_gid) == 0))
    mode |= S_IRGRP;
  // A record in another folder than its mark's names that folder also by
  // its path from the record's own.
  ChromUndoOperation recordsOperation = operation;
  if (!recordsOperation.markFolder.empty() && FolderOf(resolved) != recordsOperation.markFolder) {
    const std::filesystem::path relative = std::filesystem::path(recordsOperation.markFolder)
                                               .lexically_relative(std::filesystem::path(FolderOf(resolved)));
    if (!relative.empty() && relative.is_relative()) recordsOperation.markFromRecord = relative.string();
  }
  const std::vector<uint8_t> bytes = SerializeUndoRecord(image, newTail.size(), sums, BaseNameOf(resolved),
                                                   recordsOperation);
  ok = ok && ::fchmod(rec.get(), mode) == 0 && WriteAll(rec.get(), bytes.data(), bytes.size(), 0) &&
       UndoSync(rec.get()) && UndoSync(dir.get()) && ::fstat(rec.get(), &own) == 0;
  if (!ok) {
    const int error = errno;
    if (IsRecordOf(dir.get(), name, rec.get())) ChromWriteBackCalls().remove(dir.get(), name.c_str());
    errno = error;
    return false;
  }
  // On a file system without locks another process may have taken the name
  // away meanwhile: then nothing of the file is touched.
  if (!IsRecordOf(dir.get(), name, rec.get())) {
    errno = EEXIST;
    return false;
  }
  if (record != nullptr) {
    // Kept open while the write-back lasts: the record's inode stays its own.
    const int kept = ::fcntl(rec.get(), F_DUPFD_CLOEXEC, 0);
    if (kept < 0) {
      const int error = errno;
      ChromWriteBackCalls().remove(dir.get(), name.c_str());
      errno = error;
      return false;
    }
    if (record->fd_ >= 0) ::close(record->fd_);
    record->fd_ = kept;
    record->bytes_ = bytes;
  }
  return true;
}

bool IsOwnChromUndo(int dir, const std::string& name, const OwnChromUndo& record) {
  if (record.fd_ < 0 || !IsRecordOf(dir, name, record.fd_)) return false;
  // The same file, still holding what this write-back wrote into it.
  struct stat st {};
  if (::fstat(record.fd_, &st) != 0 || static_cast<uint64_t>(st.st_size) != record.bytes_.size()) return false;
  std::vector<uint8_t> now(record.bytes_.size());
  return TransferAt(record.fd_, now.data(), now.size(), 0, pread) && now == record.bytes_;
}

bool RestoreChromImage(int fd, const ChromUndoImage& image, RestoreCall* failed) {
  // The old bytes go in and are synced before the file is cut: a stop in
  // between leaves the old image below the old size and the new one past
  // it, which the next open recognises and puts back again. A cut that
  // reached the disk before the old bytes would leave neither image.
  const auto fails = [&](RestoreCall call) {
    if (failed != nullptr) *failed = call;
    return false;
  };
  struct stat st {};
  if (!WriteAll(fd, image.tail.data(), image.tail.size(), image.tailOffset) ||
      !WriteAll(fd, image.header.data(), image.header.size(), 0))
    return fails(RestoreCall::Write);
  if (!UndoSync(fd)) return fails(RestoreCall::Sync);
  if (::fstat(fd, &st) != 0) return fails(RestoreCall::Stat);
  // A longer new tail made the file grow: it gets its old size back.
  if (static_cast<uint64_t>(st.st_size) <= image.fileSize) return true;
  if (ChromWriteBackCalls().truncate(fd, static_cast<off_t>(image.fileSize)) != 0) return fails(RestoreCall::Truncate);
  return UndoSync(fd) || fails(RestoreCall::Sync);
}

bool OwnChromUndoStands(int fd, const std::string& path, const OwnChromUndo& record) {
  const std::string name = ChromUndoNameOf(fd);
  const OwnedFd dir(OpenUndoFolder(fd, path));
  return !name.empty() && dir.get() >= 0 && IsOwnChromUndo(dir.get(), name, record);
}

UndoRemoval RemoveOwnChromUndo(int fd, const std::string& path, const OwnChromUndo& record) {
  const std::string name = ChromUndoNameOf(fd);
  const OwnedFd dir(OpenUndoFolder(fd, path));
  if (name.empty() || dir.get() < 0 || !IsOwnChromUndo(dir.get(), name, record)) return UndoRemoval::NotOwn;
  if (ChromWriteBackCalls().remove(dir.get(), name.c_str()) != 0)
    return errno == ENOENT ? UndoRemoval::NotOwn : UndoRemoval::Failed;
  return UndoSync(dir.get()) ? UndoRemoval::Removed : UndoRemoval::Unsynced;
}

std::string ChromUndoPath(int fd, const std::string& path) {
  const std::string folder = FolderOf(ResolvedPath(fd, path));
  const std::string name = ChromUndoNameOf(fd);
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool OwnChromUndoImageInFile(int fd, const OwnChromUndo& record) {
  UndoRecord parsed;
  struct stat st {};
  return ParseUndoRecord(record.Bytes(), parsed) == UndoParse::Good && ::fstat(fd, &st) == 0 &&
         LeftByUndoWriteBack(fd, st, parsed);
}

// What the system said, in the words of the program's messages.
std::string ChromSystemErrorText(int error) {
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

std::string ChromUndoNotMadeText(const std::string& folder, int error) {
  return W("файл отката не создается в папке ") + Utf8ToCp1251(folder) + ": " + ChromSystemErrorText(error);
}

std::string ChromCommitMarkNotMadeText(const std::string& folder, int error) {
  return W("файл завершения записи не создается в папке ") + Utf8ToCp1251(folder) + ": " + ChromSystemErrorText(error);
}

std::function<void(const std::string& text)>& ChromUndoNotice() {
  static std::function<void(const std::string& text)> notice;
  return notice;
}

}  // namespace vestra
