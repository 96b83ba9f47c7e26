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

// Set by LoadSettings when the settings file is there but gave no record
// (it could not be opened or read, it has an older layout, or its content
// does not fill its layout): "Ошибка чтения файла настроек <path>: <cause>"
// (Windows-1251). Empty when the file was read or created.
extern std::string SettingsFaultText;
// Set by a window run's LoadSettings that found such a file and moved it
// aside before writing the settings in force: the name it now has (UTF-8),
// empty when it could not be moved (the file is then left as it is).
extern std::string SettingsKeptAs;

// Which run loads the settings.
enum class SettingsRun { Window, Automatic };

// The run's load: SettingsRecord from ExeFolder's settings file; sets
// SettingsReset, CurrentChromState (CurrentChrom outside 0..7 becomes 0),
// GeneralState, CurrentMethod, the data system's contract hour, HelpFilePath
// and ErrorSoundFile. A file that gives no record (SettingsFaultText) is
// never written over: the automatic run leaves it as it is (and shares no
// contract hour, as it computes nothing); the window run keeps it as
// "statevestra.dat.damaged-<yyyyMMdd-hhmmss>" and writes the settings in
// force (the defaults, and what a cut file held) into a new file.
void LoadSettings(SettingsRun run = SettingsRun::Window);
// The window's box and journal text (Windows-1251) of such a file.
std::string SettingsFaultWindowText();
// The run's save of SettingsRecord into ExeFolder's settings file.
bool SaveSettings();

}  // namespace vestra
