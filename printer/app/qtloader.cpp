#include "printer/app/qtloader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>

namespace vestra {
namespace {

// The folder of the running program's real file (a link to the program
// elsewhere finds the library beside the program itself).
std::string ProgramFileFolder() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  const std::string path(buf, static_cast<std::size_t>(n));
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

}  // namespace

int RunQtPartLibrary(const QtPartRun& run) {
  const std::string path = ProgramFileFolder() + "libVestraPrintQt.so";
  void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* err = ::dlerror();
    PrintProgramToStderr("не удалось загрузить библиотеку программы печати " + path + ": " + (err ? err : ""));
    return 1;
  }
  using Entry = int (*)(const QtPartRun*);
  auto entry = reinterpret_cast<Entry>(::dlsym(lib, "VestraPrintQtRun"));
  if (entry == nullptr) {
    PrintProgramToStderr("в библиотеке " + path + " нет точки входа программы печати");
    return 1;
  }
  // The library stays loaded until the process ends.
  return entry(&run);
}

}  // namespace vestra
