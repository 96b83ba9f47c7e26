// Reading the journal files a run wrote: each line decoded, its text in UTF-8.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "shell/core/journal.h"

namespace testsupport {

// The entries of one day file, in order; none when the file is missing.
inline std::vector<vestra::TChromEvent> ReadJournalFile(const std::string& path) {
  std::vector<vestra::TChromEvent> events;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    vestra::TChromEvent e;
    vestra::GetDecodedEvent(line, e);
    e.Text = vestra::Cp1251ToUtf8(e.Text);
    events.push_back(e);
  }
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
