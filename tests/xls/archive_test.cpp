// The Excel archive's workbooks: the work file growing row by row, the
// hourly day report, the month from its day files, the period from its work
// files, the hygrometer variant, two-line column names and the capacities.
// Every workbook is read back by our reader and by xlrd; LibreOffice opens
// them all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/filelookup.h"
#include "common/fixedtext.h"
#include "printer/excel/excelarchive.h"
#include "printer/xls/xlsfile.h"
#include "readers.h"
#include "support/accounts.h"
#include "support/tempfolder.h"

namespace {

using namespace vestra;
namespace fs = std::filesystem;

double At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return EncodeDateTimeOrZero(DateTimeParts{y, mo, d, h, mi, s, ms});
}

// xlrd's cells of sheet 0: (row, column) -> "type value".
std::map<std::pair<int, int>, std::string> XlrdCells(const std::string& path, std::string* sheetName = nullptr) {
  std::vector<std::string> lines;
  std::string failure;
  EXPECT_TRUE(xlstest::XlrdDump({path}, lines, &failure)) << failure;
  std::map<std::pair<int, int>, std::string> cells;
  for (const std::string& line : lines) {
    if (line.rfind("sheet 0 ", 0) == 0 && sheetName != nullptr) *sheetName = line.substr(8);
    if (line.rfind("cell 0 ", 0) != 0) continue;
    int row = 0, col = 0, used = 0;
    if (std::sscanf(line.c_str() + 7, "%d %d %n", &row, &col, &used) < 2) continue;
    cells[{row, col}] = line.substr(7 + static_cast<std::size_t>(used));
  }
  return cells;
}

using Cells = std::map<std::pair<int, int>, std::string>;
std::string Cell(const Cells& cells, int row, int col) {
  auto it = cells.find({row, col});
  return it == cells.end() ? std::string() : it->second;
}

std::string FormatOf(const std::string& path, int row, int col) {
  std::vector<std::string> lines;
  xlstest::XlrdDump({path}, lines);
  const std::string prefix = "style 0 " + std::to_string(row) + " " + std::to_string(col) + " ";
  for (const std::string& line : lines)
    if (line.rfind(prefix, 0) == 0) return line.substr(line.find("format=") + 7);
  return {};
}

class ArchiveBooks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (xlstest::XlrdPython().empty()) GTEST_SKIP() << "python3-xlrd is not installed";
    SetClockForTests([] { return At(2024, 3, 6, 12, 0); });
    root_ = home_.Folder() + "Archive1";
  }
  void TearDown() override { SetClockForTests({}); }

  // A record as the main program sends it: three columns.
  INFORM_ARCHIVE Record(uint8_t type, const std::string& file, double begin, double analysis = 0,
                        std::vector<std::string> values = {"1,5", "2", "0,25"}, std::string chromat = "Хроматограф-1") {
    INFORM_ARCHIVE r{};
    SetFieldText(r.szNameFile, Utf8ToCp1251(file));
    SetFieldText(r.szArchiveDir, Utf8ToCp1251(root_));
    r.bArchiveType = type;
    SetFieldText(r.szChromat, Utf8ToCp1251(chromat));
    SetFieldText(r.szVersion, "CorvanixWin 2.1");
    SetFieldText(r.szPlace, W("Узел учета №3"));
    SetFieldText(r.szConstComp, W("Гелий, Водород"));
    r.bControlHour = 10;
    SetFieldText(r.szPlant, W("Предприятие"));
    SetFieldText(r.szStation, W("Цех 2"));
    r.dtBegin = begin;
    r.iMaxRowParam = static_cast<int32_t>(values.size());
    const char* names[] = {"Метан", "Этан", "Теплота\r\nсгорания"};
    const char* units[] = {"% мол.", "% мол.", "МДж/м3"};
    for (std::size_t k = 0; k < values.size(); ++k) {
      SetFieldText(r.szNameRows[k], W(names[k % 3]));
      SetFieldText(r.szSizeRows[k], W(units[k % 3]));
      SetFieldText(r.szValues[k], W(values[k]));
    }
    r.dtDateTimeAnalys = analysis;
    return r;
  }
  std::string Work(int day) const { return root_ + "/март/Work/Work" + (day < 10 ? "0" : "") + std::to_string(day) + ".xls"; }
  void Append(int day, double analysis, std::vector<std::string> values = {"1,5", "2", "0,25"},
              std::string chromat = "Хроматограф-1") {
    TExcelArchive a;
    std::string error;
    ASSERT_TRUE(a.WorkWithExcelArchive(Record(0, Work(day), analysis, analysis, values, chromat), &error)) << error;
  }
  void MakeFolders() { fs::create_directories(root_ + "/март/Work"); }

  TempFolder home_;
  std::string root_;
};

