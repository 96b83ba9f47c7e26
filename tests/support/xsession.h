// The real programs on a virtual display, driven as an operator would drive
// them: one Xvfb for a test program (started on a free display number that
// the server picks itself), xdotool for clicks and keys, imagemagick's
// import for screenshots. Every command runs from an argument list under
// `timeout`, so a window that never appears fails the test instead of
// hanging it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/runcapture.h"

extern char** environ;

namespace testsupport {

// True when `name` is an executable file in one of PATH's folders.
inline bool HaveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

// Runs `argv` (the program looked up in PATH) for at most `seconds`; its
// standard output, or false when it failed or ran out of time. Standard
// error goes to /dev/null.
inline bool RunFor(int seconds, const std::vector<std::string>& argv, std::string* out = nullptr) {
  std::vector<std::string> all = {"timeout", std::to_string(seconds)};
  all.insert(all.end(), argv.begin(), argv.end());
  return RunCapture(all, out);
}

// An Xvfb server of the test program's own; DISPLAY names it while it runs.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int pipefd[2];
    if (::pipe(pipefd) != 0) return;
    const std::string fd = std::to_string(pipefd[1]);
    std::vector<std::string> argv = {"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                                     "-noreset"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipefd[1]);
    if (rc != 0) {
      pid_ = -1;
      ::close(pipefd[0]);
      return;
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    char c;
    while (::read(pipefd[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipefd[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    ::setenv("DISPLAY", display_.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool Running() const { return !display_.empty(); }
  const std::string& Name() const { return display_; }

  // Why the end-to-end runs cannot take place here; empty when they can.
  static std::string MissingTools() {
    for (const char* tool : {"Xvfb", "xdotool", "import", "timeout"})
      if (!HaveProgram(tool)) return std::string("нет программы ") + tool;
    return {};
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A window's place on the screen.
struct WindowPlace {
  std::string id;
  int x = 0, y = 0, width = 0, height = 0;
};

// The first visible window whose title holds `title` (or of process `pid`
// when `title` is empty), waiting up to `seconds` for it.
inline bool FindWindow(const std::string& title, int pid, int seconds, WindowPlace& place) {
  std::string out;
  std::vector<std::string> argv = {"xdotool", "search", "--sync", "--onlyvisible"};
  if (!title.empty()) argv.insert(argv.end(), {"--name", title});
  else argv.insert(argv.end(), {"--pid", std::to_string(pid)});
  if (!RunFor(seconds, argv, &out)) return false;
  std::stringstream ids(out);
  if (!std::getline(ids, place.id) || place.id.empty()) return false;
  if (!RunFor(5, {"xdotool", "getwindowgeometry", "--shell", place.id}, &out)) return false;
  std::map<std::string, int> v;
  std::stringstream lines(out);
  for (std::string l; std::getline(lines, l);) {
    const auto eq = l.find('=');
    if (eq != std::string::npos) v[l.substr(0, eq)] = std::atoi(l.c_str() + eq + 1);
  }
  place.x = v["X"];
  place.y = v["Y"];
  place.width = v["WIDTH"];
  place.height = v["HEIGHT"];
  return place.width > 0 && place.height > 0;
}

inline bool Click(int x, int y) {
  return RunFor(5, {"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

inline bool Keys(const std::vector<std::string>& keys) {
  std::vector<std::string> argv = {"xdotool", "key", "--delay", "60"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  return RunFor(10, argv);
}

inline bool TypeText(const std::string& text) {
  return RunFor(20, {"xdotool", "type", "--delay", "20", text});
}

// A PNG of the whole screen, or of one window.
inline bool Screenshot(const std::string& png, const std::string& window = "root") {
  return RunFor(10, {"import", "-window", window, png});
}

inline void Pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// How long a wait for what a program does (a window mapped, a file written,
// a process ended) gives up: a safety net against a program that never does
// it, far above what a loaded machine needs. The waits themselves end with
// the event.
inline constexpr int kEventWaitSeconds = 120;

// Waits until `done` holds (tried every 0.1 s); false when it still does not
// after kEventWaitSeconds.
template <typename Done>
bool WaitUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kEventWaitSeconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Pause(100);
  }
  return true;
}

}  // namespace testsupport
