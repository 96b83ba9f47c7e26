#include "shell/core/shellstate.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "common/cp1251.h"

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

std::string DefaultDataFolder(const std::string& exeFolder) {
  if (WithTrailingSlash(exeFolder) == WithTrailingSlash(VESTRA_PACKAGE_PROGRAM_DIR))
    return WithTrailingSlash(VESTRA_PACKAGE_DATA_DIR);
  return exeFolder;
}

std::string ProgramFolder() {
  const char* home = std::getenv("VESTRA_HOME");
  if (home != nullptr && *home != '\0') return WithTrailingSlash(home);
  return DefaultDataFolder(ExecutableFolder());
}

std::string DataFolderProblem(const std::string& folder) {
  struct stat st {};
  const std::string shown = Utf8ToCp1251(folder);
  // Without its trailing "/", so that a file under the folder's name is seen
  // as such instead of as a missing folder.
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (::stat(path.c_str(), &st) != 0) return Utf8ToCp1251("Нет папки данных программы ") + shown;
  if (!S_ISDIR(st.st_mode)) return Utf8ToCp1251("Папка данных программы ") + shown + Utf8ToCp1251(" не является папкой");
  // The effective ids decide, as they do for the files the run creates; a
  // read-only file system answers EROFS here as well.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return Utf8ToCp1251("Нет записи в папку данных программы ") + shown;
  return {};
}

std::string DataFolderGroupHint(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_IWGRP) == 0) return {};
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return {};
  const struct group* gr = ::getgrgid(st.st_gid);
  const struct passwd* pw = ::getpwuid(::geteuid());
  const std::string group = gr != nullptr ? std::string(gr->gr_name) : "с номером " + std::to_string(st.st_gid);
  std::string hint = ": запись в нее разрешена группе " + group + ", в которую эта учетная запись не входит. ";
  if (gr != nullptr && pw != nullptr)
    hint += "Администратор добавляет учетную запись в группу командой \"adduser " + std::string(pw->pw_name) + " " +
            gr->gr_name + "\"; после этого нужно заново войти в систему";
  else
    hint += "Сообщите администратору";
  return Utf8ToCp1251(hint);
}

}  // namespace vestra
