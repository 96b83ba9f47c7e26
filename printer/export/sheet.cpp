#include "printer/export/sheet.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "printer/export/export.h"
#include "printer/xls/xlsfile.h"

namespace vestra::report {
namespace {

constexpr double kUnitsPerMm = 96.0 / 25.4;
// Width of one character of the default font (Arial 10) in report units
// (pixels at 96 dpi), as spreadsheet programs measure column widths.
constexpr double kUnitsPerCharacter = 7.0;
constexpr double kTwipsPerUnit = 15.0;  // 1440 twips per inch, 96 units per inch

// Sorted grid lines from edges: an edge closer than `inaccuracy` to the last
// line kept is that line.
std::vector<double> GridLines(std::vector<double> edges, double inaccuracy) {
  std::sort(edges.begin(), edges.end());
  std::vector<double> lines;
  for (double e : edges)
    if (lines.empty() || e - lines.back() >= inaccuracy) lines.push_back(e);
  return lines;
}

// Index of the grid line that `v` belongs to (the last line not beyond it,
// within the inaccuracy).
int LineIndex(const std::vector<double>& lines, double v, double inaccuracy) {
  auto it = std::upper_bound(lines.begin(), lines.end(), v + inaccuracy / 2);
  return std::max(0, static_cast<int>(it - lines.begin()) - 1);
}

uint16_t PaletteColour(const QColor& c) {
  if (!c.isValid() || c.alpha() == 0) return xls::kColourAutomatic;
  if (c.red() > 160 && c.green() < 100 && c.blue() < 100) return xls::kColourRed;
  return xls::kColourAutomatic;
}

// The cell's background: the object's fill (the first colour of a
// gradient), as the preview paints it; none when the object is transparent
// or white like the paper.
uint32_t FillColour(const PItem& item) {
  const QColor& c = item.fill;
  if (!c.isValid() || c.alpha() == 0 || c.rgb() == QColor(Qt::white).rgb()) return xls::kNoFill;
  return static_cast<uint32_t>(c.rgb()) & 0xFFFFFFu;
}

class FormatCache {
 public:
  explicit FormatCache(xls::Workbook& book) : book_(book) {}
  int For(const PItem& item, bool wrap, uint8_t borders) {
    xls::Font font;
    font.name = item.family.isEmpty() ? std::string("Arial") : item.family.toStdString();
    font.heightTwips = std::max(20, static_cast<int>(std::lround(item.sizePt * 20)));
    font.bold = item.bold;
    font.italic = item.italic;
    font.colour = PaletteColour(item.color);
    xls::CellFormat format;
    format.font = FontIndex(font);
    static constexpr xls::HAlign kH[] = {xls::HAlign::Left, xls::HAlign::Centre, xls::HAlign::Right, xls::HAlign::Left};
    static constexpr xls::VAlign kV[] = {xls::VAlign::Top, xls::VAlign::Centre, xls::VAlign::Bottom};
    format.horizontal = kH[std::min<int>(item.halign, 3)];
    format.vertical = kV[std::min<int>(item.valign, 2)];
    format.wrap = wrap;
    format.borders = borders;
    format.fill = FillColour(item);
    for (std::size_t i = 0; i < book_.formats.size(); ++i)
      if (book_.formats[i] == format) return static_cast<int>(i);
    return book_.AddFormat(format);
  }

