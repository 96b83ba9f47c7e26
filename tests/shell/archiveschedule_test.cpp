// The Excel archive's schedule: names of the archive tree, the archive day
// around the contract hour, the work entry with the block's hour
// bookkeeping, the day and month reports that are due, the clean-up of old
// archive files and the period report of the settings dialog. The printing
// program is replaced by a recorder of the requests.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/chromsharedstate.h"
#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/fixedtext.h"
#include "engine/globals.h"
#include "engine/shellglobals.h"
#include "shell/core/archiveschedule.h"
#include "shell/core/journal.h"
#include "shell/core/printhandover.h"
#include "shell/core/settings.h"
#include "shell/core/shellstate.h"
#include "support/tempfolder.h"

namespace vestra {
namespace {

namespace fs = std::filesystem;

double At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return EncodeDateTimeOrZero(DateTimeParts{y, mo, d, h, mi, s, 0});
}

void Touch(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "x";
}

// Seconds since the epoch of the local day count `when`.
long long LocalSeconds(double when) {
  DateTimeParts p = DecodeDateTime(when);
  std::tm tm{};
  tm.tm_year = p.year - 1900, tm.tm_mon = p.month - 1, tm.tm_mday = p.day;
  tm.tm_hour = p.hour, tm.tm_min = p.minute, tm.tm_sec = p.second, tm.tm_isdst = -1;
  return static_cast<long long>(std::mktime(&tm));
}

// Archive files whose creation times the test gives, while it lives: the
// clean-up reads them instead of the file system's (whose birth times
// cannot be set). A file created without a time has none.
class GivenCreationTimes {
 public:
  GivenCreationTimes() {
    SetArchiveFileTimeForTests([this](const std::string& path, long long& seconds) {
      const auto it = times_.find(path);
      if (it == times_.end()) return false;
      seconds = it->second;
      return true;
    });
  }
  ~GivenCreationTimes() { SetArchiveFileTimeForTests({}); }
  GivenCreationTimes(const GivenCreationTimes&) = delete;
  GivenCreationTimes& operator=(const GivenCreationTimes&) = delete;
  void Create(const std::string& path, double when) {
    Touch(path);
    times_[path] = LocalSeconds(when);
  }

 private:
  std::map<std::string, long long> times_;
};

struct Request {
  std::string file;  // UTF-8
  std::string root;
  uint8_t type = 0;
  double begin = 0, end = 0, analysis = 0;
};

class ArchiveScheduleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedExe_ = ExeFolder;
    ExeFolder = home_.Folder();
    SetSettingsDefaults(SettingsRecord);
    SettingsRecord.General.ContractHour = 10;
    SettingsRecord.General.ArchAuto = 1;
    SettingsRecord.General.ArchKeep = 60;
    GeneralState = &SettingsRecord.General;
    CurrentChrom = 2;
    AutomaticRun = 1;
    ChromSharedState = nullptr;
    SetArchiveHandOverForTests([this](const INFORM_ARCHIVE& r) {
      Request q{Cp1251ToUtf8(FieldText(r.szNameFile)), Cp1251ToUtf8(FieldText(r.szArchiveDir)), r.bArchiveType,
                r.dtBegin, r.dtEnd, r.dtDateTimeAnalys};
      requests_.push_back(q);
      if (writeFiles_) Touch(q.file);
      PrintProgramNoteText = note_;
      return handOverOk_;
    });
    ArchiveRecord = record_.get();
  }
  void TearDown() override {
    SetArchiveHandOverForTests({});
    SetClockForTests({});
    ExeFolder = savedExe_;
    ArchiveRecord = nullptr;
    ChromSharedState = nullptr;
    GeneralState = nullptr;
    AutomaticRun = 0;
    CurrentChrom = 0;
  }
  void ClockAt(double t) {
    SetClockForTests([t] { return t; });
  }
  std::string Root() const { return home_.Folder() + "Archives_Vestra/Archive3"; }

  TempFolder home_;
  std::string savedExe_;
  std::unique_ptr<INFORM_ARCHIVE> record_ = std::make_unique<INFORM_ARCHIVE>();
  std::vector<Request> requests_;
  bool writeFiles_ = true;
  bool handOverOk_ = true;
  std::string note_;  // the printing program's note of a step served (Windows-1251)
};

