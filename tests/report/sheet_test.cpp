// The sheet export of prepared pages (export format 4): the grid made from
// the objects' edges, merges, and the reference-data report read back by
// python3-xlrd and LibreOffice.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "calclib/core/comptable.h"
#include "common/fixedtext.h"
#include "desktop/text.h"
#include "printer/export/sheet.h"
#include "printer/reports/referencereport.h"
#include "printer/xls/xlsfile.h"
#include "report/support.h"

using namespace vestra::report;
using namespace vestra::test;

namespace {

PItem TextAt(double x, double y, double w, double h, const QString& text) {
  PItem item;
  item.rect = QRectF(x, y, w, h);
  item.lines = text.split('\n');
  return item;
}

PreparedReport OnePage(std::vector<PItem> items) {
  PreparedReport r;
  r.pages.emplace_back();
  r.pages.front().items = std::move(items);
  return r;
}

// Python reading a workbook with xlrd: one line per cell "row,col=value",
// then "merge r0,r1,c0,c1" per merged area, then "size rows,cols".
QString ReadWithXlrd(const QString& file) {
  const QString script =
      "import sys, xlrd\n"
      "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
      "s = b.sheet_by_index(0)\n"
      "for r in range(s.nrows):\n"
      "  for c in range(s.ncols):\n"
      "    v = s.cell_value(r, c)\n"
      "    if v != '': print('%d,%d=%s' % (r, c, str(v).replace('\\n', '/')))\n"
      "for m in s.merged_cells: print('merge %d,%d,%d,%d' % m)\n"
      "print('size %d,%d' % (s.nrows, s.ncols))\n";
  return RunTool("/usr/bin/python3", {"-c", script, file});
}

}  // namespace

