#include "shell/core/archiveschedule.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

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
ArchiveFileTime TestFileTime;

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

// An archive step of the automatic run that did not write its workbook:
// journalled with `text`, and told to the run, which names the workbook in
// its outcome.
void NotWritten(const std::string& fileName, const std::string& text) {
  LogEvent(CurrentChrom, ek_AUTORESULT, text);
  if (LostArchiveHandler) LostArchiveHandler(NameOnly(fileName), text);
}

// Hands the record over; a failure in the automatic run is journalled
// (naming the workbook when the failure does not) and leaves the run's own
// LastErrorText alone.
bool HandOver(INFORM_ARCHIVE& record, const std::string& fileName) {
  if (AutomaticRun != 0 && PrintWaitBoundSpent()) {
    // A printing program of this run outlived the run's one bound: the
    // remaining steps are not handed over, so the run ends within it.
    NotWritten(fileName, W("Запись архива ") + NameOnly(fileName) + W(" пропущена: ") + PrintWaitSpentReason());
    return false;
  }
  const std::string runError = LastErrorText;
  LastErrorText.clear();
  PrintProgramNoteText.clear();
  INFORM_ARCHIVE* previous = ArchiveRecord;
  ArchiveRecord = &record;
  const bool taken = TestHandOver ? TestHandOver(record)
                                  : StartPrintProgram(TReportKind::rk_ARCHIVE, TPrintMode::pm_PREVIEW, false);
  ArchiveRecord = previous;
  std::string failure = LastErrorText;
  LastErrorText = runError;
  if (!taken && AutomaticRun != 0) {
    const std::string name = NameOnly(fileName);
    if (failure.empty())
      failure = W("Ошибка записи архива ") + name;
    else if (failure.find(name) == std::string::npos)
      failure += W(": запись архива ") + name + W(" не выполнена");
    NotWritten(fileName, failure);
  }
  return taken;
}

// The name of the workbook into the record; false when it does not fit.
bool SetNames(INFORM_ARCHIVE& record, const std::string& fileName, const std::string& root) {
  std::string file, dir;
  // A name the record cannot carry exactly is never handed over mangled.
  if (!Utf8ToCp1251Strict(fileName, file) || !Utf8ToCp1251Strict(root, dir) ||
      file.size() >= sizeof record.szNameFile || dir.size() >= sizeof record.szArchiveDir) {
    if (AutomaticRun != 0) NotWritten(fileName, W("Ошибка записи архива ") + NameOnly(fileName));
    return false;
  }
  SetFieldText(record.szNameFile, file);
  SetFieldText(record.szArchiveDir, dir);
  return true;
}

// Checks after the printing program ended that the workbook exists.
void CheckWritten(bool taken, const std::string& fileName) {
  if (taken && AutomaticRun != 0 && !FileExistsNoCase(fileName))
    NotWritten(fileName, W("Ошибка записи архива ") + NameOnly(fileName));
}

int CurrentInstrument() { return CurrentChrom >= 0 && CurrentChrom < 8 ? CurrentChrom : 0; }

}  // namespace

void SetArchiveHandOverForTests(ArchiveHandOver handOver) { TestHandOver = std::move(handOver); }

std::function<void(const std::string& name, const std::string& text)> LostArchiveHandler;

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

bool ArchivePathsFit(int instrument) {
  const std::string root = ArchiveRoot(instrument);
  std::string text;
  if (!Utf8ToCp1251Strict(root, text) || text.size() >= sizeof(INFORM_ARCHIVE::szArchiveDir)) return false;
  // Every name the archive may hand over, in every month (the month folders'
  // names differ in length), with two-digit days and hours.
  for (int month = 1; month <= 12; ++month) {
    const double day = MakeDate(2000, month, 28);
    for (const std::string& file : {ArchiveWorkFile(root, day), ArchiveDayFile(root, day),
                                    ArchiveMonthFile(root, day), ArchivePeriodFile(root, day, 23)}) {
      if (!Utf8ToCp1251Strict(file, text) || text.size() >= sizeof(INFORM_ARCHIVE::szNameFile)) return false;
    }
  }
  return true;
}

