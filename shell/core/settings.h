// The settings record and its file "statevestra.dat" in the program folder:
// the one load per run and the whole-record save.
#pragma once

#include <string>

#include "common/sysstate.h"

namespace vestra {

inline constexpr char kSettingsFileName[] = "statevestra.dat";
inline constexpr char kHelpFileName[] = "corvanixvestra.chm";

// The program's settings record (zeroed until LoadSettings).
extern SYSSTATE_ALL SettingsRecord;
// Set by LoadSettings when defaults replaced the content of an existing file
// (an older layout, or a damaged file); the start-up journals it.
extern bool SettingsReset;
// The program folder followed by "corvanixvestra.chm".
extern std::string HelpFilePath;
// The sound of the input-error signal.
extern std::string ErrorSoundFile;

// Defaults that LoadSettings sets before it reads the file (header and all
// fields without a default are left as they are).
void SetSettingsDefaults(SYSSTATE_ALL& rec);

// Stored values that are later used as indexes or limits (method,
// temperature codes, shown tab, selection counts, contract hour, passport
// type, days the journal and the archives are kept): a value out of its range
// is reset to its default. True when any value was reset.
bool ClampSettings(SYSSTATE_ALL& rec);

struct SettingsLoadResult {
  bool reset = false;      // older layout: defaults taken
  bool damaged = false;    // current layout, but defaults replaced some of it:
                           // a block size of 0 or below or above its slot, a
                           // block cut by the file's end, or a clamped value
  bool created = false;    // the file was (re)written with the defaults
  bool readOnly = false;   // the file could be read but not written
};

// Loads `rec` from the settings file at `path`: defaults first, then what the
// file holds. A missing file is created with the header and the defaults; a
// file of an older layout is rewritten with them (unless it is read-only).
// A file that exists but cannot be read is left alone; the defaults stay.
SettingsLoadResult LoadSettingsFile(SYSSTATE_ALL& rec, const std::string& path);

// Writes the 49,760 bytes of `rec` over the existing file at `path`, keeping
// any bytes the file holds beyond them, through a temporary file renamed over
// the old one. False (nothing written) when the file is missing or cannot be
// opened for writing, or when any write fails.
bool SaveSettingsFile(const SYSSTATE_ALL& rec, const std::string& path);

// The run's load: SettingsRecord from ExeFolder's settings file; sets
// SettingsReset, CurrentChromState (CurrentChrom outside 0..7 becomes 0),
// GeneralState, CurrentMethod, the data system's contract hour, HelpFilePath
// and ErrorSoundFile.
void LoadSettings();
// The run's save of SettingsRecord into ExeFolder's settings file.
bool SaveSettings();

}  // namespace vestra
