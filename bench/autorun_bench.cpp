// One automatic run of the main program as a whole process (start, search,
// calculation by М-МВИ-268-13 of two analyses, protocols written into both
// files, journal, exit) against merely reading its two chromatogram files.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/processpair.h"
#include "common/settingsfile.h"
#include "common/sysstate.h"
#include "engine/chromfile.h"
#include "tools/chromsim/chromdesc.h"


namespace {

namespace cs = vestra::chromsim;

// A program folder and an instrument folder with the two analyses, restored
// to their state before the run whenever asked.
class RunFolder {
 public:
  RunFolder() {
    char pattern[] = "/tmp/vestra-bench-XXXXXX";
    root_ = ::mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    std::filesystem::create_directories(root_ + "/home");
    // The analyses are of М-МВИ-268-13: the program's settings name that
    // method, as the laboratory's would (a fresh program folder means method 0).
    const std::string settingsPath = root_ + "/home/" + vestra::kSettingsFileName;
    SYSSTATE_ALL settings{};
    vestra::LoadSettingsFile(settings, settingsPath);  // a missing file is made with the defaults
    settings.General.TypeCalc = 3;
    settingsOk_ = vestra::SaveSettingsFile(settings, settingsPath);
    for (int k = 1; k <= 2; ++k) {
      std::string text, error;
      cs::ReadWholeFile(std::string(VESTRA_SOURCE_DIR) + "/demo/sequence/analysis-" + std::to_string(k) + ".txt",
                        text);
      cs::ChromDescription d;
      cs::ParseChromDescription(text, d, error);
      images_.push_back(cs::BuildChromImage(d).bytes);
      paths_.push_back(root_ + "/analysis-" + std::to_string(k) + ".chr");
    }
    Restore();
  }
  ~RunFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  void Restore() {
    for (std::size_t i = 0; i < paths_.size(); ++i)
      cs::WriteWholeFile(paths_[i], images_[i].data(), images_[i].size());
  }
  const std::string& Home() const { return root_; }
  bool SettingsOk() const { return settingsOk_; }
  const std::vector<std::string>& Paths() const { return paths_; }

