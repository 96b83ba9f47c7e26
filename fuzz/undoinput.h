// The input of the undo-record target, shared with the seed writer: a flag
// byte, the chromatogram's length (u32, little-endian), the chromatogram's
// bytes and the record's bytes. The flags let the fuzzer's records get past
// the checks that tie a record to its file, so that what lies behind them
// (sizes, offsets, block checksums, the play-back) is reached:
//   kBindToFile   the record gets the chromatogram's real device and inode;
//   kOtherFile    the record gets the chromatogram's device and the next
//                 inode: a record made for another file (it wins over
//                 kBindToFile);
//   kFixChecksum  the record's closing checksum is made right for its bytes;
//   kCommitted    the commit mark of the record's operation lies beside it,
//                 whole and naming the record (a "VESTRAU5" record that
//                 names a well-formed id), so that the record is a
//                 committed write's, removed unplayed.
// Only these flags know where a record keeps its device, inode, operation
// id and closing checksum (kDeviceAt, kInodeAt, kOperationAt; the last four
// bytes).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/chromstore/chromundo.h"
#include "engine/chromstore/commitmark.h"

namespace vestra::fuzz {

inline constexpr uint8_t kBindToFile = 1, kFixChecksum = 2, kOtherFile = 4, kCommitted = 8;
inline constexpr std::size_t kDeviceAt = 8, kInodeAt = 16, kOperationAt = 472, kOperationIdSize = 32;

struct UndoInput {
  uint8_t flags = 0;
  std::vector<uint8_t> chrom, record;
};

inline UndoInput SplitUndoInput(const uint8_t* data, std::size_t size) {
  UndoInput in;
  if (size < 5) return in;
  in.flags = data[0];
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(data[1 + i]) << (8 * i);
  const std::size_t rest = size - 5;
  const std::size_t chrom = std::min<std::size_t>(length, rest);
  in.chrom.assign(data + 5, data + 5 + chrom);
  in.record.assign(data + 5 + chrom, data + size);
  return in;
}

inline std::string JoinUndoInput(const UndoInput& in) {
  std::string out(1, static_cast<char>(in.flags));
  const auto length = static_cast<uint32_t>(in.chrom.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
  out.append(in.chrom.begin(), in.chrom.end());
  out.append(in.record.begin(), in.record.end());
  return out;
}

// The record's bytes as the flags make them for a chromatogram of `device`
// and `inode`.
inline void ApplyUndoFlags(UndoInput& in, uint64_t device, uint64_t inode) {
  std::vector<uint8_t>& r = in.record;
  if ((in.flags & (kBindToFile | kOtherFile)) != 0 && r.size() >= kInodeAt + sizeof inode) {
    const uint64_t bound = (in.flags & kOtherFile) != 0 ? inode + 1 : inode;
    std::memcpy(r.data() + kDeviceAt, &device, sizeof device);
    std::memcpy(r.data() + kInodeAt, &bound, sizeof bound);
  }
  if ((in.flags & kFixChecksum) != 0 && r.size() >= 4) {
    const uint32_t sum = ChromUndoChecksum(r.data(), r.size() - 4);
    std::memcpy(r.data() + r.size() - 4, &sum, sizeof sum);
  }
}

// With kCommitted: the name of the commit mark of the operation the record
// names, or empty (no such flag, or no well-formed id).
inline std::string UndoCommitMarkOf(const UndoInput& in) {
  if ((in.flags & kCommitted) == 0 || in.record.size() < kOperationAt + kOperationIdSize) return {};
  const std::string id(reinterpret_cast<const char*>(in.record.data() + kOperationAt), kOperationIdSize);
  return IsChromOperationId(id) ? ChromCommitMarkName(id) : std::string();
}

// With kCommitted: what that mark holds, a whole mark of the operation
// naming the record `recordName`; empty otherwise.
inline std::string UndoCommitMarkText(const UndoInput& in, const std::string& recordName) {
  const std::string mark = UndoCommitMarkOf(in);
  if (mark.empty()) return {};
  return ChromCommitMarkContent(mark.substr(mark.size() - kOperationIdSize), {recordName});
}

}  // namespace vestra::fuzz
