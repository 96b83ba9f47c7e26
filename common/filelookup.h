// The one case-insensitive file look-up of the system. The archive files
// were named on a file system that ignores letter case; here every part of
// such a path is matched against the folder's entries without regard to case
// (the Windows-1251 folding of cp1251.h, Cyrillic included), so "март",
// "МАРТ", "Work" and "work" name the same folder or file.
#pragma once

#include <string>

namespace vestra {

// `path` (UTF-8, parts separated by "/" or "\") with every part that exists
// on disk under some letter case replaced by its spelling on disk; the parts
// from the first one that exists under no letter case are kept as given. An
// exact spelling is preferred; among several others the first in byte order
// is taken. Symbolic links are not followed when parts are matched.
std::string ResolvePathNoCase(const std::string& path);

// The spelling on disk of an existing file or folder, or "" when `path`
// exists under no letter case.
std::string FindPathNoCase(const std::string& path);

// True when a regular file (not a link) exists at `path` under some letter case.
bool FileExistsNoCase(const std::string& path);

// Creates the folders of `path` that exist under no letter case (what the
// umask leaves of 0777, in a folder its group may write the group's bits
// whatever the umask: MakeFolder, so that a laboratory's accounts of one
// group share them); false when one could not be made or a part is no folder.
bool CreateFoldersNoCase(const std::string& path);

}  // namespace vestra
