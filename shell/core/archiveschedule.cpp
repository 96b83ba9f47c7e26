#include "shell/core/archiveschedule.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <memory>

#include "common/atomicfile.h"
#include "common/boxcaptions.h"
#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/filelookup.h"
#include "common/fixedtext.h"
#include "engine/globals.h"
#include "engine/pathnames.h"
#include "engine/shellglobals.h"
#include "shell/core/chromshared.h"
#include "shell/core/journal.h"
#include "shell/core/printhandover.h"
#include "shell/core/programini.h"
#include "shell/core/settings.h"
#include "shell/core/shellstate.h"

namespace vestra {

namespace {

ArchiveHandOver TestHandOver;

std::string TwoDigits(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

double MakeDate(int year, int month, int day) {
  return EncodeDateTimeOrZero(DateTimeParts{year, month, day, 0, 0, 0, 0});
}

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// The time of day of a moment, as a fraction of a day.
double TimeOfDay(double moment) { return moment - DateOf(moment); }

int ContractHour() {
  const int hour = SettingsRecord.General.ContractHour;
  return hour >= 0 && hour <= 23 ? hour : 10;
}


std::string NameOnly(const std::string& path) { return Utf8ToCp1251(FileNameOfPath(path)); }

// Hands the record over; a failure in the automatic run is journalled and
// leaves the run's own LastErrorText alone.
bool HandOver(INFORM_ARCHIVE& record, const std::string& fileName) {
  const std::string runError = LastErrorText;
  LastErrorText.clear();
  INFORM_ARCHIVE* previous = ArchiveRecord;
  ArchiveRecord = &record;
  const bool taken = TestHandOver ? TestHandOver(record)
                                  : StartPrintProgram(TReportKind::rk_ARCHIVE, TPrintMode::pm_PREVIEW, false);
  ArchiveRecord = previous;
  const std::string failure = LastErrorText;
  LastErrorText = runError;
  if (!taken && AutomaticRun != 0)
    LogEvent(CurrentChrom, ek_AUTORESULT,
             failure.empty() ? W("Ошибка записи архива ") + NameOnly(fileName) : failure);
  return taken;
}

// The name of the workbook into the record; false when it does not fit.
bool SetNames(INFORM_ARCHIVE& record, const std::string& fileName, const std::string& root) {
  const std::string file = Utf8ToCp1251(fileName);
  const std::string dir = Utf8ToCp1251(root);
  if (file.size() >= sizeof record.szNameFile || dir.size() >= sizeof record.szArchiveDir) {
    if (AutomaticRun != 0)
      LogEvent(CurrentChrom, ek_AUTORESULT, W("Ошибка записи архива ") + NameOnly(fileName));
    return false;
  }
  SetFieldText(record.szNameFile, file);
  SetFieldText(record.szArchiveDir, dir);
  return true;
}

// Checks after the printing program ended that the workbook exists.
void CheckWritten(bool taken, const std::string& fileName) {
  if (taken && AutomaticRun != 0 && !FileExistsNoCase(fileName))
    LogEvent(CurrentChrom, ek_AUTORESULT, W("Ошибка записи архива ") + NameOnly(fileName));
}

int CurrentInstrument() { return CurrentChrom >= 0 && CurrentChrom < 8 ? CurrentChrom : 0; }

}  // namespace

void SetArchiveHandOverForTests(ArchiveHandOver handOver) { TestHandOver = std::move(handOver); }

std::string MonthFolderName(int month) {
  static const char* const kNames[12] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                         "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
  return month >= 1 && month <= 12 ? kNames[month - 1] : "";
}

std::string ArchiveRoot(int instrument) {
  return ExeFolder + "Archives_Vestra/Archive" + std::to_string(instrument + 1);
}

std::string ArchiveMonthFolder(const std::string& root, double date) {
  return root + "/" + MonthFolderName(DecodeDateTime(date).month);
}

std::string ArchiveWorkFile(const std::string& root, double day) {
  return ArchiveMonthFolder(root, day) + "/Work/Work" + TwoDigits(DecodeDateTime(day).day) + ".xls";
}

std::string ArchiveDayFile(const std::string& root, double day) {
  return ArchiveMonthFolder(root, day) + "/Day" + TwoDigits(DecodeDateTime(day).day) + ".xls";
}

std::string ArchiveMonthFile(const std::string& root, double dateInMonth) {
  return ArchiveMonthFolder(root, dateInMonth) + "/" + MonthFolderName(DecodeDateTime(dateInMonth).month) + ".xls";
}

std::string ArchivePeriodFile(const std::string& root, double today, int hour) {
  const DateTimeParts p = DecodeDateTime(today);
  return ArchiveMonthFolder(root, today) + "/" + std::to_string(p.year) + "-" + TwoDigits(p.month) + "-" +
         TwoDigits(p.day) + "-" + std::to_string(hour) + ".xls";
}

double DateOf(double moment) {
  const DateTimeParts p = DecodeDateTime(moment);
  return MakeDate(p.year, p.month, p.day);
}

double PreviousDay(double date) {
  const DateTimeParts p = DecodeDateTime(date);
  if (p.day > 1) return MakeDate(p.year, p.month, p.day - 1);
  if (p.month > 1) return MakeDate(p.year, p.month - 1, DaysInMonth(p.year, p.month - 1));
  return MakeDate(p.year - 1, 12, 31);
}

double ArchiveDayOf(double moment, int contractHour) {
  const double date = DateOf(moment);
  return DecodeDateTime(moment).hour < contractHour ? PreviousDay(date) : date;
}

void ArchiveWorkEntry() {
  if (ArchiveRecord == nullptr) return;
  INFORM_ARCHIVE& record = *ArchiveRecord;
  const int n = CurrentInstrument();
  const int contract = ContractHour();
  uint8_t storedHour = 0;
  if (SharedArchiveHour(n, storedHour)) {
    const double now = Now();
    int hour = DecodeDateTime(now).hour - 1;
    double date = DateOf(now);
    if (hour < 0) {
      hour = 23;
      date = PreviousDay(date);
    }
    if (hour < contract) date = PreviousDay(date);
    if (storedHour > 23) {
      SetSharedArchiveHour(n, static_cast<uint8_t>(hour));
    } else if (storedHour != hour) {
      SetSharedArchiveWorkTime(n, date + hour / 24.0);
      SetSharedArchiveHour(n, static_cast<uint8_t>(hour));
    }
  }
  const double analysis = ChromAnalysisTimes[0];
  record.dtDateTimeAnalys = analysis;
  const std::string root = ArchiveRoot(n);
  const double archiveDay = ArchiveDayOf(analysis, contract);
  // The calendar month's folder and the archive day's (which differ on the
  // first of a month before the contract hour).
  CreateFoldersNoCase(ArchiveMonthFolder(root, analysis) + "/Work");
  CreateFoldersNoCase(ArchiveMonthFolder(root, archiveDay) + "/Work");
  record.dtBegin = DecodeDateTime(analysis).hour < contract ? PreviousDay(DateOf(analysis)) + TimeOfDay(analysis)
                                                            : analysis;
  const std::string file = ArchiveWorkFile(root, archiveDay);
  if (!SetNames(record, file, root)) return;
  record.bArchiveType = static_cast<uint8_t>(TArchiveType::atWork);
  CheckWritten(HandOver(record, file), file);
}

void ArchiveDayAndMonth() {
  if (ArchiveRecord == nullptr) return;
  INFORM_ARCHIVE& record = *ArchiveRecord;
  const int n = CurrentInstrument();
  const int contract = ContractHour();
  const double now = Now();
  const DateTimeParts parts = DecodeDateTime(now);
  if (parts.hour < contract) return;
  const std::string root = ArchiveRoot(n);
  const double today = DateOf(now);
  const double yesterday = PreviousDay(today);
  const std::string dayFile = ArchiveDayFile(root, yesterday);
  if (!FileExistsNoCase(dayFile) && SetNames(record, dayFile, root)) {
    record.dtBegin = yesterday + TimeOfDay(now);
    record.bArchiveType = static_cast<uint8_t>(TArchiveType::atDay);
    // A day without work file gets no report: that is no failure.
    HandOver(record, dayFile);
    if (FileExistsNoCase(dayFile)) SetSharedArchiveDayTime(n, yesterday + contract / 24.0);
  }
  if (parts.day != 1) return;
  const DateTimeParts prev = DecodeDateTime(yesterday);  // the last day of the previous month
  const double first = MakeDate(prev.year, prev.month, 1);
  const std::string monthFile = ArchiveMonthFile(root, first);
  if (FileExistsNoCase(monthFile) || !SetNames(record, monthFile, root)) return;
  record.dtBegin = first + TimeOfDay(now);
  record.dtEnd = yesterday + TimeOfDay(now);
  record.bArchiveType = static_cast<uint8_t>(TArchiveType::atMonth);
  CheckWritten(HandOver(record, monthFile), monthFile);
}

namespace {

// Seconds since the epoch (UTC) of a local day count.
bool LocalDayCountToEpoch(double dt, long long& seconds) {
  if (!IsStoredDateTime(dt)) return false;
  const DateTimeParts p = DecodeDateTime(dt);
  std::tm tm{};
  tm.tm_year = p.year - 1900;
  tm.tm_mon = p.month - 1;
  tm.tm_mday = p.day;
  tm.tm_hour = p.hour;
  tm.tm_min = p.minute;
  tm.tm_sec = p.second;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return false;
  seconds = static_cast<long long>(t);
  return true;
}

// Creation time of a file in seconds since the epoch (UTC): its birth time,
// or its modification time where the file system keeps none.
bool CreationTime(int dirFd, const char* name, long long& seconds) {
  struct statx sx {};
  if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &sx) != 0) return false;
  if (sx.stx_mask & STATX_BTIME) {
    seconds = sx.stx_btime.tv_sec;
    return true;
  }
  if (sx.stx_mask & STATX_MTIME) {
    seconds = sx.stx_mtime.tv_sec;
    return true;
  }
  return false;
}

bool IsArchiveExtension(const std::string& name) {
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  const std::string ext = name.substr(dot);
  return ext == ".xls" || ext == ".XLS";
}

constexpr long long kTemporaryFileSeconds = 86400;

int DeleteBelow(int dirFd, long long nowSeconds, int keepDays) {
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    return 0;
  }
  int removed = 0;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      const int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) removed += DeleteBelow(sub, nowSeconds, keepDays);
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    // A temporary file of a save that never finished (a killed printing
    // program) is removed once it has not been written for a day.
    std::string target;
    if (IsTemporaryFileName(name, &target) && IsArchiveExtension(target)) {
      if (nowSeconds - static_cast<long long>(st.st_mtime) > kTemporaryFileSeconds &&
          ::unlinkat(dirFd, name.c_str(), 0) == 0)
        ++removed;
      continue;
    }
    if (!IsArchiveExtension(name)) continue;
    long long created = 0;
    if (!CreationTime(dirFd, name.c_str(), created)) continue;
    const long long wholeDays = (nowSeconds - created) / 86400;
    if (wholeDays > keepDays && ::unlinkat(dirFd, name.c_str(), 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace

int DeleteOldArchives(const std::string& folder, int keepDays, double now) {
  long long nowSeconds = 0;
  if (!LocalDayCountToEpoch(now, nowSeconds)) return 0;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  return DeleteBelow(fd, nowSeconds, keepDays);
}

void CleanArchives() {
  SYSSTATE_GENERAL& g = SettingsRecord.General;
  if (g.ArchAuto == 0) return;
  const double now = Now();
  const double today = DateOf(now);
  const double cleaned = g.ArchCleanDate;
  if (IsStoredDateTime(cleaned) && DateOf(cleaned) == today) return;
  g.ArchCleanDate = today;
  const int count = ProgramInstrumentCount(ExeFolder);
  for (int n = 0; n < count; ++n) {
    const std::string root = FindPathNoCase(ArchiveRoot(n));
    if (!root.empty()) DeleteOldArchives(root, g.ArchKeep, now);
  }
}

PeriodArchiveResult ButtonWriteClick(const PeriodArchiveInput& input, const OverwriteQuestion& ask) {
  PeriodArchiveResult result;
  result.endDate = input.endDate;
  auto record = std::make_unique<INFORM_ARCHIVE>();
  const std::string root = ArchiveRoot(CurrentInstrument());
  SetFieldText(record->szArchiveDir, Utf8ToCp1251(root));
  if (!input.periodic) return result;
  const int hour = input.hour >= 0 && input.hour <= 23 ? input.hour : 0;
  const double today = DateOf(Now());
  const std::string file = ArchivePeriodFile(root, today, hour);
  result.fileName = file;
  CreateFoldersNoCase(ArchiveMonthFolder(root, today));
  const double begin = DateOf(input.beginDate);
  const double end = DateOf(input.endDate);
  // The rule of leaving the archive page: the end day after the begin day
  // (one day to itself would write an empty sheet).
  if (end <= begin) {
    result.outcome = PeriodArchiveOutcome::BadRange;
    result.endDate = input.beginDate;
    result.message = W("Неверно задан диапазон дат");
    result.caption = W(kCaptionRetryInput);
    return result;
  }
  if (WholeDaysBetween(begin, end) > kMaxPeriodArchiveDays) {
    result.outcome = PeriodArchiveOutcome::TooLong;
    result.message = W("Диапазон времени периодического архива ограничен ") +
                     std::to_string(kMaxPeriodArchiveDays) + W(" днями");
    result.caption = W(kCaptionRetryInput);
    return result;
  }
  const std::string existing = FindPathNoCase(file);
  if (!existing.empty()) {
    // The question names the file without its folder.
    const std::string name = existing.substr(existing.find_last_of("/\\") + 1);
    const std::string question = W("Файл ") + Utf8ToCp1251(name) + W(" существует и будет перезаписан");
    if (!ask || !ask(question)) {
      result.outcome = PeriodArchiveOutcome::Declined;
      return result;
    }
    ::unlink(existing.c_str());
  }
  record->dtBegin = begin + hour / 24.0;
  record->dtEnd = end + hour / 24.0;
  record->bArchiveType = static_cast<uint8_t>(TArchiveType::atPeriod);
  // What was written, or that nothing was, is journalled as a save: the
  // workbook's path, then on failure the reason as a second line.
  LogEvent(CurrentChrom, ek_SAVE, Utf8ToCp1251(file));
  const bool handed = SetNames(*record, file, root) && HandOver(*record, file);
  result.outcome = handed ? PeriodArchiveOutcome::HandedOver : PeriodArchiveOutcome::Failed;
  result.written = handed && FileExistsNoCase(file);
  if (result.written) {
    result.message = W("Периодический архив записан в файл ") + Utf8ToCp1251(file);
  } else {
    result.message = W("Ошибка записи архива ") + NameOnly(file);
    LogEvent(CurrentChrom, ek_SAVE, result.message);
  }
  return result;
}

}  // namespace vestra