TEST_F(ArchiveBooks, WorkFileGrowsAndKeepsTimeOrder) {
  MakeFolders();
  Append(5, At(2024, 3, 5, 11, 0), {"1,5", "2", "0,25"});
  auto cells = XlrdCells(Work(5));
  EXPECT_EQ(Cell(cells, 2, 1), "number 1.0") << "one row";
  Append(5, At(2024, 3, 5, 10, 30), {"1,25", "3", "0,125"});  // earlier: sorted in first
  Append(5, At(2024, 3, 5, 12, 0), {"1,125", "4", "0,5"});
  std::string sheet;
  cells = XlrdCells(Work(5), &sheet);
  EXPECT_EQ(sheet, "Хром-сутки");
  EXPECT_EQ(Cell(cells, 0, 0), "text Предприятие");
  EXPECT_EQ(Cell(cells, 0, 1), "number 3.0") << "value columns";
  EXPECT_EQ(Cell(cells, 2, 1), "number 3.0") << "rows";
  EXPECT_EQ(Cell(cells, 3, 2), "number 0.0") << "type";
  EXPECT_EQ(Cell(cells, 2, 0), "text Промежуточный отчёт по ФХП природного газа за сутки 05.03.2024");
  EXPECT_EQ(Cell(cells, 4, 2), "text Хроматограф-1");
  EXPECT_EQ(Cell(cells, 4, 15), "text Отчет создан:");
  EXPECT_EQ(Cell(cells, 4, 17), "text CorvanixOrlenta");
  EXPECT_EQ(Cell(cells, 6, 0), "text Место отбора проб: ");
  EXPECT_EQ(Cell(cells, 8, 2), "text 10:00");
  EXPECT_EQ(Cell(cells, 10, 0), "text Дата / Время");
  EXPECT_EQ(Cell(cells, 10, 3), "text Теплота");
  EXPECT_EQ(Cell(cells, 11, 3), "text сгорания");
  EXPECT_EQ(Cell(cells, 12, 1), "text % мол.");
  EXPECT_EQ(Cell(cells, 13, 0).rfind("date ", 0), 0u) << "a date number: " << Cell(cells, 13, 0);
  // Rows in time order, dates as numbers.
  const double times[] = {At(2024, 3, 5, 10, 30), At(2024, 3, 5, 11, 0), At(2024, 3, 5, 12, 0)};
  xls::Workbook book;
  ASSERT_TRUE(xls::LoadWorkbook(Work(5), book));
  const xls::Sheet& s = book.sheets[0];
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(s.Find(13 + i, 0)->number, times[i], 1e-9) << i;
  EXPECT_EQ(s.Find(13, 1)->number, 1.25);
  EXPECT_EQ(s.page.paperSize, 8) << "A3";
  EXPECT_TRUE(s.page.landscape);
  EXPECT_EQ(FormatOf(Work(5), 13, 0), "dd.mm.yyyy hh:mm");
  // Decimals: 1,5 / 1,25 / 1,125 give three; whole numbers give "0.0".
  EXPECT_EQ(FormatOf(Work(5), 13, 1), "0.000");
  EXPECT_EQ(FormatOf(Work(5), 13, 2), "0.0");
  EXPECT_EQ(FormatOf(Work(5), 13, 3), "0.000");
  EXPECT_EQ(Cell(cells, 16, 0), "text Среднее за сутки:");
  EXPECT_EQ(Cell(cells, 16, 1), "number 1.292") << "(1.5 + 1.25 + 1.125) / 3 rounded to three decimals";
  EXPECT_EQ(Cell(cells, 16, 2), "number 3.0");
}

TEST_F(ArchiveBooks, DayReportHasOneRowPerHour) {
  MakeFolders();
  Append(5, At(2024, 3, 5, 10, 5), {"1", "2", "3"});
  Append(5, At(2024, 3, 5, 10, 40), {"2", "4", "5"});
  Append(5, At(2024, 3, 5, 11, 0), {"7", "8", "9"});
  // 10:59:59.9996 rounds to 11:00:00.000: counted in hour 11.
  Append(5, At(2024, 3, 5, 10, 59, 59) + 0.9996 / 86400, {"9", "8", "9"});
  const std::string day = root_ + "/март/Day05.xls";
  TExcelArchive a;
  std::string error;
  ASSERT_TRUE(a.WorkWithExcelArchive(Record(1, day, At(2024, 3, 5, 10, 15)), &error)) << error;
  std::string sheet;
  auto cells = XlrdCells(day, &sheet);
  EXPECT_EQ(sheet, "Хром-час");
  EXPECT_EQ(Cell(cells, 2, 0), "text Часовой отчёт по ФХП природного газа за сутки 05.03.2024");
  EXPECT_EQ(Cell(cells, 2, 1), "number 2.0") << "two hours";
  EXPECT_EQ(Cell(cells, 13, 1), "number 1.5");
  EXPECT_EQ(Cell(cells, 13, 2), "number 3.0");
  EXPECT_EQ(Cell(cells, 14, 1), "number 8.0") << "11:00 and the row of the last fraction of 10:59";
  xls::Workbook book;
  ASSERT_TRUE(xls::LoadWorkbook(day, book));
  EXPECT_NEAR(book.sheets[0].Find(13, 0)->number, At(2024, 3, 5, 10), 1e-9);
  EXPECT_NEAR(book.sheets[0].Find(14, 0)->number, At(2024, 3, 5, 11), 1e-9);
  EXPECT_EQ(Cell(cells, 15, 1), "number 4.8") << "average of the hourly rows";
  EXPECT_EQ(Cell(cells, 10, 3), "text Теплота") << "header taken from the work file";

  // No work file of the day: nothing written, no failure.
  TExcelArchive b;
  EXPECT_TRUE(b.WorkWithExcelArchive(Record(1, root_ + "/март/Day07.xls", At(2024, 3, 7, 10, 15))));
  EXPECT_FALSE(fs::exists(root_ + "/март/Day07.xls"));
}

