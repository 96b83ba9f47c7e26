/*
 * Converts the number texts of result records into values with a hand-checked grammar that does
 * not depend on the locale. CleanNumberText normalises a text: a "±" becomes a blank, the ends are
 * trimmed and "." becomes ",". ParseNumberText checks the sign, the mantissa and the exponent,
 * builds a normal form with "." and hands it to std::from_chars. IsNumberText and TextToFloat
 * chain the two and give "-" and the empty text their own meanings.
 */
#include "printer/excel/cellnumber.h"

#include <charconv>

namespace vestra {

namespace {

constexpr std::string_view kPlusMinus = "\xC2\xB1";  // "±" in UTF-8

// Every byte up to and including the space counts, so tabs, CR and LF are trimmed. UTF-8 lead and
// continuation bytes are above 0x7F as unsigned, so they are never trimmed.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string CleanNumberText(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Compares the two bytes starting at i. Near the end the substring is shorter, so a lone first
    // byte there is copied unchanged.
    if (text.substr(i, kPlusMinus.size()) == kPlusMinus) {
      s += ' ';
      // Skips the second byte; the loop's ++i moves past the rest.
      i += kPlusMinus.size() - 1;
    } else {
      s += text[i];
    }
  }
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlankOrControl(s[b])) ++b;
  while (e > b && IsBlankOrControl(s[e - 1])) --e;
  s = s.substr(b, e - b);
  // From here on the separator is ",". For example "1.5e3" becomes "1,5e3", which ParseNumberText
  // still accepts.
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

std::optional<double> ParseNumberText(std::string_view text) {
  // Only spaces are trimmed here, so a text that was not cleaned and has a trailing tab is
  // rejected.
  std::size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  const std::string_view t = text.substr(b, e - b);
  // [+-] digits [sep digits] | [+-] sep digits ; then [eE [+-] digits]
  std::string normal;
  std::size_t i = 0;
  bool negative = false;
  // The sign is held apart and applied at the end, so `normal` never starts with a sign.
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  // Digits on both sides of the separator count toward the mantissa: ",5" passes, while "," and
  // "-," fail.
  std::size_t mantissaDigits = 0;
  while (i < t.size() && IsDigit(t[i])) { normal += t[i++]; ++mantissaDigits; }
  if (i < t.size() && (t[i] == ',' || t[i] == '.')) {
    normal += '.';
    ++i;
    while (i < t.size() && IsDigit(t[i])) { normal += t[i++]; ++mantissaDigits; }
  }
  if (mantissaDigits == 0) return std::nullopt;
  // The exponent keeps its sign in the normal form, so "1,2E+12" becomes "1.2e+12".
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    normal += 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) normal += t[i++];
    std::size_t expDigits = 0;
    while (i < t.size() && IsDigit(t[i])) { normal += t[i++]; ++expDigits; }
    if (expDigits == 0) return std::nullopt;
  }
  // Anything left over rejects the text. For example "1,2,3" stops at the second comma and gives
  // nothing.
  if (i != t.size()) return std::nullopt;
  // A leading separator gets a zero, so ",5" is parsed as "0.5".
  if (normal.front() == '.') normal.insert(normal.begin(), '0');
  double value = 0;
  const auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value,
                                         std::chars_format::general);
  if (ec != std::errc() || end != normal.data() + normal.size()) return std::nullopt;  // out of range too
  return negative ? -value : value;
}

bool IsNumberText(std::string_view text, bool clean) {
  const std::string t = clean ? CleanNumberText(text) : std::string(text);
  // A lone "-" is not a number even after cleaning, while a text of blanks cleans to empty and
  // counts as one.
  if (t == "-") return false;
  if (t.empty()) return true;
  return ParseNumberText(t).has_value();
}

double TextToFloat(std::string_view text) {
  const std::string t = CleanNumberText(text);
  // A text that fails the grammar also gives 0, through value_or.
  if (t == "-" || t.empty()) return 0;
  return ParseNumberText(t).value_or(0);
}

}  // namespace vestra
