/*
 * Converts text between Windows-1251 and UTF-8, and does case conversion and case-insensitive
 * comparison on Windows-1251 bytes. Bytes below 0x80 pass through unchanged in both directions.
 * Higher bytes are decoded through the kHigh table, and encoding goes through a reverse map built
 * once from that table on first use. Case work uses two 256-entry tables, also built once on first
 * use, which pair upper- and lower-case Latin and Cyrillic bytes.
 */
#include "common/cp1251.h"

#include <array>
#include <cstdint>
#include <unordered_map>

namespace vestra {
namespace {

// Unicode code points of bytes 0x80..0xFF (0 = undefined byte).
constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Built once as a function-local static. Zero entries are skipped, so an undefined byte is never
// an encoding target, and each defined code point maps back to its byte.
const std::unordered_map<char32_t, unsigned char>& ReverseTable() {
  static const std::unordered_map<char32_t, unsigned char> table = [] {
    std::unordered_map<char32_t, unsigned char> t;
    for (int i = 0; i < 128; ++i)
      if (kHigh[i] != 0) t.emplace(kHigh[i], static_cast<unsigned char>(0x80 + i));
    return t;
  }();
  return table;
}

// Callers pass only values below 0x10000 (kHigh entries or 0xFFFD), so one to three bytes are
// enough; 0xFFFD becomes EF BF BD.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Upper-case partner of each byte (identity where there is none).
struct FoldTables {
  std::array<unsigned char, 256> upper{};
  std::array<unsigned char, 256> lower{};
  // Starts from identity, so digits, punctuation and unpaired bytes fold to themselves; each pair
  // call then sets both directions at once.
  FoldTables() {
    for (int i = 0; i < 256; ++i) upper[i] = lower[i] = static_cast<unsigned char>(i);
    auto pair = [this](int up, int low) {
      upper[low] = static_cast<unsigned char>(up);
      lower[up] = static_cast<unsigned char>(low);
    };
    for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 32);
    for (int c = 0xC0; c <= 0xDF; ++c) pair(c, c + 32);  // А..Я / а..я
    pair(0xA8, 0xB8);  // Ё ё
    pair(0x80, 0x90);  // Ђ ђ
    pair(0x81, 0x83);  // Ѓ ѓ
    pair(0x8A, 0x9A);  // Љ љ
    pair(0x8C, 0x9C);  // Њ њ
    pair(0x8D, 0x9D);  // Ќ ќ
    pair(0x8E, 0x9E);  // Ћ ћ
    pair(0x8F, 0x9F);  // Џ џ
    pair(0xA1, 0xA2);  // Ў ў
    pair(0xA3, 0xBC);  // Ј ј
    pair(0xA5, 0xB4);  // Ґ ґ
    pair(0xAA, 0xBA);  // Є є
    pair(0xAF, 0xBF);  // Ї ї
    pair(0xB2, 0xB3);  // І і
    pair(0xBD, 0xBE);  // Ѕ ѕ
  }
};

const FoldTables& Fold() {
  static const FoldTables tables;
  return tables;
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (char ch : s) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else {
      char16_t cp = kHigh[b - 0x80];
      // Undefined bytes, which are zero in kHigh, come out as U+FFFD.
      AppendUtf8(out, cp ? cp : 0xFFFD);
    }
  }
  return out;
}

namespace {

// Decodes `s` to Windows-1251; `strict` stops at the first character that
// has no byte (returns false), otherwise it becomes '?'.
bool EncodeCp1251(std::string_view s, std::string& out, bool strict) {
  out.clear();
  out.reserve(s.size());
  const auto& rev = ReverseTable();
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // The lead byte gives the sequence length: 110xxxxx gives 2, 1110xxxx gives 3 and 11110xxx
    // gives 4. A stray continuation byte or other invalid lead gives 0.
    int len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    bool ok = len != 0 && i + len <= s.size();
    // Keeps the payload bits of the lead byte: length 2 masks with 0xFF >> 3 = 0x1F, and length 3
    // with 0x0F.
    char32_t cp = ok ? (b & (0xFF >> (len + 1))) : 0;
    for (int k = 1; ok && k < len; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    auto it = ok ? rev.find(cp) : rev.end();
    if (it == rev.end()) {
      if (strict) return false;
      out.push_back('?');
      // A well-formed sequence with no byte is skipped whole and yields one '?'. For example, F0
      // 9F 98 80 decodes above 0xFFFF, which no char16_t entry can hold. A malformed or truncated
      // sequence advances only one byte, so the bytes after it are examined again.
      i += ok ? len : 1;
      continue;
    }
    out.push_back(static_cast<char>(it->second));
    i += len;
  }
  return true;
}

}  // namespace

std::string Utf8ToCp1251(std::string_view s) {
  std::string out;
  // The result is ignored because the non-strict mode always returns true.
  EncodeCp1251(s, out, false);
  return out;
}

// On false, out holds the bytes encoded before the failing character.
bool Utf8ToCp1251Strict(std::string_view s, std::string& out) {
  return EncodeCp1251(s, out, true);
}

// Indexing through unsigned char keeps bytes at or above 0x80 from giving negative indexes.
char Cp1251Upper(char c) { return static_cast<char>(Fold().upper[static_cast<unsigned char>(c)]); }
char Cp1251Lower(char c) { return static_cast<char>(Fold().lower[static_cast<unsigned char>(c)]); }

std::string Cp1251ToUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Cp1251Upper(c);
  return out;
}

std::string Cp1251ToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Cp1251Lower(c);
  return out;
}

// Compares upper-cased bytes as unsigned values, so Cyrillic sorts after ASCII, and a proper
// prefix sorts first. For "abc" against "ABD", C (0x43) is less than D (0x44), giving -1.
int Cp1251CompareNoCase(std::string_view a, std::string_view b) {
  const auto& up = Fold().upper;
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    int x = up[static_cast<unsigned char>(a[i])];
    int y = up[static_cast<unsigned char>(b[i])];
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool Cp1251EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && Cp1251CompareNoCase(a, b) == 0;
}

// Builds two upper-cased copies and searches one in the other; an empty part is always found, so
// the result is true.
bool Cp1251ContainsNoCase(std::string_view text, std::string_view part) {
  return Cp1251ToUpper(text).find(Cp1251ToUpper(part)) != std::string::npos;
}

}  // namespace vestra