TEST(ArchiveNames, TreeOfAnInstrument) {
  const std::string root = "/p/Archives_Vestra/Archive1";
  EXPECT_EQ(MonthFolderName(3), "март");
  EXPECT_EQ(MonthFolderName(12), "декабрь");
  EXPECT_EQ(MonthFolderName(0), "");
  EXPECT_EQ(ArchiveWorkFile(root, At(2024, 3, 4)), root + "/март/Work/Work04.xls");
  EXPECT_EQ(ArchiveDayFile(root, At(2024, 11, 9)), root + "/ноябрь/Day09.xls");
  EXPECT_EQ(ArchiveMonthFile(root, At(2024, 3, 17)), root + "/март/март.xls");
  EXPECT_EQ(ArchivePeriodFile(root, At(2024, 5, 7, 15), 9), root + "/май/2024-05-07-9.xls");
  EXPECT_EQ(ArchivePeriodFile(root, At(2024, 5, 7), 23), root + "/май/2024-05-07-23.xls");
}

TEST(ArchiveDays, PreviousDayAndArchiveDay) {
  struct Case {
    double moment;
    double archiveDay;
  } cases[] = {
      {At(2024, 3, 5, 9, 30), At(2024, 3, 4)},
      {At(2024, 3, 5, 10, 0), At(2024, 3, 5)},
      {At(2024, 3, 1, 9, 30), At(2024, 2, 29)},   // leap year
      {At(2023, 3, 1, 9, 30), At(2023, 2, 28)},
      {At(2024, 1, 1, 9, 30), At(2023, 12, 31)},
      {At(2024, 5, 1, 0, 0), At(2024, 4, 30)},
      {At(2024, 5, 31, 23, 59), At(2024, 5, 31)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ArchiveDayOf(c.moment, 10), c.archiveDay) << FormatDateTime(c.moment);
  EXPECT_EQ(ArchiveDayOf(At(2024, 3, 5, 0, 30), 0), At(2024, 3, 5)) << "contract hour 0: always the calendar day";
}

TEST_F(ArchiveScheduleTest, WorkEntryGoesToTheArchiveDaysFile) {
  struct Case {
    double analysis;
    std::string file;  // below the root
    double begin;
    std::vector<std::string> folders;  // created
  } cases[] = {
      {At(2024, 3, 5, 9, 30), "/март/Work/Work04.xls", At(2024, 3, 4, 9, 30), {"/март/Work"}},
      {At(2024, 3, 5, 10, 0), "/март/Work/Work05.xls", At(2024, 3, 5, 10, 0), {"/март/Work"}},
      {At(2024, 3, 1, 9, 30), "/февраль/Work/Work29.xls", At(2024, 2, 29, 9, 30), {"/март/Work", "/февраль/Work"}},
      {At(2023, 3, 1, 9, 30), "/февраль/Work/Work28.xls", At(2023, 2, 28, 9, 30), {"/март/Work", "/февраль/Work"}},
      {At(2024, 1, 1, 9, 30), "/декабрь/Work/Work31.xls", At(2023, 12, 31, 9, 30), {"/январь/Work", "/декабрь/Work"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(Root());
    requests_.clear();
    ClockAt(c.analysis + 1.0 / 1440);
    ChromAnalysisTimes[0] = c.analysis;
    ArchiveWorkEntry();
    ASSERT_EQ(requests_.size(), 1u) << FormatDateTime(c.analysis);
    const Request& q = requests_[0];
    EXPECT_EQ(q.file, Root() + c.file);
    EXPECT_EQ(q.root, Root());
    EXPECT_EQ(q.type, 0);
    EXPECT_DOUBLE_EQ(q.begin, c.begin);
    EXPECT_DOUBLE_EQ(q.analysis, c.analysis);
    for (const std::string& f : c.folders) EXPECT_TRUE(fs::is_directory(Root() + f)) << f;
  }
}

TEST_F(ArchiveScheduleTest, HourBookkeepingInTheBlock) {
  auto block = std::make_unique<SHARED_CHROM_STATE>();
  ChromSharedState = block.get();
  block->bArchHour[2] = 255;
  ChromAnalysisTimes[0] = At(2024, 3, 5, 9, 0);
  ClockAt(At(2024, 3, 5, 9, 5));
  ArchiveWorkEntry();
  EXPECT_EQ(block->bArchHour[2], 8) << "no entry yet: the hour that ended";
  EXPECT_EQ(double{block->dtArchWork[2]}, 0);
  ClockAt(At(2024, 3, 5, 9, 40));
  ArchiveWorkEntry();
  EXPECT_EQ(double{block->dtArchWork[2]}, 0) << "same hour: unchanged";
  ClockAt(At(2024, 3, 5, 11, 2));
  ArchiveWorkEntry();
  EXPECT_EQ(block->bArchHour[2], 10);
  EXPECT_DOUBLE_EQ(double{block->dtArchWork[2]}, At(2024, 3, 5, 10));
  ClockAt(At(2024, 3, 6, 0, 10));  // hour 23 of 5 March ended
  ArchiveWorkEntry();
  EXPECT_EQ(block->bArchHour[2], 23);
  EXPECT_DOUBLE_EQ(double{block->dtArchWork[2]}, At(2024, 3, 5, 23));
  ClockAt(At(2024, 3, 6, 9, 10));  // hour 8 of 6 March: archive day 5 March
  ArchiveWorkEntry();
  EXPECT_DOUBLE_EQ(double{block->dtArchWork[2]}, At(2024, 3, 5, 8));
  EXPECT_EQ(requests_.size(), 5u) << "every call hands its row over";
}

TEST_F(ArchiveScheduleTest, DayReportIsDueOnlyAfterTheContractHourWhenMissing) {
  auto block = std::make_unique<SHARED_CHROM_STATE>();
  ChromSharedState = block.get();
  ClockAt(At(2024, 3, 5, 9, 59));
  ArchiveDayAndMonth();
  EXPECT_TRUE(requests_.empty()) << "before the contract hour";
  ClockAt(At(2024, 3, 5, 10, 15));
  ArchiveDayAndMonth();
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].file, Root() + "/март/Day04.xls");
  EXPECT_EQ(requests_[0].type, 1);
  EXPECT_DOUBLE_EQ(requests_[0].begin, At(2024, 3, 4, 10, 15));
  EXPECT_DOUBLE_EQ(double{block->dtArchDay[2]}, At(2024, 3, 4, 10)) << "written: the block learns the day";
  ClockAt(At(2024, 3, 5, 11, 0));
  ArchiveDayAndMonth();
  EXPECT_EQ(requests_.size(), 1u) << "the report exists";
}

TEST_F(ArchiveScheduleTest, DayReportNotWrittenLeavesTheBlockAlone) {
  auto block = std::make_unique<SHARED_CHROM_STATE>();
  ChromSharedState = block.get();
  writeFiles_ = false;
  ClockAt(At(2024, 3, 5, 10, 15));
  ArchiveDayAndMonth();
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(double{block->dtArchDay[2]}, 0);
  ArchiveDayAndMonth();
  EXPECT_EQ(requests_.size(), 2u) << "asked again by the next run";
}

TEST_F(ArchiveScheduleTest, ExistingReportsFoundInAnyLetterCase) {
  writeFiles_ = false;
  Touch(Root() + "/МАРТ/day04.xls");
  ClockAt(At(2024, 3, 5, 10, 15));
  ArchiveDayAndMonth();
  EXPECT_TRUE(requests_.empty());
  Touch(Root() + "/МАРТ/WORK/work05.xls");
  ChromAnalysisTimes[0] = At(2024, 3, 5, 10, 5);
  ArchiveWorkEntry();
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_FALSE(fs::exists(Root() + "/март")) << "the existing folder is used, no second one is made";
  EXPECT_FALSE(fs::exists(Root() + "/МАРТ/Work"));
}

TEST_F(ArchiveScheduleTest, MonthReportOnTheFirstAfterTheContractHour) {
  ClockAt(At(2024, 4, 1, 9, 30));
  ArchiveDayAndMonth();
  EXPECT_TRUE(requests_.empty());
  ClockAt(At(2024, 4, 1, 10, 30));
  ArchiveDayAndMonth();
  ASSERT_EQ(requests_.size(), 2u);
  EXPECT_EQ(requests_[0].file, Root() + "/март/Day31.xls");
  const Request& m = requests_[1];
  EXPECT_EQ(m.file, Root() + "/март/март.xls");
  EXPECT_EQ(m.type, 2);
  EXPECT_DOUBLE_EQ(m.begin, At(2024, 3, 1, 10, 30));
  EXPECT_DOUBLE_EQ(m.end, At(2024, 3, 31, 10, 30));
  ArchiveDayAndMonth();
  EXPECT_EQ(requests_.size(), 2u) << "both exist now";

  requests_.clear();
  ClockAt(At(2025, 1, 1, 12, 0));
  ArchiveDayAndMonth();
  ASSERT_EQ(requests_.size(), 2u);
  EXPECT_EQ(requests_[1].file, Root() + "/декабрь/декабрь.xls");
  EXPECT_DOUBLE_EQ(requests_[1].begin, At(2024, 12, 1, 12));
  EXPECT_DOUBLE_EQ(requests_[1].end, At(2024, 12, 31, 12));
}

// A report older than a file it is made from (a row appended late) is made
// again: day reports of the last 31 days against their work files, then
// the reports of months that are over against their day reports. A report
// at least as new as its sources, a month not yet over and a day report
// that was never made are left alone.
TEST_F(ArchiveScheduleTest, ReportsOlderThanTheirSourcesAreMadeAgain) {
  ChromLog = TChromLogMaker{};
  ResetEventSlots();
  ClockAt(At(2024, 3, 5, 10, 15));
  StartJournal(false);
  // Hours before the real time (the file system's times are real).
  const auto aged = [](const std::string& path, int hours) {
    Touch(path);
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(hours));
  };
  aged(Root() + "/март/Work/Work04.xls", 1);
  aged(Root() + "/март/Day04.xls", 2);  // older than its work file: again
  aged(Root() + "/март/Work/Work03.xls", 30);
  aged(Root() + "/март/Day03.xls", 20);  // newer: stays
  aged(Root() + "/март/Work/Work02.xls", 40);
  aged(Root() + "/март/Day02.xls", 50);  // older: again, though not yesterday's
  aged(Root() + "/март/Work/Work01.xls", 50);  // no day report: not made here
  aged(Root() + "/март/март.xls", 300);        // the month is not over: stays
  aged(Root() + "/февраль/Work/Work28.xls", 100);
  aged(Root() + "/февраль/Day28.xls", 90);
  aged(Root() + "/февраль/февраль.xls", 95);  // older than Day28: again
  aged(Root() + "/январь/Day31.xls", 400);
  aged(Root() + "/январь/январь.xls", 390);  // beyond the 31 days looked at
  ArchiveDayAndMonth();
  std::vector<std::string> asked;
  for (const Request& r : requests_) asked.push_back(r.file.substr(Root().size()) + " " + std::to_string(r.type));
  EXPECT_EQ(asked, (std::vector<std::string>{"/март/Day04.xls 1", "/март/Day02.xls 1", "/февраль/февраль.xls 2"}));
  ASSERT_EQ(requests_.size(), 3u);
  EXPECT_DOUBLE_EQ(requests_[1].begin, At(2024, 3, 2, 10, 15));
  EXPECT_DOUBLE_EQ(requests_[2].begin, At(2024, 2, 1, 10, 15));
  EXPECT_DOUBLE_EQ(requests_[2].end, At(2024, 2, 29, 10, 15));
  auto bytes = ReadBytes(home_.File("Journals_Vestra/Journal3/5-3-2024.g_log"));
  std::string journal(bytes.begin(), bytes.end());
  DecodeLogStr(journal);
  for (const char* line : {"Отчет за сутки Day04.xls сформирован заново: файл Work04.xls изменен после него",
                           "Отчет за сутки Day02.xls сформирован заново: файл Work02.xls изменен после него",
                           "Отчет за месяц февраль.xls сформирован заново: файл Day28.xls изменен после него"})
    EXPECT_NE(journal.find(W(line)), std::string::npos) << line << "\n" << Cp1251ToUtf8(journal);

  requests_.clear();
  ArchiveDayAndMonth();
  EXPECT_TRUE(requests_.empty()) << "all made again now";

  // Asked for again but not written: a failure in the journal.
  aged(Root() + "/март/Day04.xls", 3);
  writeFiles_ = false;
  ArchiveDayAndMonth();
  EXPECT_EQ(requests_.size(), 1u);
  bytes = ReadBytes(home_.File("Journals_Vestra/Journal3/5-3-2024.g_log"));
  journal.assign(bytes.begin(), bytes.end());
  DecodeLogStr(journal);
  EXPECT_NE(journal.find(W("Ошибка записи архива Day04.xls")), std::string::npos) << Cp1251ToUtf8(journal);
}

