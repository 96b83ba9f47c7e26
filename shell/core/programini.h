// The program's own settings file "vestra.ini" in the program folder, which
// holds what the settings record has no field for: the number of instruments
// served (section [Program], key InstrumentCount, 1 to 8).
#pragma once

#include <string>
#include <vector>

namespace vestra {

inline constexpr char kProgramIniName[] = "vestra.ini";
constexpr int kMaxInstruments = 8;

// InstrumentCount of the ini file at `path`: 1 when the file, the section or
// the key is missing or the value is not a whole number from 1 to 8.
// Section and key names are compared without regard to ASCII case.
int ReadInstrumentCount(const std::string& path);

// InstrumentCount from `exeFolder` + "vestra.ini".
int ProgramInstrumentCount(const std::string& exeFolder);

// The instruments (0-based) that the settings dialog offers: 0 to
// instrumentCount - 1, then `currentChrom` when it lies beyond them. A window
// started for an instrument beyond the count ("/N=", the data system's block)
// serves that instrument, and its dialog shows and keeps it. The count is
// taken as 1 to 8; a current instrument outside 0 to 7 adds nothing.
std::vector<int> InstrumentsOffered(int instrumentCount, int currentChrom);

}  // namespace vestra
