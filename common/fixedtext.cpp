/*
 * Reads and writes zero-terminated texts in fixed-size record fields without going past the field.
 */
#include "common/fixedtext.h"

#include <algorithm>
#include <cstring>

namespace vestra {

std::string FieldText(const char* field, std::size_t size) {
  const void* end = std::memchr(field, 0, size);
  std::size_t len = end ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : size;
  return std::string(field, len);
}

void SetFieldText(char* field, std::size_t size, std::string_view text) {
  if (size == 0) return;
  // Example: size 4 and "abcdef" store "abc" and one zero byte.
  std::size_t n = std::min(text.size(), size - 1);
  if (n > 0) std::memcpy(field, text.data(), n);  // an empty view may have no data pointer
  std::memset(field + n, 0, size - n);
}

}  // namespace vestra
