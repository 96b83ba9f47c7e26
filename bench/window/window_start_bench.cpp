// The window start as the operator waits for it: from the start of the
// process to the main window's first paint on a display, with 1,000
// chromatograms in the folder that the four chromatogram tabs share, paired
// in one run with its floor (bench/floor/window_floor.cpp: a QMainWindow
// with a QListView of the 1,000 names). Each iteration starts the floor and
// then the program, alternately; the reported time is the program's, the
// counters give both medians and their ratio, and each side's peak memory
// at its first paint.
//
// The benchmark runs its own Xvfb. It paints the root window in a colour of
// its own; the program's top-level window has no background of its own, so
// the first pixel of it that differs from that colour is its first paint.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/settingsfile.h"
#include "shell/core/settings.h"
#include "support/xsession.h"
#include "tools/chromsim/chromdesc.h"
#include "bench/window/demoanalyses.h"

// Last: Xlib defines short macro names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

namespace cs = vestra::chromsim;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 1000;
constexpr unsigned long kRootColour = 0x123456;

// A program folder whose four chromatogram tabs show one folder of 1,000
// analyses (method 3).
class ProgramFolder {
 public:
  ProgramFolder() {
    char pattern[] = "/tmp/vestra-start-XXXXXX";
    root_ = ::mkdtemp(pattern) != nullptr ? pattern : "/tmp/vestra-start";
    chroms_ = root_ + "/Хроматограммы";
    std::filesystem::create_directories(chroms_);
    vestra::bench::WriteDemoAnalyses(chroms_, kFiles);
    auto rec = std::make_unique<SYSSTATE_ALL>();
    const std::string settings = root_ + "/" + vestra::kSettingsFileName;
    vestra::LoadSettingsFile(*rec, settings);
    rec->General.TypeCalc = 3;
    const std::string folder = vestra::Utf8ToCp1251(chroms_);
    for (SYSSTATE_CHROM& c : rec->Chrom)
      for (char* field : {c.FolderCalc, c.FolderGrad, c.FolderAccuracy, c.FolderControl, c.FolderStabGrad}) {
        std::memset(field, 0, 260);
        std::memcpy(field, folder.data(), std::min<std::size_t>(folder.size(), 259));
      }
    vestra::SaveSettingsFile(*rec, settings);
  }
  ~ProgramFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::string& Root() const { return root_; }
  const std::string& Chroms() const { return chroms_; }

 private:
  std::string root_, chroms_;
};

// The peak resident set (KB) of a running process so far; -1 when unknown.
long PeakKbOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// One start on the display: seconds from the spawn to the first painted
// pixel of the first window mapped; negative when none was seen in 30 s.
// `peakKb` takes the process's peak memory at its first paint.
double StartToFirstPaint(Display* d, const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                         long& peakKb) {
  std::vector<std::string> env = extraEnv;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    if (v.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
    bool replaced = false;
    for (const std::string& x : extraEnv) replaced = replaced || v.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
    if (!replaced) env.push_back(v);
  }
  std::vector<char*> envp, argv;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> a = args;
  for (auto& x : a) argv.push_back(x.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  XSync(d, True);  // nothing left over from the previous start
  const Clock::time_point start = Clock::now();
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&quiet);
  if (rc != 0) return -1;
  const Clock::time_point limit = start + std::chrono::seconds(30);
  Window mapped = 0;
  double seconds = -1;
  while (Clock::now() < limit) {
    if (mapped == 0) {
      while (XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == MapNotify && mapped == 0) mapped = ev.xmap.window;
      }
      if (mapped == 0) {
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        ::poll(&p, 1, 5);
        continue;
      }
    }
    XImage* image = XGetImage(d, mapped, 0, 0, 24, 24, AllPlanes, ZPixmap);
    bool painted = false;
    if (image != nullptr) {
      for (int y = 0; y < 24 && !painted; ++y)
        for (int x = 0; x < 24 && !painted; ++x) painted = (XGetPixel(image, x, y) & 0xFFFFFF) != kRootColour;
      XDestroyImage(image);
    }
    if (painted) {
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
      break;
    }
    ::usleep(500);
  }
  peakKb = PeakKbOf(pid);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return seconds;
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void BM_WindowStartToFirstPaint(benchmark::State& state) {
  testsupport::VirtualDisplay display;
  if (!display.Running()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  Display* d = XOpenDisplay(display.Name().c_str());
  if (d == nullptr) {
    state.SkipWithError("the display cannot be opened");
    return;
  }
  XSetErrorHandler(IgnoreXErrors);
  const Window root = DefaultRootWindow(d);
  XSetWindowBackground(d, root, kRootColour);
  XClearWindow(d, root);
  XSelectInput(d, root, SubstructureNotifyMask);
  XSync(d, False);
  ProgramFolder folder;
  const std::string bin = std::string(VESTRA_BINARY_DIR) + "/bin/";
  const std::vector<std::string> env{"DISPLAY=" + display.Name(), "VESTRA_HOME=" + folder.Root()};
  std::vector<double> program, floor;
  long programPeak = -1, floorPeak = -1;
  for (auto _ : state) {
    long fk = -1, pk = -1;
    const double f = StartToFirstPaint(d, {bin + "vestra_window_floor", folder.Chroms()}, env, fk);
    const double p = StartToFirstPaint(d, {bin + "CorvanixVestra"}, env, pk);
    floorPeak = std::max(floorPeak, fk);
    programPeak = std::max(programPeak, pk);
    if (f < 0 || p < 0) {
      state.SkipWithError("a window was not painted");
      break;
    }
    floor.push_back(f);
    program.push_back(p);
    state.SetIterationTime(p);
  }
  const double mp = Median(program), mf = Median(floor);
  state.counters["program_ms"] = mp * 1000;
  state.counters["floor_ms"] = mf * 1000;
  state.counters["ratio"] = mf > 0 ? mp / mf : 0;
  if (programPeak > 0) state.counters["program_peak_mb"] = static_cast<double>(programPeak) / 1024.0;
  if (floorPeak > 0) state.counters["floor_peak_mb"] = static_cast<double>(floorPeak) / 1024.0;
  XCloseDisplay(d);
}
BENCHMARK(BM_WindowStartToFirstPaint)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
