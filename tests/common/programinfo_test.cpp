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

// The main program's help names what each exit status of the automatic run
// stands for, as the administrator's guide does: status 5 covers a lost
// journal line, a lost archive workbook and a lost write into a
// chromatogram.
TEST(ProgramInfo, MainHelpNamesWhatEachExitStatusStandsFor) {
  std::string help = ProgramHelpAnswer(ProgramName::Main);
  const std::size_t from = help.find("Коды завершения");
  ASSERT_NE(from, std::string::npos) << help;
  std::string codes = help.substr(from);
  for (char& c : codes)
    if (c == '\n') c = ' ';
  // The meaning of status n: from "n - " to the next ", m - " or the end.
  auto meaning = [&codes](int n) {
    const std::size_t at = codes.find(std::to_string(n) + " - ");
    if (at == std::string::npos) return std::string();
    const std::size_t end = codes.find(" - ", at + 4);
    return codes.substr(at, end == std::string::npos ? std::string::npos : end - at);
  };
  const struct {
    int status;
    std::vector<const char*> words;
  } cases[] = {
      {0, {"блок состояния"}},
      {1, {"непредвиденная ошибка"}},
      {2, {"/F=", "окно"}},
      {3, {"хроматограмма не прочитана"}},
      {4, {"расчет или контроль не выполнен"}},
      {5, {"строка журнала", "книга архива", "запись в хроматограмму", "потеряна"}},
  };
  for (const auto& c : cases) {
    const std::string said = meaning(c.status);
    for (const char* w : c.words) EXPECT_NE(said.find(w), std::string::npos) << c.status << ": " << said;
  }
}

}  // namespace
}  // namespace vestra
