// Layouts of the six result lists of the main window by method: how many
// columns an item draws, the header caption of each section (one or two
// lines, or blank), its width and the rows of ResultFlags that mark its cells.
// The tables are data (resultlayout.cpp); the window draws every list with one
// delegate over them.
#pragma once

#include <array>
#include <string>

#include "engine/shellport.h"

namespace vestra {

constexpr int kMaxResultColumns = 9;
constexpr int kNoFlagRow = -1;

struct ResultColumn {
  const char* line1 = "";       // UTF-8; empty = the section is drawn empty
  const char* line2 = nullptr;  // second line, or null for a one-line caption
  int width = 0;                // in units of the width of "н" (pixels for the stability list); 0 hides
  int flagRows[2] = {kNoFlagRow, kNoFlagRow};  // rows of ResultFlags marking this column
  int minPixels = 0;            // the narrowest the column may be made, in pixels
};

struct ResultListLayout {
  int sections = 0;    // header sections of the list
  int columns = 0;     // fields an item draws
  bool pixelWidths = false;
  std::array<ResultColumn, kMaxResultColumns> column{};
};

// The layout of `list` for method 0..9 (a method outside gives method 0's).
const ResultListLayout& ResultLayout(ResultList list, int method);

// The width in pixels of section `column`: its width in units of `unit`
// pixels (or in pixels), at least its minimum and `captionNeed`, the width
// its caption's longest line needs; 0 for a hidden section.
int ResultColumnPixels(const ResultListLayout& layout, int column, int unit, int captionNeed);
// The width a section keeps when the operator drags it to `requested`
// pixels: never below its minimum.
int ResizedColumnPixels(const ResultListLayout& layout, int column, int requested);

// The caption of a column as one text, its lines joined by "\n".
std::string ColumnCaptionText(const ResultColumn& column);

// True when cell `column` of item `item` is marked: one of the column's flag
// rows has flag `item` set in `flags`.
bool ResultCellFlagged(const ResultListLayout& layout, int column, int item,
                       const uint8_t (&flags)[kResultFlagRows][kResultFlagLines]);

}  // namespace vestra
