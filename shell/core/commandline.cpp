/*
 * Turns the program's arguments into a CommandLine and, through ParseCommandLine, into the globals
 * an automatic run starts from; keywords are searched for only in the text before "/F=".
 */
#include "shell/core/commandline.h"

#include "engine/globals.h"
#include "engine/shellglobals.h"

namespace vestra {

std::string JoinArguments(int argc, const char* const* argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}

CommandLine ParseCommandLineText(const std::string& text) {
  CommandLine cl;
  const auto f = text.find("/F=");
  const std::string keys = f == std::string::npos ? text : text.substr(0, f);
  const auto n = keys.find("/N=");
  // Only a single digit 0 to 7 right after "/N=" counts: "/N=3 /R /F=/d/x.chr" gives instrument 3,
  // calc and the path "/d/x.chr", while "/N=9" leaves -1.
  if (n != std::string::npos && n + 3 < keys.size() && keys[n + 3] >= '0' && keys[n + 3] <= '7')
    cl.instrument = keys[n + 3] - '0';
  if (f == std::string::npos) return cl;
  cl.automatic = true;
  cl.chromPath = text.substr(f + 3);
  cl.resultPath = ChrResultName(cl.chromPath);
  cl.calc = keys.find("/R") != std::string::npos;
  cl.additional = cl.calc && keys.find("/A") != std::string::npos;
  return cl;
}

CommandLine ParseCommandLine(const std::string& text) {
  CommandLine cl = ParseCommandLineText(text);
  // Instrument -1 leaves CurrentChrom as it was.
  if (cl.instrument >= 0) CurrentChrom = cl.instrument;
  if (cl.automatic) {
    RunChromNames = {cl.chromPath, "", ""};
    RunResultNames = {cl.resultPath, "", ""};
    RunChromWritten = {};
    AutomaticRun = 1;
    AutomaticRunCalc = cl.calc ? 1 : 0;
    AutomaticRunAdditional = cl.additional ? 1 : 0;
  }
  return cl;
}

}  // namespace vestra
