// chromsim is built from the engine's file layer: it loads none of the ten
// calculation libraries (a fixture tool that needs them would break whenever
// one is missing or being rebuilt), while the main program needs all ten.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tempfolder.h"

extern char** environ;

namespace {

// The NEEDED entries of an ELF file as `readelf -d` lists them.
std::vector<std::string> NeededLibraries(const std::string& file) {
  vestra::TempFolder folder;
  const std::string outPath = folder.File("readelf.txt");
  std::vector<std::string> args = {"readelf", "-d", file};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  std::vector<std::string> needed;
  int status = -1;
  if (posix_spawnp(&pid, "readelf", &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "readelf -d " << file;
  std::ifstream in(outPath);
  std::string line;
  while (std::getline(in, line)) {
    const auto open = line.find("(NEEDED)");
    const auto lb = line.find('[');
    const auto rb = line.find(']');
    if (open != std::string::npos && lb != std::string::npos && rb != std::string::npos && rb > lb)
      needed.push_back(line.substr(lb + 1, rb - lb - 1));
  }
  return needed;
}

int CalcLibraries(const std::vector<std::string>& needed) {
  int n = 0;
  for (const std::string& lib : needed)
    if (lib.rfind("libVestraCalc", 0) == 0) ++n;
  return n;
}

TEST(ChromsimBuild, LoadsNoCalculationLibrary) {
  const std::string bin = std::string(VESTRA_BINARY_DIR) + "/bin/";
  const std::vector<std::string> chromsim = NeededLibraries(bin + "chromsim");
  ASSERT_FALSE(chromsim.empty());
  EXPECT_EQ(CalcLibraries(chromsim), 0);
  // The main program, when it is built, still needs every one of them.
  if (std::ifstream(bin + "CorvanixVestra").good()) {
    EXPECT_EQ(CalcLibraries(NeededLibraries(bin + "CorvanixVestra")), 10);
  }
}

}  // namespace
