// The Excel archive's steps as the printing program serves them (its own
// start-up not included): one row appended to the work file of a busy day
// (480 rows), a month report from 31 day files and a 90-day period report
// from 91 work files of 480 rows, all with 30 value columns; and the append
// as a whole process: the main program's hand-over starts the real printing
// program (offscreen, waited for), which appends the row and ends, alone
// and paired with its floor (a synced rewrite of the same file).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/processpair.h"
#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/fixedtext.h"
#include "printer/excel/excelarchive.h"
#include "printer/xls/xlsfile.h"
#include "engine/shellglobals.h"
#include "shell/core/printhandover.h"
#include "shell/core/settings.h"
#include "shell/core/shellstate.h"

namespace {

using namespace vestra;
namespace fs = std::filesystem;

constexpr int kColumns = 30;
constexpr int kRowsPerDay = 480;

const char* const kMonthFolders[12] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                       "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};

double Day(int y, int m, int d) { return EncodeDateTimeOrZero(DateTimeParts{y, m, d, 0, 0, 0, 0}); }

INFORM_ARCHIVE Request(const std::string& root, uint8_t type, const std::string& file, double begin, double t) {
  INFORM_ARCHIVE r{};
  SetFieldText(r.szNameFile, Utf8ToCp1251(file));
  SetFieldText(r.szArchiveDir, Utf8ToCp1251(root));
  r.bArchiveType = type;
  SetFieldText(r.szChromat, W("Хроматограф"));
  r.bControlHour = 10;
  r.iMaxRowParam = kColumns;
  for (int k = 0; k < kColumns; ++k) {
    SetFieldText(r.szNameRows[k], W("Компонент ") + std::to_string(k + 1));
    SetFieldText(r.szSizeRows[k], W("% мол."));
    SetFieldText(r.szValues[k], std::to_string(k) + "," + std::to_string(1000 + (k * 37) % 9000));
  }
  r.dtBegin = begin;
  r.dtDateTimeAnalys = t;
  return r;
}

std::string MonthFolder(const std::string& root, double day) {
  return root + "/" + kMonthFolders[DecodeDateTime(day).month - 1];
}

std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// A work file of `rows` analyses, three minutes apart from 10:00.
void MakeWorkFile(const std::string& root, double day, int rows) {
  const std::string folder = MonthFolder(root, day) + "/Work";
  fs::create_directories(folder);
  const std::string file = folder + "/Work" + TwoDigits(DecodeDateTime(day).day) + ".xls";
  // Built as a day report with all rows at once, then relabelled by the
  // work step's layout (same sheet layout for every type).
  TExcelArchive a;
  a.ArchiveData = Request(root, 0, file, day, day);
  a.CurrentArchiveType = 0;
  a.FormAddInform(false);
  a.ArchiveCompRecord.resize(static_cast<std::size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    a.ArchiveCompRecord[i].DateAnalysis = day + (10.0 + i * 0.05) / 24.0;
    for (int k = 0; k < kColumns; ++k) a.ArchiveCompRecord[i].Values[k] = k + 0.001 * ((i * 7 + k) % 1000);
  }
  a.ArchiveRecordCount = rows;
  a.CalcExcelArchiveSumma();
  a.ExportArchiveReportToExcel();
  xls::SaveWorkbook(a.ExcelDoc, file);
}

struct Tree {
  std::string root;
  Tree() {
    root = (fs::temp_directory_path() / ("vestra-archive-bench-" + std::to_string(::getpid()))).string();
    fs::remove_all(root);
  }
  ~Tree() { fs::remove_all(root); }
};

void BM_ArchiveAppendToBusyDay(benchmark::State& state) {
  Tree tree;
  const double day = Day(2024, 3, 5);
  MakeWorkFile(tree.root, day, kRowsPerDay);
  const std::string file = MonthFolder(tree.root, day) + "/Work/Work05.xls";
  const std::string copy = file + ".orig";
  fs::copy_file(file, copy);
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(copy, file, fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    TExcelArchive a;
    benchmark::DoNotOptimize(a.WorkWithExcelArchive(Request(tree.root, 0, file, day, day + 0.9)));
  }
}
BENCHMARK(BM_ArchiveAppendToBusyDay)->Unit(benchmark::kMillisecond);

void BM_ArchiveMonthFrom31DayFiles(benchmark::State& state) {
  Tree tree;
  const std::string month = tree.root + "/март";
  fs::create_directories(month);
  for (int d = 1; d <= 31; ++d) {
    const double day = Day(2024, 3, d);
    MakeWorkFile(tree.root, day, 24);
    TExcelArchive a;
    a.WorkWithExcelArchive(Request(tree.root, 1, month + "/Day" + TwoDigits(d) + ".xls", day + 0.5, 0));
  }
  for (auto _ : state) {
    TExcelArchive a;
    benchmark::DoNotOptimize(a.WorkWithExcelArchive(Request(tree.root, 2, month + "/март.xls", Day(2024, 3, 1), 0)));
  }
}
BENCHMARK(BM_ArchiveMonthFrom31DayFiles)->Unit(benchmark::kMillisecond);

void BM_ArchivePeriodOf90Days(benchmark::State& state) {
  Tree tree;
  const double first = Day(2024, 1, 1);
  for (int d = 0; d <= 90; ++d) MakeWorkFile(tree.root, first + d, kRowsPerDay);
  for (auto _ : state) {
    TExcelArchive a;
    INFORM_ARCHIVE r = Request(tree.root, 3, tree.root + "/период.xls", first + 10.0 / 24, 0);
    r.dtEnd = first + 90 + 10.0 / 24;
    benchmark::DoNotOptimize(a.WorkWithExcelArchive(r));
  }
}
BENCHMARK(BM_ArchivePeriodOf90Days)->Unit(benchmark::kMillisecond);

// A program folder for the append benchmarks: the printing program beside
// it, the settings of an automatic run, the hand-over's configuration object
// and a busy day's work file with a copy to restore before each append.
struct AppendFolder {
  Tree tree;
  std::string file;
  std::string copy;
  INFORM_ARCHIVE request{};

