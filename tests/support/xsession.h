// The real programs on a virtual display, driven as an operator would drive
// them: one Xvfb for a test program (started on a free display number that
// the server picks itself), xdotool for clicks and keys (each key once its
// window holds the input focus, which GiveFocus hands over where the program
// does not take it itself), imagemagick's import for screenshots. Every command runs from an argument list under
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
#include <set>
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

// The first line of what `argv` prints, or empty.
inline std::string FirstLine(const std::vector<std::string>& argv) {
  std::string out;
  if (!RunFor(5, argv, &out)) return {};
  return out.substr(0, out.find('\n'));
}

// The window that holds the input focus, as "id «name»".
inline std::string FocusHolder() {
  const std::string id = FirstLine({"xdotool", "getwindowfocus"});
  if (id.empty()) return "нет";
  return id + " «" + FirstLine({"xdotool", "getwindowname", id}) + "»";
}

// How many windows of the process owning the window `id` are mapped (a
// menu or a list's popup is one more).
inline int VisibleWindowsOf(const std::string& id) {
  const std::string pid = FirstLine({"xdotool", "getwindowpid", id});
  std::string out;
  if (pid.empty() || !RunFor(5, {"xdotool", "search", "--onlyvisible", "--pid", pid}, &out)) return 0;
  int n = 0;
  std::stringstream lines(out);
  for (std::string l; std::getline(lines, l);) n += !l.empty();
  return n;
}

// Whether the window `id` holds the input focus (keys go to it).
inline bool Focused(const std::string& id) { return FirstLine({"xdotool", "getwindowfocus"}) == id; }

// That the window `id` did not get the input focus, and which window held it.
inline std::string FocusMissed(const std::string& id) {
  return "окно " + id + " «" + FirstLine({"xdotool", "getwindowname", id}) +
         "» не получило ввод с клавиатуры: ввод у окна " + FocusHolder();
}

// Waits until the window `id` holds the input focus that the program itself
// takes (a dialog or box it opens); a key sent before would go to the window
// that held the focus. Empty once it holds it; after the safety net, which
// window held the focus instead.
inline std::string AwaitFocus(const std::string& id) {
  if (WaitUntil([&] { return Focused(id); })) return {};
  return FocusMissed(id);
}

// Hands the input focus to the window `id` as a window manager does, and
// waits until the window holds it. Without a window manager a click does not
// move the focus: the program asks for it itself, not at all while it still
// counts its window active (just after another program's window took the
// focus and went away, leaving it at the root window), and else with the
// time of the last event it saw, which the X server ignores when older than
// its last focus change. `xdotool windowfocus` sets it with the server's
// current time; it is asked again until the window holds the focus. Empty
// once it holds it; else which window held it.
inline std::string GiveFocus(const std::string& id) {
  const bool taken = WaitUntil([&] {
    if (Focused(id)) return true;
    RunFor(5, {"xdotool", "windowfocus", id});
    return Focused(id);
  });
  return taken ? std::string() : FocusMissed(id);
}

// A click at the screen point x, y into the window `id` once it holds the
// focus (GiveFocus): the focus a window manager gives at a click, which the
// keys after the click need. Empty once clicked; else what went wrong.
inline std::string ClickIn(const std::string& id, int x, int y) {
  if (std::string why = GiveFocus(id); !why.empty()) return why;
  return Click(x, y) ? std::string() : "щелчок не отправлен";
}

// Sends each of `keys` once the window `id` (the main window or the dialog
// the keys are meant for) holds the input focus. Empty when all were sent;
// else what went wrong (nothing more is sent).
inline std::string KeysTo(const std::string& id, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    if (std::string why = AwaitFocus(id); !why.empty()) return why;
    if (!RunFor(10, {"xdotool", "key", key})) return "клавиша " + key + " не отправлена";
  }
  return {};
}

// Types `text` (UTF-8) into the window `id`, each character once the window
// holds the focus. Empty when all was typed; else what went wrong.
inline std::string TypeTo(const std::string& id, const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    if (std::string why = AwaitFocus(id); !why.empty()) return why;
    if (!RunFor(10, {"xdotool", "type", text.substr(i, n)})) return "текст не набран: " + text;
    i += n;
  }
  return {};
}

// Whether the window `id` is drawn and still: its place and picture are
// those of the look before (`last`, updated), and the picture is the
// program's own (many colours, not an undrawn area of one or two).
inline bool WindowDrawn(const std::string& id, std::string& last) {
  std::string place, picture;
  if (!RunFor(5, {"xdotool", "getwindowgeometry", id}, &place)) return false;
  if (!RunFor(10, {"import", "-window", id, "rgb:-"}, &picture) || picture.size() < 3) return false;
  const std::string look = place + picture;
  if (look != last) {
    last = look;
    return false;
  }
  std::set<std::string> colours;
  for (std::size_t i = 0; i + 3 <= picture.size() && colours.size() <= 16; i += 3) colours.insert(picture.substr(i, 3));
  return colours.size() > 16;
}

// Waits until the window `id` is drawn and still (WindowDrawn); false after
// the safety net.
inline bool AwaitDrawn(const std::string& id) {
  std::string last;
  return WaitUntil([&] { return WindowDrawn(id, last); });
}

}  // namespace testsupport
