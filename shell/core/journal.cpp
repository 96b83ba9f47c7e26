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
#include "engine/chromundo.h"
#include "engine/programtexts.h"
#include "engine/shellglobals.h"
#include "shell/core/settings.h"
#include "shell/core/shellstate.h"

namespace vestra {

TChromLogMaker ChromLog;

namespace {

constexpr int kEventSlots = 50;
std::array<TChromEvent, kEventSlots> EventSlots;

// Holds the day file's lock while a line is appended, so that the lines of
// two runs are checked and taken back one at a time. A file system without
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
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// No journal line is this long: a tail without CR LF that is longer is no
// torn line of the journal and is never cut.
constexpr off_t kLongestLine = 64 * 1024;
constexpr off_t kNoLineEnd = -2;

// The length of the day file up to the end of its last whole line (its last
// CR LF); kNoLineEnd when none ends within kLongestLine bytes of the end, -1
// when the file cannot be read.
off_t EndOfLastWholeLine(int fd, off_t size) {
  char block[4096];
  off_t end = size;
  bool lf = false;  // the byte after the block's end is LF
  while (end > 0) {
    if (size - end > kLongestLine) return kNoLineEnd;
    const off_t start = std::max<off_t>(0, end - static_cast<off_t>(sizeof block));
    const auto length = static_cast<std::size_t>(end - start);
    if (::pread(fd, block, length, start) != static_cast<ssize_t>(length)) return -1;
    for (std::size_t i = length; i-- > 0;) {
      if (lf && block[i] == '\r') return start + static_cast<off_t>(i) + 2;
      lf = block[i] == '\n';
    }
    end = start;
  }
  return 0;
}

// The day file's size; -1 when it cannot be had.
off_t SizeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

// How the day file ends: its size and its length up to the end of its last
// whole line (the size itself when it ends in CR LF, is empty, or may not
// be read). `steady` tells that its size stood still while the end was read:
// a run without the lock may append at any moment. False when the file
// cannot be read.
struct DayFileEnd {
  off_t size = 0;
  off_t whole = 0;
  bool steady = false;
};
bool ReadDayFileEnd(int fd, DayFileEnd& end) {
  const bool readable = (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
  for (int attempt = 0; attempt < 4 && !end.steady; ++attempt) {
    end.size = SizeOf(fd);
    if (end.size < 0) return false;
    end.whole = end.size > 0 && readable ? EndOfLastWholeLine(fd, end.size) : end.size;
    if (end.whole == -1) return false;
    end.steady = SizeOf(fd) == end.size;
  }
  return true;
}

// Cuts the day file back to `length` bytes.
bool CutBack(int fd, off_t length) {
  int r;
  while ((r = ::ftruncate(fd, length)) != 0 && errno == EINTR) {
  }
  return r == 0;
}

// Appends `line` (ending in CR LF) to the day file open as `fd` (for
// appending), so that it never continues another line and no other run's
// line is ever cut:
// - a torn line at the file's end (left by a process that was killed while
//   it wrote, or by a full disk) is cut off first, but only under the day
//   file's lock and only while nothing was appended since its end was read
//   (its event is lost all the same); otherwise it is closed with CR LF in
//   front of the line, as a tail too long for a journal line always is.
//   Two runs without the lock that close the same torn line at once leave
//   an empty line between theirs, which the journal viewer passes over.
// - the line is written in one call: a line continued after a short write
//   could have another run's line between its parts. One that a full disk
//   cut short is taken back under the lock when it still ends the file;
//   otherwise it stays for the next line to close or cut.
// True when written whole.
bool AppendWholeLine(int fd, const std::string& line) {
  DayFileLock lock(fd);
  DayFileEnd end;
  if (!ReadDayFileEnd(fd, end)) return false;
  std::string out;
  if (end.whole != end.size) {
    if (lock.held() && end.steady && end.whole >= 0) {
      if (!CutBack(fd, end.whole)) return false;
    } else {
      out = "\r\n";
    }
  }
  out += line;
  ssize_t done;
  while ((done = ::write(fd, out.data(), out.size())) < 0 && errno == EINTR) {
  }
  if (done == static_cast<ssize_t>(out.size())) return true;
  if (done > 0 && lock.held()) {
    // Appended bytes end at the file offset; they are taken back only when
    // nobody appended after them.
    const off_t ours = ::lseek(fd, 0, SEEK_CUR);
    if (ours >= done && SizeOf(fd) == ours) CutBack(fd, ours - done);
  }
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
  // never the program folder itself: without it the line is lost.
  // Made as every folder of the data folder is (common/newfilemode.h).
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (std::filesystem::is_directory(ExeFolder, ec)) {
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
