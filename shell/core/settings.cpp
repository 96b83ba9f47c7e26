#include "shell/core/settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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

// Set when the settings file is a symbolic link that leads to no file.
bool faultIsDanglingLink = false;

// Where the symbolic link at `path` leads (empty when it cannot be read).
std::string LinkTarget(const std::string& path) {
  char target[4096];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// Why an existing settings file gave no record (Windows-1251).
std::string SettingsFaultCause(const SettingsLoadResult& loaded, const std::string& path) {
  if (loaded.danglingLink)
    return W("символическая ссылка на несуществующий файл ") + Utf8ToCp1251(LinkTarget(path));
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

// A reset value as the journal names it: "ContractHour 99 -> 10", a field of
// an instrument block with its instrument's number.
std::string ResetValueName(const SettingsValueReset& r) {
  std::string name = r.name;
  if (r.instrument >= 0) name += W(" (хроматограф ") + std::to_string(r.instrument + 1) + ")";
  return name;
}

std::string ValuesResetText(const std::vector<SettingsValueReset>& resets) {
  if (resets.empty()) return {};
  std::string text = W("Значения настроек вне допустимого диапазона заданы по умолчанию: ");
  for (std::size_t i = 0; i < resets.size(); ++i) {
    if (i > 0) text += ", ";
    text += ResetValueName(resets[i]) + " " + std::to_string(resets[i].stored) + " -> " +
            std::to_string(resets[i].fallback);
  }
  return text;
}

// Whether the reference temperatures of the settings decide what `method`
// computes: МИ 01.11.76 computes at its own fixed conditions and
// МИ ФР.1.31.2013.15152 reads the conditions its writer stored, so a
// default in their place changes nothing of their results. A method out of
// range is not known, so it counts as one that uses them.
bool MethodUsesReferenceTemperatures(int method) { return method != 8 && method != 9; }

// The values that decide what the run computes: the method and, for a
// method that uses them, the reference temperatures of the run's
// instrument. A default in their place would compute by a method or at
// conditions the laboratory did not choose; the other values reset are only
// named. Their texts, as "TypeCalc 12 (допустимо от 0 до 9)" (Windows-1251).
std::vector<std::string> DecisiveResets(const std::vector<SettingsValueReset>& resets, int instrument,
                                        int method) {
  static const struct {
    const char* name;
    bool instrumentField;
    int max;
  } decisive[] = {{"TypeCalc", false, 9}, {"FireCalc", true, 3}, {"Mesur", true, 2}};
  const bool methodKnown = std::none_of(resets.begin(), resets.end(), [](const SettingsValueReset& r) {
    return std::string_view(r.name) == "TypeCalc";
  });
  const bool temperaturesDecide = !methodKnown || MethodUsesReferenceTemperatures(method);
  std::vector<std::string> out;
  for (const SettingsValueReset& r : resets) {
    for (const auto& d : decisive) {
      if (std::string_view(r.name) != d.name || (d.instrumentField && r.instrument != instrument)) continue;
      if (d.instrumentField && !temperaturesDecide) continue;
      out.push_back(ResetValueName(r) + " " + std::to_string(r.stored) + W(" (допустимо от 0 до ") +
                    std::to_string(d.max) + ")");
    }
  }
  return out;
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
bool SettingsReadOnly = false;
std::string SettingsValuesResetText;

std::string SettingsFaultWindowText() {
  if (SettingsFaultText.empty()) return {};
  if (faultIsDanglingLink)
    return SettingsFaultText + W(". Ссылка оставлена как есть: до выхода из программы действуют настройки по "
                                 "умолчанию, в файл настроек они не записываются");
  if (SettingsKeptAs.empty())
    return SettingsFaultText + W(". Файл оставлен как есть, до выхода из программы действуют настройки по умолчанию");
  const std::string name = Utf8ToCp1251(SettingsKeptAs.substr(SettingsKeptAs.find_last_of('/') + 1));
  return SettingsFaultText + W(". Файл сохранен как ") + name +
         W(", непрочитанные настройки программы заданы по умолчанию");
}

std::string SettingsReadOnlyText() {
  const std::string path = ExeFolder + kSettingsFileName;
  struct stat st {};
  std::string owner = "?";
  if (::stat(path.c_str(), &st) == 0) {
    const struct passwd* pw = ::getpwuid(st.st_uid);
    owner = pw != nullptr ? std::string(pw->pw_name) : std::to_string(st.st_uid);
  }
  // The advice stays one literal, as the help quotes it.
  return W("Нет записи в файл настроек ") + Utf8ToCp1251(path) + W(" (владелец файла - ") + Utf8ToCp1251(owner) +
         W("): изменения настроек не будут сохранены. Сообщите администратору: файл должен быть доступен этой учетной записи на запись");
}

void LoadSettings(SettingsRun run, bool createMissing) {
  const std::string path = ExeFolder + kSettingsFileName;
  const SettingsLoadResult loaded =
      LoadSettingsFile(SettingsRecord, path, createMissing ? SettingsRewrite::Never : SettingsRewrite::ReadOnly);
  SettingsReset = loaded.reset || loaded.cut;
  SettingsFaultText.clear();
  SettingsKeptAs.clear();
  SettingsValuesResetText = ValuesResetText(loaded.resets);
  faultIsDanglingLink = loaded.danglingLink;
  SettingsReadOnly = loaded.readOnly && !loaded.NotRead();
  if (CurrentChrom < 0 || CurrentChrom >= kInstrumentSlots) CurrentChrom = 0;
  if (loaded.NotRead()) {
    SettingsFaultText =
        W("Ошибка чтения файла настроек ") + Utf8ToCp1251(path) + ": " + SettingsFaultCause(loaded, path);
    // A link to nowhere is left as it is: a file in its place would hide it.
    if (run == SettingsRun::Window && !loaded.danglingLink) KeepDamagedSettings(path);
  } else if (run == SettingsRun::Automatic) {
    const std::vector<std::string> decisive = DecisiveResets(loaded.resets, CurrentChrom, SettingsRecord.General.TypeCalc);
    for (std::size_t i = 0; i < decisive.size(); ++i) {
      if (i == 0)
        SettingsFaultText = W(decisive.size() == 1 ? "Недопустимое значение в файле настроек "
                                                   : "Недопустимые значения в файле настроек ") +
                            Utf8ToCp1251(path) + ": ";
      else
        SettingsFaultText += ", ";
      SettingsFaultText += decisive[i];
    }
  }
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
