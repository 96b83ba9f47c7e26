// One automatic run of the main program as a whole process (start, search,
// calculation by М-МВИ-268-13 of two analyses, protocols written into both
// files, journal, exit) against merely reading its two chromatogram files;
// the same run with its archive row (the hand-over as the run makes it and
// the printing program), and in a large folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/processpair.h"
#include "common/datetime.h"
#include "common/settingsfile.h"
#include "common/sysstate.h"
#include "engine/chromstore/chromfile.h"
#include "shell/core/archiveschedule.h"
#include "shell/core/shellstate.h"
#include "tools/chromsim/chromdesc.h"


namespace {

namespace cs = vestra::chromsim;

// A program folder and an instrument folder with the two analyses, restored
// to their state before the run whenever asked.
class RunFolder {
 public:
  // `archiving`: the settings switch automatic archiving on.
  explicit RunFolder(bool archiving = false) {
    char pattern[] = "/tmp/vestra-bench-XXXXXX";
    root_ = ::mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    std::filesystem::create_directories(root_ + "/home");
    // The analyses are of М-МВИ-268-13: the program's settings name that
    // method, as the laboratory's would (a fresh program folder means method 0).
    const std::string settingsPath = root_ + "/home/" + vestra::kSettingsFileName;
    SYSSTATE_ALL settings{};
    vestra::LoadSettingsFile(settings, settingsPath);  // a missing file is made with the defaults
    settings.General.TypeCalc = 3;
    settings.General.ArchAuto = archiving ? 1 : 0;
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

// The newest change time (status change: the search's listing compares it)
// of the files of `folder`.
timespec NewestChange(const std::string& folder) {
  timespec newest{};
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    struct stat st {};
    if (::stat(e.path().c_str(), &st) != 0) continue;
    if (st.st_ctim.tv_sec > newest.tv_sec || (st.st_ctim.tv_sec == newest.tv_sec && st.st_ctim.tv_nsec > newest.tv_nsec))
      newest = st.st_ctim;
  }
  return newest;
}

// Waits until the clock has passed every file's change time in `folder` by
// more than the search's margin for files a write-back may just have
// changed (2 s), as in a folder filled by earlier analyses. A change time
// cannot be set back (setting a file's times changes it to now), so the
// wait is for that moment of the clock.
void AgePastTheSearchMargin(const std::string& folder) {
  timespec until = NewestChange(folder);
  until.tv_sec += 2;
  until.tv_nsec += 100'000'000;
  if (until.tv_nsec >= 1'000'000'000) {
    until.tv_sec += 1;
    until.tv_nsec -= 1'000'000'000;
  }
  while (::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &until, nullptr) != 0) {
  }
}

// Marks every "older-*" chromatogram of `folder` as changed now, as a folder
// copied in just before the run would be.
void ChangeNow(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("older-", 0) == 0) ::utimensat(dir, name.c_str(), nullptr, 0);
  }
  ::close(dir);
}

// The same run in a folder that holds `state.range(0)` other chromatograms
// of the instrument (a day older than the run: read by the partner search,
// none taken), paired with the floor that lists the folder and reads each
// file's header bytes besides the run's two files. The other files hold the
// header only, which is all the search reads of them. `state.range(1)` 0:
// the usual folder, whose other files were written more than two seconds
// before the run (the search trusts its listing for their undo records);
// 1: a folder copied in just before each run (and before each floor run),
// whose every file changed within those two seconds, so that the search
// looks up each file's record by name.
void BM_AutomaticRunInLargeFolderVsFloor(benchmark::State& state) {
  RunFolder folder;
  if (!folder.SettingsOk()) {
    state.SkipWithError("the settings file was not written");
    return;
  }
  const std::vector<std::string>& paths = folder.Paths();
  const std::string instrumentFolder = paths[0].substr(0, paths[0].rfind('/'));
  {
    std::string text;
    cs::ReadWholeFile(paths[0], text);
    std::vector<uint8_t> header(text.begin(), text.end());
    INFORM_CHROM h{};
    std::memcpy(static_cast<void*>(&h), header.data(), std::min(header.size(), sizeof h));
    header.resize(static_cast<std::size_t>(h.iHeaderSize));
    h.dtAnalysis -= 1;  // a day earlier
    std::memcpy(header.data() + offsetof(INFORM_CHROM, dtAnalysis), &h.dtAnalysis, sizeof h.dtAnalysis);
    const std::string root = instrumentFolder + "/";
    for (int64_t i = 0; i < state.range(0); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "older-%06lld.chr", static_cast<long long>(i));
      if (!cs::WriteWholeFile(root + name, header.data(), header.size())) {
        state.SkipWithError("the folder was not filled");
        return;
      }
    }
  }
  const bool justCopied = state.range(1) != 0;
  if (!justCopied) AgePastTheSearchMargin(instrumentFolder);
  // VESTRA_BENCH_PROGRAM: another build's main program, to compare builds.
  const char* other = std::getenv("VESTRA_BENCH_PROGRAM");
  const std::string program =
      other != nullptr && *other != '\0' ? other : std::string(VESTRA_BINARY_DIR) + "/bin/CorvanixVestra";
  const std::string floor = std::string(VESTRA_BINARY_DIR) + "/bin/vestra_autorun_floor";
  const std::vector<std::string> run{program, "/N=0", "/F=" + paths[1]};
  const std::vector<std::string> env{"VESTRA_HOME=" + folder.Home() + "/home"};
  const std::vector<std::string> floorRun{floor, "--folder", instrumentFolder, paths[0], paths[1]};
  vestra::bench::PairSteps steps;
  steps.reset = [&] {
    folder.Restore();
    if (justCopied) ChangeNow(instrumentFolder);
  };
  steps.program = [&] { return vestra::bench::RunProgram(run, env); };
  steps.floor = [&] { return vestra::bench::RunProgram(floorRun); };
  steps.programPeakKb = [&] { return vestra::bench::PeakOfProgram(run, env); };
  steps.floorPeakKb = [&] { return vestra::bench::PeakOfProgram(floorRun); };
  vestra::bench::RunPairs(state, steps, 7);
}
BENCHMARK(BM_AutomaticRunInLargeFolderVsFloor)
    ->ArgNames({"files", "copied"})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// The archive as it stands during a laboratory's day: yesterday's day report
