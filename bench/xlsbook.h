// The archive-sized sheet (xlssheet.h) filled with the workbook layer.
#pragma once

#include "bench/xlssheet.h"
#include "printer/xls/workbook.h"

namespace vestra::bench {

// Fills sheets[0], so the book must already hold a sheet; the cells come from xlssheet.h, the same
// values the floor programs write.
inline void FillArchiveBook(xls::Workbook& book) {
  using namespace vestra::xls;
  const int date = book.AddFormat(CellFormat{0, HAlign::Left, VAlign::Bottom, false, "dd.mm.yyyy hh:mm"});
  const int value = book.AddFormat(CellFormat{0, HAlign::Right, VAlign::Bottom, true});
  Sheet& s = book.sheets[0];
  s.name = "Архив";
  // Column 0 holds the date-times and is wider; columns 1 to 30 hold the values.
  for (int c = 0; c <= kSheetValueColumns; ++c) s.SetColumnWidth(c, c == 0 ? 16 : 10);
  for (int r = 0; r < kSheetRows; ++r) {
    s.SetNumber(r, 0, SheetDate(r), date);
    for (int c = 1; c <= kSheetValueColumns; ++c) {
      // Where (row + column) % 17 == 0, for example row 16 and column 1, the cell is the text " -"
      // in the value format instead of a number.
      if (SheetDash(r, c)) s.SetText(r, c, " -", value);
      else s.SetNumber(r, c, SheetValue(r, c), value);
    }
  }
}

}  // namespace vestra::bench
