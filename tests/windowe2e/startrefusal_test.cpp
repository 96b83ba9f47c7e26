// The real main window started by an account that cannot write the data
// folder (a laboratory's folder shared by a group it is not in), on a
// virtual display: the box at start names the group to join, and once it is
// closed the program ends with the status of a run refused before it
// computed anything (4), not that of an unexpected error (1).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/accounts.h"
#include "support/tempfolder.h"
#include "support/xsession.h"

extern char** environ;

namespace {

using namespace testsupport;

// Waits for `pid` to end, at most `seconds`; its status, or -1 when it did
// not end in time (it is then killed).
int WaitForExit(pid_t pid, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::chrono::steady_clock::now() > until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

TEST(StartRefusal, DataFolderOfAnotherGroupIsToldAndEndsWithTheDocumentedStatus) {
  if (!CanActAsOthers()) GTEST_SKIP() << "needs root to act as other accounts";
  const std::string missing = VirtualDisplay::MissingTools();
  if (!missing.empty()) GTEST_SKIP() << "пропущено: " << missing;
  VirtualDisplay display;
  ASSERT_TRUE(display.Running());
  vestra::TempFolder home;
  const std::string lab = home.File("lab");
  ASSERT_TRUE(MakeLabFolder(lab));
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!BecomeAccount(kOutsider, 022)) _exit(125);
    setenv("VESTRA_HOME", lab.c_str(), 1);
    setenv("HOME", lab.c_str(), 1);
    unsetenv("QT_QPA_PLATFORM");
    // The window's title is Cyrillic: a UTF-8 locale, whatever the test's.
    setenv("LC_ALL", "C.UTF-8", 1);
    execl(VESTRA_MAIN_PROGRAM, VESTRA_MAIN_PROGRAM, static_cast<char*>(nullptr));
    _exit(126);
  }
  WindowPlace box;
  const bool shown = FindWindow("Ошибка", 0, kEventWaitSeconds, box);
  if (shown) {
    if (const char* keep = std::getenv("VESTRA_KEEP_SHOTS")) Screenshot(std::string(keep) + "/data-folder-refused.png");
    EXPECT_EQ(GiveFocus(box.id), "");
    EXPECT_EQ(KeysTo(box.id, {"Return"}), "");
  }
  const int status = WaitForExit(pid, 30);
  ASSERT_TRUE(shown) << "no box at start";
  EXPECT_EQ(status, 4);
  EXPECT_TRUE(std::filesystem::is_empty(lab)) << "nothing is written in a folder the account cannot write";
}

}  // namespace
