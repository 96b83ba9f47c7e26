// Rules on the stored paths of chromatograms and files. A stored path keeps
// the system's form: its folder ends at the last "\" or "/" (nothing else
// separates, so a name such as "Анализ 10:20.chr" keeps its colon), and
// every extension rule looks at the file-name part only, never at a dot or
// ".chr" of a folder.
#pragma once

#include <string>
#include <string_view>

namespace vestra {

// Folder of a stored path, up to and including its last '\' or '/'; empty
// when there is none.
std::string FolderOfPath(std::string_view path);
// The file name of a stored path, without its folder.
std::string FileNameOfPath(std::string_view path);

// The path as results store it: when the file name's extension (dot
// included) is longer than four characters, its last character is dropped
// ("x.chr3" -> "x.chr"); every other path is returned as it is.
std::string ChrResultName(std::string_view path);

// `path` with everything from the first `what` inside its file-name part
// replaced by `with`; unchanged when the file name does not contain `what`.
std::string ReplaceInNameFrom(std::string_view path, std::string_view what, std::string_view with);

// A stored parallel name as the system compares and looks it up: from its
// first ".chr3" on, the file name reads ".chr".
inline std::string ChrNameOfParallel(std::string_view path) { return ReplaceInNameFrom(path, ".chr3", ".chr"); }

}  // namespace vestra