TEST_F(ArchiveScheduleTest, FailedHandOverIsJournalledAndKeepsTheRunsError) {
  ChromLog = TChromLogMaker{};
  ResetEventSlots();
  ClockAt(At(2024, 3, 5, 10, 15));
  StartJournal(false);
  handOverOk_ = false;
  writeFiles_ = false;
  LastErrorText = W("ошибка расчета");
  SetArchiveHandOverForTests([](const INFORM_ARCHIVE&) {
    LastErrorText = W("Программа печати занята");
    return false;
  });
  ClockAt(At(2024, 4, 1, 10, 15));
  ArchiveDayAndMonth();
  EXPECT_EQ(LastErrorText, W("ошибка расчета")) << "the run's own error stays";
  SetArchiveHandOverForTests([this](const INFORM_ARCHIVE& r) {
    Request q;
    q.file = Cp1251ToUtf8(FieldText(r.szNameFile));
    requests_.push_back(q);
    return true;
  });
  ClockAt(At(2024, 3, 5, 10, 15));
  ArchiveDayAndMonth();
  handOverOk_ = true;  // taken, but the printing program wrote nothing
  ChromAnalysisTimes[0] = At(2024, 3, 5, 10, 5);
  ArchiveWorkEntry();
  auto bytes = ReadBytes(home_.File("Journals_Vestra/Journal3/1-4-2024.g_log"));
  std::string april(bytes.begin(), bytes.end());
  DecodeLogStr(april);
  EXPECT_NE(april.find(W("Программа печати занята")), std::string::npos) << Cp1251ToUtf8(april);
  bytes = ReadBytes(home_.File("Journals_Vestra/Journal3/5-3-2024.g_log"));
  std::string all(bytes.begin(), bytes.end());
  DecodeLogStr(all);
  EXPECT_EQ(all.find(W("Day04.xls")), std::string::npos) << "a day without work file has no report";
  EXPECT_NE(all.find(W("Ошибка записи архива Work05.xls")), std::string::npos) << Cp1251ToUtf8(all);
}

