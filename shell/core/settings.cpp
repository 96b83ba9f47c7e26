#include "shell/core/settings.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "common/atomicfile.h"
#include "common/newfilemode.h"
#include "common/cp1251.h"
#include "common/datetime.h"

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

// Why an existing settings file gave no record (Windows-1251).
std::string SettingsFaultCause(const SettingsLoadResult& loaded) {
  if (loaded.unreadable) {
    switch (loaded.error) {
      case EACCES:
      case EPERM: return W("нет доступа к файлу");
      case EISDIR:
      case EINVAL: return W("это не обычный файл");
      case ELOOP: return W("это символическая ссылка");
      default: return W("файл не открывается (ошибка ") + std::to_string(loaded.error) + ")";
    }
  }
  if (loaded.reset || loaded.size < static_cast<long long>(sizeof(SYSSTATE_ALL)))
    return W("размер файла ") + std::to_string(loaded.size) + W(" байт вместо ") +
           std::to_string(sizeof(SYSSTATE_ALL));
  return W("заголовок файла не соответствует записи настроек");
}

// "yyyyMMdd-hhmmss" of the clock: a file-name-safe moment.
std::string FileNameMoment() {
  const DateTimeParts p = DecodeDateTime(Now());
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", p.year, p.month, p.day, p.hour, p.minute,
                p.second);
  return text;
}

// Moves the file at `path` aside under a name that no file has yet, then
// writes the record in force at `path`.
void KeepDamagedSettings(const std::string& path) {
  const std::string base = path + ".damaged-" + FileNameMoment();
  for (int n = 1; n <= 100 && SettingsKeptAs.empty(); ++n) {
    const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) SettingsKeptAs = name;
    else if (errno != EEXIST) break;
  }
  if (SettingsKeptAs.empty()) return;
  SyncFolderOf(path);
  ReplaceFileAtomically(path, &SettingsRecord, sizeof SettingsRecord, NewFileMode(path));
}

}  // namespace

std::string SettingsFaultText;
std::string SettingsKeptAs;

std::string SettingsFaultWindowText() {
  if (SettingsFaultText.empty()) return {};
  if (SettingsKeptAs.empty())
    return SettingsFaultText + W(". Файл оставлен как есть, до выхода из программы действуют настройки по умолчанию");
  const std::string name = Utf8ToCp1251(SettingsKeptAs.substr(SettingsKeptAs.find_last_of('/') + 1));
  return SettingsFaultText + W(". Файл сохранен как ") + name +
         W(", непрочитанные настройки программы заданы по умолчанию");
}

void LoadSettings(SettingsRun run) {
  const std::string path = ExeFolder + kSettingsFileName;
  const SettingsLoadResult loaded = LoadSettingsFile(SettingsRecord, path, SettingsRewrite::Never);
  SettingsReset = loaded.reset || loaded.damaged;
  SettingsFaultText.clear();
  SettingsKeptAs.clear();
  if (loaded.NotRead()) {
    SettingsFaultText = W("Ошибка чтения файла настроек ") + Utf8ToCp1251(path) + ": " + SettingsFaultCause(loaded);
    if (run == SettingsRun::Window) KeepDamagedSettings(path);
  }
  if (CurrentChrom < 0 || CurrentChrom >= kInstrumentSlots) CurrentChrom = 0;
  CurrentChromState = &SettingsRecord.Chrom[CurrentChrom];
  GeneralState = &SettingsRecord.General;
  if (run == SettingsRun::Window || SettingsFaultText.empty()) ShareContractHour(SettingsRecord.General.ContractHour);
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
