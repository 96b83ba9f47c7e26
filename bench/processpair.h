// Whole-process benchmarks paired with their floor programs: the program and
// its floor run alternately in one benchmark, so that both meet the same
// load of the machine, and the medians of each and their ratio are reported
// (counters program_ms, floor_ms, ratio; the benchmark's own time is the
// program's median). Beside the times, the peak memory of each side
// (program_peak_mb, floor_peak_mb): the largest resident set of the
// processes a run started, as the kernel reports it when they end.
#pragma once

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace vestra::bench {

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs a program to its end, with `extraEnv` ("NAME=value") before the
// inherited environment; true when it exited with status 0.
inline bool RunProgram(std::vector<std::string> args, std::vector<std::string> extraEnv = {}) {
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : extraEnv) envp.push_back(e.data());
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  pid_t pid = 0;
  int status = -1;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return false;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// vestra_peak, which starts a program, waits for it and writes its peak
// resident set. The peak is measured through it rather than by the
// benchmark's own wait: a process started straight from the benchmark
// inherits the benchmark's high-water mark, vestra_peak's is small.
inline std::string PeakProgram() { return std::string(VESTRA_BINARY_DIR) + "/bin/vestra_peak"; }

inline long ReadPeakFile(const std::string& out) {
  long kb = -1;
  if (FILE* f = std::fopen(out.c_str(), "r")) {
    if (std::fscanf(f, "%ld", &kb) != 1) kb = -1;
    std::fclose(f);
  }
  std::remove(out.c_str());
  return kb;
}

// The peak memory (KB) of one run of a program started as RunProgram
// starts it; -1 when the run failed.
inline long PeakOfProgram(std::vector<std::string> args, std::vector<std::string> extraEnv = {}) {
  const std::string out = "/tmp/vestra-peak-" + std::to_string(::getpid());
  std::remove(out.c_str());
  extraEnv.push_back("VESTRA_PEAK_PROGRAM=" + args[0]);
  extraEnv.push_back("VESTRA_PEAK_OUT=" + out);
  args[0] = PeakProgram();
  const bool ok = RunProgram(args, extraEnv);
  const long kb = ReadPeakFile(out);
  return ok ? kb : -1;
}

// The peak memory of a program that is started by code the benchmark does not
// control (the main program's hand-over starts the printing program from its
// program folder): the folder's entry `link` is pointed for one run at
// vestra_peak, which starts the real program, waits for it and writes its
// peak into a file, and is then pointed back. The run is not timed.
inline long PeakThroughWrapper(const std::string& link, const std::string& program,
                               const std::function<bool()>& run) {
  const std::string out = link + ".peak";
  std::remove(out.c_str());
  std::remove(link.c_str());
  if (::symlink(PeakProgram().c_str(), link.c_str()) != 0) return -1;
  ::setenv("VESTRA_PEAK_PROGRAM", program.c_str(), 1);
  ::setenv("VESTRA_PEAK_OUT", out.c_str(), 1);
  const bool ok = run();
  ::unsetenv("VESTRA_PEAK_PROGRAM");
  ::unsetenv("VESTRA_PEAK_OUT");
  std::remove(link.c_str());
  const bool restored = ::symlink(program.c_str(), link.c_str()) == 0;
  const long kb = ReadPeakFile(out);
  return ok && restored ? kb : -1;
}

struct PairSteps {
  std::function<void()> reset;     // before each run, not timed (restores the input)
  std::function<bool()> program;   // the job as the user waits for it
  std::function<bool()> floor;     // the floor program doing the same unavoidable work
  // The peak memory (KB) of each side, measured by one untimed run of its
  // own after the timed pairs (PeakOfProgram, PeakThroughWrapper); -1 when
  // unknown.
  std::function<long()> programPeakKb;
  std::function<long()> floorPeakKb;
};

// `pairs` alternating runs of the program and its floor per iteration.
inline void RunPairs(benchmark::State& state, const PairSteps& steps, int pairs) {
  using Clock = std::chrono::steady_clock;
  auto timed = [&](const std::function<bool()>& run, std::vector<double>& times) {
    if (steps.reset) steps.reset();
    const auto start = Clock::now();
    const bool ok = run();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    return ok;
  };
  for (auto _ : state) {
    std::vector<double> program, floor;
    for (int i = 0; i < pairs; ++i) {
      // The order alternates too, so neither side always follows the other.
      const bool ok = i % 2 == 0 ? timed(steps.program, program) && timed(steps.floor, floor)
                                 : timed(steps.floor, floor) && timed(steps.program, program);
      if (!ok) {
        state.SkipWithError("a run failed");
        return;
      }
    }
    const double p = Median(program), f = Median(floor);
    state.SetIterationTime(p / 1000.0);
    state.counters["program_ms"] = p;
    state.counters["floor_ms"] = f;
    state.counters["ratio"] = f > 0 ? p / f : 0;
  }
  auto peakOf = [&](const std::function<long()>& measure) {
    if (!measure) return -1L;
    if (steps.reset) steps.reset();
    return measure();
  };
  const long programPeak = peakOf(steps.programPeakKb), floorPeak = peakOf(steps.floorPeakKb);
  if (programPeak > 0) state.counters["program_peak_mb"] = static_cast<double>(programPeak) / 1024.0;
  if (floorPeak > 0) state.counters["floor_peak_mb"] = static_cast<double>(floorPeak) / 1024.0;
}

}  // namespace vestra::bench
