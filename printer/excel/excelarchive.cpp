/*
 * Keeps the archive as .xls workbooks. A work file per day gains one row per analysis, and day,
 * month and period reports are built from work files and day files. WorkWithExcelArchive copies
 * the request, checks its dates and branches by archive type. Each branch reads its source
 * workbooks into ArchiveCompRecord, sorts them, averages them with CalcExcelArchiveSumma, rebuilds
 * ExcelDoc from nothing with ExportArchiveReportToExcel, and saves. ExcelDoc, AddArchive,
 * ArchiveCompRecord, ArchiveRecordCount and ArchiveMaxDigitsValues carry the data from step to
 * step, so the steps must run in this order. Steps that read a work folder and then write hold
 * WorkFolderLock across both.
 */
#include "printer/excel/excelarchive.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include "common/atomicfile.h"
#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/filelookup.h"
#include "common/newfilemode.h"
#include "printer/excel/excelmodule.h"
#include "printer/excel/cellnumber.h"
#include "printer/handover/reporttext.h"
#include "printer/xls/xlsfile.h"

namespace vestra {

namespace {

// Archive types as the request carries them; a type above kPeriod is treated as kWork.
constexpr uint8_t kWork = 0, kDay = 1, kMonth = 2, kPeriod = 3;
// Rows 0 to 12 hold the header that ExportArchiveReportToExcel writes and the readers read back;
// data row i lies at sheet row 13 + i.
constexpr int kFirstDataRow = 13;
// Characters of a column that shows a date "dd.mm.yyyy" with a margin.
constexpr double kDateColumnWidth = 12;
// The longest period that is walked day by day (a guard against a damaged
// record; the main program asks for at most 90 days).
constexpr int kMaxPeriodDays = 3700;

// Zero-padded to two digits, so 7 gives "07". Used in file names and in times.
std::string TwoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// The same day at midnight, rebuilt from its parts with the time set to zero.
double DateOnly(double moment) {
  const DateTimeParts p = DecodeDateTime(moment);
  return EncodeDateTimeOrZero(DateTimeParts{p.year, p.month, p.day, 0, 0, 0, 0});
}

std::string HourMinute(double moment) {
  const DateTimeParts p = DecodeDateTime(moment);
  return TwoDigits(p.hour) + ":" + TwoDigits(p.minute);
}

std::string DateAndMinute(double moment) { return FormatShortDate(moment) + " " + HourMinute(moment); }

// Characters of a UTF-8 text.
int CharCount(const std::string& s) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so each character counts
  // once: "Дата" is 8 bytes and 4 characters.
  return static_cast<int>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A missing cell, any other cell kind, a non-finite number and an unparsable text all give 0. A
// text is cleaned first, so "12.5" is read as 12.5.
double CellNumber(const xls::Sheet& sheet, int row, int column) {
  const xls::Cell* cell = sheet.Find(row, column);
  if (cell == nullptr) return 0;
  if (cell->kind == xls::CellKind::Number) return std::isfinite(cell->number) ? cell->number : 0;
  if (cell->kind == xls::CellKind::Text) return ParseNumberText(CleanNumberText(sheet.Text(*cell))).value_or(0);
  return 0;
}

// Below `low` gives low, `high` or more gives high, and anything between is truncated toward zero:
// 3.9 within [0, 10] gives 3.
int CellInteger(const xls::Sheet& sheet, int row, int column, int low, int high) {
  const double v = CellNumber(sheet, row, column);
  if (!(v >= low)) return low;
  if (v >= high) return high;
  return static_cast<int>(v);
}

std::string CellText(const xls::Sheet& sheet, int row, int column) {
  const xls::Cell* cell = sheet.Find(row, column);
  if (cell == nullptr) return {};
  if (cell->kind == xls::CellKind::Text) return std::string(sheet.Text(*cell));
  // A number cell becomes text with FloatToStrRound in general form, precision 15.
  if (cell->kind == xls::CellKind::Number) return FloatToStrRound(FloatFormat::General, 15, 0, cell->number);
  return {};
}

bool IsHygrometer(const std::string& chromatUtf8) {
  // Both sides are compared upper-cased in the single-byte encoding, so any letter case matches.
  return Cp1251ToUpper(Utf8ToCp1251(chromatUtf8)).find(W("ГИГРОМЕТР")) != std::string::npos;
}

std::string ReplaceGas(std::string text, bool hygrometer) {
  // Only for a hygrometer, and only the first occurrence of the phrase is replaced.
  if (!hygrometer) return text;
  const std::string gas = "по ФХП природного газа";
  const auto at = text.find(gas);
  if (at != std::string::npos) text.replace(at, gas.size(), "по гигрометру");
  return text;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat st {};
  // lstat tests the link itself rather than its target; a missing path gives false.
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// What was found at the work file's path.
enum class WorkFile { Read, NotWorkbook, Link, NotRegular, ReadError };

// Reads the whole regular file at `path` without following a link and
// without blocking on a FIFO or device.
WorkFile ReadWorkFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
  // The lstat checks turn away links and non-regular files before any open, so a FIFO is never
  // opened by this path.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return WorkFile::ReadError;
  if (S_ISLNK(st.st_mode)) return WorkFile::Link;
  if (!S_ISREG(st.st_mode)) return WorkFile::NotRegular;
  // O_NOFOLLOW covers a link put in place after the lstat: open then fails with ELOOP, which is
  // reported as Link. O_NONBLOCK keeps the open from waiting.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? WorkFile::Link : WorkFile::ReadError;
  WorkFile result = WorkFile::Read;
  // fstat checks the file that was actually opened, not the path that lstat saw.
  if (::fstat(fd, &st) != 0) {
    result = WorkFile::ReadError;
  } else if (!S_ISREG(st.st_mode)) {
    result = WorkFile::NotRegular;
  } else if (static_cast<unsigned long long>(st.st_size) > xls::kMaxWorkbookFileSize) {
    result = WorkFile::NotWorkbook;
  } else {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    for (;;) {
      // The buffer starts at the stat size. When it fills, it grows by 64 KiB and reading goes on
      // until read returns 0.
      if (got == bytes.size()) bytes.resize(got + 65536);  // the file grew: read on to its end
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      // A read interrupted by a signal is retried.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result = WorkFile::ReadError;
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
      if (got > xls::kMaxWorkbookFileSize) {
        result = WorkFile::NotWorkbook;
        break;
      }
    }
    // Trimmed to the bytes actually read, so a file that shrank yields fewer bytes than its stat
    // size.
    bytes.resize(got);
  }
  ::close(fd);
  return result;
}

// The sheet's line over the headings of a period report whose rows were
// cut at `heldUntil`.
std::string PeriodRowsCutText(double heldUntil) {
  return "Анализов за период больше " + std::to_string(kArchiveRowCapacity) + ": в отчет вошли анализы по " +
         DateAndMinute(heldUntil) + ", среднее за период рассчитано по ним";
}

}  // namespace

// Each early return leaves state_ as it was constructed, which LockHeld reports as no lock. The
// lock file is created inside the folder opened here, and a link in place of the folder is
// refused.
WorkFolderLock::WorkFolderLock(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  // No one reads the lock file: without read bits no account can open it
  // for reading and take a read lock that would hold the writers off. In a
  // folder its group may write, the group may write it whatever the umask.
  fd_ = OpenCreating(dir, kWorkLockFileName, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0222);
  ::close(dir);
  if (fd_ < 0) return;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return;
  // A lock file of ours with read bits loses them while its other bits are kept: 0644 becomes
  // 0200.
  if ((st.st_mode & 0444) != 0 && st.st_uid == ::geteuid()) ::fchmod(fd_, st.st_mode & 07333);
  // Value-initialisation sets l_start and l_len to 0, which locks the whole file.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  // The wait is counted in pauses, not read from a clock: a clock that
  // stands still (a test's fixed time) must not make it endless.
  constexpr int kPauseMs = 20;
  for (int waited = 0;; waited += kPauseMs) {
    // The lock belongs to the open file description, so it is released when fd_ closes in the
    // destructor. Two opens in the same process also exclude each other.
    if (::fcntl(fd_, F_OFD_SETLK, &whole) == 0) {
      state_ = State::Held;
      return;
    }
    // EAGAIN and EACCES mean another holder and EINTR means a signal; any other error gives up at
    // once.
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return;
    // A limit of 100 ms gives six attempts, at 0, 20, 40, 60, 80 and 100 ms of counted pauses; a
    // limit of 0 gives one attempt.
    if (waited >= ArchiveLockWaitMs()) {
      state_ = State::Busy;
      return;
    }
    ::poll(nullptr, 0, kPauseMs);
  }
}

WorkFolderLock::~WorkFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

int ArchiveLockWaitMs() {
  int ms = kArchiveLockWaitMs;
  if (const char* v = std::getenv("VESTRA_ARCHIVE_LOCK_WAIT_MS")) {
    int parsed = 0;
    const char* end = v + std::char_traits<char>::length(v);
    const auto [ptr, ec] = std::from_chars(v, end, parsed);
    // The override applies only when the whole value is a non-negative decimal integer, so "250ms"
    // or "-5" keep the built-in wait.
    if (ec == std::errc() && ptr == end && parsed >= 0) ms = parsed;
  }
  return ms;
}

// Counts the digits after the decimal comma of the 15-digit text, stopping at an exponent:
// "12,345" gives 3, "1,5E-7" gives 1, and a whole number gives 0.
int DecimalDigitsOf(double value) {
  const std::string text = FloatToStrRound(FloatFormat::General, 15, 0, value);
  const auto comma = text.find(',');
  if (comma == std::string::npos) return 0;
  const auto exponent = text.find('E', comma);
  return static_cast<int>((exponent == std::string::npos ? text.size() : exponent) - comma - 1);
}

std::string DigitsFormat(int decimals) {
  // Zero or fewer decimals still show one; more than 30 are capped. For example 3 gives "0.000".
  if (decimals <= 0) return "0.0";
  return "0." + std::string(static_cast<std::size_t>(std::min(decimals, 30)), '0');
}

std::string GetNameLine(const std::string& name, int line) {
  const auto br = name.find_first_of("\r\n");
  if (br == std::string::npos) return line == 0 ? name : std::string();
  if (line == 0) return name.substr(0, br);
  std::size_t start = br + 1;
  if (name[br] == '\r' && start < name.size() && name[start] == '\n') ++start;
  const auto end = name.find_first_of("\r\n", start);
  return name.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string ArchiveMonthName(int month) {
  static const char* const kNames[12] = {"ЯНВАРЬ", "ФЕВРАЛЬ", "МАРТ",     "АПРЕЛЬ",  "МАЙ",    "ИЮНЬ",
                                         "ИЮЛЬ",   "АВГУСТ",  "СЕНТЯБРЬ", "ОКТЯБРЬ", "НОЯБРЬ", "ДЕКАБРЬ"};
  // A month outside 1 to 12 gives an empty name, which leaves the month folder out of the paths
  // built from it.
  return month >= 1 && month <= 12 ? kNames[month - 1] : "";
}

double RoundArchiveValue(double value, int decimals) {
  // Rounds by printing with fixed decimals, clamped to 0 to 15, and reading the text back: 1.23456
  // with 2 decimals gives "1,23", then 1.23.
  return TextToFloat(FloatToStrRound(FloatFormat::Fixed, 10, std::clamp(decimals, 0, 15), value));
}

std::string TExcelArchive::WorkFileOfDay(double day) const {
  // The path is <archive dir>/<MONTH>/work/workDD.xls, built from month and day only, so the year
  // takes no part in it.
  const DateTimeParts p = DecodeDateTime(day);
  return FieldUtf8(ArchiveData.szArchiveDir) + "/" + ArchiveMonthName(p.month) + "/work/work" + TwoDigits(p.day) +
         ".xls";
}

std::string TExcelArchive::DayFileOfDay(int month, int day) const {
  return FieldUtf8(ArchiveData.szArchiveDir) + "/" + ArchiveMonthName(month) + "/day" + TwoDigits(day) + ".xls";
}

bool TExcelArchive::LoadBook(const std::string& path) {
  xls::Workbook book;
  // On failure ExcelDoc and loadedFile_ are kept as they were. A workbook without sheets counts as
  // a failure.
  if (!xls::LoadWorkbook(path, book) || book.sheets.empty()) return false;
  ExcelDoc = std::move(book);
  loadedFile_ = PathFileName(path);
  return true;
}

// With `fromFile` false the header comes from the request. With it true the header comes from the
// first sheet's cells, at the positions ExportArchiveReportToExcel writes.
void TExcelArchive::FormAddInform(bool fromFile) {
  ADD_INFORM_ARCHIVE& a = AddArchive;
  if (!fromFile) {
    a.szChromat = FieldUtf8(ArchiveData.szChromat);
    a.szVersion = FieldUtf8(ArchiveData.szVersion);
    a.szPlace = FieldUtf8(ArchiveData.szPlace);
    a.szConstComp = FieldUtf8(ArchiveData.szConstComp);
    a.szPlant = FieldUtf8(ArchiveData.szPlant);
    a.szStation = FieldUtf8(ArchiveData.szStation);
    // The column count is clamped, and the control hour is capped at 23 and shown as "hh:00", so 7
    // gives "07:00".
    a.iMaxRowParam = std::clamp<int>(int{ArchiveData.iMaxRowParam}, 0, kArchiveValueColumns);
    a.bControlHour = TwoDigits(std::min<int>(ArchiveData.bControlHour, 23)) + ":00";
    for (int k = 0; k < kArchiveValueColumns; ++k) {
      a.szNameRows[k] = FieldUtf8(ArchiveData.szNameRows[k]);
      a.szSizeRows[k] = FieldUtf8(ArchiveData.szSizeRows[k]);
    }
    return;
  }
  if (ExcelDoc.sheets.empty()) return;
  const xls::Sheet& s = ExcelDoc.sheets[0];
  a.szPlant = CellText(s, 0, 0);
  a.szStation = CellText(s, 1, 0);
  a.szChromat = CellText(s, 4, 2);
  a.szVersion = CellText(s, 5, 2);
  a.szPlace = CellText(s, 6, 2);
  a.szConstComp = CellText(s, 7, 2);
  a.bControlHour = CellText(s, 8, 2);
  a.iMaxRowParam = CellInteger(s, 0, 1, 0, kArchiveValueColumns);
  for (int c = 1; c <= kArchiveValueColumns; ++c) {
    // Columns beyond the count are cleared so that names left from an earlier file do not stay.
    // Each name is joined from two rows with CR LF, the form GetNameLine splits again.
    if (c > a.iMaxRowParam) {
      a.szNameRows[c - 1].clear();
      a.szSizeRows[c - 1].clear();
      continue;
    }
    std::string name = CellText(s, 10, c);
    const std::string second = CellText(s, 11, c);
    if (!second.empty()) name += "\r\n" + second;
    a.szNameRows[c - 1] = name;
    a.szSizeRows[c - 1] = CellText(s, 12, c);
  }
}

void TExcelArchive::AppendArchiveRow(int row) {
  // A row outside the capacity is ignored. The vector grows to hold the row, and only the first n
  // values are set, so later columns keep what they held.
  if (row < 0 || row >= kArchiveRowCapacity) return;
  if (ArchiveCompRecord.size() <= static_cast<std::size_t>(row)) ArchiveCompRecord.resize(row + 1);
  TArchiveOneCompRecord& r = ArchiveCompRecord[row];
  const int n = std::clamp(AddArchive.iMaxRowParam, 0, kArchiveValueColumns);
  // Each value is read from its request text with TextToFloat, so a text that is no number is
  // stored as 0.
  for (int k = 0; k < n; ++k) r.Values[k] = TextToFloat(FieldUtf8(ArchiveData.szValues[k]));
  r.DateAnalysis = ArchiveData.dtDateTimeAnalys;
  r.Place = FieldUtf8(ArchiveData.szPlace);
}

void TExcelArchive::ReadExcelArchive() {
  ArchiveCompRecord.clear();
  int n = 0, r = 0;
  if (!ExcelDoc.sheets.empty()) {
    const xls::Sheet& s = ExcelDoc.sheets[0];
    // The column count comes from cell (0,1) and the row count from cell (2,1), where
    // ExportArchiveReportToExcel stores them.
    n = CellInteger(s, 0, 1, 0, kArchiveValueColumns);
    // A work file keeps room for the row it gains.
    r = CellInteger(s, 2, 1, 0, CurrentArchiveType == kWork ? kArchiveRowCapacity - 1 : kArchiveRowCapacity);
    ArchiveCompRecord.resize(static_cast<std::size_t>(r));
    // A row whose date names no day (out of range, written by another
    // program or damaged) is left out: it belongs to no hour or period.
    int kept = 0, skipped = 0;
    for (int i = 0; i < r; ++i) {
      // Kept rows are moved to the front in file order, so skipping a row never reorders the
      // others.
      const double date = CellNumber(s, kFirstDataRow + i, 0);
      if (!IsStoredDateTime(date)) {
        ++skipped;
        continue;
      }
      TArchiveOneCompRecord& row = ArchiveCompRecord[static_cast<std::size_t>(kept++)];
      row.DateAnalysis = date;
      for (int k = 0; k < n; ++k) row.Values[k] = CellNumber(s, kFirstDataRow + i, k + 1);
    }
    // For example 10 rows with 2 bad dates leave 8 rows, and a warning gives the count 2.
    ArchiveCompRecord.resize(static_cast<std::size_t>(kept));
    r = kept;
    if (skipped > 0)
      Warnings.push_back("В файле архива " + loadedFile_ + " пропущены строки с неверной датой: " +
                         std::to_string(skipped));
  }
  // A work step appends the request's analysis after the file's rows. The row count was capped one
  // below capacity, so the new row always fits.
  if (CurrentArchiveType == kWork) {
    AppendArchiveRow(r);
    ++r;
  }
  ArchiveRecordCount = r;
  // The column count is the file's own; CalcExcelArchiveSumma and AppendArchiveRow use
  // AddArchive's instead.
  ArchiveCompCount = n;
}

void TExcelArchive::SortArchiveRecords() {
  // Sorts only the counted rows. The sort is stable, so rows with equal times keep their file
  // order.
  const auto count = std::min<std::size_t>(static_cast<std::size_t>(std::max(ArchiveRecordCount, 0)),
                                           ArchiveCompRecord.size());
  std::stable_sort(ArchiveCompRecord.begin(), ArchiveCompRecord.begin() + static_cast<std::ptrdiff_t>(count),
                   [](const TArchiveOneCompRecord& a, const TArchiveOneCompRecord& b) {
                     return a.DateAnalysis < b.DateAnalysis;
                   });
}

void TExcelArchive::CalcExcelArchiveSumma() {
  // Each column's digits are the most decimals among its values, at least 1 and at most 15. The
  // average is rounded to that: 1.25 and 2.5 give 2 digits and 1.875 becomes 1.88. Columns beyond
  // n keep 1 digit and an average of 0.
  const int n = std::clamp(AddArchive.iMaxRowParam, 0, kArchiveValueColumns);
  const int r = std::min<int>(ArchiveRecordCount, static_cast<int>(ArchiveCompRecord.size()));
  ArchiveMaxDigitsValues.fill(1);
  ArchiveCompAverage.fill(0);
  for (int k = 0; k < n; ++k) {
    double sum = 0;
    int digits = 1;
    for (int i = 0; i < r; ++i) {
      const double v = ArchiveCompRecord[i].Values[k];
      digits = std::max(digits, DecimalDigitsOf(v));
      sum += v;
    }
    ArchiveMaxDigitsValues[k] = static_cast<uint8_t>(std::min(digits, 15));
    ArchiveCompAverage[k] = r <= 0 ? 0 : RoundArchiveValue(sum / r, ArchiveMaxDigitsValues[k]);
  }
}

void TExcelArchive::ConvertWorkToDay() {
  const int n = std::clamp(ArchiveCompCount, 0, kArchiveValueColumns);
  const int r = std::min<int>(ArchiveRecordCount, static_cast<int>(ArchiveCompRecord.size()));
  // With no columns or no rows there is nothing to group, and the rows stay as they are.
  if (n * r <= 0) return;
  // Hours are half-open [h:00, h+1:00) on times rounded to the millisecond,
  // so every row falls into exactly one hour.
  constexpr long long kMsPerHour = 3600LL * 1000;
  auto hourOf = [](double t) {
    const long long ms = std::llround(RoundToMillisecond(t) * 86400000.0);
    // Hours are counted from the date origin, rounded down for negative times, so half an hour
    // before it gives hour -1.
    return ms >= 0 ? ms / kMsPerHour : -((-ms + kMsPerHour - 1) / kMsPerHour);
  };
  // The map keeps hours in ascending order, so the hourly rows come out in time order.
  std::map<long long, std::pair<int, TArchValues>> hours;
  for (int i = 0; i < r; ++i) {
    auto& [count, sums] = hours[hourOf(ArchiveCompRecord[i].DateAnalysis)];
    ++count;
    for (int k = 0; k < n; ++k) sums[k] += ArchiveCompRecord[i].Values[k];
  }
  std::vector<TArchiveOneCompRecord> rows;
  for (const auto& [hour, entry] : hours) {
    TArchiveOneCompRecord row;
    // Each hour's row is dated at the start of the hour, the hour index divided by 24 days.
    row.DateAnalysis = static_cast<double>(hour) / 24.0;
    // The rounding uses each column's digits from the CalcExcelArchiveSumma call made before, so
    // the day step calls it both before and after this conversion.
    for (int k = 0; k < n; ++k) row.Values[k] = RoundArchiveValue(entry.second[k] / entry.first, ArchiveMaxDigitsValues[k]);
    rows.push_back(std::move(row));
  }
  ArchiveCompRecord = std::move(rows);
  ArchiveRecordCount = static_cast<int>(ArchiveCompRecord.size());
}

// Tries the day files 1 to 31 of the month named by dtBegin, and any day whose file is missing or
// fails to load is skipped. Each loaded day adds one row: its average, dated on its day.
// FormAddInform(true) runs for every file, so the last file loaded supplies the header, except for
// the column count, which is the largest seen.
void TExcelArchive::ReadMonthArchive() {
  const DateTimeParts p = DecodeDateTime(ArchiveData.dtBegin);
  const double first = EncodeDateTimeOrZero(DateTimeParts{p.year, p.month, 1, 0, 0, 0, 0});
  std::vector<TArchiveOneCompRecord> rows;
  int maxColumns = 0;
  for (int day = 1; day <= 31; ++day) {
    const std::string found = FindPathNoCase(DayFileOfDay(p.month, day));
    if (found.empty() || !LoadBook(found)) continue;
    ReadExcelArchive();
    FormAddInform(true);
    CalcExcelArchiveSumma();
    maxColumns = std::max(maxColumns, AddArchive.iMaxRowParam);
    TArchiveOneCompRecord row;
    row.DateAnalysis = first + (day - 1);
    row.Values = ArchiveCompAverage;
    // Rows past the capacity are dropped.
    if (static_cast<int>(rows.size()) < kArchiveRowCapacity) rows.push_back(std::move(row));
  }
  ArchiveCompRecord = std::move(rows);
  ArchiveRecordCount = static_cast<int>(ArchiveCompRecord.size());
  AddArchive.iMaxRowParam = maxColumns;
}

void TExcelArchive::ReadPeriodArchive() {
  // Both ends are rounded to the millisecond, as the row times are below, so that the comparisons
  // match.
  const double begin = RoundToMillisecond(ArchiveData.dtBegin);
  const double end = RoundToMillisecond(ArchiveData.dtEnd);
  PeriodHeldUntil.reset();
  std::vector<TArchiveOneCompRecord> rows;
  // Room for every row a report holds at once: the days' rows are not
  // moved again as the list grows (pages not written take no memory).
  rows.reserve(kArchiveRowCapacity);
  int maxColumns = 0;
  if (IsStoredDateTime(begin) && IsStoredDateTime(end)) {
    const double last = DateOnly(end);
    int days = 0;
    std::vector<TArchiveOneCompRecord> dayRows;
    // Adding 1.5 days and dropping the time lands on the next midnight without relying on exact
    // whole-day arithmetic. The walk stops after kMaxPeriodDays days.
    for (double day = DateOnly(begin); day <= last && days < kMaxPeriodDays; day = DateOnly(day + 1.5), ++days) {
      const std::string found = FindPathNoCase(WorkFileOfDay(day));
      if (found.empty() || !LoadBook(found)) continue;
      ReadExcelArchive();
      FormAddInform(true);
      maxColumns = std::max(maxColumns, AddArchive.iMaxRowParam);
      dayRows.clear();
      for (int i = 0; i < ArchiveRecordCount; ++i) {
        const double t = RoundToMillisecond(ArchiveCompRecord[i].DateAnalysis);
        // Only rows within [begin, end] are kept, both ends included.
        if (t >= begin && t <= end) dayRows.push_back(ArchiveCompRecord[i]);
      }
      // The days' rows follow one another in time; a day's rows are taken
      // in time order, so that a full table holds the earliest rows.
      std::stable_sort(dayRows.begin(), dayRows.end(), [](const TArchiveOneCompRecord& a, const TArchiveOneCompRecord& b) {
        return a.DateAnalysis < b.DateAnalysis;
      });
      const std::size_t room = kArchiveRowCapacity - rows.size();
      if (dayRows.size() <= room) {
        rows.insert(rows.end(), dayRows.begin(), dayRows.end());
        continue;
      }
      // The table is full: the rows up to the last whole minute it can hold
      // are kept (rows are shown to the minute, so the minute of the first
      // row left out is left out entirely), and no further day is read.
      rows.insert(rows.end(), dayRows.begin(), dayRows.begin() + static_cast<std::ptrdiff_t>(room));
      // Example: with room for 2 and day rows at 10:00:10, 10:00:40 and 10:00:50, the cut minute
      // is 10:00. Both kept rows are removed, and the table is held until the row before them.
      const std::string cutMinute = DateAndMinute(dayRows[room].DateAnalysis);
      while (!rows.empty() && DateAndMinute(rows.back().DateAnalysis) == cutMinute) rows.pop_back();
      // When every kept row was removed, the report counts as held until the period's start.
      PeriodHeldUntil = rows.empty() ? begin : rows.back().DateAnalysis;
      break;
    }
  }
  ArchiveCompRecord = std::move(rows);
  ArchiveRecordCount = static_cast<int>(ArchiveCompRecord.size());
  AddArchive.iMaxRowParam = maxColumns;
}

void TExcelArchive::ExportArchiveReportToExcel() {
  // Replaces the loaded workbook, so every read of the source file must be done before this call.
  ExcelDoc = xls::Workbook();
  xls::Sheet& s = ExcelDoc.sheets[0];
  s.page.paperSize = 8;  // A3
  s.page.landscape = true;
  const int n = std::clamp(AddArchive.iMaxRowParam, 0, kArchiveValueColumns);
  const int r = std::clamp<int>(std::min<int>(ArchiveRecordCount, static_cast<int>(ArchiveCompRecord.size())), 0,
                                kArchiveRowCapacity);
  // The last column used is at least 17, or n + 1 when there are more value columns. The creation
  // details go in column e, with their labels in column e - 2.
  const int e = std::max(n + 1, 17);
  const bool hygro = IsHygrometer(AddArchive.szChromat);
  using xls::CellFormat;
  using xls::HAlign;
  using xls::VAlign;
  const int centre = ExcelDoc.AddFormat(CellFormat{0, HAlign::Centre, VAlign::Bottom, false});
  const int right = ExcelDoc.AddFormat(CellFormat{0, HAlign::Right, VAlign::Bottom, false});
  const int dateRight = ExcelDoc.AddFormat(CellFormat{0, HAlign::Right, VAlign::Bottom, false, "dd.mm.yyyy"});
  const int rowDate = ExcelDoc.AddFormat(
      CellFormat{0, HAlign::General, VAlign::Bottom, false, CurrentArchiveType == kMonth ? "dd.mm.yyyy" : "dd.mm.yyyy hh:mm"});
  std::map<int, int> digitFormats;
  // Caches one format per number of decimals, so columns with equal digits share a format.
  auto digitFormat = [&](int decimals) {
    auto it = digitFormats.find(decimals);
    if (it != digitFormats.end()) return it->second;
    const int f = ExcelDoc.AddFormat(CellFormat{0, HAlign::General, VAlign::Bottom, false, DigitsFormat(decimals)});
    digitFormats[decimals] = f;
    return f;
  };

  const std::string begin = FormatShortDate(ArchiveData.dtBegin);
  std::string title, dateHeading = "Дата", averageHeading, sheetName;
  switch (CurrentArchiveType) {
    case kDay:
      title = "Часовой отчёт по ФХП природного газа за сутки " + begin;
      dateHeading = "Дата / Время";
      averageHeading = "Среднее за сутки:";
      sheetName = "Хром-час";
      break;
    case kMonth: {
      const DateTimeParts p = DecodeDateTime(ArchiveData.dtBegin);
      const double first = EncodeDateTimeOrZero(DateTimeParts{p.year, p.month, 1, 0, 0, 0, 0});
      // December rolls over to January of the next year; `next - 1` is the last day of the month.
      const double next = p.month == 12 ? EncodeDateTimeOrZero(DateTimeParts{p.year + 1, 1, 1, 0, 0, 0, 0})
                                         : EncodeDateTimeOrZero(DateTimeParts{p.year, p.month + 1, 1, 0, 0, 0, 0});
      title = "Суточный отчёт по ФХП природного газа за период с " + FormatShortDate(first) + " по " +
              FormatShortDate(next - 1);
      averageHeading = "Среднее за месяц:";
      sheetName = "Хром-месяц";
      break;
    }
    case kPeriod:
      title = "Периодический отчет по ФХП природного газа за период с " + DateAndMinute(ArchiveData.dtBegin) +
              " по " + DateAndMinute(ArchiveData.dtEnd);
      // A period with more rows than the table holds: the average covers
      // the rows the sheet holds, and says so.
      averageHeading = PeriodHeldUntil ? "Среднее за период по " + DateAndMinute(*PeriodHeldUntil) + ":"
                                       : "Среднее за период:";
      sheetName = "Хром-период";
      break;
    default:
      title = "Промежуточный отчёт по ФХП природного газа за сутки " + begin;
      dateHeading = "Дата / Время";
      averageHeading = "Среднее за сутки:";
      sheetName = "Хром-сутки";
      break;
  }
  s.name = sheetName;
  title = ReplaceGas(title, hygro);

  // Column A is wide enough for the average heading, and at least 20 characters.
  s.SetColumnWidth(0, std::max(20, CharCount(averageHeading) + 1));
  for (int c = 1; c < e; ++c) s.SetColumnWidth(c, 12);
  for (int c = 1; c <= n; ++c) {
    // A value column is widened to its first name line when that line is longer than 12
    // characters.
    const int len = CharCount(GetNameLine(AddArchive.szNameRows[c - 1], 0));
    if (len > 12) s.SetColumnWidth(c, len);
  }
  // The last column holds the creation date ("dd.mm.yyyy"): wide enough for
  // it in every reader, never shown as "###".
  s.SetColumnWidth(e, std::max(s.ColumnWidth(e), kDateColumnWidth));

  auto mergedText = [&](int row, int first, int last, const std::string& text) {
    s.SetText(row, first, text, centre);
    s.Merge(row, first, row, last);
  };
  mergedText(0, 0, e, AddArchive.szPlant);
  // The column count, the row count in (2,1) and the archive type in (3,2) are stored as numbers
  // at the cells that ReadExcelArchive and FormAddInform read back.
  s.SetNumber(0, 1, n);
  mergedText(1, 0, e, AddArchive.szStation);
  mergedText(2, 0, e, title);
  s.SetNumber(2, 1, r);
  s.SetBlank(3, 0, centre);
  s.Merge(3, 0, 3, e);
  s.SetNumber(3, 2, CurrentArchiveType);

  // For a hygrometer the place and constant-component labels are blank, while their values are
  // still written.
  const std::string labels[5] = {" ", "Версия ПО хроматографа: ", hygro ? " " : "Место отбора проб: ",
                                 hygro ? " " : "Условно-пост. компоненты:", "Контрактный час: "};
  const std::string values[5] = {AddArchive.szChromat, AddArchive.szVersion, AddArchive.szPlace,
                                 AddArchive.szConstComp, AddArchive.bControlHour};
  for (int i = 0; i < 5; ++i) {
    mergedText(4 + i, 0, 1, labels[i]);
    mergedText(4 + i, 2, 6, values[i]);
  }
  const double now = Now();
  s.SetText(4, e - 2, "Отчет создан:", right);
  s.SetText(4, e, hygro ? "CorvanixVestra" : "CorvanixOrlenta", right);
  s.SetText(5, e - 2, "Дата создания отчета:", right);
  // The creation date is stored as a date number and the time as text.
  s.SetNumber(5, e, DateOnly(now), dateRight);
  s.SetText(6, e - 2, "Время создания отчета:", right);
  s.SetText(6, e, HourMinute(now), right);

  // The note that the rows were cut goes in row 9, above the headings, and only for a period
  // report.
  if (CurrentArchiveType == kPeriod && PeriodHeldUntil)
    mergedText(9, 0, e, PeriodRowsCutText(*PeriodHeldUntil));
  s.SetText(10, 0, dateHeading, centre);
  for (int c = 1; c <= n; ++c) {
    s.SetText(10, c, GetNameLine(AddArchive.szNameRows[c - 1], 0), centre);
    s.SetText(11, c, GetNameLine(AddArchive.szNameRows[c - 1], 1), centre);
    s.SetText(12, c, AddArchive.szSizeRows[c - 1], centre);
  }
  // Each column's format, made in column order as the first row would.
  std::array<int, kArchiveValueColumns + 1> columnFormat{};
  // All formats are made before the rows are written, in column order.
  for (int c = 1; c <= n; ++c) columnFormat[c] = digitFormat(ArchiveMaxDigitsValues[c - 1]);
  for (int i = 0; i < r; ++i) {
    const TArchiveOneCompRecord& row = ArchiveCompRecord[i];
    s.SetNumber(kFirstDataRow + i, 0, row.DateAnalysis, rowDate);
    for (int c = 1; c <= n; ++c) s.SetNumber(kFirstDataRow + i, c, row.Values[c - 1], columnFormat[c]);
  }
  // The average row follows the last data row directly: 24 rows put it at sheet row 37.
  s.SetText(kFirstDataRow + r, 0, averageHeading, right);
  for (int c = 1; c <= n; ++c) s.SetNumber(kFirstDataRow + r, c, ArchiveCompAverage[c - 1], columnFormat[c]);
}

namespace {

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

// Why a write failed, for the errors an operator can act on ("" otherwise).
std::string WriteCause(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT: return "недостаточно места на диске";
    case EFBIG: return "превышен допустимый размер файла";
    case EROFS: return "диск доступен только для чтения";
    case EACCES:
    case EPERM: return "нет доступа на запись";
    // Any other error gives no cause, and the message then names only the file.
    default: return "";
  }
}

// The archive's workbooks are never written through a symbolic link. A
// failed write says the file and, where it is known, why.
bool SaveArchiveBook(const xls::Workbook& book, const std::string& target, std::string* error) {
  if (IsSymbolicLink(target)) {
    SetError(error, "Файл архива " + PathFileName(target) + " является символической ссылкой - запись не выполнена");
    return false;
  }
  // errno is cleared first, so a cause comes only from this save. A failure that sets no errno
  // adds no cause.
  errno = 0;
  if (xls::SaveWorkbook(book, target, error, LinkRule::Refuse)) return true;
  const std::string cause = WriteCause(errno);
  if (error != nullptr && !cause.empty()) *error += ": " + cause;
  return false;
}

// True when the work folder's lock is held; otherwise why not, naming the
// archive file the step would write.
bool LockHeld(const WorkFolderLock& lock, const std::string& name, std::string* error) {
  if (lock.state() == WorkFolderLock::State::Held) return true;
  SetError(error, lock.state() == WorkFolderLock::State::Busy
                      ? "Файл архива " + name + " занят другой программой - запись не выполнена"
                      : "Нет блокировки файла архива " + name + " - запись не выполнена");
  return false;
}

std::string DamagedName(const std::string& existing) {
  const DateTimeParts p = DecodeDateTime(Now());
  // The last four characters, the ".xls", are replaced by "-damaged-yyyymmdd-hhmmss.xls" from the
  // current time. A name of four characters or fewer is kept whole.
  const std::string stem = existing.size() > 4 ? existing.substr(0, existing.size() - 4) : existing;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", p.year, p.month, p.day, p.hour, p.minute,
                p.second);
  return stem + "-damaged-" + stamp + ".xls";
}

}  // namespace