TEST_F(ArchiveBooks, MonthFromItsDayFilesAndPeriodFromItsWorkFiles) {
  MakeFolders();
  Append(1, At(2024, 3, 1, 11, 0), {"1", "10", "100"});
  Append(1, At(2024, 3, 2, 8, 0), {"3", "30", "300"});
  Append(2, At(2024, 3, 2, 10, 0), {"5", "50", "500"});
  Append(2, At(2024, 3, 3, 9, 59), {"6", "60", "600"});
  Append(3, At(2024, 3, 3, 12, 0), {"2", "20", "200"});
  for (int d : {1, 3}) {
    TExcelArchive a;
    ASSERT_TRUE(a.WorkWithExcelArchive(
        Record(1, root_ + "/март/Day0" + std::to_string(d) + ".xls", At(2024, 3, d, 10, 20))));
  }
  // The main program names the month file in lower case; the day files are
  // looked up in other letter cases.
  const std::string month = root_ + "/март/март.xls";
  TExcelArchive m;
  INFORM_ARCHIVE req = Record(2, month, At(2024, 3, 1, 10, 30));
  req.dtEnd = At(2024, 3, 31, 10, 30);
  ASSERT_TRUE(m.WorkWithExcelArchive(req));
  std::string sheet;
  auto cells = XlrdCells(month, &sheet);
  EXPECT_EQ(sheet, "Хром-месяц");
  EXPECT_EQ(Cell(cells, 2, 0), "text Суточный отчёт по ФХП природного газа за период с 01.03.2024 по 31.03.2024");
  EXPECT_EQ(Cell(cells, 2, 1), "number 2.0");
  EXPECT_EQ(Cell(cells, 10, 0), "text Дата");
  EXPECT_EQ(FormatOf(month, 13, 0), "dd.mm.yyyy");
  EXPECT_EQ(Cell(cells, 13, 1), "number 2.0") << "day 1: hours 11:00 (1) and 08:00 (3)";
  EXPECT_EQ(Cell(cells, 14, 1), "number 2.0") << "day 3";
  xls::Workbook book;
  ASSERT_TRUE(xls::LoadWorkbook(month, book));
  EXPECT_EQ(book.sheets[0].Find(13, 0)->number, At(2024, 3, 1));
  EXPECT_EQ(book.sheets[0].Find(14, 0)->number, At(2024, 3, 3));
  EXPECT_EQ(Cell(cells, 15, 0), "text Среднее за месяц:");

  // Period from 2 March 10:00 to 3 March 09:59: both work files, inside only.
  const std::string period = root_ + "/март/2024-03-06-10.xls";
  TExcelArchive p;
  INFORM_ARCHIVE preq = Record(3, period, At(2024, 3, 2, 10, 0));
  preq.dtEnd = At(2024, 3, 3, 9, 59);
  ASSERT_TRUE(p.WorkWithExcelArchive(preq));
  cells = XlrdCells(period, &sheet);
  EXPECT_EQ(sheet, "Хром-период");
  EXPECT_EQ(Cell(cells, 2, 0),
            "text Периодический отчет по ФХП природного газа за период с 02.03.2024 10:00 по 03.03.2024 09:59");
  EXPECT_EQ(Cell(cells, 2, 1), "number 2.0");
  EXPECT_EQ(Cell(cells, 13, 1), "number 5.0");
  EXPECT_EQ(Cell(cells, 14, 1), "number 6.0");
  EXPECT_EQ(Cell(cells, 15, 0), "text Среднее за период:");
  EXPECT_EQ(Cell(cells, 15, 1), "number 5.5");

  // LibreOffice opens every workbook of the archive.
  if (xlstest::SofficePath().empty()) return;
  const std::string out = home_.Folder() + "csv";
  fs::create_directories(out);
  ASSERT_TRUE(xlstest::LibreOfficeConvert({Work(1), root_ + "/март/Day01.xls", month, period}, "csv", out));
  int opened = 0;
  for (const auto& e : fs::directory_iterator(out)) {
    const auto rows = xlstest::ReadCsv(e.path().string());
    ASSERT_GT(rows.size(), 13u) << e.path();
    ++opened;
  }
  EXPECT_GE(opened, 4);
}

