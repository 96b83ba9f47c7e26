// The path rules on stored chromatogram names: folder and file name split at
// "\" and "/" only, and the ".chr3" rules look at the file name only.
#include <gtest/gtest.h>

#include <string>

#include "engine/pathnames.h"

namespace vestra {
namespace {

TEST(PathNames, ExtensionRulesLookAtTheFileNameOnly) {
  struct Case {
    std::string path, result, parallel;
  } cases[] = {
      {"/d/a.chr3", "/d/a.chr", "/d/a.chr"},
      {"/d/a.chr", "/d/a.chr", "/d/a.chr"},
      {"C:\\d\\a.chr3", "C:\\d\\a.chr", "C:\\d\\a.chr"},
      // A folder with dots or ".chr3" in its name is never cut.
      {"/d.chr3/a", "/d.chr3/a", "/d.chr3/a"},
      {"/x.chr3/a.chr3", "/x.chr3/a.chr", "/x.chr3/a.chr"},
      {"C:\\x.y\\a.b", "C:\\x.y\\a.b", "C:\\x.y\\a.b"},
      // Only a long extension loses its last character; ".chr3" inside a
      // name cuts the rest of it.
      {"a.chr3x", "a.chr3", "a.chr"},
      {"a.chr3.bak", "a.chr3.bak", "a.chr"},
      {"Анализ 10:20.chr3", "Анализ 10:20.chr", "Анализ 10:20.chr"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChrResultName(c.path), c.result) << c.path;
    EXPECT_EQ(ChrNameOfParallel(c.path), c.parallel) << c.path;
  }
  EXPECT_EQ(ReplaceInNameFrom("/d.chr/a.chr", ".chr", ".chr3"), "/d.chr/a.chr3");
  EXPECT_EQ(ReplaceInNameFrom("/d.chr/a", ".chr", ".chr3"), "/d.chr/a");
}

}  // namespace
}  // namespace vestra
