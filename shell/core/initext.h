// Reading the program's ini files as Windows editors save them.
#pragma once

#include <algorithm>
#include <istream>

namespace vestra {

// Passes over the UTF-8 byte order mark that Windows Notepad puts at the
// start of a file it saves as UTF-8, so that the first line reads as it
// would without it. A stream without the mark is left at its start.
inline void SkipByteOrderMark(std::istream& in) {
  static constexpr char kMark[] = {'\xEF', '\xBB', '\xBF'};
  char head[sizeof kMark] = {};
  in.read(head, sizeof head);
  if (in.gcount() == sizeof head && std::equal(head, head + sizeof head, kMark)) return;
  in.clear();
  in.seekg(0);
}

}  // namespace vestra