// A period with more rows than the row table holds: the sheet holds the
// earliest rows up to a whole minute and says up to which, the average says
// it covers those rows, the main program is told, and no later work file is
// read once the table is full. A period that fills the table exactly says
// nothing of the kind.
TEST_F(ArchiveBooks, PeriodWithMoreRowsThanTheTableSaysWhatItHolds) {
  MakeFolders();
  // Two work files of 20,000 analyses two seconds apart from 11:00, the
  // value of each its number in the period; a third whose row has a date
  // that names no day (read, it would give a warning).
  constexpr int kPerDay = 20000;
  for (int day : {1, 2}) {
    xls::Workbook book;
    xls::Sheet& s = book.sheets[0];
    s.SetNumber(0, 1, 1);
    s.SetNumber(2, 1, kPerDay);
    for (int i = 0; i < kPerDay; ++i) {
      s.SetNumber(13 + i, 0, At(2024, 3, day, 11) + i * 2.0 / 86400);
      s.SetNumber(13 + i, 1, (day - 1) * kPerDay + i);
    }
    ASSERT_TRUE(xls::SaveWorkbook(book, Work(day)));
  }
  {
    xls::Workbook book;
    xls::Sheet& s = book.sheets[0];
    s.SetNumber(0, 1, 1);
    s.SetNumber(2, 1, 2);
    s.SetNumber(13, 0, At(2024, 3, 3, 11));
    s.SetNumber(14, 0, 1e300);
    ASSERT_TRUE(xls::SaveWorkbook(book, Work(3)));
  }
  const std::string period = root_ + "/март/2024-03-06-10.xls";
  struct Case {
    double end;
    const char* endText;
    int rows;
    std::string cut;  // the minute up to which the rows are held, "" for all
  } cases[] = {
      // Row 30,001 is the 10,001st of day 2, at 16:33:20; the next one, at
      // 16:33:22, is left out, and so is the rest of its minute.
      {At(2024, 3, 3, 23), "03.03.2024 23:00", 20000 + 9990, "02.03.2024 16:32"},
      {At(2024, 3, 2, 16, 33, 20), "02.03.2024 16:33", kArchiveRowCapacity, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    TExcelArchive a;
    INFORM_ARCHIVE req = Record(3, period, At(2024, 3, 1, 10), 0, {"1"});
    req.dtEnd = c.end;
    std::string error;
    ASSERT_TRUE(a.WorkWithExcelArchive(req, &error)) << error;
    EXPECT_TRUE(a.Warnings.empty()) << a.Warnings.front();
    const auto cells = XlrdCells(period);
    EXPECT_EQ(Cell(cells, 2, 0),
              std::string("text Периодический отчет по ФХП природного газа за период с 01.03.2024 10:00 по ") +
                  c.endText);
    EXPECT_EQ(Cell(cells, 2, 1), "number " + std::to_string(c.rows) + ".0");
    const int average = 13 + c.rows;
    // The values 0 .. rows - 1: their average.
    EXPECT_EQ(Cell(cells, average, 1),
              "number " + std::to_string((c.rows - 1) / 2) + ((c.rows - 1) % 2 ? ".5" : ".0"));
    xls::Workbook book;
    ASSERT_TRUE(xls::LoadWorkbook(period, book));
    EXPECT_EQ(book.sheets[0].Find(average - 1, 1)->number, c.rows - 1);
    if (c.cut.empty()) {
      EXPECT_EQ(Cell(cells, 9, 0), "");
      EXPECT_EQ(Cell(cells, average, 0), "text Среднее за период:");
      EXPECT_EQ(a.Notice, "");
      continue;
    }
    EXPECT_EQ(Cell(cells, 9, 0), "text Анализов за период больше 30001: в отчет вошли анализы по " + c.cut +
                                     ", среднее за период рассчитано по ним");
    EXPECT_EQ(Cell(cells, average, 0), "text Среднее за период по " + c.cut + ":");
    EXPECT_EQ(a.Notice, "Периодический отчет 2024-03-06-10.xls содержит анализы только по " + c.cut +
                            ": анализов за период больше 30001");
    // The heading of the average fits its column.
    EXPECT_GE(book.sheets[0].ColumnWidth(0), 38.0);
  }
}

// A period from an hour to the same hour (one day to itself on the
// settings' archive page) holds no analysis: with the day's work file its
// component columns are headed as in it and the row "Среднее за период:"
// holds 0 under each; without one the sheet has no component column and
// that row holds its heading alone.
TEST_F(ArchiveBooks, PeriodOfOneHourToItselfHoldsNoAnalysis) {
  MakeFolders();
  Append(2, At(2024, 3, 2, 9, 30), {"1,5", "2", "0,25"});
  Append(2, At(2024, 3, 2, 10, 30), {"2,5", "4", "0,75"});
  const std::string period = root_ + "/март/2024-03-06-10.xls";
  for (const int day : {2, 4}) {
    SCOPED_TRACE(day);
    TExcelArchive a;
    INFORM_ARCHIVE req = Record(3, period, At(2024, 3, day, 10));
    req.dtEnd = req.dtBegin;
    std::string error;
    ASSERT_TRUE(a.WorkWithExcelArchive(req, &error)) << error;
    const auto cells = XlrdCells(period);
    EXPECT_EQ(Cell(cells, 2, 1), "number 0.0");
    EXPECT_EQ(Cell(cells, 13, 0), "text Среднее за период:");
    EXPECT_EQ(Cell(cells, 10, 1), day == 2 ? "text Метан" : "");
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(Cell(cells, 13, c), day == 2 ? "number 0.0" : "") << c;
    EXPECT_EQ(Cell(cells, 14, 0), "");
  }
}

TEST_F(ArchiveBooks, HygrometerVariantInAnyLetterCase) {
  MakeFolders();
  struct Case {
    const char* chromat;
    bool hygro;
  } cases[] = {{"гигрометр ИВГ-1", true}, {"ГиГрОмЕтР", true}, {"Прибор-ГИГРОМЕТР", true}, {"ГИГРОМЕ", false}};
  int day = 10;
  for (const Case& c : cases) {
    Append(day, At(2024, 3, day, 11, 0), {"1", "2", "3"}, c.chromat);
    auto cells = XlrdCells(Work(day));
    const std::string title = c.hygro ? "по гигрометру" : "по ФХП природного газа";
    EXPECT_NE(Cell(cells, 2, 0).find(title), std::string::npos) << c.chromat << ": " << Cell(cells, 2, 0);
    EXPECT_EQ(Cell(cells, 4, 17), c.hygro ? "text CorvanixVestra" : "text CorvanixOrlenta") << c.chromat;
    EXPECT_EQ(Cell(cells, 6, 0), c.hygro ? "text  " : "text Место отбора проб: ") << c.chromat;
    EXPECT_EQ(Cell(cells, 7, 0), c.hygro ? "text  " : "text Условно-пост. компоненты:") << c.chromat;
    ++day;
  }
}

TEST_F(ArchiveBooks, HeaderAndTwoLineNamesRoundTrip) {
  MakeFolders();
  Append(5, At(2024, 3, 5, 11, 0));
  TExcelArchive a;
  ASSERT_TRUE(xls::LoadWorkbook(Work(5), a.ExcelDoc));
  a.FormAddInform(true);
  EXPECT_EQ(a.AddArchive.iMaxRowParam, 3);
  EXPECT_EQ(a.AddArchive.szNameRows[2], "Теплота\r\nсгорания");
  EXPECT_EQ(a.AddArchive.szNameRows[0], "Метан");
  EXPECT_EQ(a.AddArchive.szSizeRows[2], "МДж/м3");
  EXPECT_EQ(a.AddArchive.szPlant, "Предприятие");
  EXPECT_EQ(a.AddArchive.szConstComp, "Гелий, Водород");
  EXPECT_EQ(a.AddArchive.bControlHour, "10:00");
  EXPECT_EQ(GetNameLine("a\r\nb\r\nc", 1), "b");
  EXPECT_EQ(GetNameLine("a", 1), "");
  EXPECT_EQ(GetNameLine("a", 0), "a");
}

TEST_F(ArchiveBooks, CountsAboveCapacityAreClamped) {
  MakeFolders();
  xls::Workbook book;
  xls::Sheet& s = book.sheets[0];
  s.SetNumber(0, 1, 80);       // value columns
  s.SetNumber(2, 1, 1e9);      // rows
  s.SetNumber(13, 0, At(2024, 3, 5, 11));
  s.SetNumber(13, 1, 4);
  ASSERT_TRUE(xls::SaveWorkbook(book, Work(5)));
  TExcelArchive a;
  a.ArchiveData = Record(0, Work(5), 0, At(2024, 3, 5, 12));
  a.CurrentArchiveType = 0;
  a.FormAddInform(false);
  ASSERT_TRUE(xls::LoadWorkbook(Work(5), a.ExcelDoc));
  a.ReadExcelArchive();
  EXPECT_EQ(a.ArchiveCompCount, kArchiveValueColumns);
  EXPECT_EQ(a.ArchiveRecordCount, kArchiveRowCapacity) << "capacity, the new row included";
  EXPECT_EQ(static_cast<int>(a.ArchiveCompRecord.size()), kArchiveRowCapacity);
  EXPECT_EQ(a.ArchiveCompRecord[0].Values[0], 4);
  EXPECT_EQ(a.ArchiveCompRecord[kArchiveRowCapacity - 1].DateAnalysis, At(2024, 3, 5, 12));

  s.SetNumber(0, 1, -5);
  s.SetText(2, 1, "много");
  ASSERT_TRUE(xls::SaveWorkbook(book, Work(6)));
  TExcelArchive b;
  b.CurrentArchiveType = 1;
  ASSERT_TRUE(xls::LoadWorkbook(Work(6), b.ExcelDoc));
  b.ReadExcelArchive();
  EXPECT_EQ(b.ArchiveCompCount, 0);
  EXPECT_EQ(b.ArchiveRecordCount, 0);
}

TEST_F(ArchiveBooks, DamagedWorkFileIsSetAsideNotOverwritten) {
  MakeFolders();
  std::ofstream(Work(5)) << "no workbook";
  Append(5, At(2024, 3, 5, 11, 0));
  auto cells = XlrdCells(Work(5));
  EXPECT_EQ(Cell(cells, 2, 1), "number 1.0");
  bool aside = false;
  for (const auto& e : fs::directory_iterator(root_ + "/март/Work"))
    if (e.path().filename().string() == "Work05-damaged-20240306-120000.xls") {
      aside = true;
      std::ifstream in(e.path());
      std::string text;
      std::getline(in, text);
      EXPECT_EQ(text, "no workbook");
    }
  EXPECT_TRUE(aside);
}

TEST_F(ArchiveBooks, WorkFileInOtherLetterCaseIsAppendedTo) {
  fs::create_directories(root_ + "/МАРТ/WORK");
  TExcelArchive a;
  ASSERT_TRUE(a.WorkWithExcelArchive(Record(0, root_ + "/МАРТ/WORK/work05.xls", 0, At(2024, 3, 5, 11))));
  Append(5, At(2024, 3, 5, 12, 0));  // named "март/Work/Work05.xls"
  EXPECT_EQ(Cell(XlrdCells(root_ + "/МАРТ/WORK/work05.xls"), 2, 1), "number 2.0");
  EXPECT_FALSE(fs::exists(root_ + "/март"));
}

// Two runs of one instrument appending at the same time lose no row.
TEST_F(ArchiveBooks, OverlappingAppendsLoseNoRow) {
  MakeFolders();
  constexpr int kEach = 15;
  std::vector<pid_t> children;
  for (int c = 0; c < 2; ++c) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kEach; ++i) {
        TExcelArchive a;
        const double t = At(2024, 3, 5, 11, c * 30 + i);
        if (!a.WorkWithExcelArchive(Record(0, Work(5), t, t))) ::_exit(1);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(Cell(XlrdCells(Work(5)), 2, 1), "number " + std::to_string(2 * kEach) + ".0");
}

// Whatever lies at the path of the former lock file beside the work file (a
// folder, a link to nowhere, a link to another file), appends that overlap
// keep every row: 90 appends, 3 at a time.
TEST_F(ArchiveBooks, OverlappingAppendsKeepEveryRowWhateverLiesAtTheOldLockPath) {
  const std::string other = home_.File("other.txt");
  std::ofstream(other) << "keep";
  struct Case {
    const char* what;
    void (*plant)(const std::string& lock, const std::string& other);
  } cases[] = {
      {"folder", [](const std::string& lock, const std::string&) { fs::create_directory(lock); }},
      {"link to nowhere", [](const std::string& lock, const std::string&) { fs::create_symlink("/nonexistent/x", lock); }},
      {"link to a file", [](const std::string& lock, const std::string& o) { fs::create_symlink(o, lock); }},
  };
  int day = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeFolders();
    c.plant(Work(day) + ".lock", other);
    constexpr int kChildren = 3, kEach = 30;
    std::vector<pid_t> children;
    for (int k = 0; k < kChildren; ++k) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        int failed = 0;
        for (int i = 0; i < kEach; ++i) {
          TExcelArchive a;
          const double t = At(2024, 3, day, 8 + k, i);
          if (!a.WorkWithExcelArchive(Record(0, Work(day), t, t))) ++failed;
        }
        ::_exit(failed);
      }
      children.push_back(pid);
    }
    int failed = 0;
    for (pid_t pid : children) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      failed += WEXITSTATUS(status);
    }
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(Cell(XlrdCells(Work(day)), 2, 1), "number " + std::to_string(kChildren * kEach) + ".0");
    std::ifstream in(other);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep");
    ++day;
  }
}

