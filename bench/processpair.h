// Whole-process benchmarks paired with their floor programs: the program and
// its floor run alternately in one benchmark, so that both meet the same
// load of the machine, and the medians of each and their ratio are reported
// (counters program_ms, floor_ms, ratio; the benchmark's own time is the
// program's median).
#pragma once

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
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

// Runs a program to its end; true when it exited with status 0.
inline bool RunProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = -1;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct PairSteps {
  std::function<void()> reset;     // before each run, not timed (restores the input)
  std::function<bool()> program;   // the job as the user waits for it
  std::function<bool()> floor;     // the floor program doing the same unavoidable work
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
}

}  // namespace vestra::bench
