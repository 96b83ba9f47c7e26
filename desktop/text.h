// Windows-1251 record texts <-> QString, for widgets and Qt file names.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace vestra {

// Windows-1251 bytes (a record's text, without its zero padding) -> QString.
QString FromCp1251(std::string_view cp1251);
// A zero-padded field of `size` bytes -> QString (up to the first zero byte).
QString FromCp1251Field(const char* field, std::size_t size);

// QString -> Windows-1251; characters without a byte become '?'.
std::string ToCp1251(const QString& text);
// QString -> Windows-1251 without substitutes: false when a character has no
// Windows-1251 byte (a name that a record could not hold).
bool ToCp1251Strict(const QString& text, std::string& out);

}  // namespace vestra
