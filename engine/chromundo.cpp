#include "engine/chromundo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "common/atomicfile.h"
#include "common/cp1251.h"
#include "engine/fileio.h"
#include "engine/undoparty.h"

namespace vestra {

namespace {

// A record: this fixed head, the header bytes, the tail bytes, the block
// checksums (u32 each) of the new image, and a checksum (u32) of every byte
// before it. Numbers in the machine's order, as the chromatogram's own
// records. The magic names the layout: a record of another layout ("VESTRAU1"
// kept no checksums of the new image, "VESTRAU2" did not name its writer) is
// never played back.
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
  uint64_t newTailLen;
  uint32_t blockSize;
  uint64_t blockCount;
  UndoWriter writer;  // the process of the write-back
};
#pragma pack(pop)
static_assert(sizeof(UndoRecordHead) == 216);
static_assert(offsetof(UndoRecordHead, device) == 8);
static_assert(offsetof(UndoRecordHead, inode) == 16);
static_assert(offsetof(UndoRecordHead, fileSize) == 24);
static_assert(offsetof(UndoRecordHead, resultOffset) == 32);
static_assert(offsetof(UndoRecordHead, resultSize) == 40);
static_assert(offsetof(UndoRecordHead, resultCrc) == 48);
static_assert(offsetof(UndoRecordHead, headerLen) == 52);
static_assert(offsetof(UndoRecordHead, tailOffset) == 60);
static_assert(offsetof(UndoRecordHead, tailLen) == 68);
static_assert(offsetof(UndoRecordHead, newTailLen) == 76);
static_assert(offsetof(UndoRecordHead, blockSize) == 84);
static_assert(offsetof(UndoRecordHead, blockCount) == 88);
static_assert(offsetof(UndoRecordHead, device) == 8 && offsetof(UndoRecordHead, inode) == 16 &&
              offsetof(UndoRecordHead, fileSize) == 24 && offsetof(UndoRecordHead, resultOffset) == 32 &&
              offsetof(UndoRecordHead, resultSize) == 40 && offsetof(UndoRecordHead, resultCrc) == 48 &&
              offsetof(UndoRecordHead, headerLen) == 52 && offsetof(UndoRecordHead, tailOffset) == 60 &&
              offsetof(UndoRecordHead, tailLen) == 68 && offsetof(UndoRecordHead, newTailLen) == 76 &&
              offsetof(UndoRecordHead, blockSize) == 84 && offsetof(UndoRecordHead, blockCount) == 88);
static_assert(offsetof(UndoRecordHead, writer) == 96);

constexpr char kMagic[8] = {'V', 'E', 'S', 'T', 'R', 'A', 'U', '3'};
constexpr std::size_t kMagicFamily = 7;  // "VESTRAU" and a layout digit
constexpr std::size_t kFixedSize = sizeof(UndoRecordHead);
constexpr uint64_t kMaxHeader = 1 << 20;
// No offset or size of a chromatogram comes near this: sums of two stay far
// from overflowing.
constexpr uint64_t kMaxOffset = uint64_t{1} << 48;
// Small enough that a torn page or sector falls into blocks of its own.
constexpr uint32_t kBlockSize = 512;

// A record as read: the old image and the new image's block checksums.
struct UndoRecord {
  ChromUndoImage old;
  uint64_t newTailLen = 0;
  std::vector<uint32_t> newSums;
};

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
    const uint64_t next = std::min<uint64_t>(end, (pos / kBlockSize + 1) * kBlockSize);
    fn(pos - r.at, next - pos);
    pos = next;
  }
}

