// Row heights that wrapped texts need. Spreadsheet programs do not grow a
// row whose height the file gives, so a wrapped text must find its lines
// in the height that the file sets. The widths come from the metrics of
// Arial (Liberation Sans has the same advance widths), the font every
// workbook of the system names; other names are measured as Arial too.
#pragma once

#include <string_view>

#include "printer/xls/workbook.h"

namespace vestra::xls {

// Width of `utf8` in points when set in `font` (characters without a known
// width count as a wide capital).
double TextWidthPoints(std::string_view utf8, const Font& font);

// Lines that `utf8` takes in a cell `widthPoints` wide with wrapping on:
// breaks at its line breaks and between words; a word wider than the cell
// is broken where it reaches the edge, as spreadsheet programs do.
int WrappedLineCount(std::string_view utf8, const Font& font, double widthPoints);

// Height in twips of a row that shows `lines` lines of a font of
// `fontTwips`; one line of Arial 10 gives the default 255.
int RowHeightForLines(int lines, int fontTwips);

// Usable width in points of a cell spanning columns `first` to `last`.
double CellWidthPoints(const Sheet& sheet, int first, int last);

// Raises the height of every row of `sheet` whose wrapped text cells need
// more lines than the row shows. A cell merged over several rows grows the
// last of them by what the rows together lack. Heights are never lowered.
void FitWrappedRows(const Workbook& book, Sheet& sheet);

}  // namespace vestra::xls
