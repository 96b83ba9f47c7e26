// Synonyms file "synonymvestra.dat" and the checks of the synonym column.
#include <gtest/gtest.h>

#include "common/cp1251.h"
#include "engine/comprows.h"
#include "engine/shellglobals.h"
#include "shell/core/shellstate.h"
#include "shell/core/synonyms.h"
#include "support/tempfolder.h"

namespace vestra {
namespace {

// Sixty-two default names, one per component row; every synonym list in these tests has this
// length, and a short file is filled from these by index.
std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (int i = 0; i < 62; ++i) names.push_back(W("Компонент ") + std::to_string(i));
  return names;
}

// Writes the text byte for byte into a fresh synonymvestra.dat and reads it back with Names() as
// the defaults; the temporary folder is removed only after the read returns.
std::vector<std::string> ReadFromText(const std::string& text) {
  TempFolder tmp;
  std::string path = tmp.File("synonymvestra.dat");
  WriteBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
  return ReadSynonymFile(path, Names());
}

TEST(SynonymFile, MissingOrEmptyFileGivesTheComponentNames) {
  TempFolder tmp;
  EXPECT_EQ(ReadSynonymFile(tmp.File("none.dat"), Names()), Names());
  EXPECT_EQ(ReadFromText(""), Names());
}

TEST(SynonymFile, LinesEndedByCrLfCrOrLf) {
  // Six lines: the blank fifth line stays an empty synonym instead of taking its default, and
  // "last" counts even without a line end; row 6 onward comes from Names().
  std::vector<std::string> s = ReadFromText("a\r\nb\rc\nd\r\n\r\nlast");
  ASSERT_EQ(s.size(), 62u);
  EXPECT_EQ((std::vector<std::string>(s.begin(), s.begin() + 7)),
            (std::vector<std::string>{"a", "b", "c", "d", "", "last", Names()[6]}));
}

TEST(SynonymFile, ShortFileIsCompletedWithComponentNamesAndLongLinesAreCut) {
  const std::string longLine = W("Метан природный газ очень длинное имя");  // 37 characters
  std::vector<std::string> s = ReadFromText(longLine + "\r\n" + W("Этан") + "\r\n");
  ASSERT_EQ(s.size(), 62u);
  // Only the first 24 bytes of the 37-character line are kept.
  EXPECT_EQ(s[0], longLine.substr(0, 24));
  EXPECT_EQ(s[1], W("Этан"));
  for (int i = 2; i < 62; ++i) EXPECT_EQ(s[i], Names()[i]);
}

TEST(SynonymFile, SaveWritesCrLfLinesAndReadsBackTheSame) {
  TempFolder tmp;
  std::string path = tmp.File("synonymvestra.dat");
  std::vector<std::string> s = Names();
  s[0] = W("CH4 Метан");
  // An empty last row shows that a blank synonym survives the round trip and is not replaced by
  // its default.
  s[61] = "";
  ASSERT_TRUE(WriteSynonymFile(path, s));
  std::vector<unsigned char> bytes = ReadBytes(path);
  std::string expected;
  // Every line, the last included, ends in CR LF.
  for (const auto& x : s) expected += x + "\r\n";
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
  EXPECT_EQ(ReadSynonymFile(path, Names()), s);
}

// Each case overwrites rows of Names() with `changes`; when duplicateMessage is false the check
// must return an empty string, whatever `duplicates` holds.
struct CheckCase {
  const char* name;
  std::vector<std::pair<int, std::string>> changes;  // row index (0-based), synonym
  std::string duplicates;                            // collected synonyms, or no message
  bool duplicateMessage;
};

TEST(SynonymChecks, DuplicateCheck) {
  // As these cases show, a row counts as a duplicate only against later rows, each later repeat is
  // listed once, and letter case matters.
  const CheckCase cases[] = {
      {"all distinct", {}, "", false},
      // Synonym of row 1 equal to the name of row 2 (a later component).
      {"name of a later row", {{0, W("Компонент 1")}}, W("Компонент 1"), true},
      // Equal to the name of an earlier component: not a duplicate.
      {"name of an earlier row", {{1, "Y"}, {5, W("Компонент 1")}}, "", false},
      {"same synonym twice", {{3, "X"}, {9, "X"}}, "X", true},
      {"three equal rows named twice", {{3, "X"}, {9, "X"}, {20, "X"}}, "X, X", true},
      // Two empty synonyms: an empty text repeats; nothing after the colon.
      {"two empty synonyms", {{4, ""}, {61, ""}}, "", true},
      {"case differs", {{3, "x"}, {9, "X"}}, "", false},
  };
  const std::string prefix = W("В справочных данных обнаружены одинаковые имена компонентов: ");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> s = Names();
    for (const auto& [row, text] : c.changes) s[static_cast<size_t>(row)] = text;
    EXPECT_EQ(CheckDuplicateSynonyms(s, Names()), c.duplicateMessage ? prefix + c.duplicates : "");
  }
}

TEST(SynonymChecks, EmptyCheckNamesTheComponents) {
  std::vector<std::string> s = Names();
  EXPECT_EQ(CheckEmptySynonyms(s, Names()), "");
  // Rows 4 and 61 are blanked; the message names them by their component names, in row order,
  // joined by ", ".
  s[4] = "";
  s[61] = "";
  EXPECT_EQ(CheckEmptySynonyms(s, Names()),
            W("Не заданы синонимы компонентов: ") + Names()[4] + ", " + Names()[61]);
}

TEST(SynonymList, LoadedFromTheProgramFolderWithTheTableNamesAsDefaults) {
  TempFolder tmp;
  ExeFolder = tmp.Folder();
  // The table is loaded first: the empty temporary folder has no synonyms file, so its names
  // become the synonyms.
  LoadComponentTable();
  LoadSynonyms();
  ASSERT_EQ(SynonymList.size(), 62u);
  EXPECT_EQ(SynonymList[0], W("Метан"));
  EXPECT_EQ(SynonymList[52], W("Кислород"));
  EXPECT_EQ(SavedSynonymList, SynonymList);

  SynonymList[0] = "CH4";
  ASSERT_TRUE(SaveSynonyms());
  // Cleared, so that the reload has to come from the saved file; row 1 was not changed and keeps
  // its table name.
  SynonymList.clear();
  LoadSynonyms();
  EXPECT_EQ(SynonymList[0], "CH4");
  EXPECT_EQ(SynonymList[1], W("Этан"));
  // Reset so that later tests do not look in the removed temporary folder.
  ExeFolder.clear();
}

}  // namespace
}  // namespace vestra
