// xlrd's view of a protocol workbook as a lookup: cell (sheet, row, column)
// -> "type value", its style, merges, row heights.
#pragma once

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "readers.h"

namespace xlstest {

// Turns the line dump of XlrdDump into lookup tables: Load reads the first word of each line and
// fills sheets, cells, styles, merges or heights, and ignores lines of any other kind. Cells and
// styles are keyed by (sheet, row, column) and keep the rest of the line as one string. Merged
// takes corners as (r1, c1, r2, c2) but looks them up in the stored (r1, r2, c1, c2) order. Load
// must run before any query; a second Load appends sheets and overwrites the other keys.
struct ProtocolView {
  std::vector<std::string> sheets;
  std::map<std::tuple<int, int, int>, std::string> cells, styles;
  std::set<std::tuple<int, int, int, int, int>> merges;  // sheet, r1, r2, c1, c2
  std::map<std::pair<int, int>, int> heights;

  bool Load(const std::string& path, std::string* failure) {
    std::vector<std::string> lines;
    if (!XlrdDump({path}, lines, failure)) return false;
    for (const std::string& l : lines) {
      std::istringstream in(l);
      std::string kind;
      in >> kind;
      int s = 0, a = 0, b = 0, c = 0, d = 0;
      if (kind == "sheet") {
        in >> s;
        // The name is everything after the second space: the search starts past "sheet " (six
        // characters) and so finds the space after the index, e.g. "sheet 1 Sheet3" gives
        // "Sheet3", spaces inside the name kept.
        sheets.push_back(l.substr(l.find(' ', 6) + 1));
      } else if (kind == "cell" || kind == "style") {
        in >> s >> a >> b;
        std::size_t at = 0;
        // Skips the kind and the three numbers, so the stored text is the whole "type value" tail,
        // e.g. "cell 0 4 3 number 12.34" stores "number 12.34".
        for (int k = 0; k < 4; ++k) at = l.find(' ', at) + 1;
        (kind == "cell" ? cells : styles)[{s, a, b}] = l.substr(at);
      } else if (kind == "merge") {
        in >> s >> a >> b >> c >> d;
        merges.insert({s, a, b, c, d});
      } else if (kind == "rowheight") {
        in >> s >> a >> b;
        heights[{s, a}] = b;
      }
    }
    return true;
  }
  std::string Cell(int sheet, int row, int col) const {
    const auto it = cells.find({sheet, row, col});
    return it == cells.end() ? "<none>" : it->second;
  }
  std::string Style(int sheet, int row, int col) const {
    const auto it = styles.find({sheet, row, col});
    return it == styles.end() ? "<none>" : it->second;
  }
  bool Merged(int sheet, int r1, int c1, int r2, int c2) const { return merges.count({sheet, r1, r2, c1, c2}) > 0; }
  bool RowEmpty(int sheet, int row) const {
    for (const auto& [key, v] : cells)
      if (std::get<0>(key) == sheet && std::get<1>(key) == row && v != "text " && v.rfind("blank", 0) != 0)
        return false;
    return true;
  }
  int LastRow(int sheet) const {
    int last = -1;
    for (const auto& [key, v] : cells)
      if (std::get<0>(key) == sheet) last = std::max(last, std::get<1>(key));
    // Stays -1 when the sheet has no cells at all.
    return last;
  }
};

// Styles as the dump writes them.
inline const std::string kTitle = "bold=1 italic=0 colour=32767 height=200 h=1 v=2 wrap=0 format=General";
inline const std::string kTitleCentre = "bold=1 italic=0 colour=32767 height=200 h=2 v=1 wrap=1 format=General";
inline const std::string kBig = "bold=1 italic=0 colour=32767 height=240 h=1 v=2 wrap=0 format=General";
inline const std::string kValue = "bold=0 italic=0 colour=32767 height=180 h=3 v=2 wrap=1 format=General";
inline const std::string kRed = "bold=1 italic=1 colour=10 height=200 h=3 v=2 wrap=0 format=General";
inline const std::string kRedText = "bold=0 italic=0 colour=10 height=200 h=0 v=2 wrap=1 format=General";
inline const std::string kText = "bold=0 italic=0 colour=32767 height=200 h=0 v=2 wrap=1 format=General";

}  // namespace xlstest
