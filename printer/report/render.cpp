/*
 * Paints prepared pages with a QPainter scaled from report units (96 per inch) to the device, and
 * writes them to PDF or a printer. PaintPage dispatches each item by kind: lines are drawn
 * directly, while text and rich items get a fill and frame first and then their content. WritePdf
 * and PrintPrepared share a loop that sets each page's layout before newPage and paints at
 * resolution/96.
 */
#include "printer/report/render.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextDocument>

#include "printer/report/fonts.h"

namespace vestra::report {

namespace {

// Pages store their size as printed, so a landscape A4 page of 297x210 is handed back as 210x297
// with landscape orientation. Zero margins put report coordinates at the paper's corner.
QPageLayout LayoutOf(const PPage& page) {
  QPageSize size(QSizeF(page.landscape ? page.heightMm : page.widthMm, page.landscape ? page.widthMm : page.heightMm),
                 QPageSize::Millimeter, QString(), QPageSize::FuzzyOrientationMatch);
  return QPageLayout(size, page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

void PaintFrame(QPainter& p, const PItem& it) {
  // A visible fillTo gives a gradient from fill at the left edge to fillTo at the right edge.
  // Otherwise a visible fill is drawn plain.
  if (it.fillTo.alpha() > 0) {
    QLinearGradient g(it.rect.topLeft(), it.rect.topRight());
    g.setColorAt(0, it.fill);
    g.setColorAt(1, it.fillTo);
    p.fillRect(it.rect, g);
  } else if (it.fill.alpha() > 0) {
    p.fillRect(it.rect, it.fill);
  }
  // The frame bits are 1 left, 2 top, 4 right and 8 bottom, so 5 draws only the sides.
  if (!it.frame) return;
  // The pen is at least 0.5 units wide, so a zero width still shows. The square cap closes the
  // corners.
  QPen pen(it.frameColor, std::max(0.5, it.frameWidth));
  pen.setCapStyle(Qt::SquareCap);
  p.setPen(pen);
  const QRectF r = it.rect;
  if (it.frame & 1) p.drawLine(r.topLeft(), r.bottomLeft());
  if (it.frame & 2) p.drawLine(r.topLeft(), r.topRight());
  if (it.frame & 4) p.drawLine(r.topRight(), r.bottomRight());
  if (it.frame & 8) p.drawLine(r.bottomLeft(), r.bottomRight());
}

// Fonts of the items of a page, made once per family, size and style.
const QFont& DeviceFont(const PItem& it, double dpi) {
  // The cache lives for the whole process. The key includes the dpi because the stored size
  // depends on it.
  static QHash<QString, QFont> cache;
  const QString key = it.family + QLatin1Char('/') + QString::number(it.sizePt) + QLatin1Char('/') +
                      QString::number(dpi) + QLatin1Char(it.bold ? 'b' : '-') + QLatin1Char(it.italic ? 'i' : '-') +
                      QLatin1Char(it.underline ? 'u' : '-');
  auto f = cache.find(key);
  if (f == cache.end()) {
    QFont font = ReportFont(it.family, it.sizePt, it.bold, it.italic, it.underline);
    // The painter is scaled to report units; the font is sized so that after
    // scaling it has its point size at 96 units per inch.
    font.setPointSizeF(it.sizePt * 96.0 / dpi);
    f = cache.insert(key, font);
  }
  return *f;
}

void PaintText(QPainter& p, const PItem& it) {
  if (it.lines.isEmpty()) return;
  const QFont& font = DeviceFont(it, p.device()->logicalDpiY());
  p.setFont(font);
  p.setPen(it.color);
  const QRectF inner = it.rect.adjusted(kMemoPadding, kMemoPadding, -kMemoPadding, -kMemoPadding);
  const double textHeight = static_cast<double>(it.lines.size()) * it.lineHeight;
  double y = inner.top();
  // Centre and bottom alignment use the room left in the box. Text taller than the box starts
  // above the inner top.
  if (it.valign == 1) y += (inner.height() - textHeight) / 2;
  if (it.valign == 2) y += inner.height() - textHeight;
  // Clipping is costly in PDF: only texts that overflow their box are clipped.
  bool clip = textHeight > inner.height() + 0.5;
  if (!clip) {
    QFontMetricsF fm(font, p.device());
    const double scale = p.device()->logicalDpiY() / 96.0;
    for (const QString& line : it.lines) clip = clip || fm.horizontalAdvance(line) / scale > inner.width() + 0.5;
  }
  if (clip) {
    p.save();
    // The clip is the whole box plus one unit, so text may use the padding but stays inside the
    // frame.
    p.setClipRect(it.rect.adjusted(-1, -1, 1, 1));
  }
  int flags = Qt::TextSingleLine | Qt::AlignVCenter;
  // Each line is drawn in its own box, lineHeight high and vertically centred in it. Any halign
  // other than 1 or 2 is drawn left-aligned.
  flags |= it.halign == 1 ? Qt::AlignHCenter : it.halign == 2 ? Qt::AlignRight : Qt::AlignLeft;
  for (const QString& line : it.lines) {
    p.drawText(QRectF(inner.left(), y, inner.width(), it.lineHeight), flags, line);
    y += it.lineHeight;
  }
  if (clip) p.restore();
}

void PaintRich(QPainter& p, const PItem& it) {
  if (it.rich.Empty()) return;
  // A document split over many pages is laid out once for all of them.
  QTextDocument& doc = CachedRichLayout(it.rich, it.rect.width());
  p.save();
  // After the translation, document y = richOffset lands on the item's top. With an offset of 500
  // and a height of 300, the document's band from 500 to 800 is shown.
  p.translate(it.rect.left(), it.rect.top() - it.richOffset);
  QRectF clip(0, it.richOffset, it.rect.width(), it.rect.height());
  doc.drawContents(&p, clip);
  p.restore();
}

}  // namespace

void PaintPage(QPainter& painter, const PPage& page, double scale) {
  painter.save();
  // Save and restore leave the caller's painter as it was.
  painter.scale(scale, scale);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  for (const PItem& it : page.items) {
    if (it.kind == ItemKind::Line) {
      QPen pen(it.frameColor, std::max(0.5, it.frameWidth));
      painter.setPen(pen);
      // A line runs corner to corner, so a horizontal line has a rect of zero height.
      painter.drawLine(it.rect.topLeft(), it.rect.bottomRight());
      continue;
    }
    PaintFrame(painter, it);
    if (it.kind == ItemKind::Text) PaintText(painter, it);
    else PaintRich(painter, it);
  }
  painter.restore();
}

bool WritePdf(const PreparedReport& report, QIODevice* device, const QString& title, QString* error) {
  // An empty report fails before anything is written to the device.
  if (report.pages.empty()) {
    if (error) *error = QStringLiteral("В отчете нет страниц");
    return false;
  }
  QPdfWriter writer(device);
  writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_4);
  writer.setResolution(1200);
  writer.setTitle(title);
  writer.setCreator(QStringLiteral("CorvanixPrintVestra"));
  // The first page's layout must be set before begin. Later pages set theirs before newPage.
  writer.setPageLayout(LayoutOf(report.pages.front()));
  QPainter painter;
  if (!painter.begin(&writer)) {
    if (error) *error = QStringLiteral("Невозможно записать PDF");
    return false;
  }
  for (size_t i = 0; i < report.pages.size(); ++i) {
    if (i > 0) {
      writer.setPageLayout(LayoutOf(report.pages[i]));
      writer.newPage();
    }
    // At 1200 dpi, each report unit covers 12.5 device units.
    PaintPage(painter, report.pages[i], writer.resolution() / 96.0);
  }
  return painter.end();
}

bool PrintPrepared(const PreparedReport& report, QPrinter& printer, QString* error) {
  if (report.pages.empty()) {
    if (error) *error = QStringLiteral("В отчете нет страниц");
    return false;
  }
  printer.setFullPage(true);
  printer.setPageLayout(LayoutOf(report.pages.front()));
  int from = 1, to = static_cast<int>(report.pages.size());
  // A custom range applies only with a positive first page. A last page of 0 means up to the end,
  // and a range of 2 to 99 on 5 pages prints pages 2 to 5.
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    from = std::max(1, printer.fromPage());
    to = std::min(to, printer.toPage() > 0 ? printer.toPage() : to);
  }
  QPainter painter;
  if (!painter.begin(&printer)) {
    if (error) *error = QStringLiteral("Невозможно начать печать на принтере ") + printer.printerName();
    return false;
  }
  for (int i = from; i <= to; ++i) {
    if (i > from) {
      printer.setPageLayout(LayoutOf(report.pages[i - 1]));
      printer.newPage();
    }
    // Pages are counted from 1, so page i is pages[i-1].
    PaintPage(painter, report.pages[i - 1], printer.resolution() / 96.0);
  }
  // The job fails if end fails or the printer reports an error.
  if (!painter.end() || printer.printerState() == QPrinter::Error) {
    if (error) *error = QStringLiteral("Ошибка печати на принтере ") + printer.printerName();
    return false;
  }
  return true;
}

}  // namespace vestra::report
