#include "shell/core/journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/newfilemode.h"
#include "common/numbertext.h"
#include "engine/chromstore/chromundo.h"
#include "engine/programtexts.h"
#include "engine/shellglobals.h"
#include "shell/core/settings.h"
#include "shell/core/shellstate.h"

namespace vestra {

TChromLogMaker ChromLog;

namespace {

constexpr int kEventSlots = 50;
std::array<TChromEvent, kEventSlots> EventSlots;

// Holds the day file's lock while a line is appended, so that two runs look
// at how the file ends and append one after the other. A file system without
// locks, or a lock that someone holds for longer than a line takes, leaves
// the append unlocked rather than the run waiting.
class DayFileLock {
 public:
  explicit DayFileLock(int fd) : fd_(fd) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    held_ = true;
  }
  ~DayFileLock() {
    if (held_) ::flock(fd_, LOCK_UN);
  }
  DayFileLock(const DayFileLock&) = delete;
  DayFileLock& operator=(const DayFileLock&) = delete;

 private:
  int fd_;
  bool held_ = false;
};

// The day file's size; -1 when it cannot be had.
off_t SizeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

// What closes the line that text ending in `last` leaves open: nothing after
// CR LF, LF after a lone CR, else CR LF.
std::string LineEndAfter(std::string_view last) {
  if (last.size() >= 2 && last.substr(last.size() - 2) == "\r\n") return {};
  return !last.empty() && last.back() == '\r' ? "\n" : "\r\n";
}

// What closes a torn line at the day file's end (see LineEndAfter); nothing
// when the file is empty or may only be written. The end is read again
// while the file grows meanwhile (another run without the lock appends).
// False when the file cannot be read.
bool TornLineEnd(int fd, std::string& closing) {
  closing.clear();
  if ((::fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR) return true;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const off_t size = SizeOf(fd);
    if (size < 0) return false;
    if (size == 0) return true;
    char tail[2];
    const off_t start = std::max<off_t>(0, size - 2);
    const auto length = static_cast<std::size_t>(size - start);
    ssize_t got;
    while ((got = ::pread(fd, tail, length, start)) < 0 && errno == EINTR) {
    }
    if (got != static_cast<ssize_t>(length)) return false;
    closing = LineEndAfter(std::string_view(tail, length));
    if (SizeOf(fd) == size) break;
  }
  return true;
}

// Writes `bytes` in one call; the number written, -1 on failure.
ssize_t WriteOnce(int fd, std::string_view bytes) {
  ssize_t done;
  while ((done = ::write(fd, bytes.data(), bytes.size())) < 0 && errno == EINTR) {
  }
  return done;
}

// Appends `line` (ending in CR LF) to the day file open as `fd` (for
// appending) so that it never continues another line. The journal is never
// cut: another run may append at any moment without the lock, and no cut
// that follows a look at the file's end can know that nothing came after.
// - a torn line at the file's end (left by a run killed while it wrote, or by
//   a full disk) is closed with CR LF in front of the line and stays; every
//   reader of the journal passes over a line that is not whole. Two runs
//   that close the same torn line at once leave an empty line between
//   theirs, which the readers pass over too.
// - the line is written in one call: a line continued after a short write
//   could have another run's line between its parts. One that a full disk
//   cut short stays and is closed with CR LF, at once when there is room for
//   it, else by the next line.
// True when written whole.
bool AppendWholeLine(int fd, const std::string& line) {
  DayFileLock lock(fd);
  std::string out;
  if (!TornLineEnd(fd, out)) return false;
  out += line;
  const ssize_t done = WriteOnce(fd, out);
  if (done == static_cast<ssize_t>(out.size())) return true;
  // A line cut short is closed while it still ends the file: once another
  // run's line follows it, a line end at the file's end closes nothing of it.
  if (done > 0 && SizeOf(fd) == ::lseek(fd, 0, SEEK_CUR))
    WriteOnce(fd, LineEndAfter(std::string_view(out).substr(0, static_cast<std::size_t>(done))));
  return false;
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
  // never the program folder itself: without it the line is lost. Nor in a
  // program folder that is the empty mount point of a disk not mounted
  // (which the programs refuse): the line is lost rather than kept on the
  // file system beneath, beside the disk's journal.
  // Made as every folder of the data folder is (common/newfilemode.h).
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (std::filesystem::is_directory(ExeFolder, ec) &&
      (std::filesystem::is_directory(folder, ec) || !UnmountedFstabMountPoint(ExeFolder))) {
    MakeFolder(folder.parent_path().string());
    MakeFolder(folder.string());
  }
  // The whole line appended to a file opened for appending: two runs
  // journalling into the same day file never overwrite each other's lines.
  // The file is opened for reading too, to see that it ends in a whole line;
  // one that may only be written is appended to as it is. Only a regular
  // file is written: a link is not followed, and a FIFO or device under the
  // day's name neither blocks the run nor takes the line.
  // A new file gets what the umask leaves of 0666, and in a folder its group
  // may write is readable and writable by the group whatever the umask: the
  // accounts of a laboratory sharing the data folder all append to it.
  constexpr int kFlags = O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  int fd = OpenCreating(AT_FDCWD, path, O_RDWR | kFlags, 0666);
  if (fd < 0 && errno == EACCES) fd = OpenCreating(AT_FDCWD, path, O_WRONLY | kFlags, 0666);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  lastWriteOk_ = fd >= 0 && AppendWholeLine(fd, GetLogString() + "\r\n");
  if (fd >= 0) ::close(fd);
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

int TChromLogMaker::DeleteOldLogsOneDevice(const std::string& folder) {
  std::vector<std::string> names;
  BuildFileList(folder, GetExtension(), names);
  const double today = std::floor(Now());
  std::vector<double> dates;
  // The days that hold records, in order: those of the folder's day files
  // and today, whose records the run is writing.
  std::vector<double> days{today};
  for (const std::string& name : names) {
    std::string_view stem(name);
    stem.remove_suffix(GetExtension().size());
    dates.push_back(std::floor(DecodeEventDate(stem)));
    // A name without three parts stands for today and is no record's date.
    if (dates.back() >= 1 && std::count(stem.begin(), stem.end(), '-') >= 2) days.push_back(dates.back());
  }
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  // A day file goes only when the clock finds it older than the days kept
  // and more than that many later days hold records: as many days as a
  // right clock keeps (today and the DayKeep days before it). So a clock
  // that is wrong, set ahead or back, removes nothing that a right one
  // would keep until the journal holds a whole keep period written under it.
  // Besides those newest days only the files of the last DayKeep days by the
  // clock (or dated after it) stay, so the journal stays bounded whatever
  // the clock says.
  int removed = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (dates[i] > today || WholeDaysBetween(dates[i], today) <= DayKeep) continue;
    const auto newerDays = days.end() - std::upper_bound(days.begin(), days.end(), dates[i]);
    if (newerDays <= DayKeep) continue;
    std::string path = folder + "/" + names[i];
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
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

uint16_t JournalDaysKept(int32_t journalKeep) {
  return static_cast<uint16_t>(std::clamp<int32_t>(journalKeep, 0, 1000));
}

void StartJournal(bool windowRun) {
  // A chromatogram's undo record dropped unplayed, or one that cannot be used.
  ChromUndoNotice() = [](const std::string& text) { LogEvent(CurrentChrom, ek_READERROR, text); };
  ChromLog.VestraMode = true;
  ChromLog.DayKeep = GeneralState != nullptr ? JournalDaysKept(GeneralState->JournalKeep) : 30;
  // Days kept that were never read are no reason to delete anything.
  if (SettingsFaultText.empty()) ChromLog.DeleteOldLogs();
  if (windowRun) LogEvent(CurrentChrom, ek_START, JournalStartText());
}

}  // namespace vestra
