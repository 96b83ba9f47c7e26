/*
 * Answers lookups in an INI file that maps registry-style key paths to sections. ReadSections
 * parses the whole file again on every call into a map from the lower-cased section name to the
 * section's "@" value. Both public lookups lower-case their key the same way before searching.
 * UserRegistryPath only builds the path from the environment and never opens the file.
 */
#include "shell/core/userregistry.h"

#include <cstdlib>
#include <fstream>
#include <map>

#include "shell/core/initext.h"

namespace vestra {

namespace {

// Only A to Z are folded, so non-ASCII letters in key paths must match exactly.
std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Trim(const std::string& s) {
  const char* blanks = " \t\r\n";
  auto b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

// Section name (lower case) -> default value, when the section has one.
using Sections = std::map<std::string, std::optional<std::string>>;

Sections ReadSections(const std::string& path) {
  Sections sections;
  std::ifstream in(path, std::ios::binary);
  SkipByteOrderMark(in);
  std::string line, current;
  bool inSection = false;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      current = AsciiLower(Trim(line.substr(1, line.size() - 2)));
      // try_emplace records a section that has no value yet, and leaves a repeated section's
      // earlier value in place.
      sections.try_emplace(current);
      inSection = true;
      continue;
    }
    auto eq = line.find('=');
    // Only the "@" entry is kept; other entry names, lines before the first section and lines
    // without '=' are ignored.
    if (!inSection || eq == std::string::npos || Trim(line.substr(0, eq)) != "@") continue;
    std::string value = Trim(line.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // A later "@" in the same section, or in a repeated section of the same name, overwrites the
    // earlier value.
    sections[current] = value;
  }
  return sections;
}

}  // namespace

std::string UserRegistryPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // An empty XDG_CONFIG_HOME counts as unset.
  if (xdg != nullptr && *xdg != '\0') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : "") + "/.config";
  }
  return base + "/Corvanix/registry.ini";
}

bool UserRegistryKeyExists(const std::string& path, const std::string& key) {
  const std::string k = AsciiLower(key);
  for (const auto& [name, value] : ReadSections(path)) {
    // A section matches when it equals the key, or starts with the key followed by a backslash, so
    // key "a" matches sections "a" and "a\b" but not "ab".
    if (name == k || (name.size() > k.size() && name.compare(0, k.size(), k) == 0 &&
                      name[k.size()] == '\\'))
      return true;
  }
  return false;
}

std::optional<std::string> UserRegistryDefaultValue(const std::string& path,
                                                    const std::string& key) {
  Sections sections = ReadSections(path);
  auto it = sections.find(AsciiLower(key));
  if (it == sections.end()) return std::nullopt;
  // A present section without an "@" entry holds an empty optional, so it also gives nullopt.
  return it->second;
}

}  // namespace vestra
