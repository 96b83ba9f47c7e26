// The fp3 target's input, shared with the seed writer: a flag byte, then
// the file. The flag's lowest bit asks for the header's payload length and
// CRC-32 to be made right for the bytes behind it. The header: an 8-byte
// magic, the version, the payload length and the payload's CRC-32, each a
// big-endian u32.
#pragma once

#include <zlib.h>

#include <QByteArray>
#include <cstdint>

namespace vestra::fuzz {

inline constexpr qsizetype kFp3LengthAt = 12, kFp3CrcAt = 16, kFp3HeaderSize = 20;

inline void PutBigEndian(QByteArray& bytes, qsizetype at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

inline void FixFp3Header(QByteArray& bytes) {
  if (bytes.size() < kFp3HeaderSize) return;
  const auto length = static_cast<uint32_t>(bytes.size() - kFp3HeaderSize);
  PutBigEndian(bytes, kFp3LengthAt, length);
  PutBigEndian(bytes, kFp3CrcAt,
               static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(bytes.constData() + kFp3HeaderSize),
                                             static_cast<z_size_t>(length))));
}

}  // namespace vestra::fuzz
