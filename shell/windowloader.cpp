/*
 * Loads the window library with dlopen from the path ProgramFilePath gives for libVestraWindow.so,
 * then calls its VestraWindowRun entry with argc and argv and returns that entry's exit code. If
 * the library does not load or the symbol is missing, it prints a message to stderr and returns
 * kExitNoRun.
 */
#include "shell/windowloader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "shell/core/autorun.h"
#include "shell/core/shellstate.h"

namespace vestra {

int RunWindowLibrary(int argc, char** argv) {
  const std::string path = ProgramFilePath("libVestraWindow.so");
  // RTLD_NOW resolves every undefined symbol at load time, so an incomplete library fails here
  // rather than partway through the run.
  void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* err = ::dlerror();
    std::cerr << "CorvanixVestra: не удалось загрузить библиотеку окна программы " << path << ": "
              << (err ? err : "") << '\n';
    return kExitNoRun;
  }
  using Entry = int (*)(int, char**);
  auto entry = reinterpret_cast<Entry>(::dlsym(lib, "VestraWindowRun"));
  if (entry == nullptr) {
    std::cerr << "CorvanixVestra: в библиотеке " << path << " нет точки входа окна программы\n";
    return kExitNoRun;
  }
  // The library stays loaded until the process ends.
  return entry(argc, argv);
}

}  // namespace vestra
