/*
 * Exports a prepared report as an OpenDocument spreadsheet built in memory with libzip. Each page
 * becomes one table whose column and row lines are the distinct edges of its items. Each item
 * fills the cell at its top-left corner and spans to its right and bottom edges. One Styles
 * instance collects the cell, column, row and page-layout styles, keyed by their property text, so
 * Content must run before Styles_ reads it. ExportOds then zips mimetype, content, styles, meta
 * and manifest and copies the finished archive into the output bytes.
 */
#include <QMap>
#include <algorithm>
#include <cmath>
#include <zip.h>

#include "printer/export/export.h"

namespace vestra::report {

namespace {

QString Xml(const QString& s) { return s.toHtmlEscaped(); }

// Report units are pixels at 96 per inch: 96 units give 2.540cm.
QString Cm(double units) { return QString::number(units * 2.54 / 96.0, 'f', 3) + QStringLiteral("cm"); }

// Distinct edges, rounded to a quarter unit so that touching objects share one.
std::vector<double> Edges(std::vector<double> v) {
  // Rounding to a quarter unit merges near edges: 10.1 gives 10.0 and 10.2 gives 10.25, so boxes
  // that touch within rounding share one grid line.
  for (double& x : v) x = std::round(x * 4) / 4;
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

// Rounds exactly as Edges does, so an edge of any listed item is found at its own index in the
// sorted list.
int IndexOf(const std::vector<double>& edges, double x) {
  x = std::round(x * 4) / 4;
  return int(std::lower_bound(edges.begin(), edges.end(), x) - edges.begin());
}

// Negative lengths, such as a margin from an item past the page edge, are written as 0.
QString Mm(double mm) { return QString::number(std::max(0.0, mm), 'f', 2) + QStringLiteral("mm"); }

// Style registries whose names are given in order of first use, such as ce1, ce2 and so on. QMap
// iterates by key, so styles are emitted in key order, not in name order, but every name stays
// unique.
struct Styles {
  QMap<QString, QString> cells;  // properties -> name
  QMap<QString, QString> cols, rows;
  // Page layout properties -> the number of the table style, master page
  // and page layout that carry them.
  QMap<QString, int> pages;
  int Page(const QString& layout) {
    // Page-layout numbers start at 1; pages with identical layout text share one number.
    if (!pages.contains(layout)) pages.insert(layout, int(pages.size()) + 1);
    return pages.value(layout);
  }
  // The key is the whole property XML, so any two items that look the same share one cell style.
  QString Cell(const PItem& it) {
    QString p;
    QString text = QStringLiteral("<style:text-properties fo:font-size=\"%1pt\" fo:font-family=\"%2\"%3%4/>")
                       .arg(it.sizePt)
                       .arg(Xml(it.family))
                       .arg(it.bold ? QStringLiteral(" fo:font-weight=\"bold\"") : QString())
                       .arg(it.italic ? QStringLiteral(" fo:font-style=\"italic\"") : QString());
    // The text sits in its cell as on the page: top, centred or at the bottom.
    static const char* valigns[] = {"top", "middle", "bottom"};
    QString cell = QStringLiteral("<style:table-cell-properties fo:wrap-option=\"wrap\" style:vertical-align=\"%1\"")
                       .arg(QLatin1String(valigns[std::min<int>(it.valign, 2)]));
    auto border = [&](unsigned bit, const char* side) {
      cell += QStringLiteral(" fo:border-%1=\"%2\"").arg(QLatin1String(side),
          it.frame & bit ? QStringLiteral("0.26pt solid ") + it.frameColor.name() : QStringLiteral("none"));
    };
    border(1, "left");
    border(2, "top");
    border(4, "right");
    border(8, "bottom");
    // Only a visible solid fill is written as the cell background.
    if (it.fill.alpha() > 0) cell += QStringLiteral(" fo:background-color=\"%1\"").arg(it.fill.name());
    cell += QStringLiteral("/>");
    static const char* aligns[] = {"start", "center", "end", "justify"};
    QString para = QStringLiteral("<style:paragraph-properties fo:text-align=\"%1\"/>").arg(QLatin1String(aligns[it.halign & 3]));
    p = cell + para + text;
    if (!cells.contains(p)) cells.insert(p, QStringLiteral("ce%1").arg(cells.size() + 1));
    return cells.value(p);
  }
  QString Col(double w) {
    const QString k = Cm(w);
    if (!cols.contains(k)) cols.insert(k, QStringLiteral("co%1").arg(cols.size() + 1));
    return cols.value(k);
  }
  QString Row(double h) {
    const QString k = Cm(h);
    if (!rows.contains(k)) rows.insert(k, QStringLiteral("ro%1").arg(rows.size() + 1));
    return rows.value(k);
  }
};

QString ItemText(const PItem& it, QStringList* paragraphs) {
  // Rich items contribute their plain text split at newlines; other items keep their own lines.
  QStringList lines = it.kind == ItemKind::Rich ? it.rich.PlainText().split('\n') : it.lines;
  if (paragraphs) *paragraphs = lines;
  return lines.join('\n');
}

// The page layout that prints a page's table as the page itself: its
// paper and orientation, margins up to the table's edges (`xs`, `ys`: the
// grid lines, in report units), no header or footer, and the table scaled
// to one page should a reader draw it a little larger.
QString PageLayout(const PPage& page, const std::vector<double>& xs, const std::vector<double>& ys) {
  // Converts the grid edges, in report pixels, back to millimetres for the margins.
  constexpr double kMmPerUnit = 25.4 / 96.0;
  double left = 0, top = 0, right = 0, bottom = 0;
  // A page with no placed items keeps zero margins.
  if (!xs.empty() && !ys.empty()) {
    left = xs.front() * kMmPerUnit;
    top = ys.front() * kMmPerUnit;
    // The right margin is the page width minus the last edge. For example, a last edge of 756
    // units is 200.0 mm, so it leaves 10 mm on a 210 mm page.
    right = page.widthMm - xs.back() * kMmPerUnit;
    bottom = page.heightMm - ys.back() * kMmPerUnit;
  }
  return QStringLiteral("<style:page-layout-properties fo:page-width=\"%1\" fo:page-height=\"%2\" "
                        "style:print-orientation=\"%3\" fo:margin-left=\"%4\" fo:margin-top=\"%5\" "
                        "fo:margin-right=\"%6\" fo:margin-bottom=\"%7\" style:print-page-order=\"ttb\" "
                        "style:scale-to-pages=\"1\"/>")
      .arg(Mm(page.widthMm), Mm(page.heightMm),
           page.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"), Mm(left), Mm(top), Mm(right),
           Mm(bottom));
}

QString Sheet(const PPage& page, int number, Styles& st) {
  std::vector<const PItem*> items;
  std::vector<double> xs, ys;
  for (const PItem& it : page.items) {
    // Lines and items with no width or height take no cell and add no grid edges.
    if (it.kind == ItemKind::Line || it.rect.width() <= 0 || it.rect.height() <= 0) continue;
    items.push_back(&it);
    xs.insert(xs.end(), {it.rect.left(), it.rect.right()});
    ys.insert(ys.end(), {it.rect.top(), it.rect.bottom()});
  }
  if (!items.empty()) {
    xs = Edges(xs);
    ys = Edges(ys);
  }
  // The table refers to the style number of its layout; identical layouts reuse one number.
  const int layout = st.Page(PageLayout(page, xs, ys));
  QString t = QStringLiteral("<table:table table:name=\"Страница %1\" table:style-name=\"ta%2\">").arg(number).arg(layout);
  // A page with no cell items still gets a valid table holding one empty cell.
  if (items.empty()) return t + QStringLiteral("<table:table-row><table:table-cell/></table:table-row></table:table>");
  // n edges bound n − 1 columns or rows.
  const int ncol = int(xs.size()) - 1, nrow = int(ys.size()) - 1;
  // Which object starts in a cell, and which cells are covered by a span.
  std::vector<const PItem*> start(size_t(ncol * nrow), nullptr);
  std::vector<char> covered(size_t(ncol * nrow), 0);
  for (const PItem* it : items) {
    const int c0 = IndexOf(xs, it->rect.left()), c1 = IndexOf(xs, it->rect.right());
    const int r0 = IndexOf(ys, it->rect.top()), r1 = IndexOf(ys, it->rect.bottom());
    // An item that rounds to zero cells, or whose top-left cell is already taken, is dropped.
    if (c1 <= c0 || r1 <= r0 || start[size_t(r0 * ncol + c0)] || covered[size_t(r0 * ncol + c0)]) continue;
    bool free = true;
    for (int r = r0; r < r1 && free; ++r)
      for (int c = c0; c < c1 && free; ++c) free = !start[size_t(r * ncol + c)] && !covered[size_t(r * ncol + c)];
    if (!free) continue;  // overlapping objects: the first one keeps the cell
    start[size_t(r0 * ncol + c0)] = it;
    for (int r = r0; r < r1; ++r)
      for (int c = c0; c < c1; ++c)
        if (r != r0 || c != c0) covered[size_t(r * ncol + c)] = 1;
  }
  // Each column's width is the gap between its two edges.
  for (int c = 0; c < ncol; ++c) t += QStringLiteral("<table:table-column table:style-name=\"%1\"/>").arg(st.Col(xs[c + 1] - xs[c]));
  for (int r = 0; r < nrow; ++r) {
    t += QStringLiteral("<table:table-row table:style-name=\"%1\">").arg(st.Row(ys[r + 1] - ys[r]));
    for (int c = 0; c < ncol; ++c) {
      const PItem* it = start[size_t(r * ncol + c)];
      if (covered[size_t(r * ncol + c)]) {
        t += QStringLiteral("<table:covered-table-cell/>");
        continue;
      }
      if (!it) {
        t += QStringLiteral("<table:table-cell/>");
        continue;
      }
      // Spans are recomputed from the item's right and bottom edges; for example, edges at indices
      // 2 and 5 from column 2 give 3 columns.
      const int cs = IndexOf(xs, it->rect.right()) - c, rs = IndexOf(ys, it->rect.bottom()) - r;
      t += QStringLiteral("<table:table-cell table:style-name=\"%1\"").arg(st.Cell(*it));
      if (cs > 1) t += QStringLiteral(" table:number-columns-spanned=\"%1\"").arg(cs);
      if (rs > 1) t += QStringLiteral(" table:number-rows-spanned=\"%1\"").arg(rs);
      QStringList paras;
      ItemText(*it, &paras);
      t += QStringLiteral(" office:value-type=\"string\">");
      // Each line of the item becomes its own paragraph inside the cell.
      for (const QString& p : paras) t += QStringLiteral("<text:p>") + Xml(p) + QStringLiteral("</text:p>");
      t += QStringLiteral("</table:table-cell>");
    }
    t += QStringLiteral("</table:table-row>");
  }
  return t + QStringLiteral("</table:table>");
}

// Namespaces shared by content.xml and styles.xml.
const char* kNs =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " office:version=\"1.2\"";

// All sheets are built first because building them fills st; the automatic styles listed after
// that are the ones the tables refer to.
QByteArray Content(const PreparedReport& report, Styles& st) {
  QString tables;
  for (size_t i = 0; i < report.pages.size(); ++i) tables += Sheet(report.pages[i], int(i + 1), st);
  QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content") +
              QLatin1String(kNs) + QStringLiteral("><office:automatic-styles>");
  for (auto it = st.cols.begin(); it != st.cols.end(); ++it)
    s += QStringLiteral("<style:style style:name=\"%1\" style:family=\"table-column\"><style:table-column-properties "
                        "style:column-width=\"%2\"/></style:style>").arg(it.value(), it.key());
  for (auto it = st.rows.begin(); it != st.rows.end(); ++it)
    s += QStringLiteral("<style:style style:name=\"%1\" style:family=\"table-row\"><style:table-row-properties "
                        "style:row-height=\"%2\" style:use-optimal-row-height=\"false\"/></style:style>")
             .arg(it.value(), it.key());
  for (auto it = st.cells.begin(); it != st.cells.end(); ++it)
    s += QStringLiteral("<style:style style:name=\"%1\" style:family=\"table-cell\">%2</style:style>").arg(it.value(), it.key());
  // One table style per page layout, naming the master page mpN that Styles_ emits with layout
  // pmN.
  for (int n : st.pages)
    s += QStringLiteral("<style:style style:name=\"ta%1\" style:family=\"table\" style:master-page-name=\"mp%1\">"
                        "<style:table-properties table:display=\"true\"/></style:style>").arg(n);
  s += QStringLiteral("</office:automatic-styles><office:body><office:spreadsheet>") + tables +
       QStringLiteral("</office:spreadsheet></office:body></office:document-content>\n");
  return s.toUtf8();
}

const char* kManifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">\n"
    " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
    "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>\n"
    " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
    " <manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>\n"
    " <manifest:file-entry manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/>\n"
    "</manifest:manifest>\n";

// The page layouts and one master page for each (no header, no footer).
QByteArray Styles_(const Styles& st) {
  QString layouts, masters;
  for (auto it = st.pages.begin(); it != st.pages.end(); ++it) {
    // Each distinct layout becomes page layout pmN with its stored properties, and master page mpN
    // points at it.
    layouts += QStringLiteral("<style:page-layout style:name=\"pm%1\">%2</style:page-layout>").arg(it.value()).arg(it.key());
    masters += QStringLiteral("<style:master-page style:name=\"mp%1\" style:page-layout-name=\"pm%1\"/>").arg(it.value());
  }
  return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles") + kNs +
         "><office:styles/><office:automatic-styles>" + layouts.toUtf8() +
         "</office:automatic-styles><office:master-styles>" + masters.toUtf8() +
         "</office:master-styles></office:document-styles>\n";
}

QByteArray Meta() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-meta "
         "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" office:version=\"1.2\">"
         "<office:meta><meta:generator>CorvanixPrintVestra</meta:generator></office:meta></office:document-meta>\n";
}

}  // namespace

bool ExportOds(const PreparedReport& report, QByteArray& out, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = QStringLiteral("Ошибка записи ODS: ") + why;
    return false;
  };
  zip_error_t ze;
  zip_error_init(&ze);
  // An empty memory source that the archive is written into.
  zip_source_t* mem = zip_source_buffer_create(nullptr, 0, 0, &ze);
  if (!mem) return fail(QString::fromUtf8(zip_error_strerror(&ze)));
  // ZIP_TRUNCATE starts a new archive in the empty buffer.
  zip_t* z = zip_open_from_source(mem, ZIP_TRUNCATE, &ze);
  if (!z) {
    // The archive was not created, so the buffer source is still ours to free.
    zip_source_free(mem);
    return fail(QString::fromUtf8(zip_error_strerror(&ze)));
  }
  // The archive owns the buffer now; one more reference keeps it readable
  // after the archive is closed.
  zip_source_keep(mem);
  // The buffers must live until the archive is closed.
  const QByteArray mimetype = "application/vnd.oasis.opendocument.spreadsheet";
  Styles st;
  const QByteArray content = Content(report, st);
  const QByteArray parts[] = {mimetype, content, Styles_(st), Meta(), QByteArray(kManifest)};
  const char* names[] = {"mimetype", "content.xml", "styles.xml", "meta.xml", "META-INF/manifest.xml"};
  bool ok = true;
  for (int i = 0; i < 5 && ok; ++i) {
    // The source only refers to the bytes in parts without freeing them, which is why parts must
    // outlive zip_close.
    zip_source_t* src = zip_source_buffer(z, parts[i].constData(), zip_uint64_t(parts[i].size()), 0);
    zip_int64_t idx = src ? zip_file_add(z, names[i], src, ZIP_FL_ENC_UTF_8) : -1;
    if (idx < 0) {
      // A source that zip_file_add did not take is freed here.
      if (src) zip_source_free(src);
      ok = false;
      break;
    }
    // The mimetype entry comes first and is stored, as readers expect.
    if (i == 0) ok = zip_set_file_compression(z, zip_uint64_t(idx), ZIP_CM_STORE, 0) == 0;
  }
  if (!ok) {
    QString why = QString::fromUtf8(zip_strerror(z));
    // The discarded archive drops its hold on the buffer, and the extra reference from
    // zip_source_keep is released next.
    zip_discard(z);
    zip_source_free(mem);
    return fail(why);
  }
  if (zip_close(z) != 0) {
    QString why = QString::fromUtf8(zip_strerror(z));
    zip_discard(z);
    zip_source_free(mem);
    return fail(why);
  }
  zip_stat_t stat;
  // After a successful close, mem holds the finished archive bytes; their size comes from the
  // stat.
  if (zip_source_stat(mem, &stat) != 0 || zip_source_open(mem) != 0) {
    zip_source_free(mem);
    return fail(QStringLiteral("архив не прочитан"));
  }
  out.resize(qsizetype(stat.size));
  // The whole archive is read in one call into the output, sized beforehand.
  zip_int64_t n = zip_source_read(mem, out.data(), stat.size);
  zip_source_close(mem);
  zip_source_free(mem);
  // A short read fails the export even though out was already resized.
  if (n != zip_int64_t(stat.size)) return fail(QStringLiteral("архив не прочитан"));
  return true;
}

}  // namespace vestra::report
