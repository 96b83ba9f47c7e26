// The Excel archive of the printing program: one step per archive request
// (append an analysis to the day's work file; the hourly report of a day;
// the daily report of a month; the report of a period). Every archive
// workbook has the same one-sheet layout, which is both written and read
// back here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/archiverecord.h"
#include "printer/xls/workbook.h"

namespace vestra {


// The longest wait for the work folder's lock (30 s); the environment
// variable VESTRA_ARCHIVE_LOCK_WAIT_MS (whole milliseconds) sets another.
inline constexpr int kArchiveLockWaitMs = 30000;
int ArchiveLockWaitMs();

// Name of the lock file in a Work folder.
inline constexpr char kWorkLockFileName[] = "Work.lock";

// The lock of a Work folder, held while the object lives: every step that
// reads and rewrites the folder's files takes it, so that overlapping runs
// of one instrument go one after the other. It is a write lock of the open
// file (F_OFD_SETLK) on kWorkLockFileName in the folder, opened for writing:
// only an account that may write the archive can hold it (a read descriptor
// gives none). The file is created with what the umask leaves of 0222, 0220
// in a folder its group may write (no one may open it for reading and hold a
// read lock); a folder or lock file
// that is a link or not a regular file gives no lock.
// The lock is waited for at most ArchiveLockWaitMs(); it ends with the
// process that holds it.
class WorkFolderLock {
 public:
  enum class State { Held, Busy, Unavailable };

  explicit WorkFolderLock(const std::string& folder);
  ~WorkFolderLock();
  WorkFolderLock(const WorkFolderLock&) = delete;
  WorkFolderLock& operator=(const WorkFolderLock&) = delete;

  State state() const { return state_; }

 private:
  int fd_ = -1;
  State state_ = State::Unavailable;
};

// Capacities: rows per row table and value columns.
inline constexpr int kArchiveRowCapacity = 30001;
inline constexpr int kArchiveValueColumns = kArchiveColumns;

using TArchValues = std::array<double, kArchiveValueColumns>;

// One archive row.
struct TArchiveOneCompRecord {
  double DateAnalysis = 0;   // Дата_анализа: the analysis, or the hour or day the row stands for
  std::string Place;         // Точка_отбора (UTF-8)
  int32_t Passport = 0;      // Паспорт (never set)
  TArchValues Values{};      // Концентрация, by column
};

// The unpacked header of an archive (texts UTF-8).
struct ADD_INFORM_ARCHIVE {
  std::string szChromat, szVersion, szPlace, szConstComp, bControlHour, szPlant, szStation;
  double dtBegin = 0, dtEnd = 0;
  int iMaxRowParam = 0;
  std::array<std::string, kArchiveValueColumns> szNameRows, szSizeRows;
};

class TExcelArchive {
 public:
  // One archive step for `request` (the record the main program sent).
  // False when the workbook it should write was not written (the reason in
  // `error`); a day without work file and an atDay step with nothing to
  // report are no failure. A request whose date names no day is refused.
  //
  // An append to a work file holds the work folder's lock (waited for at
  // most ArchiveLockWaitMs()) from reading the file to its rename; without
  // the lock nothing is written. A work file that cannot be opened or read,
  // a folder or a symbolic link at its path is an error and stays as it is;
  // only a regular file that was read and is no workbook is renamed aside
  // ("<name>-damaged-<time>.xls") and a new file started. No archive
  // workbook is written through a symbolic link.
  bool WorkWithExcelArchive(const INFORM_ARCHIVE& request, std::string* error = nullptr);

  // Notes of the step that are no failure (rows left out of a file read
  // because their date names no day), one per file.
  std::vector<std::string> Warnings;
  // What the main program is told of a step that was done but holds less
  // than asked (a period with more rows than the row table holds); empty
  // otherwise.
  std::string Notice;

  // ---- the steps' parts, public for tests ----
  void FormAddInform(bool fromFile);
  void ReadExcelArchive();
  void SortArchiveRecords();
  void CalcExcelArchiveSumma();
  void ExportArchiveReportToExcel();
  void ConvertWorkToDay();
  void ReadMonthArchive();
  void ReadPeriodArchive();
  void AppendArchiveRow(int row);

  INFORM_ARCHIVE ArchiveData{};
  uint8_t CurrentArchiveType = 0;
  std::vector<TArchiveOneCompRecord> ArchiveCompRecord;  // at most kArchiveRowCapacity
  int ArchiveRecordCount = 0;
  int ArchiveCompCount = 0;
  std::array<uint8_t, kArchiveValueColumns> ArchiveMaxDigitsValues{};
  TArchValues ArchiveCompAverage{};
  ADD_INFORM_ARCHIVE AddArchive;
  // The time of the last row a period report holds when the period had more
  // rows than the row table: rows up to this minute are held, none later.
  std::optional<double> PeriodHeldUntil;
  xls::Workbook ExcelDoc;

 private:
  bool LoadBook(const std::string& path);
  // Loads the work file found at `existing` into ExcelDoc (`loaded`), or
  // sets a file that is no workbook aside (`loaded` stays false). False,
  // with `error`, when the append must not go on.
  bool LoadWorkFile(const std::string& existing, bool& loaded, std::string* error);
  std::string WorkFileOfDay(double day) const;
  std::string DayFileOfDay(int month, int day) const;
  bool WorkStep(std::string* error);
  bool Save(std::string* error);

  std::string loadedFile_;  // name of the file ExcelDoc was read from
};

// Decimals shown for a value: the characters after the decimal comma in its
// shortest text (0 when there is none).
int DecimalDigitsOf(double value);
// "0." followed by `decimals` zeros; "0.0" for 0.
std::string DigitsFormat(int decimals);
// Line 0 or 1 of a column name that may hold two lines.
std::string GetNameLine(const std::string& name, int line);
// The archive's month folder names in upper case ("ЯНВАРЬ" .. "ДЕКАБРЬ").
std::string ArchiveMonthName(int month);
// The value rounded half away from zero to `decimals`, as the averages are.
double RoundArchiveValue(double value, int decimals);

}  // namespace vestra
