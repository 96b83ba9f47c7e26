// Starting the real programs from a test: a command found on the PATH
// (faketime before the program, for one) with entries put before this
// process's environment.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <cstdlib>

#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace vestra {

// Starts `args` with `env` ("NAME=value" each) before this process's
// environment, whose entries of those names it replaces; the error output
// goes to the file `errors` (replaced), when one is named. The child's pid,
// or -1. A preload (LD_PRELOAD) comes before the address sanitizer's
// runtime in a sanitized build: the sanitizer is told not to stop on that.
inline pid_t SpawnWithEnvironment(std::vector<std::string> args, std::vector<std::string> env,
                                  const std::string& errors) {
  for (const std::string& e : env)
    if (e.rfind("LD_PRELOAD=", 0) == 0) {
      const char* given = std::getenv("ASAN_OPTIONS");
      env.push_back("ASAN_OPTIONS=" + std::string(given != nullptr ? given : "") + ":verify_asan_link_order=0");
      break;
    }
  std::vector<std::string> all = env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view v(*e);
    bool replaced = false;
    for (const std::string& mine : env)
      replaced = replaced || v.rfind(std::string_view(mine).substr(0, mine.find('=') + 1), 0) == 0;
    if (!replaced) all.emplace_back(*e);
  }
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  for (auto& e : all) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!errors.empty()) posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace vestra