// is made and, when yesterday ended a month, that month's report (empty
// stand-ins: the run looks only at whether they exist and when they were
// written), so that the run's one archive step is its row in the work file.
void MakeEarlierReports(const std::string& home) {
  vestra::ExeFolder = home + "/";
  const std::string root = vestra::ArchiveRoot(0);
  const double today = vestra::DateOf(vestra::Now());
  const double yesterday = vestra::PreviousDay(today);
  std::filesystem::create_directories(vestra::ArchiveMonthFolder(root, yesterday));
  std::vector<std::string> files{vestra::ArchiveDayFile(root, yesterday)};
  if (vestra::DecodeDateTime(yesterday).month != vestra::DecodeDateTime(today).month)
    files.push_back(vestra::ArchiveMonthFile(root, yesterday));
  for (const std::string& file : files) cs::WriteWholeFile(file, "", 0);
  vestra::ExeFolder.clear();
}

// The run after an analysis ("/R") as the data system starts it, as a whole
// process: `state.range(0)` 0 without automatic archiving, paired with
// vestra_autorun_floor; 1 with it, where the run also hands its row to the
// printing program (the hand-over as the automatic run makes it: its channel
// objects, the printer record, the printing program started and waited for,
// which appends the row to the work file), paired with vestra_autorun_floor
// followed by vestra_archive_floor (the work file read and rewritten,
// synced). The work file holds the row of an untimed first run and is put
// back before each run. The difference between the two programs' times is
// what the archive row costs the run.
void BM_AutomaticRunArchivingVsFloor(benchmark::State& state) {
  const bool archiving = state.range(0) != 0;
  RunFolder folder(archiving);
  const char* other = std::getenv("VESTRA_BENCH_PROGRAM");
  const std::string program =
      other != nullptr && *other != '\0' ? other : std::string(VESTRA_BINARY_DIR) + "/bin/CorvanixVestra";
  const std::string printProgram = program.substr(0, program.rfind('/') + 1) + "CorvanixPrintVestra";
  const std::string autorunFloor = std::string(VESTRA_BINARY_DIR) + "/bin/vestra_autorun_floor";
  const std::string archiveFloor = std::string(VESTRA_BINARY_DIR) + "/bin/vestra_archive_floor";
  if (!folder.SettingsOk()) {
    state.SkipWithError("the settings file was not written");
    return;
  }
  if (archiving && !std::filesystem::exists(printProgram)) {
    state.SkipWithError("this build has no printing program");
    return;
  }
  const std::string home = folder.Home() + "/home";
  const std::vector<std::string>& paths = folder.Paths();
  const std::vector<std::string> run{program, "/N=0", "/R", "/F=" + paths[1]};
  const std::vector<std::string> env{"VESTRA_HOME=" + home};
  MakeEarlierReports(home);
  // The first run makes the work file; its one row is the state each timed
  // run starts from.
  if (!vestra::bench::RunProgram(run, env)) {
    state.SkipWithError("the main program failed");
    return;
  }
  std::string work;
  if (std::filesystem::exists(home + "/Archives_Vestra"))
    for (const auto& e : std::filesystem::recursive_directory_iterator(home + "/Archives_Vestra"))
      if (e.path().parent_path().filename() == "Work" && e.path().extension() == ".xls") work = e.path().string();
  if (archiving == work.empty()) {
    state.SkipWithError(archiving ? "the run wrote no work file" : "a run without archiving wrote a work file");
    return;
  }
  const std::string workCopy = folder.Home() + "/work.orig";
  if (archiving) std::filesystem::copy_file(work, workCopy);
  vestra::bench::PairSteps steps;
  steps.reset = [&] {
    folder.Restore();
    if (archiving) std::filesystem::copy_file(workCopy, work, std::filesystem::copy_options::overwrite_existing);
  };
  steps.program = [&] { return vestra::bench::RunProgram(run, env); };
  steps.floor = [&] {
    return vestra::bench::RunProgram({autorunFloor, paths[0], paths[1]}) &&
           (!archiving || vestra::bench::RunProgram({archiveFloor, work}));
  };
  steps.programPeakKb = [&] { return vestra::bench::PeakOfProgram(run, env); };
  steps.floorPeakKb = [&] {
    const long runPeak = vestra::bench::PeakOfProgram({autorunFloor, paths[0], paths[1]});
    return archiving ? std::max(runPeak, vestra::bench::PeakOfProgram({archiveFloor, work})) : runPeak;
  };
  vestra::bench::RunPairs(state, steps, 21);
}
BENCHMARK(BM_AutomaticRunArchivingVsFloor)
    ->ArgName("archiving")
    ->Arg(0)
    ->Arg(1)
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
