// The bytes of an undo record (engine/chromstore/chromundo.h), shared by its writer
// and its playback.
//
// A record: a fixed head, the header bytes, the tail bytes, the block
// checksums (u32 each) of the new image, and a checksum (u32) of every byte
// before it. Numbers in the machine's order, as the chromatogram's own
// records. The magic names the layout:
//   "VESTRAU2"  the 96-byte head alone;
//   "VESTRAU3"  the head and the writer block (216 bytes);
//   "VESTRAU4"  the head, the writer block and the file's name (472 bytes);
//   "VESTRAU5"  the head, the writer block, the file's name and the
//               operation the record belongs to (4600 bytes): its id (32
//               hexadecimal digits) and the folder of its commit mark
//               (absolute, then a zero and, for a record in another
//               folder, the same folder by its path from the record's
//               own; a version that wrote the absolute path alone left
//               zeros there), the layout written now.
// All four are played back; a "VESTRAU5" record only while its operation
// is not committed: no commit mark of it (of any layout a version wrote,
// engine/chromstore/commitmark.h) commits it. "VESTRAU1" kept no checksums of the new image:
// it cannot tell its own write-back from another and is never played back.
// A layout this version does not know (a later version's) is never played
// back nor removed: it may hold the only copy of its file's old image.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/chromstore/chromundo.h"
#include "engine/chromstore/undoparty.h"

namespace vestra {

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
};
// What the later layouts add behind the head.
struct UndoRecordWriterPart {
  UndoWriter writer;  // the process of the write-back ("VESTRAU3" on)
};
constexpr std::size_t kUndoNameSize = 256;
struct UndoRecordNamePart {
  char name[kUndoNameSize];  // the file's name in its folder, zero padded ("VESTRAU4")
};
constexpr std::size_t kUndoOperationIdSize = 32;
constexpr std::size_t kUndoMarkFolderSize = 4096;
struct UndoRecordOperationPart {
  char id[kUndoOperationIdSize];          // the operation's id, hexadecimal digits ("VESTRAU5")
  char markFolder[kUndoMarkFolderSize];   // the folder of its commit mark (absolute), zero, then (a
                                          // record elsewhere) its path from the record's folder; zero padded
};
#pragma pack(pop)
static_assert(sizeof(UndoRecordHead) == 96);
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
static_assert(sizeof(UndoRecordWriterPart) == 120);
static_assert(sizeof(UndoRecordNamePart) == 256);
static_assert(sizeof(UndoRecordOperationPart) == 4128);
static_assert(offsetof(UndoRecordOperationPart, id) == 0);
static_assert(offsetof(UndoRecordOperationPart, markFolder) == 32);

// The fixed part of each layout: the writer block at 96, the name at 216,
// the operation at 472.
constexpr std::size_t kUndoHeadV2 = sizeof(UndoRecordHead);
constexpr std::size_t kUndoHeadV3 = kUndoHeadV2 + sizeof(UndoRecordWriterPart);
constexpr std::size_t kUndoHeadV4 = kUndoHeadV3 + sizeof(UndoRecordNamePart);
constexpr std::size_t kUndoHeadV5 = kUndoHeadV4 + sizeof(UndoRecordOperationPart);
static_assert(kUndoHeadV3 == 216 && kUndoHeadV4 == 472 && kUndoHeadV5 == 4600);

// Small enough that a torn page or sector falls into blocks of its own.
constexpr uint32_t kUndoBlockSize = 512;
constexpr uint64_t kUndoMaxHeader = 1 << 20;

// A record as read: the old image, the new image's block checksums and what
// its layout says of its writer and its file.
struct UndoRecord {
  ChromUndoImage old;
  uint64_t newTailLen = 0;
  std::vector<uint32_t> newSums;
  char layout = 0;         // '2', '3', '4' or '5'
  bool hasWriter = false;  // "VESTRAU3" on
  UndoWriter writer;
  std::string name;        // the file's name when the record was written ("VESTRAU4" on), or empty
  ChromUndoOperation operation;  // "VESTRAU5": its operation (an id of 32 hexadecimal digits), or none
};

enum class UndoParse {
  Good,
  Torn,           // cut off: nothing or a beginning of a magic, the rest zeros
  Damaged,        // a played layout whose checksum or sizes do not hold: cut off too
  OldLayout,      // "VESTRAU1"
  NewerLayout,    // "VESTRAU" and a digit above the layouts played: a later version's
  UnknownLayout,  // anything else that is not cut off
};

// What the record's first bytes say of its layout: Good for a played one.
UndoParse UndoLayoutOf(const std::vector<uint8_t>& bytes);
// The whole record, its checksums and sizes checked.
UndoParse ParseUndoRecord(const std::vector<uint8_t>& bytes, UndoRecord& rec);
// Only the fixed part of a record, whole or torn (its checksum not asked):
// the layout, the writer and the name. False when the fixed part is not
// complete or the magic is none of the played layouts.
bool PeekUndoHead(const std::vector<uint8_t>& bytes, UndoRecord& rec);

// The bytes of a record of the current layout, of the operation `operation`.
std::vector<uint8_t> SerializeUndoRecord(const ChromUndoImage& im, uint64_t newTailLen,
                                         const std::vector<uint32_t>& newSums, const std::string& name,
                                         const ChromUndoOperation& operation);

// Whether the overwritten part of the file (open as fd) is, block for block,
// the record's old image or its new one.
bool MadeByUndoRecord(int fd, const UndoRecord& rec);

// The block checksums of what a write-back puts over `image`: the new
// header at 0 and the new tail at image.tailOffset.
std::vector<uint32_t> NewImageSums(const ChromUndoImage& image, const std::vector<uint8_t>& newHeader,
                                   const std::vector<uint8_t>& newTail);

// The largest record a chromatogram of `fileSize` bytes can have.
uint64_t LargestUndoRecord(uint64_t fileSize);

}  // namespace vestra
