// Windows-1251 text: the encoding of every text inside the system's files,
// records and shared memory. Conversion to UTF-8 happens only at the edges
// (widgets, file names on disk, terminal output).
#pragma once

#include <string>
#include <string_view>

namespace vestra {

// Windows-1251 bytes -> UTF-8. The one undefined byte (0x98) becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view cp1251);

// UTF-8 -> Windows-1251. A character that has no Windows-1251 byte, and any
// malformed UTF-8 sequence, becomes '?'.
std::string Utf8ToCp1251(std::string_view utf8);

// UTF-8 -> Windows-1251 without substitutes: false (and `out` unspecified)
// when a character has no Windows-1251 byte or the UTF-8 is malformed. For
// names that a record must hold exactly (file and folder names).
bool Utf8ToCp1251Strict(std::string_view utf8, std::string& out);

// Case folding of one Windows-1251 byte: ASCII letters, the Cyrillic pairs
// А..Я / а..я, Ё/ё and the other Cyrillic pairs of the code page.
char Cp1251Upper(char c);
char Cp1251Lower(char c);
std::string Cp1251ToUpper(std::string_view s);
std::string Cp1251ToLower(std::string_view s);

// Case-insensitive comparison of Windows-1251 texts (the one used for every
// comparison that the system makes "without regard to case").
int Cp1251CompareNoCase(std::string_view a, std::string_view b);
bool Cp1251EqualNoCase(std::string_view a, std::string_view b);
// True when `text` contains `part`, without regard to case.
bool Cp1251ContainsNoCase(std::string_view text, std::string_view part);

// Windows-1251 literals in source: write them in UTF-8 and convert once.
// W("Метан") gives the Windows-1251 bytes of "Метан".
inline std::string W(std::string_view utf8) { return Utf8ToCp1251(utf8); }

}  // namespace vestra
