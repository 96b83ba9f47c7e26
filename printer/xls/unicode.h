// UTF-8 <-> UTF-16 for the cell texts of a workbook (BIFF8 stores UTF-16LE).
#pragma once

#include <string>
#include <string_view>

namespace vestra::xls {

// Malformed UTF-8 becomes U+FFFD; characters beyond U+FFFF become pairs.
std::u16string Utf8ToUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);
// `utf8` cut to at most `units` UTF-16 code units, never inside a character.
std::string CutUtf8ToUtf16Units(std::string_view utf8, std::size_t units);
// Bytes of the longest start of `utf8` that CutUtf8ToUtf16Units keeps.
std::size_t Utf8PrefixForUtf16Units(std::string_view utf8, std::size_t units);

}  // namespace vestra::xls
