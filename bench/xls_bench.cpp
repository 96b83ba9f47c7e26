// The workbook layer on an archive-sized sheet: 30,000 rows of a date-time
// and 30 value cells (numbers, with " -" texts where a value is missing),
// written to an Excel 97 file and read back.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "printer/xls/xlsfile.h"

namespace {

using namespace vestra::xls;

constexpr int kRows = 30000;
constexpr int kValueColumns = 30;

Workbook ArchiveBook() {
  Workbook book;
  const int date = book.AddFormat(CellFormat{0, HAlign::Left, VAlign::Bottom, false, "dd.mm.yyyy hh:mm"});
  const int value = book.AddFormat(CellFormat{0, HAlign::Right, VAlign::Bottom, true});
  Sheet& s = book.sheets[0];
  s.name = "Архив";
  for (int c = 0; c <= kValueColumns; ++c) s.SetColumnWidth(c, c == 0 ? 16 : 10);
  for (int r = 0; r < kRows; ++r) {
    s.SetNumber(r, 0, 45000.0 + r / 24.0, date);
    for (int c = 1; c <= kValueColumns; ++c) {
      if ((r + c) % 17 == 0) s.SetText(r, c, " -", value);
      else s.SetNumber(r, c, 0.001 * ((r * 31 + c * 7) % 100000), value);
    }
  }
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