std::string ArchiveUnservableWindowText() {
  std::string folder = ExeFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return "Путь к папке данных " + folder + " не может быть передан программе печати: архив не ведется";
}

std::string ArchiveUnservableText() { return Utf8ToCp1251(ArchiveUnservableWindowText()); }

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

namespace {

// The modification time of the file found at `path` in any letter case.
bool ModifiedAt(const std::string& path, timespec& at) {
  const std::string found = FindPathNoCase(path);
  struct stat st {};
  if (found.empty() || ::stat(found.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  at = st.st_mtim;
  return true;
}

// A report is made again when a file it is made from was changed after it
// (a row appended late, or while the report was being made).
bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// After a report was asked for again (it was last written at `before`):
// journalled when it has been written since, a failure otherwise.
void CheckMadeAgain(bool taken, const std::string& report, const timespec& before, const std::string& source,
                    const char* what) {
  if (!taken) return;  // the hand-over has journalled why
  timespec now{};
  if (!ModifiedAt(report, now) || !Before(before, now)) {
    NotWritten(report, W("Ошибка записи архива ") + NameOnly(report));
    return;
  }
  LogEvent(CurrentChrom, ek_AUTORESULT,
           W(what) + NameOnly(report) + W(" сформирован заново: файл ") + NameOnly(source) +
               W(" изменен после него"));
}

// The day report of `day`: made when it is missing (`missing`: only for
// yesterday) or older than the day's work file. True when it was asked for.
bool DayReport(INFORM_ARCHIVE& record, const std::string& root, double day, double now, bool missing) {
  const std::string dayFile = ArchiveDayFile(root, day);
  const std::string workFile = ArchiveWorkFile(root, day);
  timespec workTime{}, dayTime{};
  const bool exists = ModifiedAt(dayFile, dayTime) || FileExistsNoCase(dayFile);
  const bool again = exists && ModifiedAt(workFile, workTime) && Before(dayTime, workTime);
  if ((exists || !missing) && !again) return false;
  if (!SetNames(record, dayFile, root)) return false;
  record.dtBegin = day + TimeOfDay(now);
  record.bArchiveType = static_cast<uint8_t>(TArchiveType::atDay);
  // A day without work file gets no report: that is no failure.
  const bool taken = HandOver(record, dayFile);
  if (again) CheckMadeAgain(taken, dayFile, dayTime, workFile, "Отчет за сутки ");
  return true;
}

// The newest day report of the month that begins on `first`; false when it
// has none.
bool NewestDayReport(const std::string& root, double first, std::string& file, timespec& at) {
  const DateTimeParts p = DecodeDateTime(first);
  bool found = false;
  for (int d = 1; d <= DaysInMonth(p.year, p.month); ++d) {
    const std::string day = ArchiveDayFile(root, MakeDate(p.year, p.month, d));
    timespec t{};
    if (ModifiedAt(day, t) && (!found || Before(at, t))) {
      found = true;
      file = day;
      at = t;
    }
  }
  return found;
}

// The month report of the month that begins on `first`: made when it is
// missing (`missing`: only on the first of the next month) or older than
// one of its day reports.
void MonthReport(INFORM_ARCHIVE& record, const std::string& root, double first, double now, bool missing) {
  const std::string monthFile = ArchiveMonthFile(root, first);
  timespec monthTime{}, dayTime{};
  const bool exists = ModifiedAt(monthFile, monthTime) || FileExistsNoCase(monthFile);
  std::string newestDay;
  const bool again = exists && NewestDayReport(root, first, newestDay, dayTime) && Before(monthTime, dayTime);
  if ((exists || !missing) && !again) return;
  if (!SetNames(record, monthFile, root)) return;
  const DateTimeParts p = DecodeDateTime(first);
  record.dtBegin = first + TimeOfDay(now);
  record.dtEnd = MakeDate(p.year, p.month, DaysInMonth(p.year, p.month)) + TimeOfDay(now);
  record.bArchiveType = static_cast<uint8_t>(TArchiveType::atMonth);
  const bool taken = HandOver(record, monthFile);
  if (again)
    CheckMadeAgain(taken, monthFile, monthTime, newestDay, "Отчет за месяц ");
  else
    CheckWritten(taken, monthFile);
}

}  // namespace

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
  if (DayReport(record, root, yesterday, now, true) && FileExistsNoCase(ArchiveDayFile(root, yesterday)))
    SetSharedArchiveDayTime(n, yesterday + contract / 24.0);
  // Earlier days whose work file got a row after their report was made (a
  // late analysis): their reports are made again, and then the reports of
  // their months that are over.
  double day = yesterday;
  std::vector<double> months;  // first days of the months over, latest first
  for (int k = 0; k < kReportLookBackDays; ++k) {
    if (k > 0) DayReport(record, root, day, now, false);
    const DateTimeParts p = DecodeDateTime(day);
    const double first = MakeDate(p.year, p.month, 1);
    if (DateOf(first) < MakeDate(parts.year, parts.month, 1) && (months.empty() || months.back() != first))
      months.push_back(first);
    day = PreviousDay(day);
  }
  // On the first of a month the previous month's report is made when missing.
  for (double first : months) MonthReport(record, root, first, now, parts.day == 1 && first == months.front());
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
bool CreationTime(int dirFd, const std::string& folder, const char* name, long long& seconds) {
  if (TestFileTime) return TestFileTime(folder + "/" + name, seconds);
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

// Calls `visit`(folder fd, folder path, name, stat) for every regular file
// below the folder, never through a symbolic link. Closes `dirFd`.
template <typename Visit>
void VisitFilesBelow(int dirFd, const std::string& path, Visit& visit) {
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    return;
  }
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      const int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) VisitFilesBelow(sub, path + "/" + name, visit);
      continue;
    }
    if (S_ISREG(st.st_mode)) visit(dirFd, path, name, st);
  }
  ::closedir(dir);
}

