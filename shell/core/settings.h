// The run's settings record, loaded once from the settings file in the
// program folder (common/settingsfile.h) and saved whole.
#pragma once

#include <string>

#include "common/settingsfile.h"
#include "common/sysstate.h"

namespace vestra {

inline constexpr char kHelpFileName[] = "corvanixvestra.html";

// The program's settings record (zeroed until LoadSettings).
extern SYSSTATE_ALL SettingsRecord;
// Set by LoadSettings when defaults replaced the content of an existing file
// (an older layout, or a damaged file); the start-up journals it.
extern bool SettingsReset;
// The program folder followed by "corvanixvestra.html".
extern std::string HelpFilePath;
// The sound of the input-error signal.
extern std::string ErrorSoundFile;

// The run's load: SettingsRecord from ExeFolder's settings file; sets
// SettingsReset, CurrentChromState (CurrentChrom outside 0..7 becomes 0),
// GeneralState, CurrentMethod, the data system's contract hour, HelpFilePath
// and ErrorSoundFile.
void LoadSettings();
// The run's save of SettingsRecord into ExeFolder's settings file.
bool SaveSettings();

}  // namespace vestra