TEST_F(ArchiveScheduleTest, PeriodReportFromTheSettingsDialog) {
  ClockAt(At(2023, 4, 20, 14, 0));
  struct Case {
    bool periodic;
    double begin, end;
    PeriodArchiveOutcome outcome;
    std::string message;
  } cases[] = {
      {false, At(2023, 1, 1), At(2023, 1, 2), PeriodArchiveOutcome::NotAsked, ""},
      {true, At(2023, 1, 1), At(2023, 4, 1), PeriodArchiveOutcome::HandedOver, ""},  // 90 days
      {true, At(2023, 1, 1), At(2023, 4, 2), PeriodArchiveOutcome::TooLong,
       "Диапазон времени периодического архива ограничен 90 днями"},
      {true, At(2023, 2, 5), At(2023, 2, 4), PeriodArchiveOutcome::BadRange, "Неверно задан диапазон дат"},
      // One day to itself, as the page opens by default: handed over, as the
      // period from the hour to the same hour.
      {true, At(2023, 2, 5, 1), At(2023, 2, 5, 20), PeriodArchiveOutcome::HandedOver, ""},
  };
  for (const Case& c : cases) {
    requests_.clear();
    fs::remove_all(Root());
    const PeriodArchiveResult r = ButtonWriteClick({c.periodic, c.begin, c.end, 9}, nullptr);
    EXPECT_EQ(r.outcome, c.outcome) << FormatShortDate(c.end);
    if (c.outcome != PeriodArchiveOutcome::HandedOver) {
      EXPECT_EQ(r.message, c.message);
    }
    EXPECT_EQ(requests_.size(), c.outcome == PeriodArchiveOutcome::HandedOver ? 1u : 0u);
    if (c.outcome == PeriodArchiveOutcome::BadRange) {
      EXPECT_EQ(r.endDate, c.begin) << "the end takes the begin date";
      EXPECT_EQ(Cp1251ToUtf8(r.caption), "Повторите ввод");
    }
  }
  requests_.clear();
  fs::remove_all(Root());
  ButtonWriteClick({true, At(2023, 1, 1, 15, 20), At(2023, 4, 1, 3, 0), 9}, nullptr);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].file, Root() + "/апрель/2023-04-20-9.xls");
  EXPECT_EQ(requests_[0].type, 3);
  EXPECT_DOUBLE_EQ(requests_[0].begin, At(2023, 1, 1, 9));
  EXPECT_DOUBLE_EQ(requests_[0].end, At(2023, 4, 1, 9));
}

