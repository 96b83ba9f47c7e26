#include <QMap>

#include "common/cp1251.h"
#include "printer/export/export.h"
#include "printer/report/fonts.h"

namespace vestra::report {

namespace {

// Report units (1/96 inch) to twips (1/1440 inch).
int Tw(double units) { return qRound(units * 15.0); }

QByteArray Escape(const QString& text) {
  QByteArray out;
  for (QChar ch : text) {
    const ushort u = ch.unicode();
    // Backslash and braces are escaped; control characters other than tab are dropped, line breaks
    // included.
    if (u == '\\' || u == '{' || u == '}') {
      out += '\\';
      out += char(u);
    } else if (u == '\t') {
      out += "\\tab ";
    } else if (u < 0x20) {
      continue;
    } else if (u < 0x80) {
      out += char(u);
    } else {
      // Unicode for readers that know it, the Windows-1251 byte for the rest.
      const std::string b = Utf8ToCp1251(QString(ch).toStdString());
      // A character with no single-byte Windows-1251 form falls back to "?".
      const unsigned char fallback = b.size() == 1 ? static_cast<unsigned char>(b[0]) : '?';
      out += "\\u" + QByteArray::number(u > 32767 ? int(u) - 65536 : int(u));
      if (fallback < 0x80) {
        out += char(fallback);
      } else {
        out += "\\'" + QByteArray::number(fallback, 16).rightJustified(2, '0');
      }
    }
  }
  return out;
}

class RtfOut {
 public:
  QByteArray body;

