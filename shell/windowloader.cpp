#include "shell/windowloader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <iostream>
#include <string>


namespace vestra {
namespace {

// The folder of the running program (not VESTRA_HOME, which names the
// program's data folder).
std::string ExecutableFolderOnly() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  std::string path(buf, static_cast<std::size_t>(n));
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

}  // namespace

int RunWindowLibrary(int argc, char** argv) {
  const std::string path = ExecutableFolderOnly() + "libVestraWindow.so";
  void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* err = ::dlerror();
    std::cerr << "CorvanixVestra: не удалось загрузить библиотеку окна программы " << path << ": "
              << (err ? err : "") << '\n';
    return 1;
  }
  using Entry = int (*)(int, char**);
  auto entry = reinterpret_cast<Entry>(::dlsym(lib, "VestraWindowRun"));
  if (entry == nullptr) {
    std::cerr << "CorvanixVestra: в библиотеке " << path << " нет точки входа окна программы\n";
    return 1;
  }
  // The library stays loaded until the process ends.
  return entry(argc, argv);
}

}  // namespace vestra
