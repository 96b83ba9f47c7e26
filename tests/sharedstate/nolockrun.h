// The real program's automatic run on a file system without locks (every
// flock fails), for the tests of what two runs of one folder do to each
// other: method 3 and no archive, so that the chromatograms and the journal
// are all that the runs touch.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "sharedstate/programspawn.h"
#include "sharedstate/runjournal.h"
#include "shell/core/settings.h"

namespace vestra {

class NoLockRunTest : public InProcessRunTest {
 protected:
  void SetUp() override {
    InProcessRunTest::SetUp();
    UseMethodWithoutArchive(3);
  }
  // Starts the real program on the test day for `file` with "/R", every
  // flock failing (unless withLocks_), with `extra` in its environment and
  // `preload` (a library of the build's bin folder) preloaded too; its error
  // output goes to `errors`.
  pid_t Start(const std::string& file, const std::vector<std::string>& extra, const std::string& errors,
              const std::string& preload = "") {
    std::vector<std::string> args{"faketime", "-f", "2026-12-13 12:30:00",
                                  std::string(VESTRA_BINARY_DIR) + "/bin/CorvanixVestra", "/R", "/F=" + file};
    std::string preloads = withLocks_ ? "" : std::string(VESTRA_BINARY_DIR) + "/bin/libvestra_noflock.so";
    if (!preload.empty()) preloads += " " + std::string(VESTRA_BINARY_DIR) + "/bin/" + preload;
    std::vector<std::string> env{"VESTRA_HOME=" + Home(), "LD_PRELOAD=" + preloads};
    env.insert(env.end(), extra.begin(), extra.end());
    return SpawnWithEnvironment(args, env, errors);
  }
  // The runs take their locks as on a local file system.
  bool withLocks_ = false;

  static int ExitOf(pid_t pid) {
    int status = -1;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
};

}  // namespace vestra
