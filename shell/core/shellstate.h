// Shell-only globals and constants of the main program (those that the
// engine reads as well live in engine/shellglobals.h).
#pragma once

#include <cstdint>
#include <string>

#include "common/builddate.h"
#include "common/programfolder.h"

namespace vestra {

// The program folder with its trailing "/": the executable's folder, or the
// folder named by the environment variable VESTRA_HOME. It holds the data
// (settings, synonyms, staff, journals, archives, reports, chromatogram
// folders), never the programs: see ProgramFilePath.
extern std::string ExeFolder;
// Where the programs, libraries and help file are looked up, with its
// trailing "/". Empty (every real run): the folder of the running
// executable. Tests point it at a folder of their own.
extern std::string ProgramFilesFolder;
// Number of instruments served, 1 to 8 (default 1).
extern int32_t InstrumentCount;
// Index of the logged-in operator; -1 = nobody.
extern int32_t CurrentOperator;

// Version texts (Windows-1251): "версия " and the build date with "г"
// ("24.07.2023г").
inline constexpr char VersionWord[] = "\xE2\xE5\xF0\xF1\xE8\xFF ";
inline constexpr char BuildDateText[] = VESTRA_BUILD_DATE "\xE3";

// Why the data folder `folder` holds none of the laboratory's data, in
// Windows-1251: it does not exist, is not a folder, or is a mount point of
// /etc/fstab with no disk mounted on it (UnmountedFstabMountPoint). Empty
// when it is there.
std::string DataFolderAbsence(const std::string& folder);

// Why the data folder `folder` cannot serve a run, in Windows-1251: it is
// away (DataFolderAbsence), or this process may not create files in it.
// Empty when it can.
std::string DataFolderProblem(const std::string& folder);

// Whether the existing folder `folder` is a mount point that the file
// system table `fstab` (/etc/fstab's form) names and on which nothing is
// mounted now, by the mount table `mountinfo` (/proc/self/mountinfo's
// form): what lies there then belongs to the file system beneath, not to
// the disk. Paths are compared with their links resolved. False whenever
// either table cannot be read.
bool UnmountedFstabMountPoint(const std::string& folder, const std::string& fstab = "/etc/fstab",
                              const std::string& mountinfo = "/proc/self/mountinfo");

// What the window adds to DataFolderProblem for a folder this account may
// not write (Windows-1251): the group that may write it, which the account
// has to join, and the command that adds it; empty when the folder is
// writable, missing, open to its owner only, or the mount point of a disk
// not mounted.
std::string DataFolderGroupHint(const std::string& folder);

// A program, library or help file of the system: `name` in
// ProgramFilesFolder, or beside the running executable. VESTRA_HOME never
// moves these.
std::string ProgramFilePath(const std::string& name);

}  // namespace vestra
