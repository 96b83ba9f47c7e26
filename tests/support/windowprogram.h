// What the end-to-end tests of the real main window share: one Xvfb for a
// test suite (each test skipped where the tools are missing, with a runtime
// folder and a program folder of its own), and the main program started on
// it for that program folder, its output in a log file.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/tempfolder.h"
#include "support/xsession.h"

extern char** environ;

namespace testsupport {

class VirtualDisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (VirtualDisplay::MissingTools().empty()) Display() = std::make_unique<VirtualDisplay>();
  }
  static void TearDownTestSuite() { Display().reset(); }

  void SetUp() override {
    const std::string missing = VirtualDisplay::MissingTools();
    if (!missing.empty()) GTEST_SKIP() << "пропущено: " << missing;
    ASSERT_TRUE(Display() && Display()->Running()) << "Xvfb не запустился";
    // The channel's lock files and the programs' sockets in a folder of the
    // test's own.
    ::setenv("XDG_RUNTIME_DIR", runtime_.Folder().c_str(), 1);
    if (const char* keep = std::getenv("VESTRA_KEEP_SHOTS")) shots_ = keep;
    std::filesystem::create_directories(chroms_);
  }

  // What the main program wrote to its output (SpawnMainProgram with log_).
  std::string Log() const {
    std::ifstream in(log_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  vestra::TempFolder runtime_;
  // The program folder (VESTRA_HOME) with its chromatogram folder, and a
  // folder for the test's own files.
  vestra::TempFolder home_, work_;
  std::string chroms_ = home_.File("Хроматограммы"), log_ = work_.File("run.log");
  // Where pictures of the windows are kept (VESTRA_KEEP_SHOTS); empty: none.
  std::string shots_;

 private:
  static std::unique_ptr<VirtualDisplay>& Display() {
    static std::unique_ptr<VirtualDisplay> display;
    return display;
  }
};

// Starts `program` (the main program) for the program folder `home` in a
// UTF-8 locale on the display that DISPLAY names, with `env` ("NAME=value")
// besides; its standard output and error go to `log`. The process id, or -1.
inline pid_t SpawnMainProgram(const std::string& program, const std::string& home, const std::string& log,
                              const std::vector<std::string>& env = {}) {
  std::vector<std::string> own = {"VESTRA_HOME=" + home, "LC_ALL=C.UTF-8"};
  own.insert(own.end(), env.begin(), env.end());
  std::vector<std::string> all;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    const std::string name = v.substr(0, v.find('=') + 1);
    bool replaced = name == "QT_QPA_PLATFORM=";
    for (const std::string& o : own) replaced = replaced || o.rfind(name, 0) == 0;
    if (!replaced) all.push_back(v);
  }
  all.insert(all.end(), own.begin(), own.end());
  std::vector<char*> envp;
  for (auto& v : all) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

}  // namespace testsupport