 private:
  int FontIndex(const xls::Font& font) {
    for (std::size_t i = 0; i < book_.fonts.size(); ++i)
      if (book_.fonts[i] == font) return static_cast<int>(i);
    return book_.AddFont(font);
  }
  xls::Workbook& book_;
};

bool Overlaps(const xls::Range& a, const xls::Range& b) {
  return a.firstRow <= b.lastRow && b.firstRow <= a.lastRow && a.firstColumn <= b.lastColumn &&
         b.firstColumn <= a.lastColumn;
}

}  // namespace

bool BuildSheetExport(const PreparedReport& report, const SheetExportSettings& settings, xls::Workbook& book,
                      QString* error) {
  book.Clear();
  xls::Sheet& sheet = book.sheets.front();
  const double tol = settings.inaccuracy;

  // The objects that hold text or a frame, placed on one long strip of pages.
  struct Placed {
    const PItem* item;
    QRectF rect;
    QString text;
  };
  std::vector<Placed> placed;
  std::vector<double> xs, ys;
  // The top and bottom of each page's objects on the strip (empty pages
  // left out).
  std::vector<std::pair<double, double>> pageSpans;
  double pageTop = 0;
  for (const PPage& page : report.pages) {
    const double height = page.heightMm * kUnitsPerMm;
    double top = 0, bottom = 0;
    bool any = false;
    for (const PItem& item : page.items) {
      if (item.kind == ItemKind::Line) continue;
      const QString text = item.kind == ItemKind::Rich ? item.rich.PlainText() : item.Text();
      const QRectF r = item.rect.normalized().translated(0, pageTop);
      if (r.width() <= 0 || r.height() <= 0) continue;
      xs.push_back(r.left());
      xs.push_back(r.right());
      ys.push_back(r.top());
      ys.push_back(r.bottom());
      top = any ? std::min(top, r.top()) : r.top();
      bottom = any ? std::max(bottom, r.bottom()) : r.bottom();
      any = true;
      // Framed objects keep their frame even when they hold no text.
      if (!text.trimmed().isEmpty() || (item.frame & 0x0F)) placed.push_back({&item, r, text});
    }
    if (any) pageSpans.emplace_back(top, bottom);
    pageTop += height;
  }
  const std::vector<double> columns = GridLines(xs, tol);
  const std::vector<double> rows = GridLines(ys, tol);
  if (columns.size() > static_cast<std::size_t>(xls::kMaxColumns) + 1 ||
      rows.size() > static_cast<std::size_t>(xls::kMaxRows) + 1) {
    if (error) *error = QStringLiteral("Отчет не помещается на лист Excel 97 (256 столбцов, 65536 строк)");
    return false;
  }

  // Grid: a column or row per gap between two lines.
  for (std::size_t c = 0; c + 1 < columns.size(); ++c)
    sheet.SetColumnWidth(static_cast<int>(c), (columns[c + 1] - columns[c]) / kUnitsPerCharacter);
  for (std::size_t r = 0; r + 1 < rows.size(); ++r)
    sheet.SetRowHeight(static_cast<int>(r), std::max(1, static_cast<int>(std::lround(
                                                            (rows[r + 1] - rows[r]) * kTwipsPerUnit *
                                                            settings.rowHeightScale))));

  FormatCache formats(book);
  // Borders that a frame draws on cells other than its object's own cell:
  // set once every text has its cell, on the cells that nothing holds.
  struct Edge {
    int row, column;
    const PItem* item;
    uint8_t sides;
  };
  std::vector<Edge> edges;
  for (const Placed& p : placed) {
    const int row = LineIndex(rows, p.rect.top(), tol);
    const int col = LineIndex(columns, p.rect.left(), tol);
    const int lastRow = std::max(row, LineIndex(rows, p.rect.bottom(), tol) - 1);
    const int lastCol = std::max(col, LineIndex(columns, p.rect.right(), tol) - 1);
    // The object's frame (left, top, right, bottom as the report draws it)
    // becomes the borders of the cells along the edges of its area.
    const uint8_t frame = p.item->frame & 0x0F;
    auto sides = [&](int r, int c) {
      return static_cast<uint8_t>(((frame & 1) && c == col ? xls::kBorderLeft : 0) |
                                  ((frame & 2) && r == row ? xls::kBorderTop : 0) |
                                  ((frame & 4) && c == lastCol ? xls::kBorderRight : 0) |
                                  ((frame & 8) && r == lastRow ? xls::kBorderBottom : 0));
    };
    const bool empty = p.text.trimmed().isEmpty();
    bool own = false;  // the object's text took its cell and area
    if (!empty && sheet.Find(row, col) == nullptr) {  // an object drawn over another keeps the first
      const bool wrap = p.text.contains('\n');
      sheet.SetText(row, col, p.text.toStdString(), formats.For(*p.item, wrap, sides(row, col)));
      own = true;
      if (lastRow > row || lastCol > col) {
        const xls::Range area{row, lastRow, col, lastCol};
        const bool free = std::none_of(sheet.merges.begin(), sheet.merges.end(),
                                       [&](const xls::Range& m) { return Overlaps(m, area); });
        if (free) sheet.Merge(row, col, lastRow, lastCol);
      }
    }
    if (!frame || (!empty && !own)) continue;
    // Readers that draw each cell's own borders need them on the covered
    // cells along a merged area's edges too; an empty framed object draws
    // its frame the same way.
    for (int r = row; r <= lastRow; ++r)
      for (int c = col; c <= lastCol; ++c)
        if ((!own || r != row || c != col) && sides(r, c)) edges.push_back({r, c, p.item, sides(r, c)});
  }
  for (const Edge& e : edges)
    if (sheet.Find(e.row, e.column) == nullptr) sheet.SetBlank(e.row, e.column, formats.For(*e.item, false, e.sides));
  // Each report page begins a printed page.
  for (std::size_t p = 1; p < pageSpans.size(); ++p) {
    const int row = LineIndex(rows, pageSpans[p].first, tol);
    if (row > 0) sheet.pageBreaks.push_back(row);
  }

  // The sheet prints on the pages' paper, in their orientation.
  if (!report.pages.empty()) {
    const PPage& first = report.pages.front();
    sheet.page.landscape = first.landscape;
    const double w = std::min(first.widthMm, first.heightMm), h = std::max(first.widthMm, first.heightMm);
    if (std::abs(w - 210) < 1 && std::abs(h - 297) < 1) sheet.page.paperSize = 9;
    else if (std::abs(w - 297) < 1 && std::abs(h - 420) < 1) sheet.page.paperSize = 8;
    else if (std::abs(w - 148) < 1 && std::abs(h - 210) < 1) sheet.page.paperSize = 11;
    // Pages fitted: the sheet is scaled down so that its width fits the
    // paper's width and each report page its height, between the sheet's
    // margins.
    const double paperWidth = (first.landscape ? h : w) * kUnitsPerMm;
    const double paperHeight = (first.landscape ? w : h) * kUnitsPerMm;
    const double printable = paperWidth - (sheet.page.leftMargin + sheet.page.rightMargin) * 96.0;
    const double printableHeight = paperHeight - (sheet.page.topMargin + sheet.page.bottomMargin) * 96.0;
    // Spreadsheet programs draw a column a little wider than its characters
    // (padding, and fonts wider than the nominal character).
    double width = 0;
    for (const auto& [column, characters] : sheet.columnWidths) width += characters * 7.5 + 5;
    double fit = 1.0;
    if (width > printable && printable > 0) fit = printable / width;
    for (const auto& [top, bottom] : pageSpans) {
      const double height = (bottom - top) * settings.rowHeightScale;
      if (height > printableHeight && printableHeight > 0) fit = std::min(fit, printableHeight / height);
    }
    if (fit < 1.0) sheet.page.scale = std::clamp(static_cast<int>(std::floor(100.0 * fit)), 10, 100);
  }
  return true;
}

bool ExportSheet(const PreparedReport& report, const QString& file, QString* error) {
  xls::Workbook book;
  QString why;
  if (!BuildSheetExport(report, SheetExportSettings{}, book, &why)) {
    if (error) *error = QStringLiteral("Ошибка записи файла ") + file + QStringLiteral(": ") + why;
    return false;
  }
  std::vector<uint8_t> bytes;
  std::string message;
  if (!xls::WriteWorkbookFile(book, bytes, &message)) {
    if (error) *error = QStringLiteral("Ошибка записи файла ") + file + QStringLiteral(": ") +
                        QString::fromStdString(message);
    return false;
  }
  // The bytes are handed over without another copy.
  return WriteFileAtomically(file, QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<qsizetype>(bytes.size())),
                             error);
}

}  // namespace vestra::report
