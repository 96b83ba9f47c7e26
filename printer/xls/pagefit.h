// Page set-up that prints a sheet's used columns across one page of A4.
#pragma once

#include <vector>

#include "printer/xls/workbook.h"

namespace vestra::xls {

// Printable width in points of A4 (595.3 x 841.9 pt) with the page's left
// and right margins, upright or turned.
double PrintableWidthPoints(const PageSetup& page, bool landscape);

// Width in points of the used columns of `sheet`: from column A to the last
// column that holds a cell or that a merged area reaches.
double UsedWidthPoints(const Sheet& sheet);

// Sets `sheet` to print on A4 scaled to one page across and as many pages
// down as its rows need; upright unless its used columns are wider than
// the upright page's printable width. Cells, rows and page breaks are left
// as they are.
void FitColumnsToPageWidth(Sheet& sheet);

// Points of the sheet (row heights as set) that one printed page holds, as
// its page set-up prints it on A4 (scaled to one page across when it fits
// to pages).
double PageHeightPoints(const Sheet& sheet);

// Height in points of rows `first` to `last`.
double RowsHeightPoints(const Sheet& sheet, int first, int last);

// The rows that begin the second and later printed pages of `sheet` as its
// page set-up prints it on A4 (scaled to one page across when it fits to
// pages, row heights as set), estimated the way spreadsheet programs break
// pages: a page holds the rows whose heights fill its printable height, and
// each of the sheet's page breaks begins a page; the rows of its print
// titles are repeated above the rest on later pages.
std::vector<int> EstimatedPageStarts(const Sheet& sheet);

}  // namespace vestra::xls
