// Shell-only globals and constants of the main program (those that the
// engine reads as well live in engine/shellglobals.h).
#pragma once

#include <cstdint>
#include <string>

namespace vestra {

// The program folder with its trailing "/": the executable's folder, or the
// folder named by the environment variable VESTRA_HOME. It holds the data
// (settings, synonyms, staff, journals, archives, reports, chromatogram
// folders), never the programs: see ProgramFilePath.
extern std::string ExeFolder;
// Where the programs, libraries and help file are looked up, with its
// trailing "/". Empty (every real run): the folder of the running
// executable. Tests point it at a folder of their own.
extern std::string ProgramFilesFolder;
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

// The real folder of the running executable (/proc/self/exe, links
// resolved), with its trailing "/"; "./" when it cannot be read.
std::string ExecutableFolder();

// A program, library or help file of the system: `name` in
// ProgramFilesFolder, or beside the running executable. VESTRA_HOME never
// moves these.
std::string ProgramFilePath(const std::string& name);

}  // namespace vestra
