// The steps of a run traced by tests/support/writesteps.c, in the order the
// library counts them from 1: each "<call> <base name>"; the looks between
// them (reads, fstats, unlocks, closes, listings) and the mark of a failed
// step are no steps.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

inline std::vector<std::string> StepsOfTrace(const std::string& trace) {
  std::vector<std::string> steps;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    const std::string call = line.substr(0, line.find(' '));
    if (line == "failed" || call == "read" || call == "fstat" || call == "unlock" || call == "close" || call == "list")
      continue;
    steps.push_back(line);
  }
  return steps;
}

}  // namespace testsupport
