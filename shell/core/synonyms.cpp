/*
 * Loads and saves the component synonyms. ReadSynonymFile turns the file's text into entries,
 * falling back to the reference component names or padding with them. WriteSynonymFile writes the
 * entries back with CR LF endings through an atomic replace. LoadSynonyms fills the shared
 * SynonymList and copies its first kSynonymCount entries into SavedSynonymList, so a later
 * comparison can tell whether the list changed; SaveSynonyms writes SynonymList. The two checks
 * return a message naming the offending rows, or an empty string when there are none.
 */
#include "shell/core/synonyms.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "common/atomicfile.h"
#include "common/newfilemode.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/regularfile.h"
#include "engine/shellglobals.h"
#include "shell/core/shellstate.h"

namespace vestra {

std::vector<std::string> SavedSynonymList;

namespace {

// A synonym file is 62 short lines; anything far larger is not one.
constexpr std::size_t kSynonymFileMaxBytes = std::size_t{16} << 20;

// Lines of a text ended by CR, LF or CR LF; a last line without an end
// counts, an empty text has none.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    // CR LF counts as one line end: skipping the LF here keeps it from ending a second, empty
    // line, so "a\r\nb" gives "a" and "b" rather than "a", "" and "b".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ", ";
    out += parts[i];
  }
  return out;
}

// An index past the end reads as an empty string, so the checks can walk all kSynonymCount rows
// even when a list is shorter; the static keeps the returned reference valid after the call.
const std::string& At(const std::vector<std::string>& v, std::size_t i) {
  static const std::string empty;
  return i < v.size() ? v[i] : empty;
}

}  // namespace

std::vector<std::string> ReadSynonymFile(const std::string& path,
                                         const std::vector<std::string>& names) {
  // Opened without blocking; what is not a regular file reads as missing.
  std::string text;
  if (!ReadRegularFile(path, text, kSynonymFileMaxBytes)) return names;
  std::vector<std::string> lines = SplitLines(text);
  if (lines.empty()) return names;
  for (auto& line : lines)
    if (line.size() > kSynonymMaxLength) line.resize(kSynonymMaxLength);
  // Only the missing tail is filled, and a file with more lines than there are names keeps all its
  // lines; for example, 60 lines and 62 names get names[60] and names[61] appended.
  for (std::size_t i = lines.size(); i < names.size(); ++i) lines.push_back(names[i]);
  return lines;
}

bool WriteSynonymFile(const std::string& path, const std::vector<std::string>& synonyms) {
  std::string text;
  for (const auto& s : synonyms) text += s + "\r\n";
  struct stat st {};
  // An existing file keeps its permission bits, including the special bits that 07777 covers. When
  // stat fails, the mode comes from NewFileMode.
  const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode(path);
  return ReplaceFileAtomically(path, text.data(), text.size(), mode);
}

std::string CheckDuplicateSynonyms(const std::vector<std::string>& synonyms,
                                   const std::vector<std::string>& names) {
  std::vector<std::string> found;
  // Row i is compared with every later row j, against both that row's synonym and its component
  // name; the break reports row i once however many rows match. If rows 3, 7 and 9 share a
  // synonym, rows 3 and 7 are reported, so that synonym appears twice in the text.
  for (std::size_t i = 0; i + 1 < kSynonymCount; ++i) {
    const std::string& s = At(synonyms, i);
    for (std::size_t j = i + 1; j < kSynonymCount; ++j) {
      if (s == At(synonyms, j) || s == At(names, j)) {
        found.push_back(s);
        break;
      }
    }
  }
  if (found.empty()) return {};
  return W("В справочных данных обнаружены одинаковые имена компонентов: ") + Joined(found);
}

std::string CheckEmptySynonyms(const std::vector<std::string>& synonyms,
                               const std::vector<std::string>& names) {
  std::vector<std::string> missing;
  // Reported by component name, since the synonym itself is empty.
  for (std::size_t i = 0; i < kSynonymCount; ++i)
    if (At(synonyms, i).empty()) missing.push_back(At(names, i));
  if (missing.empty()) return {};
  return W("Не заданы синонимы компонентов: ") + Joined(missing);
}

std::vector<std::string> ComponentNames() {
  std::vector<std::string> names;
  for (const auto& c : ComponentTable) names.push_back(FieldText(c.Name));
  return names;
}

void LoadSynonyms() {
  SynonymList = ReadSynonymFile(ExeFolder + kSynonymFileName, ComponentNames());
  // The copy needs SynonymList to hold at least kSynonymCount entries, which ReadSynonymFile gives
  // when ComponentNames returns at least that many names.
  SavedSynonymList.assign(SynonymList.begin(), SynonymList.begin() + kSynonymCount);
}

bool SaveSynonyms() { return WriteSynonymFile(ExeFolder + kSynonymFileName, SynonymList); }

}  // namespace vestra
