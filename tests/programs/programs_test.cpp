// The programs started as an administrator or a start script would: the
// answers to "--help" and "--version", and the refusals that must be said in
// Russian with their exit status instead of an abort inside the toolkit.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tempfolder.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `argv` in `cwd` with exactly the environment `env`.
Outcome RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd,
            const std::string& scratch) {
  const std::string out = scratch + "/stdout.txt";
  const std::string err = scratch + "/stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<std::string> a = argv, e = env;
  std::vector<char*> args, envp;
  for (auto& s : a) args.push_back(s.data());
  for (auto& s : e) envp.push_back(s.data());
  args.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = 0;
  Outcome o;
  const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return o;
  int status = 0;
  ::waitpid(pid, &status, 0);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  o.out = ReadAll(out);
  o.err = ReadAll(err);
  return o;
}

bool IsEmptyFolder(const std::string& folder) { return fs::is_directory(folder) && fs::is_empty(folder); }

class Programs : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Cwd());
    fs::create_directories(Home());
    fs::create_directories(Runtime());
    fs::permissions(Runtime(), fs::perms::owner_all, fs::perm_options::replace);
  }
  std::string Root() const {
    std::string folder = root_.Folder();
    folder.pop_back();
    return folder;
  }
  std::string Cwd() const { return Root() + "/cwd"; }
  std::string Home() const { return Root() + "/home"; }
  std::string Runtime() const { return Root() + "/runtime"; }
  // An environment without any display; `extra` adds to it.
  std::vector<std::string> Env(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> env{"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "VESTRA_HOME=" + Home(),
                                 "XDG_RUNTIME_DIR=" + Runtime(), "HOME=" + Home()};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }
  Outcome RunIn(const std::vector<std::string>& argv, const std::vector<std::string>& env) const {
    return RunProgram(argv, env, Cwd(), Root());
  }
  vestra::TempFolder root_;
};

struct ProgramCase {
  const char* name;
  const char* path;
};
const ProgramCase kPrograms[] = {
    {"CorvanixVestra", VESTRA_MAIN_PROGRAM},
    {"CorvanixPrintVestra", VESTRA_PRINT_PROGRAM},
    {"CorvanixJournalGas", VESTRA_JOURNAL_PROGRAM},
};

// Every program names the project's version and the build's date, and says
// how it is used, without a display and before its own command line is read.
TEST_F(Programs, AnswerHelpAndVersion) {
  for (const ProgramCase& p : kPrograms) {
    SCOPED_TRACE(p.name);
    const Outcome version = RunIn({p.path, "--version"}, Env());
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, std::string(p.name) + " " VESTRA_EXPECTED_VERSION "\nсборка " VESTRA_EXPECTED_DATE "\n");
    EXPECT_EQ(version.err, "");
    const Outcome help = RunIn({p.path, "--help"}, Env());
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out.rfind(std::string("Использование: ") + p.name, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(IsEmptyFolder(Cwd()));
    EXPECT_TRUE(IsEmptyFolder(Home()));
  }
}

// "--help" and "--version" are answered only as the whole command line: with
// other arguments the program's own command line is read as before (here
// the window run, which needs a display).
TEST_F(Programs, OtherCommandLinesStayThePrograms) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"/N=0", "--version"},
                                               std::vector<std::string>{"--help", "/N=1"},
                                               std::vector<std::string>{"-h"}}) {
    std::vector<std::string> argv{VESTRA_MAIN_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    SCOPED_TRACE(args.front());
    const Outcome o = RunIn(argv, Env());
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("CorvanixVestra: нет дисплея"), std::string::npos) << o.err;
  }
}

// A display named but not to be opened (no server there, a name that is no
// display name): the window run and the journal viewer say so in Russian and
// end with status 2, leaving no file behind (no core, no settings).
TEST_F(Programs, DisplayThatCannotBeOpenedIsSaid) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* prefix;
  };
  const Case programs[] = {
      {VESTRA_MAIN_PROGRAM, {}, "CorvanixVestra: "},
      {VESTRA_MAIN_PROGRAM, {"/N=2"}, "CorvanixVestra: "},
      {VESTRA_JOURNAL_PROGRAM, {"0", "/M"}, "CorvanixJournalGas: "},
  };
  for (const Case& c : programs) {
    for (const char* display : {":77", "localhost:77", "not a display"}) {
      SCOPED_TRACE(std::string(c.prefix) + display);
      std::vector<std::string> argv{c.program};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      const Outcome o = RunIn(argv, Env({std::string("DISPLAY=") + display}));
      EXPECT_EQ(o.status, 2) << o.err;
      EXPECT_NE(o.err.find(std::string(c.prefix) + "не удалось открыть экран " + display + "\n"), std::string::npos)
          << o.err;
      EXPECT_TRUE(IsEmptyFolder(Cwd()));
      EXPECT_TRUE(IsEmptyFolder(Home()));
    }
  }
  // Without any display the journal viewer says that too.
  const Outcome o = RunIn({VESTRA_JOURNAL_PROGRAM, "0", "/M"}, Env());
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("CorvanixJournalGas: нет дисплея"), std::string::npos) << o.err;
}

// The window run without its library beside the program ends with the
// status of "no window could be opened".
TEST_F(Programs, MissingWindowLibraryEndsWithStatusTwo) {
  const std::string folder = Root() + "/program";
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(VESTRA_BINARY_DIR "/bin")) {
    const std::string name = entry.path().filename().string();
    if (name == "CorvanixVestra" || (name.rfind("libVestraCalc", 0) == 0 && entry.path().extension() == ".so"))
      fs::copy_file(entry.path(), folder + "/" + name);
  }
  const Outcome o = RunIn({folder + "/CorvanixVestra"}, Env({"DISPLAY=:77"}));
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("CorvanixVestra: не удалось загрузить библиотеку окна программы " + folder +
                       "/libVestraWindow.so"),
            std::string::npos)
      << o.err;
}

}  // namespace
