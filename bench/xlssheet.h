// The archive-sized sheet of the workbook benchmarks: 30,000 rows of a
// date-time and 30 value cells (numbers, with " -" texts where a value is
// missing). The values alone, so that the floor programs, which do not use
// the workbook layer, write the same cells.
#pragma once

namespace vestra::bench {

constexpr int kSheetRows = 30000;
constexpr int kSheetValueColumns = 30;

inline double SheetDate(int row) { return 45000.0 + row / 24.0; }
// True where the value of (row, column) is missing: the cell shows " -".
inline bool SheetDash(int row, int column) { return (row + column) % 17 == 0; }
inline double SheetValue(int row, int column) { return 0.001 * ((row * 31 + column * 7) % 100000); }

}  // namespace vestra::bench
