// Paths of received chromatograms as the reports show them: the folder part
// (with its trailing separator) and the file name, split at the last "\" or
// "/" (stored paths keep the Windows form; tests use Linux paths).
#pragma once

#include <QString>
#include <algorithm>

namespace vestra::report {

inline QString PathFolder(const QString& path) {
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
  return path.left(cut + 1);
}

inline QString PathFileName(const QString& path) { return path.mid(PathFolder(path).size()); }

}  // namespace vestra::report
