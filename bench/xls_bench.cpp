// The workbook layer on an archive-sized sheet: 30,000 rows of a date-time
// and 30 value cells (numbers, with " -" texts where a value is missing),
// written to an Excel 97 file and read back.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/floor/xlsrecords.h"
#include "bench/processpair.h"
#include "bench/xlsbook.h"
#include "printer/xls/xlsfile.h"

namespace {

using namespace vestra::xls;

constexpr int kRows = vestra::bench::kSheetRows;

Workbook ArchiveBook() {
  Workbook book;
  vestra::bench::FillArchiveBook(book);
  return book;
}

// Times the first iteration of a benchmark in the process apart from the
// rest: the first run pays for memory that later runs reuse, and a program
// that writes one workbook only ever pays the first. Reported as the
// counter "first_ms" beside the steady state; `slot` (one static per
// benchmark) keeps it over the library's repeated runs of the function.
class FirstIteration {
 public:
  FirstIteration(benchmark::State& state, double& slot) : state_(state), slot_(slot) {}
  ~FirstIteration() { state_.counters["first_ms"] = slot_; }
  // Call at the end of each iteration's body.
  void Done() {
    if (slot_ >= 0) return;
    slot_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  benchmark::State& state_;
  double& slot_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

std::string BenchFile() {
  return (std::filesystem::temp_directory_path() / "vestra-xls-bench.xls").string();
}

void BM_XlsWriteArchiveSheet(benchmark::State& state) {
  const Workbook book = ArchiveBook();
  const std::string path = BenchFile();
  static double firstMs = -1;
  FirstIteration first(state, firstMs);
  for (auto _ : state) {
    if (!SaveWorkbook(book, path)) state.SkipWithError("save failed");
    first.Done();
  }
  state.counters["rows/s"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_XlsWriteArchiveSheet)->Unit(benchmark::kMillisecond);

// What a program that writes the sheet waits for: the cells filled and the
// file saved.
void BM_XlsFillAndSaveArchiveSheet(benchmark::State& state) {
  const std::string path = BenchFile();
  static double firstMs = -1;
  FirstIteration first(state, firstMs);
  for (auto _ : state) {
    Workbook book;
    vestra::bench::FillArchiveBook(book);
    if (!SaveWorkbook(book, path)) state.SkipWithError("save failed");
    first.Done();
  }
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_XlsFillAndSaveArchiveSheet)->Unit(benchmark::kMillisecond);

// Its floor: the same records made straight from the values into a buffer
// and written as a synced replacement (bench/floor/xlsrecords.h).
void BM_XlsStreamFloorArchiveSheet(benchmark::State& state) {
  const std::string path = BenchFile() + ".floor.xls";
  static double firstMs = -1;
  FirstIteration first(state, firstMs);
  for (auto _ : state) {
    std::vector<uint8_t> stream;
    vestra::bench::StreamArchiveRecords(stream);
    if (!vestra::bench::WriteSyncedReplacement(path, stream)) state.SkipWithError("write failed");
    first.Done();
  }
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_XlsStreamFloorArchiveSheet)->Unit(benchmark::kMillisecond);

// The "peak_kb N" a program wrote (-1 when missing).
double PeakMb(const std::string& stats) {
  std::ifstream in(stats);
  std::string key;
  long kb = -1;
  in >> key >> kb;
  return key == "peak_kb" ? static_cast<double>(kb) / 1024 : -1;
}

// Fill and save as whole processes, each a new process that pays the first
// fill: vestra_xls_fill (the workbook layer) against vestra_xls_floor (the
// records streamed straight into a buffer and the file), alternately. The
// counters peak_mb and floor_peak_mb are the memory each took beyond its
// start (VmHWM), file_mb the size of the saved workbook.
void BM_XlsFillSaveVsFloor(benchmark::State& state) {
  const std::string bin = std::string(VESTRA_BINARY_DIR) + "/bin/";
  const std::string fill = bin + "vestra_xls_fill", floor = bin + "vestra_xls_floor";
  if (!std::filesystem::exists(fill) || !std::filesystem::exists(floor)) {
    state.SkipWithError("this build has no vestra_xls_fill or vestra_xls_floor");
    return;
  }
  const std::string path = BenchFile(), floorPath = BenchFile() + ".floor.xls";
  const std::string stats = BenchFile() + ".stats", floorStats = BenchFile() + ".floor.stats";
  vestra::bench::PairSteps steps;
  steps.program = [&] { return vestra::bench::RunProgram({fill, path, stats}); };
  steps.floor = [&] { return vestra::bench::RunProgram({floor, floorPath, floorStats}); };
  vestra::bench::RunPairs(state, steps, 11);
  state.counters["peak_mb"] = PeakMb(stats);
  state.counters["floor_peak_mb"] = PeakMb(floorStats);
  state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / (1024 * 1024);
}
BENCHMARK(BM_XlsFillSaveVsFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The BIFF8 stream alone, without the compound file and the disk.
void BM_XlsBuildArchiveStream(benchmark::State& state) {
  const Workbook book = ArchiveBook();
  static double firstMs = -1;
  FirstIteration first(state, firstMs);
  for (auto _ : state) {
    std::vector<uint8_t> stream;
    if (!BuildWorkbookStream(book, stream)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(stream);
    first.Done();
  }
}
BENCHMARK(BM_XlsBuildArchiveStream)->Unit(benchmark::kMillisecond);

void BM_XlsReadArchiveSheet(benchmark::State& state) {
  const std::string path = BenchFile();
  if (!SaveWorkbook(ArchiveBook(), path)) {
    state.SkipWithError("save failed");
    return;
  }
  static double firstMs = -1;
  FirstIteration first(state, firstMs);
  for (auto _ : state) {
    Workbook back;
    if (!LoadWorkbook(path, back)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(back);
    first.Done();
  }
  state.counters["rows/s"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_XlsReadArchiveSheet)->Unit(benchmark::kMillisecond);

void BM_XlsBuildArchiveModel(benchmark::State& state) {
  static double firstMs = -1;
  FirstIteration first(state, firstMs);
  for (auto _ : state) {
    Workbook book = ArchiveBook();
    benchmark::DoNotOptimize(book);
    first.Done();
  }
}
BENCHMARK(BM_XlsBuildArchiveModel)->Unit(benchmark::kMillisecond);

}  // namespace
