// Command line of the main program.
#include <gtest/gtest.h>

#include "engine/globals.h"
#include "engine/shellglobals.h"
#include "shell/core/commandline.h"

namespace vestra {
namespace {

// One row of the table: the text given to the parser and the fields it must yield, where an
// instrument of -1 means none was taken and empty paths mean no file.
struct CommandCase {
  const char* text;
  int instrument;
  bool automatic, calc, additional;
  const char* chromPath;
  const char* resultPath;
};

// By these rows, /N= is taken for 3, 7 and 2 but gives -1 for 8, a non-digit or nothing. /R and /A
// count only beside an upper-case /F=, and /A also needs /R. Lower-case keywords are ignored. The
// result path drops the 3 of a file name ending in .chr3.
TEST(CommandLineText, Keywords) {
  const CommandCase cases[] = {
      {"", -1, false, false, false, "", ""},
      {"/N=3", 3, false, false, false, "", ""},
      {"/N=8", -1, false, false, false, "", ""},
      {"/N=x", -1, false, false, false, "", ""},
      {"/N=", -1, false, false, false, "", ""},
      {"/N=7 /R /F=/data/a.chr", 7, true, true, false, "/data/a.chr", "/data/a.chr"},
      {"/R /A /F=/data/a.chr3", -1, true, true, true, "/data/a.chr3", "/data/a.chr"},
      {"/R", -1, false, false, false, "", ""},                       // "/R" without "/F="
      {"/A /F=/data/a.chr", -1, true, false, false, "/data/a.chr", "/data/a.chr"},  // "/A" without "/R"
      {"/r /a /n=2 /F=x.chr", -1, true, false, false, "x.chr", "x.chr"},  // lower case
      {"/f=x.chr", -1, false, false, false, "", ""},
      // Keywords inside the path do not count.
      {"/F=/data/Results/Archive/N=5/x.chr", -1, true, false, false,
       "/data/Results/Archive/N=5/x.chr", "/data/Results/Archive/N=5/x.chr"},
      {"/N=2 /F=/data/Results/x.chr3", 2, true, false, false, "/data/Results/x.chr3",
       "/data/Results/x.chr"},
      // Blanks in the path survive.
      {"/R /F=/data/My Chroms/run 1.chr3", -1, true, true, false, "/data/My Chroms/run 1.chr3",
       "/data/My Chroms/run 1.chr"},
      // The extension is taken in the file-name part only.
      {"/F=/data/v1.chrom3/x", -1, true, false, false, "/data/v1.chrom3/x", "/data/v1.chrom3/x"},
      {"/F=C:\\Data.Folder\\x", -1, true, false, false, "C:\\Data.Folder\\x", "C:\\Data.Folder\\x"},
      {"/F=C:\\Data\\x.chr3", -1, true, false, false, "C:\\Data\\x.chr3", "C:\\Data\\x.chr"},
      {"/F=", -1, true, false, false, "", ""},
  };
  for (const auto& c : cases) {
    // Names the failing command text in each failure message, since all rows share one loop.
    SCOPED_TRACE(c.text);
    CommandLine cl = ParseCommandLineText(c.text);
    EXPECT_EQ(cl.instrument, c.instrument);
    EXPECT_EQ(cl.automatic, c.automatic);
    EXPECT_EQ(cl.calc, c.calc);
    EXPECT_EQ(cl.additional, c.additional);
    EXPECT_EQ(cl.chromPath, c.chromPath);
    EXPECT_EQ(cl.resultPath, c.resultPath);
  }
}

TEST(CommandLineText, ArgumentsAreJoinedByBlanks) {
  const char* argv[] = {"/opt/vestra/CorvanixVestra", "/N=1", "/R", "/F=/data/My", "Chroms/a.chr"};
  // The program name in argv[0] is left out and the rest is joined with single blanks. A path the
  // shell split at its blank, "/data/My" and "Chroms/a.chr", becomes whole again.
  const std::string text = JoinArguments(5, argv);
  EXPECT_EQ(text, "/N=1 /R /F=/data/My Chroms/a.chr");
  EXPECT_EQ(ParseCommandLineText(text).chromPath, "/data/My Chroms/a.chr");
  EXPECT_EQ(JoinArguments(1, argv), "");
}

// ParseCommandLine writes its result into the engine's globals, so they are zeroed first and
// restored at the end.
TEST(CommandLineGlobals, AppliedToTheRunFlags) {
  CurrentChrom = 0;
  AutomaticRun = AutomaticRunCalc = AutomaticRunAdditional = 0;
  ParseCommandLine("");
  EXPECT_EQ(CurrentChrom, 0);
  EXPECT_EQ(AutomaticRun, 0);
  // Preset to 1 to show that parsing clears the written flags of every slot.
  RunChromWritten = {1, 1, 1};
  ParseCommandLine("/N=4 /R /A /F=/data/x.chr3");
  EXPECT_EQ(CurrentChrom, 4);
  // Only the first slot receives the paths; the other two are emptied.
  EXPECT_EQ(RunChromNames, (std::array<std::string, 3>{"/data/x.chr3", "", ""}));
  EXPECT_EQ(RunResultNames, (std::array<std::string, 3>{"/data/x.chr", "", ""}));
  EXPECT_EQ(RunChromWritten, (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(AutomaticRun, 1);
  EXPECT_EQ(AutomaticRunCalc, 1);
  EXPECT_EQ(AutomaticRunAdditional, 1);
  // Put the globals back so later tests do not see this run's flags.
  CurrentChrom = 0;
  AutomaticRun = AutomaticRunCalc = AutomaticRunAdditional = 0;
  ResetEngineGlobals();
}

}  // namespace
}  // namespace vestra