// A helper process holding the lock of a Work folder until the test lets go.
class FolderLockHolder {
 public:
  explicit FolderLockHolder(const std::string& folder) {
    if (::pipe(locked_) != 0 || ::pipe(go_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      WorkFolderLock lock(folder);
      if (lock.state() != WorkFolderLock::State::Held) ::_exit(1);
      char c = 'L';
      if (::write(locked_[1], &c, 1) != 1 || ::read(go_[0], &c, 1) != 1) ::_exit(1);
      ::_exit(0);
    }
    char c = 0;
    held_ = pid_ > 0 && ::read(locked_[0], &c, 1) == 1;
  }
  ~FolderLockHolder() {
    Release();
    for (int fd : {locked_[0], locked_[1], go_[0], go_[1]})
      if (fd >= 0) ::close(fd);
  }
  bool held() const { return held_; }
  void Release() {
    if (pid_ <= 0) return;
    char c = 'G';
    [[maybe_unused]] ssize_t n = ::write(go_[1], &c, 1);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  int locked_[2] = {-1, -1}, go_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool held_ = false;
};

// Two operators of the laboratory's group append to one work file of the
// shared data folder (2775, umask 002); an account outside the group that
// holds every lock a read descriptor gives (the folder's, the lock file's
// if it could open it) stops none of their appends. The lock file gets
// no read bits, so no one can take a read lock on it.
TEST_F(ArchiveBooks, OperatorsOfTheGroupAppendWhateverAnOutsiderLocks) {
  using namespace testsupport;
  if (!CanActAsOthers()) GTEST_SKIP() << "needs root to act as other accounts";
  ASSERT_TRUE(MakeLabFolder(root_));
  const std::string folder = root_ + "/март/Work";
  ASSERT_EQ(RunAs(kOperatorA, 002, [&] { return CreateFoldersNoCase(folder) ? 0 : 1; }), 0);
  ::setenv("VESTRA_ARCHIVE_LOCK_WAIT_MS", "300", 1);
  int appended = 0;
  for (const Account& who : {kOperatorA, kOperatorB, kOperatorA}) {
    const int status = RunAs(who, 002, [&] {
      TExcelArchive a;
      std::string error;
      const double t = At(2024, 3, 5, 9, appended);
      if (a.WorkWithExcelArchive(Record(0, Work(5), t, t), &error)) return 0;
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    });
    ASSERT_EQ(status, 0) << "operator " << who.uid;
    ++appended;
    struct stat st {};
    ASSERT_EQ(::stat((folder + "/" + kWorkLockFileName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0220u);
    EXPECT_EQ(st.st_gid, kLabGroup);
    HeldAs outsider(kOutsider, [&] {
      const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
      const bool folderLocked = dir >= 0 && ::flock(dir, LOCK_EX) == 0;
      const int fd = ::open((folder + "/" + kWorkLockFileName).c_str(), O_RDONLY);
      struct flock read {};
      read.l_type = F_RDLCK;
      if (fd >= 0) ::fcntl(fd, F_OFD_SETLK, &read);
      return folderLocked;
    });
    ASSERT_TRUE(outsider.taken());
    const Account next = appended % 2 == 1 ? kOperatorB : kOperatorA;
    EXPECT_EQ(RunAs(next, 002, [&] {
                TExcelArchive a;
                std::string error;
                const double t = At(2024, 3, 5, 10, appended);
                if (a.WorkWithExcelArchive(Record(0, Work(5), t, t), &error)) return 0;
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
              }),
              0);
    ++appended;
  }
  ::unsetenv("VESTRA_ARCHIVE_LOCK_WAIT_MS");
  EXPECT_EQ(Cell(XlrdCells(Work(5)), 2, 1), "number " + std::to_string(appended) + ".0");
  struct stat st {};
  ASSERT_EQ(::stat(Work(5).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u) << "the work file follows the umask";
  EXPECT_EQ(st.st_gid, kLabGroup);
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 02775u) << "folders follow the umask and keep the group";
}

// A lock file that is not a regular file of its own gives no lock: the
// append is refused, nothing is written through it.
TEST_F(ArchiveBooks, LockFileThatIsNoRegularFileGivesNoLock) {
  const std::string other = home_.File("other.txt");
  struct Case {
    const char* what;
    void (*plant)(const std::string& lock, const std::string& other);
  } cases[] = {
      {"link to a file", [](const std::string& l, const std::string& o) { fs::create_symlink(o, l); }},
      {"link to nowhere", [](const std::string& l, const std::string&) { fs::create_symlink("/nonexistent/x", l); }},
      {"fifo", [](const std::string& l, const std::string&) { ASSERT_EQ(::mkfifo(l.c_str(), 0666), 0); }},
      {"folder", [](const std::string& l, const std::string&) { fs::create_directory(l); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(other) << "keep";
    MakeFolders();
    const std::string lock = root_ + "/март/Work/" + kWorkLockFileName;
    c.plant(lock, other);
    TExcelArchive a;
    std::string error;
    EXPECT_FALSE(a.WorkWithExcelArchive(Record(0, Work(5), 0, At(2024, 3, 5, 10, 0)), &error));
    EXPECT_EQ(error, "Нет блокировки файла архива Work05.xls - запись не выполнена");
    EXPECT_FALSE(fs::exists(Work(5)));
    EXPECT_EQ(fs::file_size(other), 4u);
    fs::remove_all(root_);
  }
}

// The lock is waited for no longer than its bound: an append that cannot
// have it fails with a message and writes nothing; once the lock is free
// the append goes on. A work folder that is a link gives no lock.
TEST_F(ArchiveBooks, AppendWithoutTheLockFailsAndWritesNothing) {
  MakeFolders();
  Append(5, At(2024, 3, 5, 9, 0));
  ::setenv("VESTRA_ARCHIVE_LOCK_WAIT_MS", "300", 1);
  {
    FolderLockHolder holder(root_ + "/март/Work");
    ASSERT_TRUE(holder.held());
    TExcelArchive a;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(a.WorkWithExcelArchive(Record(0, Work(5), 0, At(2024, 3, 5, 10, 0)), &error));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_EQ(error, "Файл архива Work05.xls занят другой программой - запись не выполнена");
    EXPECT_EQ(Cell(XlrdCells(Work(5)), 2, 1), "number 1.0") << "no row written unlocked";
  }
  Append(5, At(2024, 3, 5, 10, 0));
  EXPECT_EQ(Cell(XlrdCells(Work(5)), 2, 1), "number 2.0");
  ::unsetenv("VESTRA_ARCHIVE_LOCK_WAIT_MS");
  EXPECT_EQ(ArchiveLockWaitMs(), 30000);

  // The work folder of April is a link to a folder elsewhere.
  TempFolder elsewhere;
  fs::create_directories(root_ + "/апрель");
  fs::create_directory_symlink(elsewhere.Folder(), root_ + "/апрель/Work");
  TExcelArchive b;
  std::string error;
  EXPECT_FALSE(b.WorkWithExcelArchive(Record(0, root_ + "/апрель/Work/Work01.xls", 0, At(2024, 4, 1, 10)), &error));
  EXPECT_EQ(error, "Нет блокировки файла архива Work01.xls - запись не выполнена");
  EXPECT_TRUE(fs::is_empty(elsewhere.Folder()));
}

// The day report is made from the work file under the work folder's lock,
// as an append writes it, and the month report from the day reports under
// the same lock of its month: while another program holds it, neither step
// reads or writes anything and the step says why; once the lock is free,
// both are made.
TEST_F(ArchiveBooks, DayAndMonthReportsWaitForTheWorkFolderLock) {
  MakeFolders();
  Append(5, At(2024, 3, 5, 10, 0));
  const std::string day = root_ + "/март/Day05.xls";
  const std::string month = root_ + "/март/март.xls";
  ::setenv("VESTRA_ARCHIVE_LOCK_WAIT_MS", "200", 1);
  struct Case {
    INFORM_ARCHIVE request;
    std::string file;
    std::string error;
  } cases[] = {
      {Record(1, day, At(2024, 3, 5, 10, 15)), day,
       "Файл архива Work05.xls занят другой программой - запись не выполнена"},
      {Record(2, month, At(2024, 3, 1, 10, 15)), month,
       "Файл архива март.xls занят другой программой - запись не выполнена"},
  };
  {
    FolderLockHolder holder(root_ + "/март/Work");
    ASSERT_TRUE(holder.held());
    for (Case& c : cases) {
      c.request.dtEnd = At(2024, 3, 31, 10, 15);
      TExcelArchive a;
      std::string error;
      EXPECT_FALSE(a.WorkWithExcelArchive(c.request, &error)) << c.file;
      EXPECT_EQ(error, c.error);
      EXPECT_FALSE(fs::exists(c.file)) << "nothing written without the lock";
    }
  }
  ::unsetenv("VESTRA_ARCHIVE_LOCK_WAIT_MS");
  for (const Case& c : cases) {
    TExcelArchive a;
    std::string error;
    EXPECT_TRUE(a.WorkWithExcelArchive(c.request, &error)) << error;
  }
  EXPECT_EQ(Cell(XlrdCells(day), 2, 1), "number 1.0");
  EXPECT_EQ(Cell(XlrdCells(month), 2, 1), "number 1.0") << "one day report in the month";
}

// Only a regular file that was read and is no workbook is set aside; any
// other thing at the work file's path is an error that leaves it as it is.
TEST_F(ArchiveBooks, OnlyARegularFileThatIsNoWorkbookIsSetAside) {
  MakeFolders();
  const std::string target = home_.File("target.xls");
  struct Case {
    const char* what;
    void (*plant)(const std::string& path, const std::string& target);
    const char* error;
  } cases[] = {
      {"folder", [](const std::string& p, const std::string&) { fs::create_directory(p); },
       " не является обычным файлом - запись не выполнена"},
      {"link to no workbook",
       [](const std::string& p, const std::string& t) {
         std::ofstream(t) << "no workbook";
         fs::create_symlink(t, p);
       },
       " является символической ссылкой - запись не выполнена"},
      // Opened without blocking: a FIFO never stalls the append.
      {"FIFO", [](const std::string& p, const std::string&) { ::mkfifo(p.c_str(), 0600); },
       " не является обычным файлом - запись не выполнена"},
  };
  int day = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Work(day);
    c.plant(path, target);
    const auto before = fs::symlink_status(path).type();
    TExcelArchive a;
    std::string error;
    EXPECT_FALSE(a.WorkWithExcelArchive(Record(0, path, 0, At(2024, 3, day, 10)), &error));
    EXPECT_EQ(error, "Файл архива " + fs::path(path).filename().string() + c.error);
    EXPECT_EQ(fs::symlink_status(path).type(), before) << "left where it was";
    int entries = 0;
    for (const auto& e : fs::directory_iterator(root_ + "/март/Work"))
      if (e.path().filename() != kWorkLockFileName) ++entries;
    EXPECT_EQ(entries, day - 4) << "nothing renamed or added";
    ++day;
  }
  std::ifstream in(target);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "no workbook");
}

// A work file that cannot be opened (here: not readable by the account the
// printing program runs as) is an error; it is not renamed and keeps its rows.
TEST_F(ArchiveBooks, UnreadableWorkFileIsAnErrorAndKeepsItsRows) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to run a child as another account";
  MakeFolders();
  Append(5, At(2024, 3, 5, 9, 0));
  ::chmod(Work(5).c_str(), 0);
  // The other account may lock the folder (it may write there), not read the file.
  ::chmod((root_ + "/март/Work/" + kWorkLockFileName).c_str(), 0222);
  for (std::string f = root_ + "/март/Work"; f.size() > 1; f = fs::path(f).parent_path().string()) {
    ::chmod(f.c_str(), 0777);
    if (f + "/" == home_.Folder()) break;
  }
  int pipeFd[2];
  ASSERT_EQ(::pipe(pipeFd), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    TExcelArchive a;
    std::string error;
    const bool ok = a.WorkWithExcelArchive(Record(0, Work(5), 0, At(2024, 3, 5, 10)), &error);
    [[maybe_unused]] ssize_t n = ::write(pipeFd[1], error.data(), error.size());
    ::_exit(ok ? 0 : 1);
  }
  ::close(pipeFd[1]);
  std::string error;
  char buf[256];
  for (ssize_t n; (n = ::read(pipeFd[0], buf, sizeof buf)) > 0;) error.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << error;
  EXPECT_EQ(error, "Ошибка чтения файла архива Work05.xls");
  ::chmod(Work(5).c_str(), 0644);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root_ + "/март/Work"))
    if (e.path().filename() != kWorkLockFileName) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"Work05.xls"});
  EXPECT_EQ(Cell(XlrdCells(Work(5)), 2, 1), "number 1.0");
}