// The local day (a whole day count) of a moment in seconds since the epoch.
long long LocalDay(long long seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm {};
  if (::localtime_r(&t, &tm) == nullptr) return 0;
  DateTimeParts p;
  p.year = tm.tm_year + 1900;
  p.month = tm.tm_mon + 1;
  p.day = tm.tm_mday;
  return static_cast<long long>(std::floor(EncodeDateTimeOrZero(p)));
}

}  // namespace

void SetArchiveFileTimeForTests(ArchiveFileTime fileTime) { TestFileTime = std::move(fileTime); }

int DeleteOldArchives(const std::string& folder, int keepDays, double now) {
  long long nowSeconds = 0;
  if (!LocalDayCountToEpoch(now, nowSeconds)) return 0;
  // The days that hold records, in order: those on which the archive files
  // below the folder were created, and today, whose records the run writes.
  std::vector<long long> days{LocalDay(nowSeconds)};
  auto collect = [&days](int dirFd, const std::string& path, const std::string& name, const struct stat&) {
    long long created = 0;
    if (IsArchiveExtension(name) && CreationTime(dirFd, path, name.c_str(), created))
      days.push_back(LocalDay(created));
  };
  const int scan = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (scan < 0) return 0;
  VisitFilesBelow(scan, folder, collect);
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());

  int removed = 0;
  auto remove = [&](int dirFd, const std::string& path, const std::string& name, const struct stat& st) {
    // A temporary file of a save that never finished (a killed printing
    // program) is removed once it has not been written for a day.
    std::string target;
    if (IsTemporaryFileName(name, &target) && IsArchiveExtension(target)) {
      if (nowSeconds - static_cast<long long>(st.st_mtime) > kTemporaryFileSeconds &&
          ::unlinkat(dirFd, name.c_str(), 0) == 0)
        ++removed;
      return;
    }
    if (!IsArchiveExtension(name)) return;
    long long created = 0;
    if (!CreationTime(dirFd, path, name.c_str(), created)) return;
    // An archive file goes only when the clock finds it older than the days
    // kept and more than that many later days hold records: as many days as
    // a right clock keeps (today and the keepDays days before it). So a
    // clock that is wrong, set ahead or back, removes nothing that a right
    // one would keep until the archive holds a whole keep period written
    // under it, and a file created after the clock's moment never goes.
    if ((nowSeconds - created) / 86400 <= keepDays) return;
    const auto newerDays = days.end() - std::upper_bound(days.begin(), days.end(), LocalDay(created));
    if (newerDays > keepDays && ::unlinkat(dirFd, name.c_str(), 0) == 0) ++removed;
  };
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  VisitFilesBelow(fd, folder, remove);
  return removed;
}