TEST(SheetExport, EdgesCloserThanTheInaccuracyAreOneGridLine) {
  struct Case {
    const char* name;
    std::vector<PItem> items;
    int columns;   // grid columns expected
    int rows;
    int merges;
  } cases[] = {
      // Two cells side by side whose shared edge differs by 1.5 units: two
      // columns, not three.
      {"near edges", {TextAt(10, 10, 100, 20, "А"), TextAt(111.5, 10, 50, 20, "Б")}, 2, 1, 0},
      // 2.5 units apart: a narrow column between them.
      {"edges apart", {TextAt(10, 10, 100, 20, "А"), TextAt(112.5, 10, 50, 20, "Б")}, 3, 1, 0},
      // A heading over two cells is merged across both columns.
      {"spanning heading",
       {TextAt(10, 10, 200, 20, "Заголовок"), TextAt(10, 30, 100, 20, "1"), TextAt(110, 30, 100, 20, "2")},
       2, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vestra::xls::Workbook book;
    QString error;
    ASSERT_TRUE(BuildSheetExport(OnePage(c.items), SheetExportSettings{}, book, &error)) << error.toStdString();
    const vestra::xls::Sheet& s = book.sheets.front();
    EXPECT_EQ(static_cast<int>(s.columnWidths.size()), c.columns);
    EXPECT_EQ(static_cast<int>(s.rowHeights.size()), c.rows);
    EXPECT_EQ(static_cast<int>(s.merges.size()), c.merges);
  }
}

TEST(SheetExport, AGridBeyondTheFormatIsRefusedAndNoFileIsLeft) {
  // 300 narrow cells side by side need more than 256 columns.
  std::vector<PItem> items;
  for (int i = 0; i < 300; ++i) items.push_back(TextAt(3.0 * i, 0, 3, 10, "x"));
  const QString file = TempDir() + "/wide.xls";
  QString error;
  EXPECT_FALSE(ExportSheet(OnePage(items), file, &error));
  EXPECT_TRUE(error.contains(file)) << error.toStdString();
  EXPECT_FALSE(QFile::exists(file));
}

TEST(SheetExport, CellsMergesAndSizesAsXlrdReadsThem) {
  const QString file = TempDir() + "/cells.xls";
  PItem wide = TextAt(10, 10, 200, 40, "Первая строка\nвторая строка");
  wide.bold = true;
  QString error;
  ASSERT_TRUE(ExportSheet(OnePage({wide, TextAt(10, 50, 100, 20, "1,5"), TextAt(110, 50, 100, 20, "Метан")}),
                          file, &error))
      << error.toStdString();
  const QString out = ReadWithXlrd(file);
  EXPECT_TRUE(out.contains("0,0=Первая строка/вторая строка")) << out.toStdString();
  EXPECT_TRUE(out.contains("1,0=1,5")) << out.toStdString();
  EXPECT_TRUE(out.contains("1,1=Метан")) << out.toStdString();
  EXPECT_TRUE(out.contains("merge 0,1,0,2")) << out.toStdString();
  EXPECT_TRUE(out.contains("size 2,2")) << out.toStdString();
}

// Frames of the report's objects are the cells' borders (on every edge
// cell of a merged area, for readers that draw each cell's own), and each
// report page begins a printed page, as xlrd reads them.
TEST(SheetExport, FramesAreBordersAndEachPageBeginsAPrintedPage) {
  PItem framed = TextAt(10, 10, 200, 20, "Рамка");
  framed.frame = 15;  // left, top, right, bottom
  PItem below = TextAt(10, 30, 100, 20, "Снизу");
  below.frame = 8;
  PItem box = TextAt(110, 30, 100, 40, "");  // a frame around nothing
  box.frame = 15;
  PreparedReport r = OnePage({framed, below, TextAt(110, 70, 100, 20, "Без рамки"), box});
  r.pages.emplace_back();
  r.pages.back().items = {TextAt(10, 10, 200, 20, "Вторая страница")};
  const QString file = TempDir() + "/frames.xls";
  QString error;
  ASSERT_TRUE(ExportSheet(r, file, &error)) << error.toStdString();
  const QString script =
      "import sys, xlrd\n"
      "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
      "s = b.sheet_by_index(0)\n"
      "for r in range(s.nrows):\n"
      "  for c in range(s.ncols):\n"
      "    x = b.xf_list[s.cell_xf_index(r, c)].border\n"
      "    sides = ''.join(k for k, v in (('L', x.left_line_style), ('T', x.top_line_style),\n"
      "                                  ('R', x.right_line_style), ('B', x.bottom_line_style)) if v)\n"
      "    if sides: print('%d,%d=%s' % (r, c, sides))\n"
      "for row, first, last in s.horizontal_page_breaks: print('break %d' % row)\n"
      "v = [s.cell_value(r, 0) for r in range(s.nrows)]\n"
      "print('page 2 at %d' % v.index('Вторая страница'))\n";
  const QStringList out = RunTool("/usr/bin/python3", {"-c", script, file}).split('\n', Qt::SkipEmptyParts);
  // Grid: columns 10|110|210, rows 10|30|50|70|90 then page 2.
  EXPECT_EQ(out, (QStringList{"0,0=LTB", "0,1=TRB", "1,0=B", "1,1=LTR", "2,1=LRB", "break 5", "page 2 at 5"}))
      << out.join('\n').toStdString();
}

// The backgrounds that the preview paints (an out-of-norm mark, grey
// headings) are the cells' backgrounds, in their own colours, as xlrd and
// LibreOffice read them; transparent and white objects leave the cell
// plain.
TEST(SheetExport, CellsKeepTheBackgroundsThePreviewPaints) {
  struct Case {
    const char* text;
    QColor fill;
    const char* seen;  // RRGGBB, or "none"
  } cases[] = {
      {"Метка", QColor(255, 160, 160), "ffa0a0"},     // the highlight's default pink
      {"Серая", QColor("#c0c0c0"), "c0c0c0"},         // a colour of the default palette
      {"Заголовок", QColor("#ececec"), "ececec"},     // one the palette lacks
      {"Белая", QColor(Qt::white), "none"},
      {"Прозрачная", QColor(Qt::transparent), "none"},
  };
  std::vector<PItem> items;
  double y = 10;
  for (const Case& c : cases) {
    PItem item = TextAt(10, y, 100, 20, c.text);
    item.fill = c.fill;
    items.push_back(item);
    y += 20;
  }
  const QString dir = TempDir();
  const QString file = dir + "/marks.xls";
  QString error;
  ASSERT_TRUE(ExportSheet(OnePage(items), file, &error)) << error.toStdString();
  const QString script =
      "import sys, xlrd\n"
      "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
      "s = b.sheet_by_index(0)\n"
      "for r in range(s.nrows):\n"
      "  bg = b.xf_list[s.cell_xf_index(r, 0)].background\n"
      "  rgb = b.colour_map.get(bg.pattern_colour_index) if bg.fill_pattern else None\n"
      "  print('%s=%s' % (s.cell_value(r, 0), '%02x%02x%02x' % rgb if rgb else 'none'))\n";
  const QStringList seen = RunTool("/usr/bin/python3", {"-c", script, file}).split('\n', Qt::SkipEmptyParts);
  QStringList expected;
  for (const Case& c : cases) expected << QString("%1=%2").arg(c.text, c.seen);
  EXPECT_EQ(seen.join('\n').toStdString(), expected.join('\n').toStdString());

  // The workbook layer reads them back as written (an archive workbook
  // that is read and written again keeps them).
  vestra::xls::Workbook back;
  ASSERT_TRUE(vestra::xls::LoadWorkbook(file.toStdString(), back));
  QStringList reread;
  for (int r = 0; r < static_cast<int>(std::size(cases)); ++r) {
    const vestra::xls::Cell* c = back.sheets.front().Find(r, 0);
    ASSERT_NE(c, nullptr) << r;
    const uint32_t fill = back.FormatOf(*c).fill;
    reread << QString("%1=%2").arg(QString::fromStdString(std::string(back.sheets.front().Text(*c))),
                                   fill == vestra::xls::kNoFill ? QString("none")
                                                                : QString("%1").arg(fill, 6, 16, QChar('0')));
  }
  EXPECT_EQ(reread.join('\n').toStdString(), expected.join('\n').toStdString());

  // LibreOffice paints the same backgrounds (its HTML names each cell's).
  ConvertWithLibreOffice(file, "html", dir + "/html");
  QFile html(dir + "/html/marks.html");
  ASSERT_TRUE(html.open(QIODevice::ReadOnly));
  const QString page = QString::fromUtf8(html.readAll()).toLower();
  // The cells' backgrounds in row order ("none" for a cell without one).
  const QRegularExpression cell("<td[^>]*>"), background("bgcolor=\"#([0-9a-f]{6})\"");
  QStringList painted;
  for (auto it = cell.globalMatch(page); it.hasNext();) {
    const QRegularExpressionMatch rgb = background.match(it.next().captured(0));
    painted << (rgb.hasMatch() ? rgb.captured(1) : QString("none"));
  }
  QStringList wanted;
  for (const Case& c : cases) wanted << c.seen;
  EXPECT_EQ(painted.join(' ').toStdString(), wanted.join(' ').toStdString()) << page.toStdString();
}

// The reference-data report through PrintReports with the sheet writer.
TEST(SheetExport, ReferenceReportOpensWithItsTextsInCells) {
  EnsureApp();
  PropertyReportInput in;
  vestra::SetFieldText(in.versionProgram, "1.2.10");
  in.countComp = 62;
  for (int i = 0; i < 62; ++i) in.comps[size_t(i)] = vestra::kComponentTable[i];
  vestra::SetFieldText(in.synonyms[0].data(), 25, vestra::ToCp1251("Метан ГПЗ"));
  QString error;
  auto report = LoadCompPropertyReport(&error);
  ASSERT_TRUE(report) << error.toStdString();
  const QString dir = TempDir();
  PrintSession s;
  s.options.exportFile = true;
  s.options.exportFormat = 4;
  s.options.exportFileName = dir + "/library.xls";
  s.options.hidden = true;
  s.workReport = report.get();
  s.writers.sheet = ExportSheet;
  PropertyReport fill(*report, s, in);
  fill.FillPropertyReport();
  ASSERT_TRUE(PrintReports(s));
  EXPECT_TRUE(s.xmlIsYes);

  const QString cells = ReadWithXlrd(s.options.exportFileName);
  for (int i = 0; i < 62; ++i) {
    const QString name = vestra::FromCp1251Field(vestra::kComponentTable[i].Name, 25);
    EXPECT_TRUE(cells.contains("=" + name + "\n")) << i << " " << name.toStdString();
  }
  EXPECT_TRUE(cells.contains("=891,09\n"));
  EXPECT_TRUE(cells.contains("=Метан ГПЗ\n"));
  EXPECT_TRUE(cells.contains("=Справочные данные\n"));
  EXPECT_TRUE(cells.contains("merge "));
  const QRegularExpression size("size (\\d+),(\\d+)");
  const auto m = size.match(cells);
  ASSERT_TRUE(m.hasMatch());
  EXPECT_LE(m.captured(2).toInt(), 256);

  // Pages fitted: the sheet prints scaled to the A4 paper's width.
  vestra::xls::Workbook back;
  ASSERT_TRUE(vestra::xls::LoadWorkbook(s.options.exportFileName.toStdString(), back));
  EXPECT_LT(back.sheets.front().page.scale, 100);
  EXPECT_GE(back.sheets.front().page.scale, 50);
  EXPECT_EQ(back.sheets.front().page.paperSize, 9);

  ConvertWithLibreOffice(s.options.exportFileName, "csv:Text - txt - csv (StarCalc):44,34,76,1", dir);
  QFile csv(dir + "/library.csv");
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(csv.readAll());
  EXPECT_TRUE(text.contains("891,09"));
  EXPECT_TRUE(text.contains(vestra::FromCp1251Field(vestra::kComponentTable[61].Name, 25)));
  EXPECT_TRUE(text.contains("Теплота сгорания молярная высшая"));

  // LibreOffice prints each report page on a page of its own.
  const std::size_t pages = report->Prepare().pages.size();
  ASSERT_GT(pages, 1u);
  ConvertWithLibreOffice(s.options.exportFileName, "pdf", dir + "/pdf");
  const QString info = RunTool("pdfinfo", {dir + "/pdf/library.pdf"});
  const QRegularExpression count("Pages:\\s+(\\d+)");
  ASSERT_TRUE(count.match(info).hasMatch()) << info.toStdString();
  EXPECT_EQ(count.match(info).captured(1).toInt(), static_cast<int>(pages));
}
