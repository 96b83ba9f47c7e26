/*
 * Implements the journal line format: LogCipher builds the substitution tables once,
 * Encode/DecodeLogStr apply them, and the number, date and split helpers turn a decoded line's
 * TAB-separated fields into a TChromEvent. WholeLogLines keeps only lines ended by CR LF that pass
 * IsWholeLogLine, and ReadLogFile turns each of them into an event with GetDecodedEvent.
 * BuildFileList lists the files of a folder by their ending.
 */
#include "common/journalline.h"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/numbertext.h"

namespace vestra {

namespace {

// The substitution: code c (32..255) -> 32 + ((c - 32) * 97 + 101) mod 224.
// 97 is prime to 224, so this is one-to-one on 32..255.
struct LogCipher {
  std::array<unsigned char, 256> encode{}, decode{};
  bool hasInverse[256] = {};
  LogCipher() {
    // Codes below 32 keep these identity entries in both tables.
    for (int c = 0; c < 256; ++c) encode[c] = decode[c] = static_cast<unsigned char>(c);
    for (int c = 32; c < 256; ++c) {
      // Example: 32 encodes as 133 and 33 as 230.
      int e = 32 + ((c - 32) * 97 + 101) % 224;
      encode[c] = static_cast<unsigned char>(e);
      decode[e] = static_cast<unsigned char>(c);
      hasInverse[e] = true;
    }
    // Codes below 32 map to themselves and so always have an inverse.
    for (int c = 0; c < 32; ++c) hasInverse[c] = true;
  }
};

const LogCipher& Cipher() {
  // Built once, on first use.
  static const LogCipher cipher;
  return cipher;
}

bool EndsWithNoCase(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  return Cp1251EqualNoCase(name.substr(name.size() - ending.size()), ending);
}

}  // namespace

void EncodeLogStr(std::string& text) {
  for (char& ch : text) ch = static_cast<char>(Cipher().encode[static_cast<unsigned char>(ch)]);
}

void DecodeLogStr(std::string& text) {
  const LogCipher& c = Cipher();
  unsigned char previous = ' ';
  for (char& ch : text) {
    auto code = static_cast<unsigned char>(ch);
    // A code with no inverse takes the previous plain character, a space at the start of the text.
    unsigned char plain = c.hasInverse[code] ? c.decode[code] : previous;
    ch = static_cast<char>(plain);
    previous = plain;
  }
}

void MyReplaceStr(std::string& text) {
  // Both separators become ",", so "1.5" and "1,5" read alike.
  for (char& ch : text)
    if (ch == '.' || ch == ',') ch = ',';
}

int32_t SafeStrToInt(std::string_view text) {
  int32_t value = 0;
  // from_chars accepts no leading "+", so one is stripped; "+" alone, "12x", an empty text and a
  // value outside int32 all give 0.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

double SafeStrToFloat(std::string_view text) {
  std::string s(text);
  MyReplaceStr(s);
  double value = 0;
  // A text that does not parse, or parses to an infinite or NaN value, reads as 0.
  if (s.empty() || !ParseNumberText(s, value) || !std::isfinite(value)) return 0;
  return value;
}

std::string FormatLogNumber(double value) {
  // General format with 7 significant digits; "0" where there is no value.
  if (!std::isfinite(value)) return "0";
  return GeneralNumberText(value, 7);
}

void StrToStrings(std::string_view text, char separator, std::vector<std::string>& list,
                  bool keepEmpty) {
  list.clear();
  std::size_t start = 0;
  for (std::size_t pos; (pos = text.find(separator, start)) != std::string_view::npos; start = pos + 1)
    if (pos > start || keepEmpty) list.emplace_back(text.substr(start, pos - start));
  if (start < text.size()) list.emplace_back(text.substr(start));
}

double DecodeEventDate(std::string_view text) {
  std::vector<std::string> parts;
  StrToStrings(text, '-', parts, true);
  // "5-3" has only two parts and gives the current time.
  if (parts.size() < 3) return Now();
  DateTimeParts p;
  // A part that is no integer reads 0, which EncodeDateTimeOrZero rejects, so the result is 0.
  p.day = SafeStrToInt(parts[0]);
  p.month = SafeStrToInt(parts[1]);
  p.year = SafeStrToInt(parts[2]);
  return EncodeDateTimeOrZero(p);
}

double DecodeEventTime(std::string_view text) {
  double t = SafeStrToFloat(text);
  // The floor of the current day count is today at 00:00.
  return t != 0 ? t : std::floor(Now());
}

namespace {

constexpr std::size_t kLineFields = 5;

bool IsNumberField(const std::string& field) {
  std::string s = field;
  MyReplaceStr(s);
  double value = 0;
  return !s.empty() && ParseNumberText(s, value) && std::isfinite(value);
}

bool IsIntegerField(const std::string& field) {
  int32_t value = 0;
  // Unlike SafeStrToInt, a leading "+" makes the field no integer.
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  return !field.empty() && ec == std::errc() && end == field.data() + field.size();
}

// The fields of a decoded line when it is whole; false otherwise.
bool WholeLineFields(std::string_view line, std::vector<std::string>& fields) {
  std::string plain(line);
  DecodeLogStr(plain);
  // The final TAB makes StrToStrings drop the empty rest, so a whole line splits into exactly five
  // fields; a TAB inside the text gives six and fails, while an empty text still leaves an empty
  // fifth field.
  if (plain.empty() || plain.back() != '\t') return false;
  StrToStrings(plain, '\t', fields, true);
  return fields.size() == kLineFields && IsNumberField(fields[0]) && IsNumberField(fields[1]) &&
         IsIntegerField(fields[2]) && IsIntegerField(fields[3]);
}

}  // namespace

bool IsWholeLogLine(std::string_view line) {
  std::vector<std::string> fields;
  return WholeLineFields(line, fields);
}

bool GetDecodedEvent(std::string_view line, TChromEvent& event) {
  std::string plain(line);
  DecodeLogStr(plain);
  std::vector<std::string> fields;
  StrToStrings(plain, '\t', fields, true);
  // Device and Flag are never set here and keep their values.
  if (fields.size() < kLineFields) return false;
  event.EventTime = DecodeEventTime(fields[0]);
  event.Value = SafeStrToFloat(fields[1]);
  event.Busy = SafeStrToInt(fields[2]);
  event.Kind = SafeStrToInt(fields[3]);
  event.Text = fields[4];
  return true;
}

std::vector<std::string> WholeLogLines(std::string_view content) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t lf; (lf = content.find('\n', start)) != std::string_view::npos; start = lf + 1) {
    // A piece ended by LF without a CR before it is passed over, and so is the rest after the last
    // LF.
    if (lf == start || content[lf - 1] != '\r') continue;
    const std::string_view line = content.substr(start, lf - 1 - start);
    if (IsWholeLogLine(line)) lines.emplace_back(line);
  }
  return lines;
}

bool ReadLogFile(const std::string& path, std::vector<TChromEvent>& events) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A read error gives false; an empty file gives true with no events.
  if (in.bad()) return false;
  for (const std::string& line : WholeLogLines(content)) {
    TChromEvent event;
    // Each whole line has five fields, so GetDecodedEvent cannot fail here.
    GetDecodedEvent(line, event);
    // Events are appended after what `events` already holds.
    events.push_back(std::move(event));
  }
  return true;
}

bool BuildFileList(const std::string& folder, std::string_view extension,
                   std::vector<std::string>& list) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  std::vector<std::string> found;
  while (dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    // The raw entry names are compared as Windows-1251 bytes.
    if (EndsWithNoCase(name, extension)) found.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end());
  list.insert(list.end(), found.begin(), found.end());
  // Names are appended after what `list` already holds; a folder that opens but has no match gives
  // false.
  return !found.empty();
}

}  // namespace vestra