// The period report journals nothing and says only what is not plain
// success, once: a written workbook nothing (or the printing program's note
// of a workbook that holds less than the period), one the printing program
// did not leave "Ошибка записи архива", a failed hand-over nothing more (it
// has shown its own box).
TEST_F(ArchiveScheduleTest, PeriodReportSaysWhatWasWritten) {
  AutomaticRun = 0;
  ChromLog = TChromLogMaker{};
  ResetEventSlots();
  ClockAt(At(2023, 4, 20, 14, 0));
  StartJournal(false);
  const std::string note =
      "Периодический отчет 2023-04-20-9.xls содержит анализы только по 01.04.2023 16:32: анализов за период больше 30001";
  struct Case {
    const char* what;
    bool handOver, writes;
    std::string note;
    PeriodArchiveOutcome outcome;
    std::string message;
  } cases[] = {
      {"written", true, true, "", PeriodArchiveOutcome::HandedOver, ""},
      {"written short of the period", true, true, note, PeriodArchiveOutcome::HandedOver, note},
      {"not left by the printing program", true, false, "", PeriodArchiveOutcome::HandedOver,
       "Ошибка записи архива 2023-04-20-9.xls"},
      {"hand-over failed", false, false, "", PeriodArchiveOutcome::Failed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Root());
    handOverOk_ = c.handOver;
    writeFiles_ = c.writes;
    note_ = Utf8ToCp1251(c.note);
    const PeriodArchiveResult r = ButtonWriteClick({true, At(2023, 4, 1), At(2023, 4, 1), 9}, nullptr);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.written, c.writes);
    EXPECT_EQ(r.message, c.message);
    std::vector<TChromEvent> events;
    ReadLogFile(home_.File("Journals_Vestra/Journal3/20-4-2023.g_log"), events);
    std::vector<std::string> texts;
    for (const TChromEvent& ev : events)
      if (ev.Kind != ek_START) texts.push_back(Cp1251ToUtf8(ev.Text));
    EXPECT_EQ(texts, std::vector<std::string>{}) << "nothing journalled";
  }
}