bool TExcelArchive::Save(std::string* error) {
  // The target path is resolved without regard to letter case.
  const std::string target = ResolvePathNoCase(FieldUtf8(ArchiveData.szNameFile));
  return SaveArchiveBook(ExcelDoc, target, error);
}

// Returns true with `loaded` true when a workbook was read. It also returns true with `loaded`
// false when the file was no workbook and was moved aside, so the caller starts a new file.
bool TExcelArchive::LoadWorkFile(const std::string& existing, bool& loaded, std::string* error) {
  const std::string name = PathFileName(existing);
  std::vector<uint8_t> bytes;
  switch (ReadWorkFileBytes(existing, bytes)) {
    case WorkFile::Link:
      SetError(error, "Файл архива " + name + " является символической ссылкой - запись не выполнена");
      return false;
    case WorkFile::NotRegular:
      SetError(error, "Файл архива " + name + " не является обычным файлом - запись не выполнена");
      return false;
    case WorkFile::ReadError:
      SetError(error, "Ошибка чтения файла архива " + name);
      return false;
    case WorkFile::Read: {
      xls::Workbook book;
      if (xls::ReadWorkbookFile(bytes.data(), bytes.size(), book) && !book.sheets.empty()) {
        ExcelDoc = std::move(book);
        loadedFile_ = name;
        loaded = true;
        return true;
      }
      break;
    }
    case WorkFile::NotWorkbook:
      break;
  }
  // A regular file that was read and is no workbook is kept aside (the
  // clean-up ages it out) and a new one started: it is never overwritten by
  // a one-row file.
  if (std::rename(existing.c_str(), DamagedName(existing).c_str()) != 0) {
    SetError(error, "Ошибка чтения файла архива " + name);
    return false;
  }
  return true;
}

