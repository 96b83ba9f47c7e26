// "--help" and "--version" are answered only when one of them is the whole
// command line; every other command line stays the program's own.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/programinfo.h"

namespace vestra {
namespace {

std::optional<std::string> Answer(ProgramName program, std::vector<const char*> args) {
  args.insert(args.begin(), "program");
  return HelpOrVersionAnswer(program, static_cast<int>(args.size()), args.data());
}

TEST(ProgramInfo, OnlyTheWholeCommandLineAsksForHelpOrVersion) {
  const struct {
    std::vector<const char*> args;
    bool answered;
  } cases[] = {
      {{"--help"}, true},
      {{"--version"}, true},
      {{}, false},
      {{"--help", "/N=1"}, false},
      {{"/N=1", "--version"}, false},
      {{"-h"}, false},
      {{"--Help"}, false},
      {{"--version="}, false},
      {{"1234"}, false},
      {{"0", "/M"}, false},
  };
  for (ProgramName program : {ProgramName::Main, ProgramName::Print, ProgramName::Journal}) {
    for (const auto& c : cases) {
      const std::string shown = c.args.empty() ? "(none)" : c.args.front();
      EXPECT_EQ(Answer(program, c.args).has_value(), c.answered) << shown << ' ' << c.args.size();
    }
  }
  EXPECT_EQ(Answer(ProgramName::Main, {"--version"}), ProgramVersionAnswer(ProgramName::Main));
  EXPECT_EQ(Answer(ProgramName::Journal, {"--help"}), ProgramHelpAnswer(ProgramName::Journal));
}

}  // namespace
}  // namespace vestra