TEST_F(ArchiveScheduleTest, PeriodReportAsksBeforeOverwriting) {
  ClockAt(At(2023, 4, 20, 14, 0));
  const std::string file = Root() + "/апрель/2023-04-20-9.xls";
  Touch(file);
  std::string asked;
  auto answer = [&](bool yes) {
    return [&asked, yes](const std::string& q) {
      asked = Cp1251ToUtf8(q);
      return yes;
    };
  };
  PeriodArchiveResult r = ButtonWriteClick({true, At(2023, 4, 1), At(2023, 4, 2), 9}, answer(false));
  EXPECT_EQ(r.outcome, PeriodArchiveOutcome::Declined);
  // The question names the file, not its folder.
  EXPECT_EQ(asked, "Файл 2023-04-20-9.xls существует и будет перезаписан");
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(requests_.empty());
  writeFiles_ = false;
  r = ButtonWriteClick({true, At(2023, 4, 1), At(2023, 4, 2), 9}, answer(true));
  EXPECT_EQ(r.outcome, PeriodArchiveOutcome::HandedOver);
  EXPECT_FALSE(fs::exists(file)) << "Yes removes the old file first";
  EXPECT_EQ(requests_.size(), 1u);
}

// The archive is kept only from a data folder whose every archive name the
// hand-over record can carry: Windows-1251 characters, at most 208 bytes of
// folder (the longest name, a period report in "сентябрь", adds 51).
TEST_F(ArchiveScheduleTest, DataFoldersTheArchiveCanServe) {
  const struct {
    std::string folder;
    bool fits;
  } cases[] = {
      {"/opt/vestra/", true},
      {"/opt/Данные лаборатории №1/", true},
      {"/opt/data \u2713/", false},
      {"/opt/\u6570\u636e/", false},
      {"/" + std::string(206, 'a') + "/", true},
      {"/" + std::string(207, 'a') + "/", false},
      // 208 bytes in Windows-1251 although 311 in UTF-8: the record's measure counts.
      {"/" + std::string(103, 'a') + [] {
         std::string ya;
         for (int i = 0; i < 103; ++i) ya += "я";
         return ya;
       }() + "/",
       true},
  };
  for (const auto& c : cases) {
    ExeFolder = c.folder;
    EXPECT_EQ(ArchivePathsFit(2), c.fits) << c.folder;
  }
  ExeFolder = "/opt/data \u2713/";
  EXPECT_EQ(Cp1251ToUtf8(ArchiveUnservableText()),
            "Путь к папке данных /opt/data ? не может быть передан программе печати: архив не ведется");
  // The period report's box names the folder as it is; only the journal's
  // Windows-1251 stands "?" for a character it lacks.
  ExeFolder = "/opt/arch\u00fc/";
  const PeriodArchiveResult r = ButtonWriteClick({true, At(2023, 4, 1), At(2023, 4, 2), 9}, nullptr);
  EXPECT_EQ(r.outcome, PeriodArchiveOutcome::Failed);
  EXPECT_EQ(r.message, "Путь к папке данных /opt/arch\u00fc не может быть передан программе печати: архив не ведется");
  EXPECT_EQ(Cp1251ToUtf8(ArchiveUnservableText()),
            "Путь к папке данных /opt/arch? не может быть передан программе печати: архив не ведется");
}

