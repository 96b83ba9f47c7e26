// Automatic runs that overlap on one folder, as when the data system starts
// the program for a new analysis while the run of the previous one still
// writes: several processes run the real program over the same chromatograms
// at once. Afterwards every file must still read, its raw signal, result
// section and tables must be those written by the data system, and its
// protocol must be one that a run of the program writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/chromstore/chromfile.h"
#include "engine/globals.h"
#include "sharedstate/gaschrom.h"
#include "sharedstate/programspawn.h"
#include "shell/core/settings.h"
#include "support/tempfolder.h"
#include "tools/chromsim/chromdesc.h"

extern char** environ;

namespace vestra {
namespace {

constexpr char kFakeTime[] = "2026-12-13 12:30:00";
constexpr int kFiles = 6;
constexpr int kWorkers = 4;
constexpr int kRunsPerWorker = 25;

std::string Name(int i) { return "s" + std::to_string(i + 1) + ".chr"; }

Chrom SpecOf(int i) {
  Chrom c;
  c.time = "13.12.2026 11:" + std::to_string(i) + "0:00";
  c.ethane = 3.1 + 0.02 * i;
  return c;
}

std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the data system wrote and no write-back may change.
struct DataPart {
  bool ok = false;
  std::vector<uint8_t> signal, result, tables;
  std::string protocol;
};

DataPart DataOf(const std::string& path) {
  DataPart d;
  if (!ReadChromFile(path)) return d;
  ChromSections s;
  d.ok = ComputeChromSections(ChromFile.Header(), s);
  const std::vector<uint8_t> bytes = Bytes(path);
  if (d.ok && s.ResultOffset() <= bytes.size())
    d.signal.assign(bytes.begin() + static_cast<std::ptrdiff_t>(s.headerSize),
                    bytes.begin() + static_cast<std::ptrdiff_t>(s.ResultOffset()));
  d.result = ChromFile.ResultSection();
  for (const auto* part : {&ChromFile.DetectorTables(), &ChromFile.CompTable(), &ChromFile.GroupTable(),
                           &ChromFile.ExtraTable(), &ChromFile.LastTable()})
    d.tables.insert(d.tables.end(), part->begin(), part->end());
  d.protocol.assign(ChromFile.Protocol().begin(), ChromFile.Protocol().end());
  FreeChromFile();
  return d;
}

class AutoRunStress : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(Folder());
    std::filesystem::create_directories(Home());
    SYSSTATE_ALL rec{};
    const std::string settings = Home() + "/" + kSettingsFileName;
    LoadSettingsFile(rec, settings);
    rec.General.TypeCalc = 3;
    ASSERT_TRUE(SaveSettingsFile(rec, settings));
  }
  std::string Folder() const { return root_.File("folder"); }
  std::string Home() const { return root_.File("home"); }
  std::string Path(const std::string& name) const { return Folder() + "/" + name; }

  void Make(const std::string& name, const Chrom& c) {
    const std::string desc = root_.File(name + ".txt");
    std::ofstream(desc) << Describe(c);
    std::string error;
    ASSERT_TRUE(chromsim::MakeChromFile(desc, Path(name), error)) << error;
  }
  // One automatic run of the program ("/R", no block) at the fixed time.
  int Run(const std::string& name) const {
    const std::string program = std::string(VESTRA_BINARY_DIR) + "/bin/CorvanixVestra";
    std::vector<std::string> args{"faketime", "-f", kFakeTime, program, "/N=0", "/R", "/F=" + Path(name)};
    const pid_t pid = SpawnWithEnvironment(args, {"VESTRA_HOME=" + Home()}, "/dev/null");
    int status = -1;
    if (pid > 0) waitpid(pid, &status, 0);
    return status;
  }
  // The files the protocol names, in its order (the run's own first).
  static std::vector<std::string> NamedFiles(const std::string& protocol) {
    std::map<std::size_t, std::string> at;
    for (int i = 0; i < kFiles; ++i) {
      const std::size_t pos = protocol.find(Name(i));
      if (pos != std::string::npos) at[pos] = Name(i);
    }
    std::vector<std::string> names;
    for (const auto& [pos, name] : at) names.push_back(name);
    return names;
  }
  // The protocol a run on `names[0]` writes when the folder holds only the
  // untouched `names`, the first naming the second as its parallel.
  std::string ReferenceProtocol(const std::vector<std::string>& names) {
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
    for (std::size_t k = 0; k < names.size(); ++k) {
      Chrom c = SpecOf(std::stoi(names[k].substr(1)) - 1);
      if (k == 0 && names.size() > 1) {
        c.calculated = 1;
        c.parallel1 = names[1];
      }
      Make(names[k], c);
    }
    Run(names[0]);
    return DataOf(Path(names[0])).protocol;
  }

  TempFolder root_;
};

TEST_F(AutoRunStress, OverlappingRunsLoseNoChromatogram) {
  std::vector<DataPart> before;
  for (int i = 0; i < kFiles; ++i) {
    Make(Name(i), SpecOf(i));
    before.push_back(DataOf(Path(Name(i))));
    ASSERT_TRUE(before.back().ok);
  }
  std::vector<pid_t> workers;
  for (int w = 0; w < kWorkers; ++w) {
    const pid_t pid = fork();
    if (pid == 0) {
      int bad = 0;
      for (int k = 0; k < kRunsPerWorker; ++k) {
        const int status = Run(Name((w * 7 + k * (w + 1)) % kFiles));
        if (!WIFEXITED(status) || WEXITSTATUS(status) == 1) ++bad;
      }
      _exit(bad == 0 ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    workers.push_back(pid);
  }
  for (pid_t pid : workers) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a run crashed or stopped on an error";
  }

  std::map<std::string, std::vector<std::string>> protocols;  // protocol -> files holding it
  for (int i = 0; i < kFiles; ++i) {
    const DataPart after = DataOf(Path(Name(i)));
    ASSERT_TRUE(after.ok) << Name(i) << " no longer reads";
    EXPECT_EQ(after.signal, before[i].signal) << Name(i);
    EXPECT_EQ(after.result, before[i].result) << Name(i);
    EXPECT_EQ(after.tables, before[i].tables) << Name(i);
    ASSERT_FALSE(after.protocol.empty()) << Name(i) << " holds no protocol";
    protocols[after.protocol].push_back(Name(i));
  }
  int pairs = 0;
  for (const auto& [protocol, holders] : protocols) {
    const std::vector<std::string> names = NamedFiles(protocol);
    ASSERT_FALSE(names.empty()) << protocol;
    pairs += names.size() == 2 ? 1 : 0;
    EXPECT_EQ(protocol, ReferenceProtocol(names)) << "held by " << holders.front();
  }
  EXPECT_GT(pairs, 0) << "the runs computed no pair";
}

}  // namespace
}  // namespace vestra
