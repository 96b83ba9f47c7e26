// Shell-only globals and constants of the main program (those that the
// engine reads as well live in engine/shellglobals.h).
#pragma once

#include <cstdint>
#include <string>

namespace vestra {

// The program folder with its trailing "/": the executable's folder, or the
// folder named by the environment variable VESTRA_HOME.
extern std::string ExeFolder;
// Number of instruments served, 1 to 8 (default 1).
extern int32_t InstrumentCount;
// Index of the logged-in operator; -1 = nobody.
extern int32_t CurrentOperator;

// Version texts (Windows-1251): "версия " and "24.07.2023г".
inline constexpr char VersionWord[] = "\xE2\xE5\xF0\xF1\xE8\xFF ";
inline constexpr char BuildDateText[] = "24.07.2023\xE3";

// The folder that ExeFolder takes at start: $VESTRA_HOME when set and not
// empty, else the folder of the running executable; always ends in "/".
std::string ProgramFolder();

}  // namespace vestra