// With archive files created on each of the 61 days after them, the archive
// files created 61 days before the clock go and those created 60 days
// before stay; only ".xls" and ".XLS" files count, a file whose creation
// time cannot be read stays, and no link is followed.
TEST_F(ArchiveScheduleTest, CleanUpRemovesOnlyOldArchiveFiles) {
  GivenCreationTimes times;
  const double created = At(2024, 3, 5, 11, 0);
  const std::string root = Root();
  const std::vector<std::string> removable = {"/март/Day01.xls", "/март/Work/Work01.xls", "/old.XLS"};
  const std::vector<std::string> kept = {"/март/Mixed.Xls", "/март/notes.txt", "/март/Work/Work01.xls.lock",
                                         "/март/x.xlsx"};
  for (const auto& f : removable) times.Create(root + f, created);
  for (const auto& f : kept) times.Create(root + f, created);
  for (int d = 1; d <= 61; ++d) times.Create(root + "/май/Later" + std::to_string(d) + ".xls", created + d);
  Touch(root + "/март/Day02.xls");  // no creation time
  TempFolder outside;
  times.Create(outside.File("linked/Day02.xls"), created);
  fs::create_directory_symlink(outside.File("linked"), root + "/link");
  fs::create_symlink(outside.File("linked/Day02.xls"), root + "/Day03.xls");

  EXPECT_EQ(DeleteOldArchives(root, 60, created + 60.5), 0) << "60 whole days: kept";
  EXPECT_EQ(DeleteOldArchives(root, 60, created + 61.5), 3);
  for (const auto& f : removable) EXPECT_FALSE(fs::exists(root + f)) << f;
  for (const auto& f : kept) EXPECT_TRUE(fs::exists(root + f)) << f;
  EXPECT_TRUE(fs::exists(root + "/март/Day02.xls"));
  EXPECT_TRUE(fs::exists(outside.File("linked/Day02.xls"))) << "links are not followed";
  EXPECT_TRUE(fs::is_symlink(root + "/Day03.xls"));
}

// Temporary files that killed saves left behind go once they are a day old;
// other files with a similar name stay.
TEST_F(ArchiveScheduleTest, CleanUpRemovesTemporaryFilesOfKilledSavesAfterADay) {
  SetClockForTests({});
  const double realNow = Now();
  const std::string root = Root();
  const std::vector<std::string> removable = {"/март/Work/Work01.xls.~a1B2c3", "/март/2024-03-06-10.xls.~ZZZZZZ",
                                              "/old.XLS.~000000"};
  // A user's copies whose names look like ours stay.
  const std::vector<std::string> kept = {"/март/Day01.xls",       "/март/notes.txt.~abcdef",
                                         "/март/Work/Work01.xls.lock", "/март/Day02.xls.~abcdefg",
                                         "/март/Work14.xls.backup", "/март/Work/Work02.xls.a1B2c3"};
  for (const auto& f : removable) Touch(root + f);
  for (const auto& f : kept) Touch(root + f);
  fs::create_directories(root + "/март/Day03.xls.qwerty");

  EXPECT_EQ(DeleteOldArchives(root, 60, realNow + 0.9), 0) << "younger than a day: kept";
  EXPECT_EQ(DeleteOldArchives(root, 60, realNow + 1.1), 3);
  for (const auto& f : removable) EXPECT_FALSE(fs::exists(root + f)) << f;
  for (const auto& f : kept) EXPECT_TRUE(fs::exists(root + f)) << f;
  EXPECT_TRUE(fs::is_directory(root + "/март/Day03.xls.qwerty"));
}

