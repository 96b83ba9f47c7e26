/*
 * Splits stored paths at their last backslash or slash. NameStart finds where the file name
 * begins, and every other function here builds on it, so no rule looks into the folder part.
 */
#include "engine/pathnames.h"

namespace vestra {

namespace {

std::size_t NameStart(std::string_view path) {
  const std::size_t sep = path.find_last_of("\\/");
  return sep == std::string_view::npos ? 0 : sep + 1;
}

}  // namespace

std::string FolderOfPath(std::string_view path) { return std::string(path.substr(0, NameStart(path))); }

std::string FileNameOfPath(std::string_view path) { return std::string(path.substr(NameStart(path))); }

std::string ChrResultName(std::string_view path) {
  const std::size_t dot = path.find_last_of('.');
  // The length is counted from the last dot to the end: "x.chr3" gives 6 - 1 = 5, which is more
  // than 4, so the result is "x.chr". "x.chr" gives 4 and is kept.
  if (dot == std::string_view::npos || dot < NameStart(path) || path.size() - dot <= 4) return std::string(path);
  return std::string(path.substr(0, path.size() - 1));
}

std::string ReplaceInNameFrom(std::string_view path, std::string_view what, std::string_view with) {
  const std::size_t at = path.find(what, NameStart(path));
  if (at == std::string_view::npos) return std::string(path);
  // Everything after `what` is dropped too: "a.chr3.bak" with ".chr3" and ".chr" gives "a.chr".
  return std::string(path.substr(0, at)) + std::string(with);
}

}  // namespace vestra
