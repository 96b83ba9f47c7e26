#include "engine/chromundo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/fileio.h"

namespace vestra {

namespace {

// Layout of a record (little-endian, as the chromatogram itself):
//   char[8] magic, u64 device, u64 inode, u64 fileSize, u64 resultOffset,
//   u64 resultSize, u32 resultCrc, u64 headerLen, u64 tailOffset,
//   u64 tailLen, the header bytes, the tail bytes, u32 checksum of all
//   bytes before it.
constexpr char kMagic[8] = {'V', 'E', 'S', 'T', 'R', 'A', 'U', '1'};
constexpr std::size_t kFixedSize = 8 + 5 * 8 + 4 + 3 * 8;
constexpr uint64_t kMaxHeader = 1 << 20;

void PutU64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

class Cursor {
 public:
  Cursor(const std::vector<uint8_t>& buf) : buf_(buf) {}
  bool U64(uint64_t& v) {
    if (buf_.size() - pos_ < 8) return false;
    v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t{buf_[pos_ + static_cast<std::size_t>(i)]} << (8 * i);
    pos_ += 8;
    return true;
  }
  bool U32(uint32_t& v) {
    uint64_t wide = 0;
    if (buf_.size() - pos_ < 4) return false;
    for (int i = 0; i < 4; ++i) wide |= uint64_t{buf_[pos_ + static_cast<std::size_t>(i)]} << (8 * i);
    pos_ += 4;
    v = static_cast<uint32_t>(wide);
    return true;
  }
  bool Bytes(std::vector<uint8_t>& out, uint64_t n) {
    if (buf_.size() - pos_ < n) return false;
    out.assign(buf_.begin() + static_cast<std::ptrdiff_t>(pos_), buf_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
    pos_ += static_cast<std::size_t>(n);
    return true;
  }
  bool Skip(std::size_t n) {
    if (buf_.size() - pos_ < n) return false;
    pos_ += n;
    return true;
  }
  std::size_t Pos() const { return pos_; }

 private:
  const std::vector<uint8_t>& buf_;
  std::size_t pos_ = 0;
};

std::vector<uint8_t> Serialize(const ChromUndoImage& im) {
  std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
  out.reserve(kFixedSize + im.header.size() + im.tail.size() + 4);
  for (uint64_t v : {im.device, im.inode, im.fileSize, im.resultOffset, im.resultSize}) PutU64(out, v);
  PutU32(out, im.resultCrc);
  for (uint64_t v : {uint64_t{im.header.size()}, im.tailOffset, uint64_t{im.tail.size()}}) PutU64(out, v);
  out.insert(out.end(), im.header.begin(), im.header.end());
  out.insert(out.end(), im.tail.begin(), im.tail.end());
  PutU32(out, ChromUndoChecksum(out.data(), out.size()));
  return out;
}

// False for a torn or damaged record.
bool Parse(const std::vector<uint8_t>& buf, ChromUndoImage& im) {
  if (buf.size() < kFixedSize + 4 || std::memcmp(buf.data(), kMagic, sizeof kMagic) != 0) return false;
  Cursor c(buf);
  uint64_t headerLen = 0, tailLen = 0;
  uint32_t sum = 0;
  if (!c.Skip(sizeof kMagic) || !c.U64(im.device) || !c.U64(im.inode) || !c.U64(im.fileSize) ||
      !c.U64(im.resultOffset) || !c.U64(im.resultSize) || !c.U32(im.resultCrc) || !c.U64(headerLen) ||
      !c.U64(im.tailOffset) || !c.U64(tailLen) || headerLen > kMaxHeader || !c.Bytes(im.header, headerLen) ||
      !c.Bytes(im.tail, tailLen))
    return false;
  const std::size_t body = c.Pos();
  return c.U32(sum) && c.Pos() == buf.size() && sum == ChromUndoChecksum(buf.data(), body);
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
