#include "engine/chromundo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "engine/fileio.h"

namespace vestra {

namespace {

// A record: this fixed head, the header bytes, the tail bytes, and a
// checksum (u32) of every byte before it. Numbers in the machine's order, as
// the chromatogram's own records.
#pragma pack(push, 1)
struct UndoRecordHead {
  char magic[8];
  uint64_t device;
  uint64_t inode;
  uint64_t fileSize;
  uint64_t resultOffset;
  uint64_t resultSize;
  uint32_t resultCrc;
  uint64_t headerLen;
  uint64_t tailOffset;
  uint64_t tailLen;
};
#pragma pack(pop)
static_assert(sizeof(UndoRecordHead) == 76);
static_assert(offsetof(UndoRecordHead, device) == 8);
static_assert(offsetof(UndoRecordHead, inode) == 16);
static_assert(offsetof(UndoRecordHead, fileSize) == 24);
static_assert(offsetof(UndoRecordHead, resultOffset) == 32);
static_assert(offsetof(UndoRecordHead, resultSize) == 40);
static_assert(offsetof(UndoRecordHead, resultCrc) == 48);
static_assert(offsetof(UndoRecordHead, headerLen) == 52);
static_assert(offsetof(UndoRecordHead, tailOffset) == 60);
static_assert(offsetof(UndoRecordHead, tailLen) == 68);

constexpr char kMagic[8] = {'V', 'E', 'S', 'T', 'R', 'A', 'U', '1'};
constexpr std::size_t kFixedSize = sizeof(UndoRecordHead);
constexpr uint64_t kMaxHeader = 1 << 20;

std::vector<uint8_t> Serialize(const ChromUndoImage& im) {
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
  std::vector<uint8_t> out(kFixedSize);
  std::memcpy(out.data(), &head, kFixedSize);
  out.reserve(kFixedSize + im.header.size() + im.tail.size() + 4);
  out.insert(out.end(), im.header.begin(), im.header.end());
  out.insert(out.end(), im.tail.begin(), im.tail.end());
  const uint32_t sum = ChromUndoChecksum(out.data(), out.size());
  const auto* sumBytes = reinterpret_cast<const uint8_t*>(&sum);
  out.insert(out.end(), sumBytes, sumBytes + sizeof sum);
  return out;
}

// False for a torn or damaged record.
bool Parse(const std::vector<uint8_t>& buf, ChromUndoImage& im) {
  UndoRecordHead head{};
  if (buf.size() < kFixedSize + sizeof(uint32_t)) return false;
  std::memcpy(&head, buf.data(), kFixedSize);
  if (std::memcmp(head.magic, kMagic, sizeof kMagic) != 0 || head.headerLen > kMaxHeader) return false;
  const uint64_t room = buf.size() - kFixedSize - sizeof(uint32_t);
  if (head.headerLen > room || head.tailLen != room - head.headerLen) return false;
  const std::size_t body = buf.size() - sizeof(uint32_t);
  uint32_t sum = 0;
  std::memcpy(&sum, buf.data() + body, sizeof sum);
  if (sum != ChromUndoChecksum(buf.data(), body)) return false;
  im.device = head.device;
  im.inode = head.inode;
  im.fileSize = head.fileSize;
  im.resultOffset = head.resultOffset;
  im.resultSize = head.resultSize;
  im.resultCrc = head.resultCrc;
  im.tailOffset = head.tailOffset;
  const auto headerAt = buf.begin() + static_cast<std::ptrdiff_t>(kFixedSize);
  const auto tailAt = headerAt + static_cast<std::ptrdiff_t>(head.headerLen);
  im.header.assign(headerAt, tailAt);
  im.tail.assign(tailAt, buf.begin() + static_cast<std::ptrdiff_t>(body));
  return true;
}

// Moves exactly n bytes at `off`; false on an error or a short transfer.
bool WriteAll(int fd, const uint8_t* p, uint64_t n, uint64_t off) {
  return TransferAt(fd, p, n, off, ChromWriteBackCalls().write);
}

bool ReadAll(int fd, uint8_t* p, uint64_t n, uint64_t off) { return TransferAt(fd, p, n, off, ::pread); }

bool Sync(int fd) {
  int r;
  while ((r = ChromWriteBackCalls().sync(fd)) != 0 && errno == EINTR) {
  }
  // Some file systems cannot sync a folder; the entry is as durable as they make it.
  return r == 0 || errno == EINVAL;
}

// The folder of `path` (split at "/"), opened for its entries.
int OpenFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A record may be played back when it was made by an account that may
// write the chromatogram: ours, root, the file's owner or, for a file its
// group may write, a member of that group. Nobody else may have written it.
bool TrustedRecord(const struct stat& rec, const struct stat& chrom) {
  if (!S_ISREG(rec.st_mode) || (rec.st_mode & S_IWOTH) != 0 || rec.st_nlink != 1) return false;
  return rec.st_uid == ::geteuid() || rec.st_uid == 0 || rec.st_uid == chrom.st_uid ||
         (rec.st_gid == chrom.st_gid && (chrom.st_mode & S_IWGRP) != 0);
}

// The record's file lies within this: its fixed part, a header and a tail
// no longer than the file.
bool PlausibleSize(const struct stat& rec, const struct stat& chrom) {
  const auto size = static_cast<uint64_t>(rec.st_size);
  return size <= kFixedSize + 4 + kMaxHeader + static_cast<uint64_t>(chrom.st_size);
}

}  // namespace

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
      }};
  return calls;
}

