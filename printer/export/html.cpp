/*
 * Renders a prepared report as one standalone HTML document. Each page becomes a fixed-size div,
 * with its size converted from millimetres at 96 pixels per inch. Each item becomes an absolutely
 * placed box at its rect, whose values are used as pixels directly. Lines are drawn as SVG over
 * the page, rich items go through RichHtml as paragraphs and bordered tables, and plain items are
 * pre-formatted text with frames, fills and font styles in inline CSS. Item text and the title are
 * HTML-escaped.
 */
#include "printer/export/export.h"
#include "printer/report/fonts.h"

namespace vestra::report {

namespace {

// One decimal place: 793.70 becomes 793.7px.
QString Px(double units) { return QString::number(units, 'f', 1) + QStringLiteral("px"); }

// Only #rrggbb is written; alpha is used solely to decide whether a fill is drawn.
QString Css(const QColor& c) { return c.name(QColor::HexRgb); }

// frame is a bitmask: 1 left, 2 top, 4 right, 8 bottom. For example, 5 draws left and right
// borders, each at least 1px wide and rounded to whole pixels.
QString Border(const PItem& it) {
  if (!it.frame) return {};
  const QString line = QString::number(std::max(1.0, it.frameWidth), 'f', 0) + QStringLiteral("px solid ") +
                       Css(it.frameColor) + QLatin1Char(';');
  QString s;
  if (it.frame & 1) s += QStringLiteral("border-left:") + line;
  if (it.frame & 2) s += QStringLiteral("border-top:") + line;
  if (it.frame & 4) s += QStringLiteral("border-right:") + line;
  if (it.frame & 8) s += QStringLiteral("border-bottom:") + line;
  return s;
}

// The family is listed first, with the mapped family after it as the browser's fallback.
QString FontCss(const QString& family, double sizePt, bool bold, bool italic, bool underline) {
  QString s = QStringLiteral("font-family:'%1','%2';font-size:%3pt;")
                  .arg(family.toHtmlEscaped(), MappedFamily(family), QString::number(sizePt));
  if (bold) s += QStringLiteral("font-weight:bold;");
  if (italic) s += QStringLiteral("font-style:italic;");
  if (underline) s += QStringLiteral("text-decoration:underline;");
  return s;
}

QString RichHtml(const RichDoc& doc) {
  // Indexed by the paragraph's RichAlign value, which LoadFp3 keeps within 0 to 3.
  static const char* aligns[] = {"left", "center", "right", "justify"};
  auto para = [](const RichParagraph& p) {
    QString s = QStringLiteral("<p style=\"margin:0;text-align:%1\">").arg(QLatin1String(aligns[int(p.align)]));
    for (const RichRun& r : p.runs) {
      s += QStringLiteral("<span style=\"%1color:%2\">%3</span>")
               .arg(FontCss(r.family, r.sizePt, r.bold, r.italic, r.underline), Css(r.color), r.text.toHtmlEscaped());
    }
    return s + QStringLiteral("</p>");
  };
  QString s;
  for (const RichBlock& b : doc.blocks) {
    if (!b.IsTable()) {
      s += para(b.paragraph);
      continue;
    }
    s += QStringLiteral("<table style=\"border-collapse:collapse\">");
    for (const RichRow& row : b.rows) {
      s += QStringLiteral("<tr>");
      for (const RichCell& c : row.cells) {
        // Cell widths stay in points, as the rich document stores them.
        s += QStringLiteral("<td style=\"border:1px solid #000;width:%1pt\">").arg(c.widthPt);
        for (const RichParagraph& p : c.paragraphs) s += para(p);
        s += QStringLiteral("</td>");
      }
      s += QStringLiteral("</tr>");
    }
    s += QStringLiteral("</table>");
  }
  return s;
}

}  // namespace

QByteArray ExportHtml(const PreparedReport& report, const QString& title) {
  // Fixed-width pages of absolutely placed boxes, with frames and fills.
  QString h = QStringLiteral(
                  "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n<style>\n"
                  "body{background:#808080;margin:0;padding:8px}\n"
                  ".page{position:relative;background:#fff;margin:0 0 8px 0;overflow:hidden}\n"
                  ".o{position:absolute;box-sizing:border-box;overflow:hidden;padding:2px;white-space:pre}\n"
                  ".r{position:absolute;overflow:hidden}\n</style>\n</head>\n<body>\n")
                  .arg(title.toHtmlEscaped());
  static const char* aligns[] = {"left", "center", "right", "justify"};
  for (size_t n = 0; n < report.pages.size(); ++n) {
    const PPage& page = report.pages[n];
    // Millimetres to pixels at 96 per inch: an A4 width of 210 mm gives 793.7px.
    h += QStringLiteral("<div class=\"page\" id=\"page%1\" style=\"width:%2;height:%3\">\n")
             .arg(n + 1)
             .arg(Px(page.widthMm * 96 / 25.4), Px(page.heightMm * 96 / 25.4));
    for (const PItem& it : page.items) {
      const QRectF r = it.rect;
      const QString box = QStringLiteral("left:%1;top:%2;width:%3;height:%4;")
                              .arg(Px(r.left()), Px(r.top()), Px(r.width()), Px(r.height()));
      if (it.kind == ItemKind::Line) {
        // The SVG covers the whole page, so the line's ends are given in page pixels straight from
        // its rect.
        h += QStringLiteral("<svg class=\"r\" style=\"left:0;top:0;width:100%;height:100%\"><line x1=\"%1\" y1=\"%2\" "
                            "x2=\"%3\" y2=\"%4\" stroke=\"%5\" stroke-width=\"%6\"/></svg>\n")
                 .arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom())
                 .arg(Css(it.frameColor)).arg(it.frameWidth);
        continue;
      }
      QString style = box + Border(it);
      // A visible end colour gives a left-to-right gradient from fill to fillTo; otherwise a
      // visible fill gives a solid background, and otherwise the box stays transparent.
      if (it.fillTo.alpha() > 0)
        style += QStringLiteral("background:linear-gradient(to right,%1,%2);").arg(Css(it.fill), Css(it.fillTo));
      else if (it.fill.alpha() > 0)
        style += QStringLiteral("background:") + Css(it.fill) + QLatin1Char(';');
      if (it.kind == ItemKind::Rich) {
        h += QStringLiteral("<div class=\"r\" style=\"%1\">%2</div>\n").arg(style, RichHtml(it.rich));
        continue;
      }
      style += FontCss(it.family, it.sizePt, it.bold, it.italic, it.underline);
      style += QStringLiteral("color:%1;text-align:%2;line-height:%3;")
                   .arg(Css(it.color), QLatin1String(aligns[it.halign & 3]), Px(it.lineHeight));
      QStringList lines;
      // Lines are escaped one by one, then joined with line breaks; white-space:pre in the item
      // class keeps their spaces.
      for (const QString& l : it.lines) lines << l.toHtmlEscaped();
      h += QStringLiteral("<div class=\"o\" style=\"%1\">%2</div>\n").arg(style, lines.join(QStringLiteral("<br>")));
    }
    h += QStringLiteral("</div>\n");
  }
  h += QStringLiteral("</body>\n</html>\n");
  return h.toUtf8();
}

}  // namespace vestra::report
