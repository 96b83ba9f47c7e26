// The Excel archive's schedule in the main program: the archive tree of each
// instrument, the archive day around the contract hour, the hourly work
// entry of an automatic calculation, the day and month reports that are due,
// the daily clean-up of old archive files and the period report asked for
// from the settings dialog. The printing program writes the workbooks; each
// request goes to it as report kind rk_ARCHIVE with the archive record.
// Qt-free: the automatic run uses it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/archiverecord.h"

namespace vestra {

enum class TArchiveType : uint8_t { atWork = 0, atDay = 1, atMonth = 2, atPeriod = 3 };

// ---- names (UTF-8 paths on disk) ----------------------------------------

// Month folder name, by month 1..12 ("январь" .. "декабрь"); "" outside.
std::string MonthFolderName(int month);
// ExeFolder + "Archives_Vestra/Archive" + (n + 1).
std::string ArchiveRoot(int instrument);
// Archive root + "/" + month folder name of the month of `date`.
std::string ArchiveMonthFolder(const std::string& root, double date);
// Month folder + "/Work/Work" + DD + ".xls" (DD the day of `day`).
std::string ArchiveWorkFile(const std::string& root, double day);
// Month folder + "/Day" + DD + ".xls".
std::string ArchiveDayFile(const std::string& root, double day);
// Month folder + "/" + month folder name + ".xls".
std::string ArchiveMonthFile(const std::string& root, double dateInMonth);
// Month folder of `today` + "/" + YYYY-MM-DD-H + ".xls".
std::string ArchivePeriodFile(const std::string& root, double today, int hour);

// Whether every archive file of the instrument's archive root can be named
// in the hand-over record: in Windows-1251 and shorter than its 260-byte
// fields. When not, the archive is not kept from this data folder.
bool ArchivePathsFit(int instrument);
// "Путь к папке данных <folder> не может быть передан программе печати:
// архив не ведется": in UTF-8 for the window, which names the folder as it
// is; in Windows-1251 for the journal, where a character that Windows-1251
// lacks stands as "?".
std::string ArchiveUnservableWindowText();
std::string ArchiveUnservableText();

// ---- days ---------------------------------------------------------------

// The date (midnight) of a moment.
double DateOf(double moment);
// The day before a date (the last day of the previous month on the first).
double PreviousDay(double date);
// The archive day of a moment: its date, or the previous day when its hour
// is before the contract hour.
double ArchiveDayOf(double moment, int contractHour);

// ---- the steps ----------------------------------------------------------

// The hand-over of one archive request (ArchiveRecord points at the record
// while it runs). The default starts the printing program; tests replace it.
// True when the request was taken by the printing program.
using ArchiveHandOver = std::function<bool(const INFORM_ARCHIVE& record)>;
void SetArchiveHandOverForTests(ArchiveHandOver handOver);  // empty: the real one

// Called in the automatic run for each archive workbook that a step asked
// for and did not write: its name without folder and the journal text that
// says why (both Windows-1251). Empty outside the automatic run.
extern std::function<void(const std::string& name, const std::string& text)> LostArchiveHandler;

// The hourly entry of the automatic calculation just made: the block's hour
// bookkeeping, the month folders, and the request to append the row that
// the engine put into *ArchiveRecord to the archive day's work file.
void ArchiveWorkEntry();
// At or after the contract hour: the day report of yesterday when missing
// and, on the first of a month, the month report of the previous month.
// Besides, a day report of the last kReportLookBackDays days that is older
// than its work file, and a report of a month that is over older than one
// of its day reports, are made again (journalled), so that a row appended
// late reaches them.
void ArchiveDayAndMonth();
inline constexpr int kReportLookBackDays = 31;
// Daily clean-up (automatic archiving on and not done today): ArchCleanDate
// := today in the settings in memory, then DeleteOldArchives on the archive
// root of every instrument served.
void CleanArchives();
// Removes, below `folder` (recursively, never through a symbolic link), the
// regular files whose extension is ".xls" or ".XLS" whose creation time
// lies more than `keepDays` whole days before `now` (a local day count,
// compared in UTC), when more than `keepDays` later days hold records
// (archive files created on them, and today), so that a clock that is wrong
// removes nothing of the newest `keepDays` + 1 days, as many as a right
// clock keeps; and the temporary files of interrupted saves of such files
// (see IsTemporaryFileName) last written more than a day before `now`.
// Returns the number of files removed.
int DeleteOldArchives(const std::string& folder, int keepDays, double now);
// The creation time (seconds since the epoch, UTC) that the clean-up reads
// of the file at `path` (the folder given to DeleteOldArchives + "/" + the
// names below it); false when it has none.
using ArchiveFileTime = std::function<bool(const std::string& path, long long& seconds)>;
void SetArchiveFileTimeForTests(ArchiveFileTime fileTime);  // empty: the file system's

// ---- the period report of the settings dialog ---------------------------

struct PeriodArchiveInput {
  bool periodic = false;    // the check box of the group "Периодический "
  double beginDate = 0;     // DatePickerBeg
  double endDate = 0;       // DatePickerEnd
  int hour = 0;             // ComboBox_Hour
};

enum class PeriodArchiveOutcome {
  NotAsked,        // the group's check box is clear: nothing written
  BadRange,        // end before begin: DatePickerEnd := beginDate, message shown
  TooLong,         // more than 90 days: message shown
  Declined,        // the file exists and the operator kept it
  HandedOver,      // the request went to the printing program
  Failed,          // nothing handed over, or the hand-over failed
};

struct PeriodArchiveResult {
  PeriodArchiveOutcome outcome = PeriodArchiveOutcome::NotAsked;
  std::string message;    // UTF-8: the one box to show, empty for none: BadRange,
                          // TooLong; a failure not said yet (a data folder the archive
                          // cannot serve, a name the record cannot carry, a workbook not
                          // written); the printing program's note of a workbook that
                          // holds less than the period. A written workbook and a failed
                          // hand-over (which has shown its own box) leave it empty.
  bool written = false;   // the workbook exists after the hand-over
  std::string caption;    // Windows-1251: the box's caption
  double endDate = 0;     // the date DatePickerEnd shows afterwards
  std::string fileName;   // the period report (UTF-8 path)
};

// The question "Файл <name> существует и будет перезаписан" (Windows-1251,
// caption "Предупреждение", Yes and No): true for Yes.
using OverwriteQuestion = std::function<bool(const std::string& question)>;

// The action of the archive page's button "Записать" for the instrument
// CurrentChrom: checks the dates (an end day before the begin day is
// refused), asks before overwriting, and hands the period report over;
// nothing is journalled. The dialog shows `message` when it is not empty and
// puts `endDate` into DatePickerEnd.
PeriodArchiveResult ButtonWriteClick(const PeriodArchiveInput& input, const OverwriteQuestion& ask);

// The most days a period report may span.
inline constexpr int kMaxPeriodArchiveDays = 90;

}  // namespace vestra