// The number of blocks ForEachBlock visits, counted without visiting them.
uint64_t BlockCount(const std::vector<Region>& regions) {
  uint64_t n = 0;
  for (const Region& r : regions)
    if (r.size > 0) n += (r.at + r.size - 1) / kBlockSize - r.at / kBlockSize + 1;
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

std::vector<uint8_t> Serialize(const ChromUndoImage& im, uint64_t newTailLen, const std::vector<uint32_t>& newSums) {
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
  head.blockSize = kBlockSize;
  head.blockCount = newSums.size();
  head.writer = ThisUndoWriter();
  std::vector<uint8_t> out(kFixedSize);
  std::memcpy(out.data(), &head, kFixedSize);
  out.reserve(kFixedSize + im.header.size() + im.tail.size() + 4 * newSums.size() + 4);
  out.insert(out.end(), im.header.begin(), im.header.end());
  out.insert(out.end(), im.tail.begin(), im.tail.end());
  for (const uint32_t sum : newSums) Append(out, sum);
  Append(out, ChromUndoChecksum(out.data(), out.size()));
  return out;
}

enum class ParseResult { Good, Damaged, OtherLayout };

ParseResult Parse(const std::vector<uint8_t>& buf, UndoRecord& rec) {
  if (buf.size() >= sizeof kMagic && std::memcmp(buf.data(), kMagic, kMagicFamily) == 0 &&
      buf[kMagicFamily] != static_cast<uint8_t>(kMagic[kMagicFamily]))
    return ParseResult::OtherLayout;
  UndoRecordHead head{};
  if (buf.size() < kFixedSize + sizeof(uint32_t)) return ParseResult::Damaged;
  std::memcpy(&head, buf.data(), kFixedSize);
  if (std::memcmp(head.magic, kMagic, sizeof kMagic) != 0) return ParseResult::Damaged;
  const std::size_t body = buf.size() - sizeof(uint32_t);
  uint32_t sum = 0;
  std::memcpy(&sum, buf.data() + body, sizeof sum);
  if (sum != ChromUndoChecksum(buf.data(), body)) return ParseResult::Damaged;
  // The sizes must add up to the record's own and the offsets describe a
  // chromatogram (the header, the result section, the tail within the old
  // file): nothing overflows below.
  const uint64_t room = body - kFixedSize;
  if (head.blockSize != kBlockSize || head.headerLen > kMaxHeader || head.tailLen > room ||
      head.blockCount > room / 4 || head.headerLen + head.tailLen + 4 * head.blockCount != room ||
      head.newTailLen > kMaxOffset || head.tailOffset > kMaxOffset || head.fileSize > kMaxOffset ||
      head.resultOffset > kMaxOffset || head.resultSize > kMaxOffset || head.headerLen > head.resultOffset ||
      head.resultOffset + head.resultSize != head.tailOffset || head.tailOffset + head.tailLen > head.fileSize)
    return ParseResult::Damaged;
  ChromUndoImage& im = rec.old;
  im.device = head.device;
  im.inode = head.inode;
  im.fileSize = head.fileSize;
  im.resultOffset = head.resultOffset;
  im.resultSize = head.resultSize;
  im.resultCrc = head.resultCrc;
  im.tailOffset = head.tailOffset;
  const auto headerAt = buf.begin() + static_cast<std::ptrdiff_t>(kFixedSize);
  const auto tailAt = headerAt + static_cast<std::ptrdiff_t>(head.headerLen);
  const auto sumsAt = tailAt + static_cast<std::ptrdiff_t>(head.tailLen);
  im.header.assign(headerAt, tailAt);
  im.tail.assign(tailAt, sumsAt);
  rec.newTailLen = head.newTailLen;
  // The new tail's length must fit the checksums the record holds.
  if (BlockCount(Overwritten(im, rec.newTailLen)) != head.blockCount) return ParseResult::Damaged;
  rec.newSums.resize(static_cast<std::size_t>(head.blockCount));
  std::memcpy(rec.newSums.data(), &*sumsAt, rec.newSums.size() * 4);
  return ParseResult::Good;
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
  return ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

// The record's file lies within this: its fixed part, a header, a tail no
// longer than the file and the checksums.
bool PlausibleSize(const struct stat& rec, const struct stat& chrom) {
  const auto size = static_cast<uint64_t>(rec.st_size);
  const auto fileSize = static_cast<uint64_t>(chrom.st_size);
  return size <= kFixedSize + 4 + kMaxHeader + fileSize + 4 * ((kMaxHeader + 2 * fileSize) / kBlockSize + 4);
}

std::string RecordPath(const std::string& chromPath, const std::string& name) {
  const std::string folder = FolderOf(chromPath);
  return folder == "/" ? "/" + name : folder + "/" + name;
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

// What makes the chromatogram whole again when its record cannot be played
// back now.
enum class Remedy {
  Untrusted,  // nothing the programs do: the record is not to be believed
  Writer,     // a run of an account that may write the chromatogram
  Finish,     // the write-back under way, when it ends
};

// A record that this process cannot play back: the chromatogram is neither
// read nor written, its read and write failures name the record, its owner,
// the cause and what restores the file; the journal says it once.
UndoPlayBack Unusable(const std::string& chromPath, const std::string& name, uid_t owner, const std::string& cause,
                      Remedy remedy) {
  const std::string record = Utf8ToCp1251(RecordPath(chromPath, name));
  // The record, its owner, the cause and the remedy; each message puts its
  // own words before it.
  std::string text = record + W(" (владелец ") + Utf8ToCp1251(AccountName(owner)) + ") " + cause;
  switch (remedy) {
    case Remedy::Untrusted:
      text += W(": ему нельзя доверять, и хроматограмма не будет прочитана, пока администратор его не проверит");
      break;
    case Remedy::Writer:
      text += W(": хроматограмму восстановит по нему расчет пользователя с правом записи в нее");
      break;
    case Remedy::Finish: text += W(": хроматограмма будет прочитана после окончания этой записи"); break;
  }
  Problems()[chromPath] = W(": файл отката прерванной записи ") + text;
  static std::set<std::string> said;
  if (said.insert(record + '\n' + cause).second)
    Notice(W("Хроматограмма ") + ChromName(chromPath) + W(" не прочитана: файл отката прерванной записи ") + text);
  return UndoPlayBack::Foreign;
}

UndoPlayBack Untrusted(const std::string& chromPath, const std::string& name, const struct stat& rec,
                       const std::string& reason) {
  return Unusable(chromPath, name, rec.st_uid, reason, Remedy::Untrusted);
}

// Whether the overwritten part of the file (open as fd) is, block for block,
// the record's old image or its new one.
bool MadeByThisRecord(int fd, const UndoRecord& rec) {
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
      const uint32_t sum = ChromUndoChecksum(now.data() + off, static_cast<std::size_t>(n));
      match = match && k < rec.newSums.size() &&
              (sum == rec.newSums[k] || std::memcmp(now.data() + off, old.data() + off, n) == 0);
      ++k;
    });
    if (!match) return false;
  }
  return k == rec.newSums.size();
}