// No archive workbook is written through a symbolic link: the file the link
// names keeps its contents.
TEST_F(ArchiveBooks, ReportsAreNeverWrittenThroughALink) {
  MakeFolders();
  Append(5, At(2024, 3, 5, 10, 0));
  const std::string victim = home_.File("victim.txt");
  std::ofstream(victim) << "keep";
  const std::string day = root_ + "/март/Day05.xls";
  fs::create_symlink(victim, day);
  TExcelArchive a;
  std::string error;
  EXPECT_FALSE(a.WorkWithExcelArchive(Record(1, day, At(2024, 3, 5, 10, 15)), &error));
  EXPECT_EQ(error, "Файл архива Day05.xls является символической ссылкой - запись не выполнена");
  EXPECT_TRUE(fs::is_symlink(day));
  std::ifstream in(victim);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "keep");
}

// Rows of a work file whose date names no day are left out (noted once per
// file); the day report and the append go on with the others.
TEST_F(ArchiveBooks, RowsWithADateOutsideTheCalendarAreSkipped) {
  MakeFolders();
  xls::Workbook book;
  xls::Sheet& s = book.sheets[0];
  const double dates[] = {At(2024, 3, 5, 10, 5), 1e300, -1e300, 3e6, At(2024, 3, 5, 11, 10)};
  s.SetNumber(0, 1, 1);
  s.SetNumber(2, 1, 5);
  for (int i = 0; i < 5; ++i) {
    s.SetNumber(13 + i, 0, dates[i]);
    s.SetNumber(13 + i, 1, i + 1);
  }
  ASSERT_TRUE(xls::SaveWorkbook(book, Work(5)));
  const std::string day = root_ + "/март/Day05.xls";
  TExcelArchive a;
  std::string error;
  ASSERT_TRUE(a.WorkWithExcelArchive(Record(1, day, At(2024, 3, 5, 10, 15), 0, {"1"}), &error)) << error;
  EXPECT_EQ(a.Warnings, std::vector<std::string>{"В файле архива Work05.xls пропущены строки с неверной датой: 3"});
  xls::Workbook report;
  ASSERT_TRUE(xls::LoadWorkbook(day, report));
  const xls::Sheet& r = report.sheets[0];
  EXPECT_EQ(r.Find(2, 1)->number, 2) << "hours 10 and 11";
  EXPECT_NEAR(r.Find(13, 0)->number, At(2024, 3, 5, 10), 1e-9);
  EXPECT_NEAR(r.Find(14, 0)->number, At(2024, 3, 5, 11), 1e-9);
  EXPECT_EQ(r.Find(15, 1)->number, 3) << "average of 1 and 5";

  Append(5, At(2024, 3, 5, 12, 0), {"7"});
  xls::Workbook work;
  ASSERT_TRUE(xls::LoadWorkbook(Work(5), work));
  EXPECT_EQ(work.sheets[0].Find(2, 1)->number, 3) << "the two good rows and the new one";
}

