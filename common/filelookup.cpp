/*
 * Resolves paths against the disk without regard to letter case, one path part at a time. Resolve
 * splits the path with Parts, keeps each part that exists as spelled and otherwise asks MatchEntry
 * for a case-insensitive match among the folder's entries. The public functions accept a partly
 * resolved path, require every part to exist, or create the folders still missing.
 */
#include "common/filelookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "common/cp1251.h"
#include "common/newfilemode.h"

namespace vestra {

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat, so a link exists as itself, even when it points nowhere.
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` named `part` without regard to case; "" when none.
std::string MatchEntry(const std::string& folder, const std::string& part) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return {};
  // Names on disk are UTF-8; both sides are converted to Windows-1251 before folding.
  const std::string wanted = Utf8ToCp1251(part);
  std::vector<std::string> found;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string cp;
    if (!Utf8ToCp1251Strict(name, cp)) continue;  // no Windows-1251 spelling: exact match only
    if (Cp1251EqualNoCase(cp, wanted)) found.push_back(name);
  }
  ::closedir(dir);
  if (found.empty()) return {};
  // Several entries may differ only in case; the least in byte order is taken so the result does
  // not depend on readdir's order.
  return *std::min_element(found.begin(), found.end());
}

// Splits at "/" and "\"; the leading "/" of an absolute path is kept apart.
std::vector<std::string> Parts(const std::string& path, bool& absolute) {
  // Empty parts are dropped: "a//b\" gives "a" and "b".
  absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

// Resolved path and whether every part exists.
std::string Resolve(const std::string& path, bool& whole) {
  bool absolute = false;
  const std::vector<std::string> parts = Parts(path, absolute);
  std::string done = absolute ? "/" : "";
  whole = true;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string next = done + part;
    // Once a part is found under no spelling, matching stops and the remaining parts are appended
    // as given; "." and ".." are never matched.
    if (whole && part != "." && part != ".." && !Exists(next)) {
      const std::string match = MatchEntry(done, part);
      if (match.empty())
        whole = false;
      else
        next = done + match;
    }
    done = next;
    // The separator goes after every part but the last, so a trailing separator is dropped and
    // each "\" becomes "/".
    if (i + 1 < parts.size()) done += '/';
  }
  return done;
}

}  // namespace

std::string ResolvePathNoCase(const std::string& path) {
  bool whole = false;
  return Resolve(path, whole);
}

std::string FindPathNoCase(const std::string& path) {
  bool whole = false;
  std::string resolved = Resolve(path, whole);
  return whole ? resolved : std::string();
}

bool FileExistsNoCase(const std::string& path) {
  const std::string found = FindPathNoCase(path);
  struct stat st {};
  return !found.empty() && ::lstat(found.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CreateFoldersNoCase(const std::string& path) {
  const std::string resolved = ResolvePathNoCase(path);
  std::string done;
  for (std::size_t i = 0; i <= resolved.size(); ++i) {
    // Visits each prefix ending before a "/" and then the whole path; the empty prefix before the
    // leading "/" of an absolute path is skipped.
    if (i < resolved.size() && resolved[i] != '/') continue;
    done = resolved.substr(0, i);
    if (done.empty()) continue;
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder.
    if (::stat(done.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;
      continue;
    }
    // A folder that appears between stat and MakeFolder (EEXIST) is not a failure.
    if (MakeFolder(done) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace vestra