void CleanArchives() {
  SYSSTATE_GENERAL& g = SettingsRecord.General;
  // Days kept that were never read are no reason to delete anything.
  if (g.ArchAuto == 0 || !SettingsFaultText.empty()) return;
  const double now = Now();
  const double today = DateOf(now);
  const double cleaned = g.ArchCleanDate;
  if (IsStoredDateTime(cleaned) && DateOf(cleaned) == today) return;
  g.ArchCleanDate = today;
  const int count = ProgramInstrumentCount(ExeFolder);
  for (int n = 0; n < count; ++n) {
    const std::string root = FindPathNoCase(ArchiveRoot(n));
    if (root.empty()) continue;
    DeleteOldArchives(root, g.ArchKeep, now);
  }
}

PeriodArchiveResult ButtonWriteClick(const PeriodArchiveInput& input, const OverwriteQuestion& ask) {
  PeriodArchiveResult result;
  result.endDate = input.endDate;
  auto record = std::make_unique<INFORM_ARCHIVE>();
  const std::string root = ArchiveRoot(CurrentInstrument());
  SetFieldText(record->szArchiveDir, Utf8ToCp1251(root));
  if (!input.periodic) return result;
  if (!ArchivePathsFit(CurrentInstrument())) {
    result.outcome = PeriodArchiveOutcome::Failed;
    result.message = ArchiveUnservableWindowText();
    result.caption = W(kCaptionError);
    return result;
  }
  const int hour = input.hour >= 0 && input.hour <= 23 ? input.hour : 0;
  const double today = DateOf(Now());
  const std::string file = ArchivePeriodFile(root, today, hour);
  result.fileName = file;
  CreateFoldersNoCase(ArchiveMonthFolder(root, today));
  const double begin = DateOf(input.beginDate);
  const double end = DateOf(input.endDate);
  // Only an end day before the begin day is refused. One day to itself is
  // the period from its hour to the same hour: a sheet without analyses.
  if (end < begin) {
    result.outcome = PeriodArchiveOutcome::BadRange;
    result.endDate = input.beginDate;
    result.message = "Неверно задан диапазон дат";
    result.caption = W(kCaptionRetryInput);
    return result;
  }
  if (WholeDaysBetween(begin, end) > kMaxPeriodArchiveDays) {
    result.outcome = PeriodArchiveOutcome::TooLong;
    result.message = "Диапазон времени периодического архива ограничен " + std::to_string(kMaxPeriodArchiveDays) +
                     " днями";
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
  // Nothing is journalled. A failure is said once: a hand-over that failed
  // has shown its own box; a name the record cannot carry, or a workbook the
  // printing program did not leave, is said here.
  if (!SetNames(*record, file, root)) {
    result.outcome = PeriodArchiveOutcome::Failed;
    result.message = "Ошибка записи архива " + FileNameOfPath(file);
    result.caption = W(kCaptionError);
    return result;
  }
  if (!HandOver(*record, file)) {
    result.outcome = PeriodArchiveOutcome::Failed;
    return result;
  }
  result.outcome = PeriodArchiveOutcome::HandedOver;
  result.written = FileExistsNoCase(file);
  if (!result.written) {
    result.message = "Ошибка записи архива " + FileNameOfPath(file);
    result.caption = W(kCaptionError);
  } else {
    // A workbook that holds less than the period: the printing program's
    // note of what it holds.
    result.message = Cp1251ToUtf8(PrintProgramNoteText);
    result.caption = W(kCaptionWarning);
  }
  return result;
}

}  // namespace vestra
