// The operator's help (shell/help/corvanixvestra.html) against the program:
// every message its failure table quotes is one the program says, and it
// holds every message of the README's failure table and every message the
// program's sources make for the operator; its table of how many
// chromatograms each operation takes is the window's own rule.
//
// A quoted message is checked against the string literals of the program's
// sources, read at test time: what the program puts into a message (a file
// name, a path, a number) is written in the help as <...>, N or the number
// itself; the fixed text between such parts must be found in the sources,
// within one literal or as the end of one literal, whole literals and the
// beginning of another, as the program joins them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/methodtexts.h"
#include "shell/core/selectionrule.h"
#include "shell/core/windowtexts.h"
#include "support/helptable.h"

namespace {

using vestra::helptable::HelpTable;
using vestra::helptable::Quoted;

namespace fs = std::filesystem;

const std::string kSource = VESTRA_SOURCE_DIR;

using vestra::helptable::ReadText;
using namespace vestra;

std::vector<std::string> HelpMessages() {
  std::vector<std::string> messages;
  for (const auto& row : HelpTable(ReadText(kSource + "/shell/help/corvanixvestra.html"), "messages"))
    for (const std::string& m : Quoted(row.at(0))) messages.push_back(m);
  return messages;
}

// ---- placeholders ----------------------------------------------------------

bool Alnum(unsigned char c) { return std::isalnum(c) || c >= 0x80; }

// The fixed parts of `message`: the text between what the program fills in
// (<...>, "…" or "...", a standalone "N" and, when `numbers`, a standalone
// number).
std::vector<std::string> CutAtPlaceholders(const std::string& message, bool numbers) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < message.size();) {
    const bool before = i == 0 || !Alnum(static_cast<unsigned char>(message[i - 1]));
    std::size_t skip = 0;
    if (message[i] == '<' && message.find('>', i) != std::string::npos) {
      skip = message.find('>', i) - i + 1;
    } else if (message.compare(i, 3, "…") == 0 || message.compare(i, 3, "...") == 0) {
      skip = 3;
    } else if (before && message[i] == 'N' &&
               (i + 1 == message.size() || !Alnum(static_cast<unsigned char>(message[i + 1])))) {
      skip = 1;
    } else if (numbers && before && std::isdigit(static_cast<unsigned char>(message[i]))) {
      std::size_t j = i;
      while (j < message.size() && std::isdigit(static_cast<unsigned char>(message[j]))) ++j;
      if (j == message.size() || !Alnum(static_cast<unsigned char>(message[j]))) skip = j - i;
    }
    if (skip == 0) {
      parts.back() += message[i++];
    } else {
      parts.emplace_back();
      i += skip;
    }
  }
  parts.erase(std::remove(parts.begin(), parts.end(), std::string()), parts.end());
  return parts;
}

// ---- the sources' string literals ---------------------------------------------

// Appends the string literals of a C++ source to `out`; literals written
// side by side (only blanks and comments between them) count as one.
void CollectLiterals(const std::string& code, std::vector<std::string>& out) {
  bool joinable = false;  // nothing but blanks and comments since the last literal
  for (std::size_t i = 0; i < code.size();) {
    const char c = code[i];
    if (c == '/' && i + 1 < code.size() && code[i + 1] == '/') {
      i = code.find('\n', i);
      if (i == std::string::npos) break;
      continue;
    }
    if (c == '/' && i + 1 < code.size() && code[i + 1] == '*') {
      i = code.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
      continue;
    }
    if (c == '\'') {
      // A character literal (not a digit separator).
      if (i > 0 && std::isxdigit(static_cast<unsigned char>(code[i - 1]))) {
        ++i;
        continue;
      }
      for (++i; i < code.size() && code[i] != '\''; ++i)
        if (code[i] == '\\') ++i;
      ++i;
      joinable = false;
      continue;
    }
    if (c == '"') {
      std::string text;
      if (i > 0 && code[i - 1] == 'R') {
        const std::size_t open = code.find('(', i);
        const std::string close = ")" + code.substr(i + 1, open - i - 1) + "\"";
        const std::size_t end = code.find(close, open);
        text = code.substr(open + 1, end - open - 1);
        i = end + close.size();
      } else {
        for (++i; i < code.size() && code[i] != '"'; ++i) {
          if (code[i] == '\\' && i + 1 < code.size()) {
            ++i;
            text += code[i] == 'n' ? '\n' : code[i] == 't' ? '\t' : code[i];
          } else {
            text += code[i];
          }
        }
        ++i;
      }
      if (joinable && !out.empty()) out.back() += text;
      else out.push_back(text);
      joinable = true;
      continue;
    }
    if (!std::isspace(static_cast<unsigned char>(c))) joinable = false;
    ++i;
  }
}