// Two laboratories archive once a day with 60 days kept; after a shared
// history under a right clock, one clock stays right and the other jumps a
// year ahead or back (in some cases it is put right again later). A run
// creates its archive file at its clock (the file system takes the same
// clock) and cleans up at its end. The wrong clock's archive keeps every
// file that the right clock's archive keeps, and it stays bounded.
TEST_F(ArchiveScheduleTest, WrongClockKeepsEveryArchiveFileARightClockKeeps) {
  const int keep = 60;
  const double lastDay = At(2024, 3, 5, 11, 0);
  const struct {
    const char* what;
    double jump;     // days the wrong clock is off
    int wrongRuns;   // runs under the wrong clock, one a day
    int rightAgain;  // runs after it was put right
  } cases[] = {
      {"two runs a year ahead", 366, 2, 0},
      {"ten runs a year ahead", 366, 10, 0},
      {"more runs than the days kept a year ahead", 366, 75, 0},
      {"ten runs a year ahead, then right again", 366, 10, 3},
      {"ten runs a year back, then right again", -366, 10, 3},
  };
  TempFolder wrongHome;
  const std::string right = Root();
  const std::string wrong = wrongHome.Folder() + "Archive3";
  // The clean-up comes at the end of the run, half a day after its file was
  // created, so that no change to or from summer time moves a whole day.
  auto names = [](const std::string& root) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(root)) out.insert(e.path().filename().string());
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GivenCreationTimes times;
    auto runAt = [&](const std::string& root, const std::string& name, double clock) {
      times.Create(root + "/" + name, clock);
      DeleteOldArchives(root, keep, clock + 0.5);
    };
    for (const std::string& root : {right, wrong}) {
      fs::remove_all(root);
      for (int d = 2 * keep; d >= 0; --d) runAt(root, "History" + std::to_string(d) + ".xls", lastDay - d);
    }
    ASSERT_EQ(names(right).size(), std::size_t(keep) + 1) << "a right clock keeps today and the 60 days before";
    std::set<std::string> wrongNames;
    for (int n = 1; n <= c.wrongRuns + c.rightAgain; ++n) {
      SCOPED_TRACE(testing::Message() << "run " << n);
      const std::string name = "Run" + std::to_string(n) + ".xls";
      const bool wrongNow = n <= c.wrongRuns;
      if (wrongNow) wrongNames.insert(name);
      runAt(right, name, lastDay + n);
      runAt(wrong, name, lastDay + n + (wrongNow ? c.jump : 0));
      const std::set<std::string> kept = names(wrong);
      for (const std::string& f : names(right)) {
        if (wrongNames.count(f)) continue;  // its name there carries the wrong clock's time
        EXPECT_TRUE(kept.count(f)) << f << " kept by a right clock, lost by the wrong one";
      }
      EXPECT_LE(kept.size(), 2u * (keep + 1)) << "bounded by twice the days a right clock keeps";
    }
  }
}

TEST_F(ArchiveScheduleTest, CleanArchivesOncePerDayAndOnlyWithAutomaticArchiving) {
  GivenCreationTimes times;
  const double created = At(2024, 3, 5, 11, 0);
  std::ofstream(home_.File("vestra.ini")) << "[Program]\nInstrumentCount=3\n";
  const std::string file = Root() + "/март/Day01.xls";
  const std::string firstRoot = home_.Folder() + "Archives_Vestra/Archive1";
  const std::string first = firstRoot + "/март/Day01.xls";
  times.Create(file, created);
  times.Create(first, created);
  // Both archives hold files of each of the 61 days after them.
  for (int d = 1; d <= 61; ++d) {
    times.Create(Root() + "/май/Later" + std::to_string(d) + ".xls", created + d);
    times.Create(firstRoot + "/май/Later" + std::to_string(d) + ".xls", created + d);
  }
  ClockAt(created + 61.5);
  SettingsRecord.General.ArchAuto = 0;
  SettingsRecord.General.ArchCleanDate = 0;
  CleanArchives();
  EXPECT_TRUE(fs::exists(file)) << "automatic archiving off: no clean-up";
  EXPECT_EQ(SettingsRecord.General.ArchCleanDate, 0);
  SettingsRecord.General.ArchAuto = 1;
  SettingsRecord.General.ArchCleanDate = DateOf(created + 61.5);
  CleanArchives();
  EXPECT_TRUE(fs::exists(file)) << "already cleaned today";
  SettingsRecord.General.ArchCleanDate = DateOf(created);
  CleanArchives();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(SettingsRecord.General.ArchCleanDate, DateOf(created + 61.5));
}

}  // namespace
}  // namespace vestra
