/*
 * Converts between Windows-1251 byte texts and QString by passing through UTF-8 with the
 * common/cp1251.h converters.
 */
#include "desktop/text.h"

#include <cstring>

#include "common/cp1251.h"

namespace vestra {

QString FromCp1251(std::string_view cp1251) {
  return QString::fromStdString(Cp1251ToUtf8(cp1251));
}

QString FromCp1251Field(const char* field, std::size_t size) {
  // memchr searches only `size` bytes, so a field filled to its end with no zero byte is taken
  // whole.
  const void* zero = std::memchr(field, 0, size);
  std::size_t len = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - field) : size;
  return FromCp1251(std::string_view(field, len));
}

std::string ToCp1251(const QString& text) { return Utf8ToCp1251(text.toStdString()); }

bool ToCp1251Strict(const QString& text, std::string& out) {
  return Utf8ToCp1251Strict(text.toStdString(), out);
}

}  // namespace vestra