struct Literals {
  std::vector<std::string> all;
  std::set<std::string> whole;
  std::set<std::size_t> lengths;
};

const Literals& ProgramLiterals() {
  static const Literals literals = [] {
    Literals l;
    for (const char* folder : {"common", "engine", "calclib", "shell", "printer", "printers", "desktop"}) {
      for (const auto& entry : fs::recursive_directory_iterator(kSource + "/" + folder)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) CollectLiterals(ReadText(entry.path()), l.all);
      }
    }
    for (const std::string& s : l.all) {
      l.whole.insert(s);
      l.lengths.insert(s.size());
    }
    return l;
  }();
  return literals;
}

// Whether the program's literals make `fixed`: inside one literal, or as
// the end of one, whole literals, and the beginning of another.
bool MadeOfLiterals(const std::string& fixed) {
  const Literals& l = ProgramLiterals();
  const std::size_t n = fixed.size();
  std::vector<bool> reach(n + 1, false);
  for (const std::string& s : l.all) {
    if (s.find(fixed) != std::string::npos) return true;
    for (std::size_t k = 1; k <= std::min(s.size(), n); ++k)
      if (s[s.size() - k] == fixed[0] && s.compare(s.size() - k, k, fixed, 0, k) == 0) reach[k] = true;
  }
  for (std::size_t i = 1; i <= n; ++i) {
    if (!reach[i]) continue;
    if (i == n) return true;
    for (std::size_t len : l.lengths)
      if (len > 0 && i + len <= n && l.whole.count(fixed.substr(i, len)) != 0) reach[i + len] = true;
    const std::string rest = fixed.substr(i);
    for (const std::string& s : l.all)
      if (s.compare(0, rest.size(), rest) == 0) return true;
  }
  return false;
}

// ---- the README's failure table ---------------------------------------------

// The quoted messages of the first column of the Markdown table headed
// "| message | program | what happened |", in README.md or docs/*.md.
std::vector<std::string> ReadmeMessages() {
  std::vector<fs::path> files{kSource + "/README.md"};
  for (const auto& entry : fs::directory_iterator(kSource + "/docs"))
    if (entry.path().extension() == ".md") files.push_back(entry.path());
  std::vector<std::string> messages;
  for (const fs::path& file : files) {
    std::istringstream in(ReadText(file));
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("| message | program |", 0) == 0) {
        inTable = true;
        continue;
      }
      if (!inTable) continue;
      if (line.rfind("|", 0) != 0) {
        inTable = false;
        continue;
      }
      if (line.rfind("|---", 0) == 0) continue;
      const std::string first = line.substr(1, line.find('|', 1) - 1);
      for (const std::string& m : Quoted(first, "\"", "\"")) messages.push_back(m);
    }
  }
  return messages;
}

// The message with every filled-in part (<...>, standalone N) made one mark.
std::string Shape(const std::string& message) {
  std::string shaped;
  for (std::size_t i = 0; i < message.size();) {
    const bool before = i == 0 || !Alnum(static_cast<unsigned char>(message[i - 1]));
    if (message[i] == '<' && message.find('>', i) != std::string::npos) {
      shaped += '\x01';
      i = message.find('>', i) + 1;
    } else if (before && message[i] == 'N' &&
               (i + 1 == message.size() || !Alnum(static_cast<unsigned char>(message[i + 1])))) {
      shaped += '\x01';
      ++i;
    } else {
      shaped += message[i++];
    }
  }
  return shaped;
}

