// The window run: from the creation of the main window to its being shown
// with 1,000 chromatograms listed (in this process, offscreen), and the
// program's own start as far as the window library is loaded (a whole
// process without a display, which ends right after loading it).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <QApplication>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "shell/core/settings.h"
#include "shell/window/mainwindow.h"
#include "tools/chromsim/chromdesc.h"
#include "bench/window/demoanalyses.h"

extern char** environ;

namespace {

namespace cs = vestra::chromsim;

constexpr int kFiles = 1000;

class ProgramFolder {
 public:
  ProgramFolder() {
    char pattern[] = "/tmp/vestra-window-XXXXXX";
    root_ = ::mkdtemp(pattern) != nullptr ? pattern : "/tmp/vestra-window";
    const std::string chroms = root_ + "/Хроматограммы";
    std::filesystem::create_directories(chroms);
    vestra::bench::WriteDemoAnalyses(chroms, kFiles);
    auto rec = std::make_unique<SYSSTATE_ALL>();
    const std::string settings = root_ + "/" + vestra::kSettingsFileName;
    vestra::LoadSettingsFile(*rec, settings);
    rec->General.TypeCalc = 3;
    const std::string folder = vestra::Utf8ToCp1251(chroms);
    std::memcpy(rec->Chrom[0].FolderCalc, folder.data(), folder.size());
    std::memcpy(rec->Chrom[0].FolderGrad, folder.data(), folder.size());
    vestra::SaveSettingsFile(*rec, settings);
  }
  ~ProgramFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
};

void BM_WindowShownWith1000Listed(benchmark::State& state) {
  ProgramFolder folder;
  setenv("VESTRA_HOME", folder.Root().c_str(), 1);
  for (auto _ : state) {
    vestra::FormMain form;
    form.FormCreate();
    form.show();
    QApplication::processEvents();
    if (form.ChromModel(0).rowCount() != kFiles) state.SkipWithError("not every chromatogram was listed");
    state.PauseTiming();
    form.hide();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WindowShownWith1000Listed)->Unit(benchmark::kMillisecond);

// CorvanixVestra without "/F=" and without a display: process start, the ten
// calculation libraries, the window library with Qt, then the message that
// there is no display.
void BM_WindowProgramLoad(benchmark::State& state) {
  const std::string program = std::string(VESTRA_BINARY_DIR) + "/bin/CorvanixVestra";
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0)
      continue;
    env.push_back(v);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = program;
  char* argv[] = {arg0.data(), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = 0;
    int status = -1;
    if (::posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv, envp.data()) == 0) ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 2) state.SkipWithError("unexpected exit of the program");
  }
  posix_spawn_file_actions_destroy(&quiet);
}
BENCHMARK(BM_WindowProgramLoad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