std::string ChromUndoName(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  char name[64];
  std::snprintf(name, sizeof name, ".vestra-undo-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return name;
}

bool ChromUndoExists(int fd, const std::string& path) {
  const std::string name = ChromUndoName(fd);
  const Fd dir(OpenFolderOf(path));
  if (name.empty() || dir.get() < 0) return false;
  struct stat st {};
  return ::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool WriteChromUndo(int fd, const std::string& path, const ChromUndoImage& image) {
  struct stat chrom {};
  const std::string name = ChromUndoName(fd);
  const Fd dir(OpenFolderOf(path));
  if (name.empty() || dir.get() < 0 || ::fstat(fd, &chrom) != 0) return false;
  const Fd rec(::openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (rec.get() < 0) return false;
  // Whoever may read the chromatogram by its group may read its old image.
  const bool ok = ::fchmod(rec.get(), 0600 | (chrom.st_mode & S_IRGRP)) == 0 && [&] {
    const std::vector<uint8_t> bytes = Serialize(image);
    return WriteAll(rec.get(), bytes.data(), bytes.size(), 0);
  }() && Sync(rec.get()) && Sync(dir.get());
  if (!ok) ::unlinkat(dir.get(), name.c_str(), 0);
  return ok;
}

bool RestoreChromImage(int fd, const ChromUndoImage& image) {
  struct stat st {};
  if (!WriteAll(fd, image.tail.data(), image.tail.size(), image.tailOffset) ||
      !WriteAll(fd, image.header.data(), image.header.size(), 0) || ::fstat(fd, &st) != 0)
    return false;
  // A longer new tail made the file grow: it gets its old size back.
  if (static_cast<uint64_t>(st.st_size) > image.fileSize && ::ftruncate(fd, static_cast<off_t>(image.fileSize)) != 0)
    return false;
  return Sync(fd);
}

bool RemoveChromUndo(int fd, const std::string& path) {
  const std::string name = ChromUndoName(fd);
  const Fd dir(OpenFolderOf(path));
  if (name.empty() || dir.get() < 0) return false;
  if (::unlinkat(dir.get(), name.c_str(), 0) != 0 && errno != ENOENT) return false;
  return Sync(dir.get());
}

UndoPlayBack PlayBackChromUndo(int fd, const std::string& path) {
  const std::string name = ChromUndoName(fd);
  const Fd dir(OpenFolderOf(path));
  struct stat chrom {};
  if (name.empty() || dir.get() < 0 || ::fstat(fd, &chrom) != 0) return UndoPlayBack::None;
  const Fd rec(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (rec.get() < 0) {
    struct stat any {};
    return ::fstatat(dir.get(), name.c_str(), &any, AT_SYMLINK_NOFOLLOW) == 0 ? UndoPlayBack::Foreign
                                                                               : UndoPlayBack::None;
  }
  struct stat st {};
  if (::fstat(rec.get(), &st) != 0 || !TrustedRecord(st, chrom)) return UndoPlayBack::Foreign;
  const auto drop = [&] {
    return RemoveChromUndo(fd, path) ? UndoPlayBack::Dropped : UndoPlayBack::Foreign;
  };
  if (!PlausibleSize(st, chrom)) return drop();
  std::vector<uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  ChromUndoImage image;
  if (!ReadAll(rec.get(), bytes.data(), bytes.size(), 0) || !Parse(bytes, image)) return drop();
  // The record must be this file's: the same inode, and the result section
  // (which no write-back touches) as it was when the record was made.
  if (image.device != static_cast<uint64_t>(chrom.st_dev) || image.inode != static_cast<uint64_t>(chrom.st_ino) ||
      image.resultOffset + image.resultSize > static_cast<uint64_t>(chrom.st_size) ||
      image.tailOffset + image.tail.size() < image.tailOffset)
    return drop();
  std::vector<uint8_t> result(static_cast<std::size_t>(image.resultSize));
  if (!ReadAll(fd, result.data(), result.size(), image.resultOffset) ||
      ChromUndoChecksum(result.data(), result.size()) != image.resultCrc)
    return drop();
  if (!RestoreChromImage(fd, image)) return UndoPlayBack::Failed;
  RemoveChromUndo(fd, path);
  return UndoPlayBack::Done;
}

}  // namespace vestra
