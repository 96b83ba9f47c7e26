// Reading a report's PDF as pdftotext lays it out: the command's output,
// its lines, and rows that hold given values in order.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace pdflayout {

// Standard output of a shell command (empty when it cannot run).
inline std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t p; (p = text.find('\n', start)) != std::string::npos; start = p + 1)
    out.push_back(text.substr(start, p - start));
  out.push_back(text.substr(start));
  return out;
}

// A line of the layout text that holds `first` and then every one of `then`
// in that order, each as a whole word.
inline bool HasRow(const std::vector<std::string>& lines, const std::string& first,
                   const std::vector<std::string>& then) {
  for (const std::string& l : lines) {
    size_t at = l.find(first);
    if (at == std::string::npos) continue;
    at += first.size();
    bool all = true;
    for (const std::string& v : then) {
      const size_t p = l.find(" " + v, at);
      if (p == std::string::npos) {
        all = false;
        break;
      }
      at = p + 1 + v.size();
    }
    if (all) return true;
  }
  return false;
}

inline std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

}  // namespace pdflayout