 private:
  std::string root_;
  bool settingsOk_ = false;
  std::vector<std::vector<uint8_t>> images_;
  std::vector<std::string> paths_;
};

void BM_AutomaticRunProcess(benchmark::State& state) {
  RunFolder folder;
  if (!folder.SettingsOk()) {
    state.SkipWithError("the settings file was not written");
    return;
  }
  const std::string program = std::string(VESTRA_BINARY_DIR) + "/bin/CorvanixVestra";
  const std::vector<std::string> args{program, "/N=0", "/F=" + folder.Paths()[1]};
  const std::vector<std::string> env{"VESTRA_HOME=" + folder.Home() + "/home"};
  for (auto _ : state) {
    state.PauseTiming();
    folder.Restore();
    state.ResumeTiming();
    if (!vestra::bench::RunProgram(args, env)) state.SkipWithError("the main program failed");
  }
}
BENCHMARK(BM_AutomaticRunProcess)->Unit(benchmark::kMillisecond);

// The same run paired with its floor, vestra_autorun_floor (the ten
// calculation libraries loaded, the same two chromatograms read and written).
void BM_AutomaticRunVsFloor(benchmark::State& state) {
  RunFolder folder;
  if (!folder.SettingsOk()) {
    state.SkipWithError("the settings file was not written");
    return;
  }
  const std::string program = std::string(VESTRA_BINARY_DIR) + "/bin/CorvanixVestra";
  const std::string floor = std::string(VESTRA_BINARY_DIR) + "/bin/vestra_autorun_floor";
  const std::vector<std::string>& paths = folder.Paths();
  vestra::bench::PairSteps steps;
  steps.reset = [&] { folder.Restore(); };
  steps.program = [&] {
    return vestra::bench::RunProgram({program, "/N=0", "/F=" + paths[1]}, {"VESTRA_HOME=" + folder.Home() + "/home"});
  };
  steps.floor = [&] { return vestra::bench::RunProgram({floor, paths[0], paths[1]}); };
  steps.programPeakKb = [&] {
    return vestra::bench::PeakOfProgram({program, "/N=0", "/F=" + paths[1]},
                                        {"VESTRA_HOME=" + folder.Home() + "/home"});
  };
  steps.floorPeakKb = [&] { return vestra::bench::PeakOfProgram({floor, paths[0], paths[1]}); };
  vestra::bench::RunPairs(state, steps, 21);
}
BENCHMARK(BM_AutomaticRunVsFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The same run in a folder that holds `state.range(0)` other chromatograms
// of the instrument (a day older than the run: read by the partner search,
// none taken), paired with the floor that lists the folder and reads each
// file's header bytes besides the run's two files. The other files hold the
// header only, which is all the search reads of them.
void BM_AutomaticRunInLargeFolderVsFloor(benchmark::State& state) {
  RunFolder folder;
  if (!folder.SettingsOk()) {
    state.SkipWithError("the settings file was not written");
    return;
  }
  const std::vector<std::string>& paths = folder.Paths();
  {
    std::string text;
    cs::ReadWholeFile(paths[0], text);
    std::vector<uint8_t> header(text.begin(), text.end());
    INFORM_CHROM h{};
    std::memcpy(static_cast<void*>(&h), header.data(), std::min(header.size(), sizeof h));
    header.resize(static_cast<std::size_t>(h.iHeaderSize));
    h.dtAnalysis -= 1;  // a day earlier
    std::memcpy(header.data() + offsetof(INFORM_CHROM, dtAnalysis), &h.dtAnalysis, sizeof h.dtAnalysis);
    const std::string root = paths[0].substr(0, paths[0].rfind('/') + 1);
    for (int64_t i = 0; i < state.range(0); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "older-%06lld.chr", static_cast<long long>(i));
      if (!cs::WriteWholeFile(root + name, header.data(), header.size())) {
        state.SkipWithError("the folder was not filled");
        return;
      }
    }
  }
  // VESTRA_BENCH_PROGRAM: another build's main program, to compare builds.
  const char* other = std::getenv("VESTRA_BENCH_PROGRAM");
  const std::string program =
      other != nullptr && *other != '\0' ? other : std::string(VESTRA_BINARY_DIR) + "/bin/CorvanixVestra";
  const std::string floor = std::string(VESTRA_BINARY_DIR) + "/bin/vestra_autorun_floor";
  const std::string instrumentFolder = paths[0].substr(0, paths[0].rfind('/'));
  const std::vector<std::string> run{program, "/N=0", "/F=" + paths[1]};
  const std::vector<std::string> env{"VESTRA_HOME=" + folder.Home() + "/home"};
  const std::vector<std::string> floorRun{floor, "--folder", instrumentFolder, paths[0], paths[1]};
  vestra::bench::PairSteps steps;
  steps.reset = [&] { folder.Restore(); };
  steps.program = [&] { return vestra::bench::RunProgram(run, env); };
  steps.floor = [&] { return vestra::bench::RunProgram(floorRun); };
  steps.programPeakKb = [&] { return vestra::bench::PeakOfProgram(run, env); };
  steps.floorPeakKb = [&] { return vestra::bench::PeakOfProgram(floorRun); };
  vestra::bench::RunPairs(state, steps, 7);
}
BENCHMARK(BM_AutomaticRunInLargeFolderVsFloor)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

void BM_ReadTwoChromatograms(benchmark::State& state) {
  RunFolder folder;
  for (auto _ : state) {
    for (const std::string& path : folder.Paths()) {
      bool ok = vestra::ReadChromFile(path);
      benchmark::DoNotOptimize(ok);
      vestra::FreeChromFile();
    }
  }
}
BENCHMARK(BM_ReadTwoChromatograms)->Unit(benchmark::kMicrosecond);

}  // namespace