// Whether `text` matches `pattern`, in which "..." stands for any text.
bool Matches(const std::string& pattern, const std::string& text) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at = pattern.find("..."); at != std::string::npos; at = pattern.find("...", from)) {
    parts.push_back(pattern.substr(from, at - from));
    from = at + 3;
  }
  parts.push_back(pattern.substr(from));
  if (parts.size() == 1) return pattern == text;
  if (text.compare(0, parts.front().size(), parts.front()) != 0) return false;
  std::size_t at = parts.front().size();
  for (std::size_t p = 1; p + 1 < parts.size(); ++p) {
    at = text.find(parts[p], at);
    if (at == std::string::npos) return false;
    at += parts[p].size();
  }
  const std::string& last = parts.back();
  return text.size() >= at + last.size() && text.compare(text.size() - last.size(), last.size(), last) == 0;
}

TEST(HelpText, EveryMessageOfTheFailureTableIsSaidByTheProgram) {
  const std::vector<std::string> messages = HelpMessages();
  ASSERT_GE(messages.size(), 10u) << "the help's table of messages (id=\"messages\") was not found";
  for (const std::string& message : messages) {
    for (const std::string& fixed : CutAtPlaceholders(message, true))
      EXPECT_TRUE(MadeOfLiterals(fixed)) << "the help quotes \"" << message << "\", but the program never says \""
                                         << fixed << "\"";
  }
}

TEST(HelpText, FailureTableHoldsEveryMessageOfTheReadme) {
  const std::vector<std::string> readme = ReadmeMessages();
  ASSERT_FALSE(readme.empty()) << "the README's failure table (| message | program | ...) was not found";
  std::vector<std::string> help;
  for (const std::string& m : HelpMessages()) help.push_back(Shape(m));
  for (const std::string& message : readme) {
    const std::string pattern = Shape(message);
    EXPECT_TRUE(std::any_of(help.begin(), help.end(), [&](const std::string& h) { return Matches(pattern, h); }))
        << "the help's table lacks \"" << message << "\"";
  }
}

// ---- the program's messages --------------------------------------------------

// Where the sources make a message that the operator meets in a box (and
// the journal): a folder, and a pattern whose groups catch the message's
// literal beginning, up to the first part the program fills in. A new kind
// of message source gets a line here.
struct MessageSource {
  const char* folder;
  const char* pattern;
};
#define LITERAL "\"((?:[^\"\\\\]|\\\\.)*)\""
const MessageSource kMessageSources[] = {
    // The engine's failed operations: the window shows LastErrorText.
    {"engine", "LastErrorText\\s*=\\s*W\\(\\s*" LITERAL},
    {"engine", "LastErrorText\\s*=\\s*W\\([^;\"]*\\?\\s*" LITERAL "\\s*:\\s*" LITERAL},
    // The window's own boxes.
    {"shell/window", "ShowMessageBox\\([^;]*?BoxKind::\\w+,\\s*QStringLiteral\\(" LITERAL},
    // The settings dialog's refusals, the staff list's and the synonyms'.
    {"shell/core", "Fault\\(\\w+,\\s*\"\\w+\",\\s*" LITERAL},
    {"shell/core/propertyrules.cpp", "constexpr const char\\* k\\w+\\s*=\\s*" LITERAL},
    {"shell/core", "case StaffAddResult::\\w+:\\s*return\\s*" LITERAL},
    {"shell/core/synonyms.cpp", "return W\\(" LITERAL "\\)\\s*\\+"},
};
#undef LITERAL

struct ProgramMessage {
  std::string source;  // file
  std::string fixed;   // its literal beginning, blanks around it dropped
};

std::string Unescaped(const std::string& literal) {
  std::string out;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    if (literal[i] == '\\' && i + 1 < literal.size()) ++i;
    out += literal[i];
  }
  return out;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  std::size_t first = 0;
  while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  return text.substr(first);
}

