// Reading the journal files a run wrote: each line decoded, its text in UTF-8.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "shell/core/journal.h"

namespace testsupport {

// The entries of the whole lines of one day file, in order (as every reader
// of the journal, a torn or empty line is passed over); none when the file
// is missing.
inline std::vector<vestra::TChromEvent> ReadJournalFile(const std::string& path) {
  std::vector<vestra::TChromEvent> events;
  vestra::ReadLogFile(path, events);
  for (vestra::TChromEvent& e : events) e.Text = vestra::Cp1251ToUtf8(e.Text);
  return events;
}

// The entries of every day file below `root` (every instrument), file after
// file; none when `root` is missing.
inline std::vector<vestra::TChromEvent> ReadJournalFolder(const std::string& root) {
  std::vector<vestra::TChromEvent> events;
  if (!std::filesystem::exists(root)) return events;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    for (vestra::TChromEvent& ev : ReadJournalFile(e.path().string())) events.push_back(std::move(ev));
  }
  return events;
}

}  // namespace testsupport
