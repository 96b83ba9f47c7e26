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
// (an older layout, or a file whose content does not fill its layout); the
// start-up journals it.
extern bool SettingsReset;
// Set by LoadSettings when values of the file were out of their range and
// reset to their defaults: "Значения настроек вне допустимого диапазона
// заданы по умолчанию: ContractHour 99 -> 10, ..." (Windows-1251), empty
// when none was. The start-up journals it; the window shows it in a box.
extern std::string SettingsValuesResetText;
// The program folder followed by "corvanixvestra.html".
extern std::string HelpFilePath;
// The sound of the input-error signal.
extern std::string ErrorSoundFile;

// Set by LoadSettings when the settings file is there but gave no record
// (it could not be opened or read, it is a symbolic link that leads to no
// file, it has an older layout, or its content does not fill its layout):
// "Ошибка чтения файла настроек <path>: <cause>" (Windows-1251). In the
// automatic run also when a value that decides what is computed is out of
// range: the method, or the reference temperatures of the run's instrument
// for a method that uses them (every method but МИ 01.11.76 and
// МИ ФР.1.31.2013.15152): "Недопустимое значение в файле настроек <path>:
// TypeCalc 12 (допустимо от 0 до 9)". Empty when the file was read or
// created.
extern std::string SettingsFaultText;
// Set by a window run's LoadSettings that found such a file and moved it
// aside before writing the settings in force: the name it now has (UTF-8),
// empty when it could not be moved (the file is then left as it is).
extern std::string SettingsKeptAs;

// Set by LoadSettings when the settings file was read but this account
// cannot write it (another account's file, a read-only one): what is
// changed during the run cannot be saved.
extern bool SettingsReadOnly;
// The window's box text (Windows-1251) for such a file: the file, its
// owner, and that changes of the settings will not be kept.
std::string SettingsReadOnlyText();

// Which run loads the settings.
enum class SettingsRun { Window, Automatic };

// The run's load: SettingsRecord from ExeFolder's settings file; sets
// SettingsReset, CurrentChromState (CurrentChrom outside 0..7 becomes 0),
// GeneralState, CurrentMethod, the data system's contract hour, HelpFilePath
// and ErrorSoundFile. A file that gives no record (SettingsFaultText) is
// never written over: the automatic run leaves it as it is (and shares no
// contract hour, as it computes nothing); the window run keeps it as
// "statevestra.dat.damaged-<yyyyMMdd-hhmmss>" and writes the settings in
// force (the defaults, and what a cut file held) into a new file, except for
// a symbolic link that leads to no file: that is left as it is and nothing
// is written in its place. A missing file is created with the defaults,
// unless `createMissing` is false (a data folder the run refuses).
void LoadSettings(SettingsRun run = SettingsRun::Window, bool createMissing = true);
// The window's box and journal text (Windows-1251) of such a file.
std::string SettingsFaultWindowText();
// The run's save of SettingsRecord into ExeFolder's settings file.
bool SaveSettings();

}  // namespace vestra
