// The workbook model: cells written in any order are found where they were
// written, rows and cells stay ordered for the writer, texts are kept once,
// and a copy of a workbook keeps its own texts.
#include <gtest/gtest.h>

#include <string>

#include "printer/xls/workbook.h"

namespace {

using namespace vestra::xls;

// Rows 40, 37, …, 1 and the odd columns 9 down to 1 are written in falling order, so the sheet has
// to insert each new cell ahead of those it already holds.
TEST(XlsModel, CellsWrittenInAnyOrderAreFoundAndKeptInOrder) {
  Sheet s;
  // Rows and columns from the far end back, some overwritten.
  for (int r = 40; r >= 0; r -= 3)
    for (int c = 9; c >= 0; c -= 2) s.SetNumber(r, c, r * 100 + c);
  s.SetText(7, 5, "текст");
  // Writing the same cell again replaces both its text and its format rather than adding a second
  // cell.
  s.SetText(7, 5, "другой", 3);
  s.SetBlank(40, 9, 2);
  // A format set on a cell that was never written makes it a blank carrying that format.
  s.SetFormat(100, 200, 4);
  s.SetNumber(-1, 0, 1);  // beyond the sheet: kept, the writer refuses it

  for (int r = 40; r >= 0; r -= 3) {
    for (int c = 9; c >= 0; c -= 2) {
      const Cell* cell = s.Find(r, c);
      ASSERT_NE(cell, nullptr) << r << "," << c;
      EXPECT_EQ(cell->column, c);
      if (r == 7 && c == 5) continue;  // a text now
      if (r == 40 && c == 9) {
        EXPECT_EQ(cell->kind, CellKind::Blank);
        EXPECT_EQ(cell->format, 2);
      } else {
        EXPECT_EQ(cell->number, r * 100 + c) << r << "," << c;
      }
    }
    // Column 2 is even, so the loops never wrote it.
    EXPECT_EQ(s.Find(r, 2), nullptr) << r;
  }
  // Row 2 falls between the rows written (4 and 1), so nothing is there.
  EXPECT_EQ(s.Find(2, 1), nullptr);
  ASSERT_NE(s.Find(7, 5), nullptr);
  EXPECT_EQ(s.Find(7, 5)->kind, CellKind::Text);
  EXPECT_EQ(s.Find(7, 5)->format, 3);
  EXPECT_EQ(s.Text(*s.Find(7, 5)), "другой");
  // Cell (1, 1) holds the number 101.
  EXPECT_EQ(s.Text(*s.Find(1, 1)), "") << "a number has no text";
  EXPECT_EQ(s.Find(100, 200)->kind, CellKind::Blank);
  EXPECT_EQ(s.Find(100, 200)->format, 4);
  // Row -1 is kept but does not lower or raise these bounds: 100 and 200 come from the SetFormat
  // cell.
  EXPECT_EQ(s.LastRow(), 100);
  EXPECT_EQ(s.LastColumn(), 200);

  // Starting at -2 lets the row -1, stored first, pass the strictly-increasing check.
  int lastRow = -2;
  for (const Row& row : s.rows) {
    EXPECT_GT(row.index, lastRow);
    lastRow = row.index;
    int lastColumn = -1;
    for (const Cell& cell : row.cells) {
      EXPECT_GT(cell.column, lastColumn) << "row " << row.index;
      lastColumn = cell.column;
    }
  }
}

TEST(XlsModel, TextsAreKeptOnceAndCutToTheCellLimit) {
  Workbook book;
  book.AddSheet("Второй");
  Sheet& a = book.sheets[0];
  Sheet& b = book.sheets[1];
  for (int r = 0; r < 1000; ++r) a.SetText(r, 0, r % 2 ? " -" : "нет данных");
  b.SetText(0, 0, " -");
  b.SetText(1, 0, std::string(40000, 'x'));
  // The 1000 writes alternate two texts, so the table grows by only two entries, not a thousand.
  const std::size_t texts = a.Strings().Size();
  EXPECT_EQ(&a.Strings(), &b.Strings()) << "one table for the workbook";
  EXPECT_EQ(texts, 4u) << "the empty text, two short ones and the cut long one";
  // Equal texts on different sheets point at the same entry of the shared table.
  EXPECT_EQ(a.Find(1, 0)->text, b.Find(0, 0)->text);
  EXPECT_EQ(b.Text(*b.Find(1, 0)).size(), static_cast<std::size_t>(kMaxTextLength));
}

TEST(XlsModel, ACopyOfAWorkbookKeepsItsOwnTexts) {
  Workbook book;
  book.sheets[0].SetText(0, 0, "первый");
  // The copy's sheets share one table among themselves, separate from the original's, so later
  // texts on either side stay apart.
  Workbook copy = book;
  copy.sheets[0].SetText(0, 1, "только в копии");
  copy.AddSheet("Ещё").SetText(0, 0, "новый лист");
  book.sheets[0].SetText(1, 0, "только в книге");
  EXPECT_EQ(copy.sheets[0].Text(*copy.sheets[0].Find(0, 0)), "первый");
  EXPECT_EQ(copy.sheets[0].Text(*copy.sheets[0].Find(0, 1)), "только в копии");
  EXPECT_EQ(copy.sheets[1].Text(*copy.sheets[1].Find(0, 0)), "новый лист");
  EXPECT_EQ(&copy.sheets[0].Strings(), &copy.sheets[1].Strings());
  EXPECT_NE(&copy.sheets[0].Strings(), &book.sheets[0].Strings());
  EXPECT_EQ(book.sheets[0].Text(*book.sheets[0].Find(1, 0)), "только в книге");
  EXPECT_EQ(book.sheets[0].Find(0, 1), nullptr);

  Workbook assigned;
  assigned = copy;
  EXPECT_EQ(assigned.sheets[1].Text(*assigned.sheets[1].Find(0, 0)), "новый лист");
  EXPECT_EQ(&assigned.sheets[0].Strings(), &assigned.sheets[1].Strings());
  // Clear leaves one empty sheet that still accepts new texts.
  book.Clear();
  EXPECT_EQ(book.sheets.size(), 1u);
  EXPECT_EQ(book.sheets[0].LastRow(), -1);
  book.sheets[0].SetText(0, 0, "снова");
  EXPECT_EQ(book.sheets[0].Text(*book.sheets[0].Find(0, 0)), "снова");
}

}  // namespace
