/*
 * Converts cell texts between UTF-8 and UTF-16 and cuts UTF-8 texts to a UTF-16 length. Each
 * direction works one code point at a time: DecodeUtf8 reads a code point and moves the index past
 * it, AppendUtf8 writes one, and surrogate pairs are built or joined in between. The cut decodes
 * in the same way, so a malformed sequence counts as one unit and is kept or dropped whole.
 */
#include "printer/xls/unicode.h"

namespace vestra::xls {

namespace {

// Decodes one character at `i`; advances `i`. Returns U+FFFD on bad input.
char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; }
  else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; }
  else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; }
  else return 0xFFFD;
  for (int k = 0; k < extra; ++k) {
    // A sequence cut off by the end of the text gives U+FFFD with `i` at the end, so the caller's
    // loop stops.
    if (i >= s.size()) return 0xFFFD;
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  // The smallest code point each length may encode: an overlong form, e.g. C0 80 for zero, decodes
  // below kMin[1] and becomes U+FFFD, as do surrogate values and values past U+10FFFF.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Each byte yields at most one unit, so the byte count is enough room.
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char32_t cp = DecodeUtf8(utf8, i);
    if (cp >= 0x10000) {
      // Example: U+1F600 minus 0x10000 is 0xF600; its top ten bits 0x3D give 0xD83D and its low
      // ten bits 0x200 give 0xDE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 2);
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    // Only a high surrogate followed by a low one joins into one code point and consumes both
    // units; either half alone becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::string CutUtf8ToUtf16Units(std::string_view utf8, std::size_t units) {
  return std::string(utf8.substr(0, Utf8PrefixForUtf16Units(utf8, units)));
}

std::size_t Utf8PrefixForUtf16Units(std::string_view utf8, std::size_t units) {
  // Every byte gives at most one unit: a text of no more bytes fits whole.
  if (utf8.size() <= units) return utf8.size();
  std::size_t i = 0, used = 0;
  while (i < utf8.size()) {
    std::size_t next = i;
    const char32_t cp = DecodeUtf8(utf8, next);
    const std::size_t need = cp >= 0x10000 ? 2 : 1;
    // A character past U+FFFF needs two units; the loop stops before any character that would not
    // fit whole, so a pair is never split.
    if (used + need > units) break;
    used += need;
    i = next;
  }
  return i;
}

}  // namespace vestra::xls
