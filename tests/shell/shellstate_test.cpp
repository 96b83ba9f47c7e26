// Key sets of the numeric edit boxes, the version texts and the program folder.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/cp1251.h"
#include "shell/core/inputkeys.h"
#include "shell/core/printhandover.h"
#include "shell/core/shellstate.h"

namespace vestra {
namespace {

TEST(InputKeys, EachSetAcceptsExactlyItsCharacters) {
  struct Case {
    const char* name;
    InputKeySet set;
    std::string accepted;
  } cases[] = {
      {"DigitKeys", DigitKeys, "0123456789\b"},
      {"SignedDigitKeys", SignedDigitKeys, "0123456789-\b"},
      {"DecimalKeys", DecimalKeys, "0123456789,.\b"},
      {"SignedDecimalKeys", SignedDecimalKeys, "0123456789,.-\b"},
      {"NumberKeys", NumberKeys, "0123456789-,.eE+\b"},
      {"SeparatorKeys", SeparatorKeys, ",."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int ch = 0; ch < 256; ++ch) {
      const char k = static_cast<char>(ch);
      EXPECT_EQ(c.set.Contains(k), c.accepted.find(k) != std::string::npos) << ch;
    }
  }
}

TEST(VersionTexts, AreTheProgramsOwn) {
  EXPECT_EQ(std::string(VersionWord), W("версия "));
  EXPECT_EQ(std::string(BuildDateText), W("24.07.2023г"));
}

TEST(ProgramFolderTest, EnvironmentOverridesTheExecutablesFolder) {
  const char* saved = std::getenv("VESTRA_HOME");
  const std::string keep = saved ? saved : "";
  ::unsetenv("VESTRA_HOME");
  const std::string exe = ProgramFolder();
  ASSERT_EQ(exe.back(), '/');
  EXPECT_EQ(std::filesystem::canonical(exe), std::filesystem::canonical(VESTRA_BINARY_DIR "/bin"));
  ::setenv("VESTRA_HOME", "/srv/vestra", 1);
  EXPECT_EQ(ProgramFolder(), "/srv/vestra/");
  ::setenv("VESTRA_HOME", "/srv/vestra/", 1);
  EXPECT_EQ(ProgramFolder(), "/srv/vestra/");
  ::setenv("VESTRA_HOME", "", 1);
  EXPECT_EQ(ProgramFolder(), exe);
  if (saved) ::setenv("VESTRA_HOME", keep.c_str(), 1);
  else ::unsetenv("VESTRA_HOME");
}

// VESTRA_HOME moves the data only: the printing program, the libraries and
// the help file are looked up beside the running program.
TEST(ProgramFolderTest, ProgramsLieBesideTheRunningProgram) {
  const char* saved = std::getenv("VESTRA_HOME");
  const std::string keep = saved ? saved : "";
  ::setenv("VESTRA_HOME", "/srv/vestra", 1);
  ExeFolder = ProgramFolder();
  const std::string bin = std::filesystem::canonical(VESTRA_BINARY_DIR "/bin").string() + "/";
  EXPECT_EQ(ExecutableFolder(), bin);
  EXPECT_EQ(PrintProgramPath(), bin + "CorvanixPrintVestra");
  EXPECT_EQ(ProgramFilePath("libVestraCalc30.so"), bin + "libVestraCalc30.so");
  ProgramFilesFolder = "/opt/vestra";
  EXPECT_EQ(PrintProgramPath(), "/opt/vestra/CorvanixPrintVestra");
  ProgramFilesFolder.clear();
  ExeFolder.clear();
  if (saved) ::setenv("VESTRA_HOME", keep.c_str(), 1);
  else ::unsetenv("VESTRA_HOME");
}

}  // namespace
}  // namespace vestra
