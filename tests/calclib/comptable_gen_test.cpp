// The build-time generator of the reference table refuses data files that do
// not fit together, so that a wrong entry number or a changed count never
// reaches the libraries as silently different data.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tempfolder.h"

// posix_spawn takes the environment explicitly; passing environ gives the child this process's
// environment.
extern char** environ;

namespace vestra {
namespace {

namespace fs = std::filesystem;

// Paths come from build-defined macros: the data files from the source tree, the generator from
// the build tree.
const fs::path kData = fs::path(VESTRA_SOURCE_DIR) / "calclib" / "data";
const fs::path kGenerator = fs::path(VESTRA_BINARY_DIR) / "bin" / "comptable_gen";
// The order is the generator's argument order: RunGenerator passes the files positionally and
// appends the output path after them.
const char* const kFiles[] = {"component-entries.csv", "component-data.csv", "component-deviations.csv",
                              "row36-patch.csv", "row268_16-patch.csv", "method76-calorific.csv"};

// Binary mode keeps the bytes unchanged, so replaced lines and error text compare exactly.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// status stays -1 unless the generator was started and exited normally. errors holds its stderr,
// and output holds out.cpp, or stays empty when that file was not written.
struct GenRun {
  int status = -1;
  std::string errors;
  std::string output;
};

// Runs the generator over the six data files of `folder` (stderr into a file).
GenRun RunGenerator(const TempFolder& folder) {
  std::vector<std::string> args = {kGenerator.string()};
  for (const char* f : kFiles) args.push_back(folder.File(f));
  args.push_back(folder.File("out.cpp"));
  std::vector<char*> argv;
  // The exec-style argv needs char*, so pointers into args are taken only after args is complete
  // and stay valid through the spawn. The nullptr ends the list.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string errPath = folder.File("stderr.txt");
  // Descriptor 2 of the child is opened on stderr.txt and truncated, so each run's complaint can
  // be read back from the folder.
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  GenRun run;
  // posix_spawn does not search PATH, so argv[0] must be the full generator path.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.errors = ReadText(errPath);
  // out.cpp is read only if it exists, which lets the refusal cases check that no output was
  // written.
  if (fs::exists(folder.File("out.cpp"))) run.output = ReadText(folder.File("out.cpp"));
  return run;
}

// Unchanged project data must be accepted with exit status 0. The output must hold the table
// definition and sample lines from the row-36 patch and from entry 41 of the calorific file.
TEST(ComponentTableGenerator, ProjectDataGivesTheTables) {
  TempFolder folder;
  for (const char* f : kFiles) fs::copy_file(kData / f, folder.File(f));
  const GenRun run = RunGenerator(folder);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.output.find("const TYPE_COMP_PROPERTY kComponentTable[kLibCount]"), std::string::npos);
  EXPECT_NE(run.output.find("{6, {kRow36Keep, kRow36Keep, kRow36Keep, 0}},"), std::string::npos);
  EXPECT_NE(run.output.find("{41, 1.88, 0.0},"), std::string::npos);
}

// Each case copies all six files and replaces one exact line in one of them. It then expects exit
// status 1, the given complaint on stderr and no out.cpp. A decimal comma shows as one extra
// field, which the field count catches.
TEST(ComponentTableGenerator, RefusesDataFilesThatDoNotFit) {
  struct Case {
    const char* what;
    const char* file;
    const char* line;         // a line of the project's file
    const char* replacement;  // what the case puts in its place
    const char* message;      // part of the generator's complaint
  } cases[] = {
      {"row patch names another entry", "row36-patch.csv", "41,Вода,14,0,14,0", "40,Вода,14,0,14,0",
       "entry 40 is 'Водород', not 'Вода'"},
      {"row patch lists an entry twice", "row36-patch.csv", "41,Вода,14,0,14,0",
       "42,Сульфид водорода,14,0,14,0", "entry 42 is listed twice"},
      {"row patch byte is not a number", "row36-patch.csv", "41,Вода,14,0,14,0", "41,Вода,14,x,14,0",
       "not an integer"},
      {"Row268_16 patch names another entry", "row268_16-patch.csv", "52,Кислород,12", "53,Кислород,12",
       "entry 53 is 'Диоксид углерода', not 'Кислород'"},
      {"calorific value names another entry", "method76-calorific.csv", "3,н-Бутан,119.62,110.47",
       "4,н-Бутан,119.62,110.47", "entry 4 is '2-Метилпропан', not 'н-Бутан'"},
      {"calorific value with a decimal comma", "method76-calorific.csv", "41,Вода,1.88,0",
       "41,Вода,1.88,0,5", "expected 4 fields"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    for (const char* f : kFiles) fs::copy_file(kData / f, folder.File(f));
    std::string text = ReadText(kData / c.file);
    const std::size_t at = text.find(c.line);
    // If the project's line has changed, the case fails here rather than running on unmodified
    // data.
    ASSERT_NE(at, std::string::npos);
    // Only the first occurrence of the line is replaced.
    text.replace(at, std::string(c.line).size(), c.replacement);
    std::ofstream(folder.File(c.file), std::ios::binary | std::ios::trunc) << text;
    const GenRun run = RunGenerator(folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(folder.File("out.cpp")));
  }
}

}  // namespace
}  // namespace vestra
