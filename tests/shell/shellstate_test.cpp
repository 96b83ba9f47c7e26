// Key sets of the numeric edit boxes, the version texts and the program folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "common/cp1251.h"
#include "engine/shellglobals.h"
#include "shell/core/inputkeys.h"
#include "shell/core/printhandover.h"
#include "shell/core/shellstate.h"
#include "support/tempfolder.h"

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
  // The build's own date, in the form the window shows.
  EXPECT_EQ(std::string(BuildDateText), W(VESTRA_EXPECTED_DATE "г"));
  EXPECT_EQ(std::string(ProgramVersionText), VESTRA_EXPECTED_VERSION ".0");
}

// Without VESTRA_HOME a program run from the package's program folder keeps
// its data in the package's data folder; any other folder holds its own.
TEST(ProgramFolderTest, PackagedProgramsKeepTheirDataInTheDataFolder) {
  const struct {
    const char* exeFolder;
    const char* data;
  } cases[] = {
      {"/usr/lib/corvanix-vestra/", "/var/lib/corvanix-vestra/"},
      {"/usr/lib/corvanix-vestra", "/var/lib/corvanix-vestra/"},
      {"/usr/lib/corvanix-vestra-old/", "/usr/lib/corvanix-vestra-old/"},
      {"/usr/local/lib/corvanix-vestra/", "/usr/local/lib/corvanix-vestra/"},
      {"/opt/vestra/lib/corvanix-vestra/", "/opt/vestra/lib/corvanix-vestra/"},
      {"/work/build/bin/", "/work/build/bin/"},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultDataFolder(c.exeFolder), c.data) << c.exeFolder;
}

// What keeps a data folder from serving a run; a writable folder passes.
TEST(ProgramFolderTest, DataFolderProblems) {
  TempFolder dir;
  std::filesystem::create_directory(dir.File("data"));
  WriteBytes(dir.File("file"), {1});
  EXPECT_EQ(DataFolderProblem(dir.File("data")), "");
  EXPECT_EQ(DataFolderProblem(dir.File("data/")), "");
  EXPECT_EQ(Cp1251ToUtf8(DataFolderProblem(dir.File("нет"))), "Нет папки данных программы " + dir.File("нет"));
  EXPECT_EQ(Cp1251ToUtf8(DataFolderProblem(dir.File("file"))),
            "Папка данных программы " + dir.File("file") + " не является папкой");
  EXPECT_EQ(Cp1251ToUtf8(DataFolderProblem(dir.File("file/"))),
            "Папка данных программы " + dir.File("file/") + " не является папкой");
}

// A data folder that /etc/fstab names as a mount point is the disk's only
// while something is mounted on it: the tables as the system writes them
// (fstab with its comments, swap and "\040" for a blank; mountinfo's mount
// points), paths compared with their links resolved. No table, no verdict.
TEST(ProgramFolderTest, FstabMountPointWithNothingMountedOnIt) {
  TempFolder dir;
  const std::string base = std::filesystem::canonical(dir.Folder()).string();
  std::filesystem::create_directory(base + "/disk");
  std::filesystem::create_directory(base + "/my disk");
  std::filesystem::create_directory(base + "/other");
  std::filesystem::create_directory_symlink(base + "/disk", base + "/link");
  const std::string disk = base + "/disk", spaced = base + "/my\\040disk";
  const std::string rootLine = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
  const auto mountLine = [](const std::string& point) {
    return "40 22 8:17 / " + point + " rw,relatime shared:2 - ext4 /dev/sdb1 rw\n";
  };
  const std::string none = "\x01";  // the table is not there
  const struct {
    const char* what;
    std::string folder, fstab, mountinfo;
    bool unmounted;
  } cases[] = {
      {"named, nothing mounted", disk, "UUID=0f1e " + disk + " ext4 defaults 0 2\n", rootLine, true},
      {"named with extra slashes", disk, "UUID=0f1e " + base + "//disk/ ext4 defaults 0 2\n", rootLine, true},
      {"named through a link", disk, "UUID=0f1e " + base + "/link ext4 defaults 0 2\n", rootLine, true},
      {"the folder reached through a link", base + "/link/", "/dev/sdb1 " + disk + " ext4 defaults 0 2\n", rootLine,
       true},
      {"a blank in the name", base + "/my disk", "UUID=0f1e " + spaced + " ext4 defaults 0 2\n", rootLine, true},
      {"mounted", disk, "UUID=0f1e " + disk + " ext4 defaults 0 2\n", rootLine + mountLine(disk), false},
      {"mounted, a blank in the name", base + "/my disk", "UUID=0f1e " + spaced + " ext4 defaults 0 2\n",
       rootLine + mountLine(spaced), false},
      {"another folder named", disk, "UUID=0f1e " + base + "/other ext4 defaults 0 2\n", rootLine, false},
      {"comments, swap and the root only", disk,
       "# " + disk + "\nUUID=0f1e / ext4 errors=remount-ro 0 1\n/dev/sda2 none swap sw 0 0\n", rootLine, false},
      {"no fstab", disk, none, rootLine, false},
      {"no mount table", disk, "UUID=0f1e " + disk + " ext4 defaults 0 2\n", none, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string fstab = dir.File("fstab"), mountinfo = dir.File("mountinfo");
    std::filesystem::remove(fstab);
    std::filesystem::remove(mountinfo);
    if (c.fstab != none) std::ofstream(fstab) << c.fstab;
    if (c.mountinfo != none) std::ofstream(mountinfo) << c.mountinfo;
    EXPECT_EQ(UnmountedFstabMountPoint(c.folder, fstab, mountinfo), c.unmounted);
  }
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
