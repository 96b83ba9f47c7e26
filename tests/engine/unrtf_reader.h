// Reads RTF with Debian's unrtf (an RTF reader independent of ours) and gives
// back the visible text as UTF-8 lines, each with its runs of white space
// (TAB included) collapsed to one blank and trimmed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace unrtf_test {

// Encodes a code point below 0x10000 in one to three bytes. For example, 0x418 becomes 0xD0 0x98.
inline void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// HTML of unrtf -> text with "\n" for every <br>.
inline std::string HtmlToText(const std::string& html) {
  // Everything before "<body>" is dropped; with no such tag the whole text is read.
  std::string body = html;
  std::size_t b = body.find("<body>");
  if (b != std::string::npos) body = body.substr(b + 6);
  std::string out;
  for (std::size_t i = 0; i < body.size();) {
    char c = body[i];
    if (c == '<') {
      std::size_t e = body.find('>', i);
      if (e == std::string::npos) break;
      std::string tag = body.substr(i + 1, e - i - 1);
      // Any tag whose name starts with "br" gives a line break; every other tag is dropped.
      if (tag.rfind("br", 0) == 0) out += '\n';
      i = e + 1;
    } else if (c == '&') {
      std::size_t e = body.find(';', i);
      std::string ent = body.substr(i + 1, e - i - 1);
      // Numeric entities are read as decimal; named entities other than the five below add
      // nothing.
      if (!ent.empty() && ent[0] == '#') {
        AppendUtf8(out, static_cast<unsigned>(std::strtoul(ent.c_str() + 1, nullptr, 10)));
      } else if (ent == "nbsp") {
        out += ' ';
      } else if (ent == "amp") {
        out += '&';
      } else if (ent == "lt") {
        out += '<';
      } else if (ent == "gt") {
        out += '>';
      } else if (ent == "quot") {
        out += '"';
      }
      i = e + 1;
    } else if (c == '\n' || c == '\r') {
      ++i;  // layout of the HTML source, not of the document
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// A blank is written only before a following non-blank and after some output. So " a \t b "
// becomes "a b", with leading and trailing runs gone.
inline std::string Collapse(const std::string& s) {
  std::string out;
  bool blank = false;
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      blank = true;
    } else {
      if (blank && !out.empty()) out += ' ';
      blank = false;
      out += c;
    }
  }
  return out;
}

struct Result {
  int exit_code = -1;
  std::string html;
  std::vector<std::string> lines;  // collapsed
};

// Writes the RTF to a temporary file, runs unrtf on it, removes the file and splits the HTML's
// text into lines. exit_code stays -1 if the file cannot be made or written, unrtf cannot be
// started, or it ends on a signal.
inline Result Read(const std::string& rtf) {
  Result r;
  char name[] = "/tmp/unrtf_testXXXXXX";
  int fd = mkstemp(name);
  // These early returns leave lines empty, whereas a failed popen still yields one empty line.
  if (fd < 0) return r;
  if (write(fd, rtf.data(), rtf.size()) != static_cast<ssize_t>(rtf.size())) {
    close(fd);
    return r;
  }
  close(fd);
  // unrtf's error output is thrown away, so only its exit code tells of a failure.
  std::string cmd = std::string("unrtf --html ") + name + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (p) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.html.append(buf, n);
    int st = pclose(p);
    r.exit_code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  unlink(name);
  std::string text = HtmlToText(r.html);
  std::size_t start = 0;
  // The piece after the last newline is always added, so text ending in "\n" gives an empty last
  // line, and empty text gives one empty line.
  for (;;) {
    std::size_t e = text.find('\n', start);
    // When no newline is left, npos as the length takes the rest of the text.
    r.lines.push_back(Collapse(text.substr(start, e == std::string::npos ? e : e - start)));
    if (e == std::string::npos) break;
    start = e + 1;
  }
  return r;
}

}  // namespace unrtf_test
