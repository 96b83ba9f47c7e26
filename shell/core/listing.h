// The chromatogram listing of the main window's tabs: which files of a folder
// a tab shows for the current method, the columns of each item, and the
// selection restored from the settings. Also the program's working folders
// and the check of a folder chosen by the operator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vestra {

// The extension rule: the text from the last dot of the name contains
// ".chr" or ".CHR" (letter case as written: ".Chr" is not taken).
bool ChromExtensionTaken(std::string_view name);

// The tab filter (ChromTab, method 0..9) on a file's calibration flags.
bool ChromTabTakes(int tab, int method, bool grad, bool firstGrad);

// One listed chromatogram. `name` is the file name as it is on disk (UTF-8);
// the other columns are Windows-1251, each up to its first zero byte within
// its field, with line breaks of the place and sample shown as blanks.
struct ChromListItem {
  std::string name;
  std::string date;
  std::string time;
  std::string place;
  std::string sample;
  uint8_t model = 0;   // chromatograph model code of the header
};

enum class ChromReadResult { NotListed = 0, OldVersion = 1, Listed = 2 };

// Reads one file's header as the listing does: a regular file that can be
// opened for reading and writing, at least 1000 bytes, "Corvanix V" in its
// signature, format version 14 or later (an earlier one is OldVersion), the
// header of iHeaderSize bytes (unsigned, at most 12,188) present, both
// reserved bytes 0, and taken by the tab's filter.
ChromReadResult ReadChromListItem(const std::string& path, int tab, int method, ChromListItem& item);
// The same for a name (or path) relative to the open folder `dirFd`.
ChromReadResult ReadChromListItemAt(int dirFd, const std::string& path, int tab, int method, ChromListItem& item);

struct ChromListing {
  bool folderExists = false;
  bool oldVersion = false;           // a file of an old format version was met
  std::vector<ChromListItem> items;  // in the order of their names (Windows-1251, case-folded)
  std::vector<int> selected;         // restored selection (item indexes, ascending)
};

// Lists `folder` for `tab`: every entry whose extension is taken and whose
// name can be written in Windows-1251 (a record must be able to name it),
// in the order of the names; the selection restored from the saved count
// (clamped to 0..10) and indexes (those outside the list ignored).
ChromListing ListChromFolder(const std::string& folder, int tab, int method, int32_t savedCount,
                             const int32_t* savedIndexes);

// A folder read once for every tab that shows it: each file's header read
// as the listing reads it, before the tab's filter.
struct ChromFolderScan {
  struct File {
    // Listed (before the tab's filter) or OldVersion; files that no tab
    // lists are left out.
    ChromReadResult state = ChromReadResult::NotListed;
    bool grad = false, firstGrad = false;
    ChromListItem item;
  };
  bool folderExists = false;
  std::vector<File> files;  // in the order of their names
};
ChromFolderScan ScanChromFolder(const std::string& folder);
// ListChromFolder on a folder already read.
ChromListing ListScannedFolder(const ChromFolderScan& scan, int tab, int method, int32_t savedCount,
                               const int32_t* savedIndexes);

// The program's working folders under `exeFolder` (ending in "/"): reports,
// journals, archives and "Print", and per instrument 1..instrumentCount its
// report, journal and archive folder. A window started for an instrument
// beyond the count gets none of its own here: the journal and the archive
// make theirs when they write, and the save dialog opens at the nearest
// existing folder. Folders that exist are kept; a folder that cannot be made
// is passed over.
void CreateProgramFolders(const std::string& exeFolder, int instrumentCount);

// Where a folder or file dialog opens for the pre-selected folder `wanted`:
// `wanted` itself when it exists, else the nearest existing folder on the way
// up to it, and `programFolder` at worst (also for a folder outside it whose
// only existing parent is the root). Nothing is created.
std::string NearestExistingFolder(const std::string& wanted, const std::string& programFolder);

// The Windows-1251 form of a folder chosen by the operator, for a 260-byte
// settings field: false when a character has no Windows-1251 byte or the form
// exceeds 259 bytes (the folder is then refused, never stored cut short).
bool ChosenFolderText(const std::string& utf8Folder, std::string& cp1251);

// The chromatogram list's column widths in a list `available` pixels wide:
// the width the columns leave free is shared among them, each growing
// towards its maximum in proportion to the room it has left; in a list no
// wider than the columns they keep `widths`.
std::vector<int> ShareColumnWidths(const std::vector<int>& widths, const std::vector<int>& maxima, int available);

// A stored folder text (Windows-1251) joined with a file name on disk.
std::string ChromFilePath(const std::string& folderOnDisk, const std::string& name);

}  // namespace vestra