std::vector<ProgramMessage> ProgramMessages() {
  std::vector<ProgramMessage> out;
  for (const MessageSource& source : kMessageSources) {
    const std::regex pattern(source.pattern);
    const fs::path root = kSource + "/" + source.folder;
    std::vector<fs::path> files;
    if (fs::is_regular_file(root)) files.push_back(root);
    else
      for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().extension() == ".cpp") files.push_back(entry.path());
    for (const fs::path& file : files) {
      const std::string code = ReadText(file);
      for (auto m = std::sregex_iterator(code.begin(), code.end(), pattern); m != std::sregex_iterator(); ++m)
        for (std::size_t g = 1; g < m->size(); ++g)
          if ((*m)[g].matched) out.push_back({fs::relative(file, kSource).string(), Trimmed(Unescaped((*m)[g].str()))});
    }
  }
  return out;
}

TEST(HelpText, EveryMessageOfTheProgramIsInTheFailureTableWithCauseAndRemedy) {
  const std::vector<ProgramMessage> messages = ProgramMessages();
  ASSERT_GE(messages.size(), 40u) << "the message sources were not found";
  const auto rows = HelpTable(ReadText(kSource + "/shell/help/corvanixvestra.html"), "messages");
  for (const ProgramMessage& m : messages) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const std::vector<std::string>& r) {
      for (const std::string& q : Quoted(r.at(0)))
        if (q.find(m.fixed) != std::string::npos) return true;
      return false;
    });
    if (row == rows.end()) {
      ADD_FAILURE() << "the help's table of messages lacks \"" << m.fixed << "\" (" << m.source << ")";
      continue;
    }
    EXPECT_TRUE(row->size() == 3 && !Trimmed(row->at(1)).empty() && !Trimmed(row->at(2)).empty())
        << "the help gives no cause or remedy for \"" << m.fixed << "\"";
  }
}

// ---- how many chromatograms an operation takes -----------------------------------

// The numbers written in a cell ("2 или 3" gives 2 and 3); none for "—".
std::set<int> NumbersOf(const std::string& cell) {
  std::set<int> out;
  for (std::size_t i = 0; i < cell.size();) {
    if (!std::isdigit(static_cast<unsigned char>(cell[i]))) {
      ++i;
      continue;
    }
    int n = 0;
    while (i < cell.size() && std::isdigit(static_cast<unsigned char>(cell[i]))) n = n * 10 + (cell[i++] - '0');
    out.insert(n);
  }
  return out;
}

// The counts of selected chromatograms with which the window runs a tab's
// operation under a method, single-analysis mode or not; none for a tab the
// method hides.
std::set<int> RuleCounts(int tab, int method) {
  const TabVisibility shown = TabsShown(method);
  if ((tab == kTabAccuracy && !shown.accuracy) || (tab == kTabControl && !shown.control)) return {};
  std::set<int> out;
  for (int n = 1; n <= 12; ++n)
    for (bool single : {false, true})
      if (CalcCommandEnabled(tab, method, single, n)) out.insert(n);
  return out;
}

TEST(HelpText, CountsOfChromatogramsPerMethodAreTheWindowsRule) {
  const auto rows = HelpTable(ReadText(kSource + "/shell/help/corvanixvestra.html"), "counts");
  ASSERT_EQ(rows.size(), 10u) << "the help's table of counts (id=\"counts\") has a row per method";
  for (int method = 0; method <= 9; ++method) {
    const std::string name(MethodDesignationText(static_cast<TMethodType>(method)));
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return Trimmed(r.at(0)) == name; });
    ASSERT_NE(row, rows.end()) << "no row for " << name;
    ASSERT_EQ(row->size(), static_cast<std::size_t>(1 + kChromTabCount)) << name;
    for (int tab = 0; tab < kChromTabCount; ++tab)
      EXPECT_EQ(NumbersOf(row->at(static_cast<std::size_t>(1 + tab))), RuleCounts(tab, method))
          << name << ", tab " << tab << ": \"" << row->at(static_cast<std::size_t>(1 + tab)) << "\"";
  }
}

}  // namespace
