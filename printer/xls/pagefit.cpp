/*
 * Estimates how a sheet prints on A4 and sets its page set-up to fit. Widths come from the column
 * widths in characters, and heights from the row heights in twips. FitColumnsToPageWidth picks the
 * orientation by comparing the used width with the upright printable width. PageHeightPoints turns
 * the page's printable height back into sheet points by the scale the set-up implies, and
 * EstimatedPageStarts fills that height row by row. Margins are taken in inches.
 */
#include "printer/xls/pagefit.h"

#include <algorithm>

namespace vestra::xls {

namespace {

// A4 in points (1/72 inch); landscape swaps the two.
constexpr double kA4WidthPoints = 595.28, kA4HeightPoints = 841.89;
constexpr int kPaperA4 = 9;

// A column of w characters of the default font (Arial 10, 7 pixels of "0"
// at 96 dpi) is w * 7 pixels wide, 0.75 points a pixel.
constexpr double kPointsPerCharacter = 7 * 0.75;

}  // namespace

double PrintableWidthPoints(const PageSetup& page, bool landscape) {
  const double paper = landscape ? kA4HeightPoints : kA4WidthPoints;
  // Margins are in inches: with 0.75 on each side, upright gives 595.28 - 1.5 * 72 = 487.28
  // points.
  return paper - (page.leftMargin + page.rightMargin) * 72.0;
}

double UsedWidthPoints(const Sheet& sheet) {
  int last = sheet.LastColumn();
  // A merged area that reaches past the last filled column widens the used width.
  for (const Range& m : sheet.merges) last = std::max(last, m.lastColumn);
  double characters = 0;
  for (int c = 0; c <= last; ++c) characters += sheet.ColumnWidth(c);
  return characters * kPointsPerCharacter;
}

void FitColumnsToPageWidth(Sheet& sheet) {
  PageSetup& page = sheet.page;
  page.paperSize = kPaperA4;
  // Example: 100 characters of columns are 525 points, more than 487.28 with 0.75-inch margins, so
  // the sheet turns landscape.
  page.landscape = UsedWidthPoints(sheet) > PrintableWidthPoints(page, false);
  page.fitToPage = true;
  // One page across and 0 pages down, which leaves the number of pages down unrestricted.
  page.fitWidth = 1;
  page.fitHeight = 0;
}

double PageHeightPoints(const Sheet& sheet) {
  const PageSetup& page = sheet.page;
  const double paperHeight = page.landscape ? kA4WidthPoints : kA4HeightPoints;
  // The set-up scale is a percentage, held to 10..400 here.
  double scale = std::clamp(page.scale, 10, 400) / 100.0;
  if (page.fitToPage) {
    const double used = UsedWidthPoints(sheet);
    // Fitting shrinks but never enlarges: 600 used points on 487.28 printable give a scale of
    // about 0.81, so a page holds about 1.23 times its printable height in sheet points.
    scale = used > 0 ? std::min(1.0, PrintableWidthPoints(page, page.landscape) / used) : 1.0;
  }
  // The lower bound keeps the division finite.
  return (paperHeight - (page.topMargin + page.bottomMargin) * 72.0) / std::max(scale, 0.01);
}

double RowsHeightPoints(const Sheet& sheet, int first, int last) {
  double height = 0;
  // Row heights are in twips, 20 to a point.
  for (int r = first; r <= last; ++r) height += sheet.RowHeight(r) / 20.0;
  return height;
}

std::vector<int> EstimatedPageStarts(const Sheet& sheet) {
  const PageSetup& page = sheet.page;
  const double pageHeight = PageHeightPoints(sheet);
  double titles = 0;
  if (page.titleFirstRow >= 0) titles = RowsHeightPoints(sheet, page.titleFirstRow, page.titleLastRow);
  std::vector<int> starts;
  double used = 0;
  const int last = sheet.LastRow();
  for (int r = 0; r <= last; ++r) {
    const double h = sheet.RowHeight(r) / 20.0;
    // A break at row 0 would start an empty first page, so it is not counted.
    const bool manual = r > 0 && std::find(sheet.pageBreaks.begin(), sheet.pageBreaks.end(), r) != sheet.pageBreaks.end();
    // The used > 0 test puts the first row of a page on that page even when it is taller than the
    // page, so such a row does not open page after page.
    if (manual || (used > 0 && used + h > pageHeight)) {
      starts.push_back(r);
      // A later page starts with the repeated title rows already taking their height, unless the
      // page begins within the title rows themselves.
      used = page.titleFirstRow >= 0 && r > page.titleLastRow ? titles : 0;
    }
    used += h;
  }
  return starts;
}

}  // namespace vestra::xls
