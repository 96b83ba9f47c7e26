// The main program's command line: the program's arguments joined by blanks,
// with the keywords "/N=" (instrument), "/F=" (chromatogram of an automatic
// run, running to the end of the text), "/R" (calculation after an
// analysis) and "/A" (additional analysis). Keywords are case-sensitive.
// "/N=", "/R" and "/A" count only before "/F=", since the path may contain
// them (for instance "/data/Results/x.chr").
#pragma once

#include <string>

#include "engine/pathnames.h"

namespace vestra {

struct CommandLine {
  int instrument = -1;          // "/N=" followed by 0..7; -1 otherwise
  bool automatic = false;       // "/F=" found
  bool calc = false;            // "/R" before "/F="
  bool additional = false;      // "/A" with an effective "/R"
  std::string chromPath;        // the text after "/F="
  std::string resultPath;       // its ".chr" form
};

// The arguments after the program path, joined by single blanks.
std::string JoinArguments(int argc, const char* const* argv);

CommandLine ParseCommandLineText(const std::string& text);

// Applies the command line to the program's globals: CurrentChrom, and with
// "/F=" RunChromNames and RunResultNames (the path and two empty texts),
// RunChromWritten (cleared) and the automatic-run flags. An empty text
// changes nothing.
CommandLine ParseCommandLine(const std::string& text);

}  // namespace vestra