  explicit AppendFolder(const std::string& program) {
    fs::create_directories(tree.root);
    fs::create_symlink(program, tree.root + "/CorvanixPrintVestra");
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ExeFolder = tree.root + "/";
    LoadSettings();
    AutomaticRun = 1;
    CreateConfigMapping();
    const std::string root = tree.root + "/Archives_Vestra/Archive1";
    const double day = Day(2024, 3, 5);
    MakeWorkFile(root, day, kRowsPerDay);
    file = MonthFolder(root, day) + "/Work/Work05.xls";
    copy = file + ".orig";
    fs::copy_file(file, copy);
    request = Request(root, 0, file, day, day + 0.9);
    ArchiveRecord = &request;
  }
};

void BM_ArchiveAppendProcess(benchmark::State& state) {
  const std::string program = std::string(VESTRA_BINARY_DIR) + "/bin/CorvanixPrintVestra";
  if (!fs::exists(program)) {
    state.SkipWithError("this build has no printing program");
    return;
  }
  AppendFolder folder(program);
  const std::string& file = folder.file;
  const std::string& copy = folder.copy;
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(copy, file, fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    if (!StartPrintProgram(TReportKind::rk_ARCHIVE, TPrintMode::pm_PREVIEW, false)) {
      state.SkipWithError("the hand-over failed");
      break;
    }
  }
  // The rows of the last append, as a check that the program did write.
  xls::Workbook book;
  if (xls::LoadWorkbook(file, book) && book.sheets[0].Find(2, 1) != nullptr)
    state.counters["rows"] = book.sheets[0].Find(2, 1)->number;
  ArchiveRecord = nullptr;
  ReleaseMemoryWorker();
}
BENCHMARK(BM_ArchiveAppendProcess)->Unit(benchmark::kMillisecond)->Iterations(20);

// The append as a whole process (hand-over and printing program) against its
// floor, vestra_archive_floor: a process without Qt that reads the same work
// file and rewrites it synced (temporary file, sync, rename, folder sync).
void BM_ArchiveAppendVsFloor(benchmark::State& state) {
  const std::string program = std::string(VESTRA_BINARY_DIR) + "/bin/CorvanixPrintVestra";
  const std::string floor = std::string(VESTRA_BINARY_DIR) + "/bin/vestra_archive_floor";
  if (!fs::exists(program) || !fs::exists(floor)) {
    state.SkipWithError("this build has no printing program or no floor program");
    return;
  }
  AppendFolder folder(program);
  const std::string& file = folder.file;
  const std::string& copy = folder.copy;
  vestra::bench::PairSteps steps;
  steps.reset = [&] { fs::copy_file(copy, file, fs::copy_options::overwrite_existing); };
  steps.program = [] { return StartPrintProgram(TReportKind::rk_ARCHIVE, TPrintMode::pm_PREVIEW, false); };
  steps.floor = [&] { return vestra::bench::RunProgram({floor, file}); };
  steps.programPeakKb = [&] {
    // The hand-over starts the printing program of this folder for the run.
    ProgramFilesFolder = folder.tree.root + "/";
    const long kb = vestra::bench::PeakThroughWrapper(folder.tree.root + "/CorvanixPrintVestra", program, steps.program);
    ProgramFilesFolder.clear();
    return kb;
  };
  steps.floorPeakKb = [&] { return vestra::bench::PeakOfProgram({floor, file}); };
  vestra::bench::RunPairs(state, steps, 21);
  ArchiveRecord = nullptr;
  ReleaseMemoryWorker();
}
BENCHMARK(BM_ArchiveAppendVsFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
