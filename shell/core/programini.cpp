/*
 * Reads the instrument count from the program's ini file with a small line parser, and builds the
 * list of instruments the settings dialog offers. ReadInstrumentCount scans for the [Program]
 * section and its InstrumentCount key. ProgramInstrumentCount only joins the folder and the file
 * name, so the folder must already end with its separator. InstrumentsOffered clamps whatever
 * count it is given, whether or not it came from the file.
 */
#include "shell/core/programini.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string_view>

#include "shell/core/initext.h"

namespace vestra {
namespace {

std::string_view Trim(std::string_view s) {
  // CR and LF count as blanks, so lines of a file with CRLF endings trim the same way as LF lines.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

int ReadInstrumentCount(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 1;
  SkipByteOrderMark(in);
  std::string line;
  bool inProgram = false;
  while (std::getline(in, line)) {
    std::string_view s = Trim(line);
    if (s.empty() || s.front() == ';' || s.front() == '#') continue;
    if (s.front() == '[') {
      const std::size_t close = s.find(']');
      // A header with no "]" also ends the [Program] section. Only ASCII letters are folded in the
      // comparison.
      inProgram = close != std::string_view::npos && EqualNoCase(Trim(s.substr(1, close - 1)), "Program");
      continue;
    }
    const std::size_t eq = s.find('=');
    if (!inProgram || eq == std::string_view::npos || !EqualNoCase(Trim(s.substr(0, eq)), "InstrumentCount"))
      continue;
    const std::string_view value = Trim(s.substr(eq + 1));
    int n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // The first InstrumentCount key of the section decides. A bad value such as "4x", "0" or "9"
    // returns 1 at once, without looking at later lines.
    if (ec != std::errc() || end != value.data() + value.size() || n < 1 || n > kMaxInstruments) return 1;
    return n;
  }
  return 1;
}

int ProgramInstrumentCount(const std::string& exeFolder) { return ReadInstrumentCount(exeFolder + kProgramIniName); }

std::vector<int> InstrumentsOffered(int instrumentCount, int currentChrom) {
  const int count = std::clamp(instrumentCount, 1, kMaxInstruments);
  std::vector<int> offered;
  for (int i = 0; i < count; ++i) offered.push_back(i);
  // Example: count 3 with current 5 gives 0, 1, 2, 5. A current instrument of 1 or 8 adds nothing.
  if (currentChrom >= count && currentChrom < kMaxInstruments) offered.push_back(currentChrom);
  return offered;
}

}  // namespace vestra
