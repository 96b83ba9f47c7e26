/*
 * Resolves the data folder: a non-empty $VESTRA_HOME wins; otherwise the executable's own folder
 * is used, swapped for the package data folder when it is the package program folder.
 */
#include "common/programfolder.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vestra {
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
  // The slash is kept, so "/opt/a/prog" gives "/opt/a/".
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string DefaultDataFolder(const std::string& exeFolder) {
  // Both sides get a trailing slash so "/usr/lib/x" and "/usr/lib/x/" compare equal; a folder that
  // does not match is returned unchanged.
  if (WithTrailingSlash(exeFolder) == WithTrailingSlash(VESTRA_PACKAGE_PROGRAM_DIR))
    return WithTrailingSlash(VESTRA_PACKAGE_DATA_DIR);
  return exeFolder;
}

std::string ProgramFolder() {
  const char* home = std::getenv("VESTRA_HOME");
  if (home != nullptr && *home != '\0') return WithTrailingSlash(home);
  return DefaultDataFolder(ExecutableFolder());
}

}  // namespace vestra
