#include "shell/core/shellstate.h"

#include <fcntl.h>
#include <grp.h>
#include <mntent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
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

// `path` with its links, "." and ".." resolved; empty when it cannot be.
std::string RealPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(path, error);
  return error ? std::string() : real.string();
}

// An absolute path without repeated and trailing slashes, as the kernel
// shows mount points.
std::string WithoutExtraSlashes(const std::string& path) {
  std::string out;
  for (const char c : path)
    if (c != '/' || out.empty() || out.back() != '/') out += c;
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// `folder` without its trailing "/", so that a file under the folder's name
// is seen as such instead of as a missing folder.
std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// A mount point as mountinfo writes it, its blanks, tabs, newlines and
// backslashes given as "\ooo", decoded.
std::string MountInfoPath(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

}  // namespace

std::string ProgramFilePath(const std::string& name) {
  return (ProgramFilesFolder.empty() ? ExecutableFolder() : WithTrailingSlash(ProgramFilesFolder)) + name;
}

std::string DataFolderAbsence(const std::string& folder) {
  struct stat st {};
  const std::string shown = Utf8ToCp1251(folder);
  const std::string path = WithoutTrailingSlash(folder);
  if (::stat(path.c_str(), &st) != 0) return Utf8ToCp1251("Нет папки данных программы ") + shown;
  if (!S_ISDIR(st.st_mode)) return Utf8ToCp1251("Папка данных программы ") + shown + Utf8ToCp1251(" не является папкой");
  // The empty folder of a disk that is not mounted: whatever were written
  // there would lie on the file system beneath, beside the laboratory's data
  // on the disk. Said before the write check, which the folder beneath may
  // pass or fail by chance.
  if (UnmountedFstabMountPoint(path))
    return Utf8ToCp1251("Диск папки данных программы ") + shown + Utf8ToCp1251(" не смонтирован");
  return {};
}

std::string DataFolderProblem(const std::string& folder) {
  if (std::string absence = DataFolderAbsence(folder); !absence.empty()) return absence;
  // The effective ids decide, as they do for the files the run creates; a
  // read-only file system answers EROFS here as well.
  if (::faccessat(AT_FDCWD, WithoutTrailingSlash(folder).c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return Utf8ToCp1251("Нет записи в папку данных программы ") + Utf8ToCp1251(folder);
  return {};
}

bool UnmountedFstabMountPoint(const std::string& folder, const std::string& fstab, const std::string& mountinfo) {
  // fstab names its mount points as written, most of them real paths
  // already: only a name that differs and is not mounted is resolved, so
  // that no disk of another mount (a network one that may hang) is looked
  // at.
  std::vector<std::string> listed;
  if (FILE* table = ::setmntent(fstab.c_str(), "re")) {
    while (const struct mntent* entry = ::getmntent(table))
      if (entry->mnt_dir != nullptr && entry->mnt_dir[0] == '/') listed.push_back(WithoutExtraSlashes(entry->mnt_dir));
    ::endmntent(table);
  }
  if (listed.empty()) return false;
  const std::string real = RealPath(folder);
  if (real.empty()) return false;
  std::ifstream in(mountinfo);
  if (!in) return false;
  std::set<std::string> mounted;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    if (fields >> id >> parent >> device >> root >> point) mounted.insert(MountInfoPath(point));
  }
  if (mounted.empty() || mounted.count(real) != 0) return false;
  for (const std::string& point : listed) {
    if (point == real) return true;
    if (mounted.count(point) == 0 && RealPath(point) == real) return true;
  }
  return false;
}

std::string DataFolderGroupHint(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_IWGRP) == 0) return {};
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return {};
  // The folder of a disk not mounted is refused for that, whatever its group.
  if (UnmountedFstabMountPoint(folder)) return {};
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
