#include "shell/core/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "engine/programtexts.h"
#include "engine/shellglobals.h"
#include "shell/core/chromshared.h"
#include "shell/core/shellstate.h"
#include "shell/core/userregistry.h"

namespace vestra {

SYSSTATE_ALL SettingsRecord{};
bool SettingsReset = false;
std::string HelpFilePath;
std::string ErrorSoundFile = "Error.wav";

namespace {

constexpr char kSoundSchemeKey[] = "AppEvents\\Schemes\\Apps\\CorvanixWin";
const std::string kErrorSoundKey = std::string(kSoundSchemeKey) + "\\CorvanixError\\.current";

std::string SoundFolderFile(const std::string& sound) {
  struct stat st {};
  std::string folder = ExeFolder + kFolderSound;
  if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return folder + "/" + sound;
  return sound;
}

}  // namespace

void LoadSettings() {
  const SettingsLoadResult loaded = LoadSettingsFile(SettingsRecord, ExeFolder + kSettingsFileName);
  SettingsReset = loaded.reset || loaded.damaged;
  if (CurrentChrom < 0 || CurrentChrom >= kInstrumentSlots) CurrentChrom = 0;
  CurrentChromState = &SettingsRecord.Chrom[CurrentChrom];
  GeneralState = &SettingsRecord.General;
  ShareContractHour(SettingsRecord.General.ContractHour);
  CurrentMethod = SettingsRecord.General.TypeCalc;
  HelpFilePath = ProgramFilePath(kHelpFileName);
  ErrorSoundFile = SoundFolderFile("Error.wav");
  const std::string registry = UserRegistryPath();
  if (UserRegistryKeyExists(registry, kSoundSchemeKey)) {
    if (auto value = UserRegistryDefaultValue(registry, kErrorSoundKey)) ErrorSoundFile = *value;
  }
}

bool SaveSettings() { return SaveSettingsFile(SettingsRecord, ExeFolder + kSettingsFileName); }

}  // namespace vestra
