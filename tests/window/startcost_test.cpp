// What the window's start costs: tabs that share a chromatogram folder read
// it once, and the libraries of sound and network are not loaded at start
// (the error sound's player only at the first signal), nor the toolkit's
// printer plug-in.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QTreeView>
#include <fstream>
#include <map>
#include <string>

#include "engine/globals.h"
#include "engine/shellglobals.h"
#include "shell/core/shellstate.h"
#include "window/windowfixture.h"

using namespace vestra;

namespace {

using windowtest::MakeChrom;

// Opens of each file of a folder, as inotify reports them.
class OpenCounter {
 public:
  explicit OpenCounter(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_OPEN);
  }
  ~OpenCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  // Opens since the last call, by file name.
  std::map<std::string, int> Take() {
    std::map<std::string, int> opens;
    alignas(inotify_event) char buf[8192];
    for (;;) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if (e->len > 0) ++opens[e->name];
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return opens;
  }

 private:
  int fd_;
};

// The shared objects this process has mapped whose file name holds `part`.
bool Loaded(const std::string& part) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

class StartCostTest : public windowtest::WindowTest {
 protected:
  int Rows(const char* list) {
    return form->findChild<QTreeView*>(QString::fromLatin1(list))->model()->rowCount();
  }
};

}  // namespace

TEST_F(StartCostTest, TabsSharingAFolderReadItOnce) {
  for (int i = 0; i < 3; ++i) MakeChrom(chroms + "/c" + std::to_string(i) + ".chr");
  // Method 1: the calculation, calibration, quality and acceptability tabs
  // all show the one chromatogram folder.
  WriteSettings(1);
  OpenCounter opens(chroms);
  ASSERT_TRUE(opens.Ok());
  Start();
  for (const char* list : {"ListView_ChromCalc", "ListView_ChromGrad", "ListView_Accuracy",
                           "ListView_Control"})
    EXPECT_EQ(Rows(list), 3) << list;
  std::map<std::string, int> seen = opens.Take();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(seen["c" + std::to_string(i) + ".chr"], 1) << i;
  // The refresh lists every tab again, reading the folder once more.
  form->BReviewClick();
  seen = opens.Take();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(seen["c" + std::to_string(i) + ".chr"], 1) << i;
  EXPECT_EQ(Rows("ListView_Control"), 3);
}

TEST_F(StartCostTest, SoundAndNetworkLibrariesAreNotLoadedAtStart) {
  WriteSettings(1, [](SYSSTATE_ALL& r) { r.General.Sound = 1; });
  Start();
  EXPECT_FALSE(Loaded("libQt6Multimedia"));
  EXPECT_FALSE(Loaded("libQt6Network"));
  EXPECT_FALSE(Loaded("libVestraSound.so"));
  // The first signal opens the player beside the program.
  ProgramFilesFolder.clear();
  form->InputErrorSignal();
  EXPECT_TRUE(Loaded("libVestraSound.so"));
  EXPECT_TRUE(Loaded("libQt6Multimedia"));
}

TEST_F(StartCostTest, PrinterPresenceWithoutTheToolkitsPrinterPlugin) {
  // Whether a printer is installed comes from the printing system itself:
  // the toolkit's printer plug-in (and the libraries behind it) stays unloaded.
  WriteSettings(1);
  Start();
  EXPECT_FALSE(Loaded("libcupsprintersupport"));
}