// A request whose date names no day is refused; nothing is stored as date 0.
TEST_F(ArchiveBooks, RequestWithADateOutsideTheCalendarIsRefused) {
  MakeFolders();
  const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), 1e300, 3e6};
  for (double date : bad) {
    SCOPED_TRACE(date);
    TExcelArchive w;
    std::string error;
    EXPECT_FALSE(w.WorkWithExcelArchive(Record(0, Work(5), 0, date), &error));
    EXPECT_EQ(error, "Неверная дата в записи архива Work05.xls - запись не выполнена");
    EXPECT_FALSE(fs::exists(Work(5)));
    for (int type : {1, 2, 3}) {
      TExcelArchive r;
      INFORM_ARCHIVE req = Record(static_cast<uint8_t>(type), root_ + "/март/report.xls", date);
      req.dtEnd = At(2024, 3, 6);
      EXPECT_FALSE(r.WorkWithExcelArchive(req, &error)) << type;
      EXPECT_EQ(error, "Неверная дата в записи архива report.xls - запись не выполнена");
    }
    TExcelArchive p;
    INFORM_ARCHIVE req = Record(3, root_ + "/март/report.xls", At(2024, 3, 5));
    req.dtEnd = date;
    EXPECT_FALSE(p.WorkWithExcelArchive(req, &error));
    EXPECT_FALSE(fs::exists(root_ + "/март/report.xls"));
  }
}

TEST(ArchiveNumbers, DecimalsAndRounding) {
  EXPECT_EQ(DecimalDigitsOf(1.5), 1);
  EXPECT_EQ(DecimalDigitsOf(0.125), 3);
  EXPECT_EQ(DecimalDigitsOf(12), 0);
  EXPECT_EQ(DecimalDigitsOf(0.1 + 0.2), 1) << "the shortest text of 15 digits";
  EXPECT_EQ(DigitsFormat(0), "0.0");
  EXPECT_EQ(DigitsFormat(3), "0.000");
  EXPECT_EQ(RoundArchiveValue(2.345, 2), 2.35);
  EXPECT_EQ(RoundArchiveValue(2.3442, 2), 2.34);
  EXPECT_EQ(RoundArchiveValue(-2.345, 2), -2.35);
}

}  // namespace
