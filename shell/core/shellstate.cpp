#include "shell/core/shellstate.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vestra {

std::string ExeFolder;
std::string ProgramFilesFolder;
int32_t InstrumentCount = 1;
int32_t CurrentOperator = -1;

namespace {

std::string WithTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

std::string ExecutableFolder() {
  std::vector<char> buf(4096);
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "./";
  std::string path(buf.data(), static_cast<size_t>(n));
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string ProgramFilePath(const std::string& name) {
  return (ProgramFilesFolder.empty() ? ExecutableFolder() : WithTrailingSlash(ProgramFilesFolder)) + name;
}

std::string ProgramFolder() {
  const char* home = std::getenv("VESTRA_HOME");
  if (home != nullptr && *home != '\0') return WithTrailingSlash(home);
  return ExecutableFolder();
}

}  // namespace vestra
