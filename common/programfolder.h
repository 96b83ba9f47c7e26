// Where the programs find their data folder (settings, journals, archives,
// reports) and the folders under it. Every program of the system finds it
// the same way.
#pragma once

#include <string>

namespace vestra {

// Folders under the program folder.
inline constexpr char kFolderReports[] = "Reports_Vestra";
inline constexpr char kFolderJournals[] = "Journals_Vestra";
inline constexpr char kFolderArchives[] = "Archives_Vestra";
inline constexpr char kFolderPrint[] = "Print";
inline constexpr char kFolderSound[] = "Sound";

// The folder that ExeFolder takes at start: $VESTRA_HOME when set and not
// empty, else DefaultDataFolder for the running executable's folder; always
// ends in "/".
std::string ProgramFolder();

// The data folder of a program in `exeFolder` (with its trailing "/") run
// without VESTRA_HOME: the package's data folder (/var/lib/corvanix-vestra/)
// for the package's program folder (/usr/lib/corvanix-vestra/), which the
// operators cannot write; `exeFolder` itself otherwise (a build tree, an
// install under another prefix).
std::string DefaultDataFolder(const std::string& exeFolder);

// The real folder of the running executable (/proc/self/exe, links
// resolved), with its trailing "/"; "./" when it cannot be read.
std::string ExecutableFolder();

}  // namespace vestra
