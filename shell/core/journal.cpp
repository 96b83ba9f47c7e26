#include "shell/core/journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/numbertext.h"
#include "engine/programtexts.h"
#include "engine/shellglobals.h"
#include "shell/core/shellstate.h"

namespace vestra {

TChromLogMaker ChromLog;

namespace {

constexpr int kEventSlots = 50;
std::array<TChromEvent, kEventSlots> EventSlots;

// The substitution: code c (32..255) -> 32 + ((c - 32) * 97 + 101) mod 224.
// 97 is prime to 224, so this is one-to-one on 32..255.
struct LogCipher {
  std::array<unsigned char, 256> encode{}, decode{};
  bool hasInverse[256] = {};
  LogCipher() {
    for (int c = 0; c < 256; ++c) encode[c] = decode[c] = static_cast<unsigned char>(c);
    for (int c = 32; c < 256; ++c) {
      int e = 32 + ((c - 32) * 97 + 101) % 224;
      encode[c] = static_cast<unsigned char>(e);
      decode[e] = static_cast<unsigned char>(c);
      hasInverse[e] = true;
    }
    for (int c = 0; c < 32; ++c) hasInverse[c] = true;
  }
};

const LogCipher& Cipher() {
  static const LogCipher cipher;
  return cipher;
}

bool EndsWithNoCase(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  return Cp1251EqualNoCase(name.substr(name.size() - ending.size()), ending);
}

}  // namespace

std::string JournalStartText() {
  return W("Ручной запуск программы, ") + VersionWord + ProgramVersionText + ", " + W("сборка ") +
         BuildDateText;
}
std::string JournalExitText() { return W("Выход из программы."); }
std::string JournalSettingsResetText() {
  return W("Изменилась структура настроек программы, настройки программы заданы по умолчанию");
}

void EncodeLogStr(std::string& text) {
  for (char& ch : text) ch = static_cast<char>(Cipher().encode[static_cast<unsigned char>(ch)]);
}

void DecodeLogStr(std::string& text) {
  const LogCipher& c = Cipher();
  unsigned char previous = ' ';
  for (char& ch : text) {
    auto code = static_cast<unsigned char>(ch);
    unsigned char plain = c.hasInverse[code] ? c.decode[code] : previous;
    ch = static_cast<char>(plain);
    previous = plain;
  }
}

void MyReplaceStr(std::string& text) {
  for (char& ch : text)
    if (ch == '.' || ch == ',') ch = ',';
}

int32_t SafeStrToInt(std::string_view text) {
  int32_t value = 0;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

double SafeStrToFloat(std::string_view text) {
  std::string s(text);
  MyReplaceStr(s);
  double value = 0;
  if (s.empty() || !ParseNumberText(s, value) || !std::isfinite(value)) return 0;
  return value;
}

std::string FormatLogNumber(double value) {
  // General format with 7 significant digits; "0" where there is no value.
  if (!std::isfinite(value)) return "0";
  return GeneralNumberText(value, 7);
}

void StrToStrings(std::string_view text, char separator, std::vector<std::string>& list,
                  bool keepEmpty) {
  list.clear();
  std::size_t start = 0;
  for (std::size_t pos; (pos = text.find(separator, start)) != std::string_view::npos; start = pos + 1)
    if (pos > start || keepEmpty) list.emplace_back(text.substr(start, pos - start));
  if (start < text.size()) list.emplace_back(text.substr(start));
}

double DecodeEventDate(std::string_view text) {
  std::vector<std::string> parts;
  StrToStrings(text, '-', parts, true);
  if (parts.size() < 3) return Now();
  DateTimeParts p;
  p.day = SafeStrToInt(parts[0]);
  p.month = SafeStrToInt(parts[1]);
  p.year = SafeStrToInt(parts[2]);
  return EncodeDateTimeOrZero(p);
}

double DecodeEventTime(std::string_view text) {
  double t = SafeStrToFloat(text);
  return t != 0 ? t : std::floor(Now());
}

void GetDecodedEvent(std::string_view line, TChromEvent& event) {
  std::string plain(line);
  DecodeLogStr(plain);
  std::vector<std::string> fields;
  StrToStrings(plain, '\t', fields, true);
  if (fields.size() < 5) return;
  event.EventTime = DecodeEventTime(fields[0]);
  event.Value = SafeStrToFloat(fields[1]);
  event.Busy = SafeStrToInt(fields[2]);
  event.Kind = SafeStrToInt(fields[3]);
  event.Text = fields[4];
}

bool BuildFileList(const std::string& folder, std::string_view extension,
                   std::vector<std::string>& list) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  std::vector<std::string> found;
  while (dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (EndsWithNoCase(name, extension)) found.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end());
  list.insert(list.end(), found.begin(), found.end());
  return !found.empty();
}

bool TChromLogMaker::SetNewEvent(const TChromEvent& event) {
  current_ = event;
  if (current_.Flag != 0) current_.Kind = kFlaggedEventKind;
  SaveToFile();
  return false;
}

std::string TChromLogMaker::GetReportDir() const {
  return VestraMode ? kFolderJournals : "Journals";
}
std::string TChromLogMaker::GetReportPath() const { return GetReportDir() + "/Journal"; }
std::string TChromLogMaker::GetExtension() const { return VestraMode ? ".g_log" : ".d_log"; }

std::string TChromLogMaker::GetCurrentFileName(int32_t device, double date, bool useFolder,
                                               const std::string& folder) const {
  DateTimeParts p = DecodeDateTime(date);
  std::string name = std::to_string(p.day) + "-" + std::to_string(p.month) + "-" +
                     std::to_string(p.year) + GetExtension();
  if (useFolder) return folder + "/" + name;
  return ExeFolder + GetReportPath() + std::to_string(device) + "/" + name;
}

std::string TChromLogMaker::GetLogString() const {
  std::string text = current_.Text;
  for (char& ch : text)
    if (static_cast<unsigned char>(ch) < 32) ch = ' ';
  double day = current_.EventTime - std::floor(current_.EventTime);
  std::string line = FormatLogNumber(day) + "\t" + FormatLogNumber(current_.Value) + "\t" +
                     std::to_string(current_.Busy) + "\t" + std::to_string(current_.Kind) + "\t" +
                     text + "\t";
  EncodeLogStr(line);
  return line;
}

void TChromLogMaker::SaveToFile() {
  if (!Enabled) return;
  if (BeforeWriteFile) BeforeWriteFile(*this);
  const std::string path = GetCurrentFileName(current_.Device, Now(), false, {});
  std::error_code ec;
  // The journal root and the instrument's folder are made when missing, but
  // never the program folder itself: without it the line is lost.
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (std::filesystem::is_directory(ExeFolder, ec)) {
    std::filesystem::create_directory(folder.parent_path(), ec);
    std::filesystem::create_directory(folder, ec);
  }
  // One write of the whole line to a file opened for appending: two runs
  // journalling into the same day file never overwrite each other's lines.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  lastWriteOk_ = false;
  if (fd >= 0) {
    const std::string line = GetLogString() + "\r\n";
    const ssize_t written = ::write(fd, line.data(), line.size());
    lastWriteOk_ = written == static_cast<ssize_t>(line.size());
    ::close(fd);
  }
  if (AfterWriteFile) AfterWriteFile(*this);
}

void TChromLogMaker::DeleteOldLogs() {
  root_ = ExeFolder + GetReportDir();
  // 0 days is a value the settings may hold, never a clean-up that would
  // empty the journal.
  if (DayKeep == 0) return;
  std::error_code ec;
  if (!std::filesystem::is_directory(root_, ec)) return;
  for (int n = 1; n <= 8; ++n) {
    std::string folder = root_ + "/Journal" + std::to_string(n);
    if (std::filesystem::is_directory(folder, ec)) DeleteOldLogsOneDevice(folder);
  }
}

void TChromLogMaker::DeleteOldLogsOneDevice(const std::string& folder) {
  std::vector<std::string> names;
  BuildFileList(folder, GetExtension(), names);
  const double now = Now();
  for (const std::string& name : names) {
    std::string_view stem(name);
    stem.remove_suffix(GetExtension().size());
    double date = DecodeEventDate(stem);
    if (std::llabs(WholeDaysBetween(date, now)) <= DayKeep) continue;
    std::string path = folder + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
  }
}

void ResetEventSlots() { EventSlots.fill(TChromEvent{}); }

std::function<void(const std::string& text)> LostEventHandler;

void LogEvent(int32_t instrument, int32_t kind, std::string_view text) {
  auto slot = std::find_if(EventSlots.begin(), EventSlots.end(),
                           [](const TChromEvent& e) { return e.Busy == 0; });
  if (slot == EventSlots.end()) {
    if (LostEventHandler) LostEventHandler(std::string(text));
    return;
  }
  slot->Busy = 1;
  slot->EventTime = Now();
  slot->Value = 0;
  slot->Kind = kind;
  slot->Device = instrument + 1;
  slot->Text.assign(text);
  slot->Flag = 0;
  ChromLog.SetNewEvent(*slot);
  if (ChromLog.Enabled && !ChromLog.LastWriteOk() && LostEventHandler) LostEventHandler(slot->Text);
  slot->Busy = 0;
}

void StartJournal(bool windowRun) {
  ChromLog.VestraMode = true;
  int32_t keep = GeneralState != nullptr ? GeneralState->JournalKeep : 30;
  ChromLog.DayKeep = static_cast<uint16_t>(std::clamp<int32_t>(keep, 0, 1000));
  ChromLog.DeleteOldLogs();
  if (windowRun) LogEvent(CurrentChrom, ek_START, JournalStartText());
}

}  // namespace vestra
