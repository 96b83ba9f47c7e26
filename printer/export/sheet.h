// The sheet export of prepared pages (export format 4): every page, one
// below the other, on one sheet of an Excel 97 workbook. The edges of the
// objects become the sheet's grid: edges closer than the inaccuracy (2
// report units) are one grid line, so a page stays well within the 256
// columns of the format. An object takes the cell at its top left corner;
// one that spans several cells is merged over them. Column widths and row
// heights follow the grid (row-height scale 1.0); the sheet's page set-up is
// fitted to the pages' paper and orientation.
#pragma once

#include <QString>

#include "printer/report/prepared.h"
#include "printer/xls/workbook.h"

namespace vestra::report {

struct SheetExportSettings {
  double inaccuracy = 2.0;       // report units: closer edges are one grid line
  double rowHeightScale = 1.0;
};

// Lays the prepared pages out on one sheet of `book` (which is cleared). False
// with a message when the grid would exceed the format's rows or columns.
bool BuildSheetExport(const PreparedReport& report, const SheetExportSettings& settings, xls::Workbook& book,
                      QString* error);

// Builds the sheet and writes the workbook to `file` through a temporary
// file in its folder. False with a message naming the file when it cannot be
// written.
bool ExportSheet(const PreparedReport& report, const QString& file, QString* error);

}  // namespace vestra::report
