// What the tests that run the main program share: chromsim playing a
// sequence of analyses at a fixed moment (faketime), and the journal read
// back by event kind.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "shell/core/journal.h"
#include "support/tempfolder.h"

namespace vestra {

struct Played {
  int exitCode = -1;
  std::string output;  // what the player wrote: the block after each run
};

// Runs "faketime -f <fakeTime> chromsim play <sequence>" with the given
// environment, its standard output into `outFile`.
inline Played PlaySequence(const std::string& sequence, const std::string& outFile, const char* fakeTime,
                           char* const* env) {
  std::string chromsim = std::string(VESTRA_BINARY_DIR) + "/bin/chromsim";
  std::vector<std::string> args{"faketime", "-f", fakeTime, chromsim, "play", sequence};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  Played p;
  if (posix_spawnp(&pid, "faketime", &actions, nullptr, argv.data(), env) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    p.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  std::vector<unsigned char> bytes = ReadBytes(outFile);
  p.output.assign(bytes.begin(), bytes.end());
  return p;
}

// The texts (UTF-8) of the journal entries of one kind in a day's file.
inline std::vector<std::string> JournalTexts(const std::string& file, int kind) {
  std::vector<std::string> out;
  std::vector<TChromEvent> events;
  ReadLogFile(file, events);
  for (const TChromEvent& e : events)
    if (e.Kind == kind) out.push_back(Cp1251ToUtf8(e.Text));
  return out;
}

}  // namespace vestra