// Everything from reading the work file to saving it happens under the folder lock, which is held
// until return.
bool TExcelArchive::WorkStep(std::string* error) {
  const std::string target = ResolvePathNoCase(FieldUtf8(ArchiveData.szNameFile));
  const std::string name = PathFileName(target);
  // The header comes from the request and is not read from the file, so AppendArchiveRow and the
  // export use the request's columns.
  FormAddInform(false);
  WorkFolderLock lock(FolderOf(target));
  if (!LockHeld(lock, name, error)) return false;
  const std::string existing = FindPathNoCase(target);
  bool loaded = false;
  if (!existing.empty() && !LoadWorkFile(existing, loaded, error)) return false;
  if (loaded) {
    ReadExcelArchive();
    // The averages are taken before sorting, which is fine since the order does not change the
    // sums.
    CalcExcelArchiveSumma();
    SortArchiveRecords();
  } else {
    // A new or replaced work file starts with only the request's row.
    ArchiveCompRecord.assign(1, TArchiveOneCompRecord{});
    AppendArchiveRow(0);
    ArchiveRecordCount = 1;
    CalcExcelArchiveSumma();
  }
  ExportArchiveReportToExcel();
  return SaveArchiveBook(ExcelDoc, target, error);
}

bool TExcelArchive::WorkWithExcelArchive(const INFORM_ARCHIVE& request, std::string* error) {
  ArchiveData = request;
  CurrentArchiveType = request.bArchiveType <= kPeriod ? request.bArchiveType : kWork;
  // The dates that the step uses must name days (copied: packed fields).
  const double analysis = ArchiveData.dtDateTimeAnalys, begin = ArchiveData.dtBegin, end = ArchiveData.dtEnd;
  // A work step needs the analysis time. Every report needs the begin date, and a period report
  // the end date as well.
  const bool datesValid = CurrentArchiveType == kWork ? IsStoredDateTime(analysis)
                                                      : IsStoredDateTime(begin) &&
                                                            (CurrentArchiveType != kPeriod || IsStoredDateTime(end));
  if (!datesValid) {
    SetError(error, "Неверная дата в записи архива " + PathFileName(FieldUtf8(ArchiveData.szNameFile)) +
                        " - запись не выполнена");
    return false;
  }
  switch (CurrentArchiveType) {
    case kDay: {
      const std::string work = FindPathNoCase(WorkFileOfDay(ArchiveData.dtBegin));
      // With no work file for that day nothing is written, and the step succeeds.
      if (work.empty()) return true;
      // The work folder's lock, as an append holds it, from reading the
      // work file to the report's rename: a row is either in the report or
      // appended after it (and the main program then asks for it again).
      WorkFolderLock lock(FolderOf(work));
      if (!LockHeld(lock, PathFileName(work), error)) return false;
      if (!LoadBook(work)) {
        if (error != nullptr) *error = "Ошибка чтения файла архива " + PathFileName(work);
        return false;
      }
      ReadExcelArchive();
      SortArchiveRecords();
      FormAddInform(true);
      CalcExcelArchiveSumma();
      ConvertWorkToDay();
      CalcExcelArchiveSumma();
      ExportArchiveReportToExcel();
      return Save(error);
    }
    case kMonth: {
      // The same lock of the month's work folder: its day reports are made
      // under it. A month without work folder has no day report in making.
      const std::string workFolder = FindPathNoCase(FolderOf(WorkFileOfDay(ArchiveData.dtBegin)));
      // The lock is taken only when the month's work folder exists.
      std::optional<WorkFolderLock> lock;
      if (!workFolder.empty()) {
        lock.emplace(workFolder);
        if (!LockHeld(*lock, PathFileName(FieldUtf8(ArchiveData.szNameFile)), error)) return false;
      }
      ReadMonthArchive();
      SortArchiveRecords();
      CalcExcelArchiveSumma();
      ExportArchiveReportToExcel();
      return Save(error);
    }
    case kPeriod:
      ReadPeriodArchive();
      SortArchiveRecords();
      CalcExcelArchiveSumma();
      // The notice is set only when the period's rows were cut.
      if (PeriodHeldUntil)
        Notice = "Периодический отчет " + PathFileName(FieldUtf8(ArchiveData.szNameFile)) +
                 " содержит анализы только по " + DateAndMinute(*PeriodHeldUntil) + ": анализов за период больше " +
                 std::to_string(kArchiveRowCapacity);
      break;
    default:
      return WorkStep(error);
  }
  ExportArchiveReportToExcel();
  return Save(error);
}

}  // namespace vestra
