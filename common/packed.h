// Conventions for the byte-packed records that cross files, library
// boundaries and shared memory.
//
// Every such record is declared inside
//     #pragma pack(push, 1) ... #pragma pack(pop)
// with fixed-width members only, and is pinned right after its declaration:
//     VESTRA_RECORD_SIZE(INFORM_CHROM, 12188);
//     VESTRA_FIELD_AT(INFORM_CHROM, iHeaderSize, 15);
// Never take a pointer or reference to a member of a packed record: copy it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#define VESTRA_RECORD_SIZE(T, n) \
  static_assert(sizeof(T) == (n), #T " must be " #n " bytes"); \
  static_assert(std::is_trivially_copyable_v<T>, #T " must be trivially copyable")

#define VESTRA_FIELD_AT(T, f, off) \
  static_assert(offsetof(T, f) == (off), #T "::" #f " must be at offset " #off)

namespace vestra {

// Reads a little-endian value of type T at byte offset `off` of `base`.
template <typename T>
inline T LoadAt(const void* base, std::size_t off) {
  T v;
  std::memcpy(&v, static_cast<const unsigned char*>(base) + off, sizeof(T));
  return v;
}

// Writes a value of type T at byte offset `off` of `base`.
template <typename T>
inline void StoreAt(void* base, std::size_t off, const T& v) {
  std::memcpy(static_cast<unsigned char*>(base) + off, &v, sizeof(T));
}

}  // namespace vestra