  // Font numbers go in order of first use from 0; an empty family is written as Arial.
  int Font(const QString& family) {
    const QString f = family.isEmpty() ? QStringLiteral("Arial") : family;
    if (!fonts_.contains(f)) fonts_.insert(f, int(fonts_.size()));
    return fonts_.value(f);
  }
  // Colour numbers start at 1 because entry 0 of the table is the empty automatic one that Header
  // writes.
  int Color(const QColor& c) {
    const QRgb rgb = c.rgb();
    if (!colors_.contains(rgb)) colors_.insert(rgb, int(colors_.size()) + 1);
    return colors_.value(rgb);
  }
  // Called after the body is built, since only then are all fonts and colours known.
  QByteArray Header() const {
    QByteArray h = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n{\\fonttbl";
    for (auto it = fonts_.begin(); it != fonts_.end(); ++it) {
      const bool serif = MappedFamily(it.key()).contains(QLatin1String("Serif"));
      h += "{\\f" + QByteArray::number(it.value()) + (serif ? "\\froman" : "\\fswiss") + "\\fcharset204 " +
           Escape(it.key()) + ";}";
    }
    h += "}\n{\\colortbl;";
    std::vector<QRgb> byIndex(colors_.size());
    // The map is ordered by colour value, so entries are put back in index order before writing.
    for (auto it = colors_.begin(); it != colors_.end(); ++it) byIndex[it.value() - 1] = it.key();
    for (QRgb c : byIndex) {
      h += "\\red" + QByteArray::number(qRed(c)) + "\\green" + QByteArray::number(qGreen(c)) + "\\blue" +
           QByteArray::number(qBlue(c)) + ";";
    }
    return h + "}\n";
  }

 private:
  QMap<QString, int> fonts_;
  QMap<QRgb, int> colors_;
};

QByteArray Borders(RtfOut& o, const PItem& it) {
  if (!it.frame) return {};
  // Border width in twips, at least 1, with its colour registered in the table.
  const QByteArray line = "\\brdrs\\brdrw" + QByteArray::number(std::max(1, Tw(it.frameWidth))) + "\\brdrcf" +
                          QByteArray::number(o.Color(it.frameColor));
  QByteArray s;
  // Bits of frame: 1 left, 2 top, 4 right, 8 bottom.
  if (it.frame & 2) s += "\\brdrt" + line;
  if (it.frame & 1) s += "\\brdrl" + line;
  if (it.frame & 8) s += "\\brdrb" + line;
  if (it.frame & 4) s += "\\brdrr" + line;
  return s;
}

QByteArray RunFormat(RtfOut& o, const QString& family, double sizePt, bool b, bool i, bool u, const QColor& c) {
  // Size in half-points: 10.5 pt gives \fs21. The trailing space ends the last control word, so
  // the text after it is not read as part of the word.
  QByteArray s = "\\f" + QByteArray::number(o.Font(family)) + "\\fs" + QByteArray::number(qRound(sizePt * 2));
  if (b) s += "\\b";
  if (i) s += "\\i";
  if (u) s += "\\ul";
  return s + "\\cf" + QByteArray::number(o.Color(c)) + " ";
}

QByteArray Align(int a) {
  static const char* codes[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
  // Only the low two bits are used, so any value selects one of the four codes.
  return codes[a & 3];
}

QByteArray RichParagraphs(RtfOut& o, const std::vector<RichParagraph>& paras, const QByteArray& frame, bool inCell) {
  QByteArray s;
  for (const RichParagraph& p : paras) {
    // Each paragraph restarts with \pard\plain so nothing carries over from the one before. Each
    // run is its own group, so its formatting ends with it.
    s += "\\pard\\plain" + frame + (inCell ? "\\intbl" : "") + Align(int(p.align));
    for (const RichRun& r : p.runs) {
      s += "{" + RunFormat(o, r.family, r.sizePt, r.bold, r.italic, r.underline, r.color) + Escape(r.text) + "}";
    }
    s += inCell ? "\\cell\n" : "\\par\n";
  }
  return s;
}

}  // namespace

QByteArray ExportRtf(const PreparedReport& report) {
  // Every object is a frame at its place on its page, so the layout is kept;
  // page headers and footers are plain frames like the rest.
  RtfOut o;
  QByteArray body;
  for (size_t n = 0; n < report.pages.size(); ++n) {
    const PPage& page = report.pages[n];
    // Millimetres go to report units, then to twips: 210 mm gives 11906. Zero margins make frame
    // positions relative to the page edges.
    body += "\\sectd\\pgwsxn" + QByteArray::number(Tw(page.widthMm * 96 / 25.4)) + "\\pghsxn" +
            QByteArray::number(Tw(page.heightMm * 96 / 25.4)) + (page.landscape ? "\\lndscpsxn" : "") +
            "\\marglsxn0\\margrsxn0\\margtsxn0\\margbsxn0\n";
    for (const PItem& it : page.items) {
      const QRectF r = it.rect;
      QByteArray frame = "\\pvpg\\phpg\\posx" + QByteArray::number(Tw(r.left())) + "\\posy" +
                         QByteArray::number(Tw(r.top())) + "\\absw" + QByteArray::number(std::max(1, Tw(r.width()))) +
                         "\\absh-" + QByteArray::number(std::max(1, Tw(r.height())));
      if (it.kind == ItemKind::Line) {
        continue;  // lines carry no text; frames of the memos draw the grid
      }
      frame += Borders(o, it);
      // Only a visible fill is written as a background colour.
      if (it.fill.alpha() > 0) frame += "\\cbpat" + QByteArray::number(o.Color(it.fill));
      if (it.kind == ItemKind::Rich) {
        for (const RichBlock& b : it.rich.blocks) {
          if (!b.IsTable()) {
            body += RichParagraphs(o, {b.paragraph}, frame, false);
            continue;
          }
          for (const RichRow& row : b.rows) {
            body += "\\trowd" + frame;
            int x = 0;
            for (const RichCell& c : row.cells) {
              // \cellx takes cumulative right edges in twips: cells of 100 and 150 pt give
              // \cellx2000 and \cellx5000.
              x += qRound(c.widthPt * 20);
              body += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx" + QByteArray::number(x);
            }
            body += "\n";
            for (const RichCell& c : row.cells) {
              // An empty cell still needs its \cell so the row's cells stay matched to its \cellx
              // list.
              if (c.paragraphs.empty()) body += "\\pard\\intbl\\cell\n";
              else body += RichParagraphs(o, c.paragraphs, {}, true);
            }
            body += "\\row\n";
          }
        }
        continue;
      }
      body += "\\pard\\plain" + frame + Align(it.halign) + "{" +
              RunFormat(o, it.family, it.sizePt, it.bold, it.italic, it.underline, it.color);
      for (int i = 0; i < it.lines.size(); ++i) {
        // The lines of a plain item share one paragraph and one format group, separated by \line.
        if (i > 0) body += "\\line ";
        body += Escape(it.lines[i]);
      }
      body += "}\\par\n";
    }
    // Section breaks go only between pages.
    if (n + 1 < report.pages.size()) body += "\\sect\n";
  }
  // The closing brace ends the group that the header opens.
  return o.Header() + body + "}\n";
}

}  // namespace vestra::report