// Whether the name `name` in the folder `dir` is the record open as `rec`.
bool IsRecordOf(int dir, const std::string& name, int rec) {
  struct stat byName {}, open {};
  return ::fstatat(dir, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(rec, &open) == 0 &&
         byName.st_dev == open.st_dev && byName.st_ino == open.st_ino;
}

// Why the record `bytes` (whole or torn) belongs to a write-back that may
// still be under way (Windows-1251), or empty when its writer is gone or is
// this process, or the record names none.
std::string LiveWriter(const std::vector<uint8_t>& bytes) {
  UndoRecordHead head{};
  if (bytes.size() < kFixedSize) return {};
  std::memcpy(&head, bytes.data(), kFixedSize);
  if (std::memcmp(head.magic, kMagic, sizeof kMagic) != 0) return {};
  switch (StateOf(head.writer)) {
    case WriterState::Gone:
    case WriterState::ThisProcess: return {};
    case WriterState::Alive:
      return W("принадлежит записи, которая еще идет (процесс ") + std::to_string(head.writer.pid) + ")";
    case WriterState::OtherHost: {
      const std::string host(head.writer.host, strnlen(head.writer.host, sizeof head.writer.host));
      return W("принадлежит записи с компьютера ") + Utf8ToCp1251(host) + W(", которая может еще идти");
    }
  }
  return {};
}

// Plays back the trusted record `bytes` (named `name`, owned by `owner`) of
// the file open read-write as `fd`, whose fstat is `chrom`, or drops it.
UndoPlayBack PlayBackRecord(int fd, const std::string& path, const struct stat& chrom, const std::string& name,
                            uid_t owner, const std::vector<uint8_t>& bytes) {
  // A record that is not played back goes, and the journal says why.
  const auto drop = [&](const char* why) {
    if (!RemoveChromUndo(fd, path))
      return Unusable(path, name, owner, W("не удаляется: ") + Utf8ToCp1251(std::strerror(errno)), Remedy::Writer);
    Notice(W("Файл отката прерванной записи ") + Utf8ToCp1251(RecordPath(path, name)) + W(" удален без восстановления: ") +
           W(why) + W("; хроматограмма ") + ChromName(path) + W(" прочитана как есть"));
    return UndoPlayBack::Dropped;
  };
  UndoRecord record;
  switch (Parse(bytes, record)) {
    case ParseResult::Good: break;
    case ParseResult::Damaged: return drop("запись отката неполная или повреждена");
    case ParseResult::OtherLayout: return drop("запись отката сделана другой версией программы");
  }
  const ChromUndoImage& image = record.old;
  // The record must be this file's: the same inode, the size one that its
  // write-back could have left (never shorter than before, never longer
  // than the new tail made it), the result section (which no write-back
  // touches) as it was, and the overwritten part its old or its new image,
  // block for block. So a played back record cuts nothing but what its own
  // write-back added.
  if (image.device != static_cast<uint64_t>(chrom.st_dev) || image.inode != static_cast<uint64_t>(chrom.st_ino))
    return drop("запись отката относится к другому файлу");
  constexpr const char* kWrittenSince = "файл хроматограммы изменен после прерванной записи";
  const auto size = static_cast<uint64_t>(chrom.st_size);
  const uint64_t grownTo = image.tailOffset + std::max<uint64_t>(image.tail.size(), record.newTailLen);
  if (size < image.fileSize || size > std::max(image.fileSize, grownTo)) return drop(kWrittenSince);
  std::vector<uint8_t> result(static_cast<std::size_t>(image.resultSize));
  if (!ReadAll(fd, result.data(), result.size(), image.resultOffset) ||
      ChromUndoChecksum(result.data(), result.size()) != image.resultCrc || !MadeByThisRecord(fd, record))
    return drop(kWrittenSince);
  if (!RestoreChromImage(fd, image)) return UndoPlayBack::Failed;
  RemoveChromUndo(fd, path);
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

// Removes the record `name` of the folder `dir` (`folder` by name), whose
// file the folder no longer holds (the data system put a new file under
// its name), unless its write-back may still be under way; the journal says
// so.
void DropReplacedRecord(int dir, const std::string& folder, const std::string& name) {
  const Fd rec(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (rec.get() < 0 || ::fstat(rec.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::vector<uint8_t> head(std::min<std::size_t>(kFixedSize, static_cast<std::size_t>(st.st_size)));
  if (!ReadAll(rec.get(), head.data(), head.size(), 0) || !LiveWriter(head).empty()) return;
  if (!IsRecordOf(dir, name, rec.get()) || ::unlinkat(dir, name.c_str(), 0) != 0) return;
  Sync(dir);
  const std::string path = folder.empty() ? name : folder.back() == '/' ? folder + name : folder + "/" + name;
  Notice(W("Файл отката прерванной записи ") + Utf8ToCp1251(path) +
         W(" удален без восстановления: файла хроматограммы, к которому он относится, в папке больше нет"));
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
  return ChromUndoName(st.st_dev, st.st_ino);
}

std::string ChromUndoName(dev_t device, ino_t inode) {
  char name[64];
  std::snprintf(name, sizeof name, ".vestra-undo-%llx-%llx", static_cast<unsigned long long>(device),
                static_cast<unsigned long long>(inode));
  return name;
}

bool ChromUndoExists(int fd, const std::string& path) {
  const std::string name = ChromUndoName(fd);
  const Fd dir(OpenFolderOf(path));
  if (name.empty() || dir.get() < 0) return false;
  struct stat st {};
  return ::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool WriteChromUndo(int fd, const std::string& path, const ChromUndoImage& image,
                    const std::vector<uint8_t>& newHeader, const std::vector<uint8_t>& newTail, ino_t* record) {
  struct stat chrom {};
  const std::string name = ChromUndoName(fd);
  const Fd dir(OpenFolderOf(path));
  if (name.empty() || dir.get() < 0 || ::fstat(fd, &chrom) != 0 || newHeader.size() > image.header.size())
    return false;
  const std::vector<Region> regions = Overwritten(image, newTail.size());
  std::vector<uint32_t> sums = BlockSums(NewBytes(image, 0, newHeader, regions[0].size), regions[0]);
  const std::vector<uint32_t> tailSums = BlockSums(NewBytes(image, 1, newTail, regions[1].size), regions[1]);
  sums.insert(sums.end(), tailSums.begin(), tailSums.end());
  const Fd rec(::openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (rec.get() < 0) return false;
  // Whoever may read the chromatogram by its group may read its old image;
  // nobody but its owner may write it, in a folder shared by a group too.
  struct stat own {};
  const bool ok = ::fchmod(rec.get(), 0600 | (chrom.st_mode & S_IRGRP)) == 0 && [&] {
    const std::vector<uint8_t> bytes = Serialize(image, newTail.size(), sums);
    return WriteAll(rec.get(), bytes.data(), bytes.size(), 0);
  }() && Sync(rec.get()) && Sync(dir.get()) && ::fstat(rec.get(), &own) == 0;
  if (!ok) {
    if (IsRecordOf(dir.get(), name, rec.get())) ::unlinkat(dir.get(), name.c_str(), 0);
    return false;
  }
  // On a file system without locks another process may have taken the name
  // away meanwhile: then nothing of the file is touched.
  if (!IsRecordOf(dir.get(), name, rec.get())) return false;
  if (record != nullptr) *record = own.st_ino;
  return true;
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

bool RemoveOwnChromUndo(int fd, const std::string& path, ino_t record) {
  const std::string name = ChromUndoName(fd);
  const Fd dir(OpenFolderOf(path));
  struct stat st {};
  if (name.empty() || dir.get() < 0 || ::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      st.st_ino != record)
    return false;
  return ::unlinkat(dir.get(), name.c_str(), 0) == 0 && Sync(dir.get());
}

std::string ChromUndoProblem(const std::string& path) {
  const auto it = Problems().find(path);
  return it == Problems().end() ? std::string() : it->second;
}

std::function<void(const std::string& text)>& ChromUndoNotice() {
  static std::function<void(const std::string& text)> notice;
  return notice;
}

UndoPlayBack PlayBackChromUndo(int fd, const std::string& path) {
  Problems().erase(path);
  const std::string name = ChromUndoName(fd);
  const Fd dir(OpenFolderOf(path));
  struct stat chrom {};
  if (name.empty() || dir.get() < 0 || ::fstat(fd, &chrom) != 0) return UndoPlayBack::None;
  struct stat entry {};
  if (::fstatat(dir.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return UndoPlayBack::None;
  if (std::string reason = UntrustedReason(entry, chrom); !reason.empty()) return Untrusted(path, name, entry, reason);
  // Only an account that may write the chromatogram puts its old image back.
  if ((::fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR)
    return Unusable(path, name, entry.st_uid, W("не воспроизводится: у этого пользователя нет права записи в хроматограмму"),
                    Remedy::Writer);
  const Fd rec(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (rec.get() < 0 || ::fstat(rec.get(), &st) != 0)
    return Untrusted(path, name, entry, W("не открывается для чтения: ") + Utf8ToCp1251(std::strerror(errno)));
  if (std::string reason = UntrustedReason(st, chrom); !reason.empty()) return Untrusted(path, name, st, reason);
  std::vector<uint8_t> bytes;
  if (PlausibleSize(st, chrom)) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    if (!ReadAll(rec.get(), bytes.data(), bytes.size(), 0)) bytes.clear();
  }
  // A write-back still under way (on a file system without locks) is left
  // alone, whole or not yet.
  if (std::string writer = LiveWriter(bytes); !writer.empty())
    return Unusable(path, name, st.st_uid, W("принадлежит записи, которая еще идет: ") + writer, Remedy::Finish);
  return PlayBackRecord(fd, path, chrom, name, st.st_uid, bytes);
}

void DropReplacedChromUndos(const std::string& folder, const std::set<std::string>& records,
                            std::vector<ino_t> inodes) {
  const Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
    DropReplacedRecord(dir.get(), folder, name);
  }
}

}  // namespace vestra
