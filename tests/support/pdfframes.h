// Words of a PDF that a frame line of a table crosses, as independent readers
// see the file: pdftotext -bbox gives every word's box, pdftoppm renders the
// page, and a dark vertical run through the word's box that reaches above and
// below it is a frame line (a glyph's own strokes stay inside its word's box).
// A number too wide for its cell shows so: its word runs over the cell's
// frame, which cuts it on paper.
#pragma once

#include <QImage>
#include <QRegularExpression>
#include <QString>
#include <string>
#include <vector>

#include "support/pdflayout.h"

namespace pdfframes {

struct Word {
  int page = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // points from the page's top left
  QString text;
};

inline std::vector<Word> Words(const std::string& pdf) {
  std::vector<Word> out;
  const QString html = QString::fromStdString(pdflayout::Shell("pdftotext -bbox -enc UTF-8 '" + pdf + "' -"));
  static const QRegularExpression tag(
      QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
  int page = 0;
  for (auto it = tag.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (m.captured(0).startsWith(QLatin1String("<page"))) {
      ++page;
      continue;
    }
    out.push_back({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                   m.captured(4).toDouble(), m.captured(5)});
  }
  return out;
}

// Descriptions of the words crossed by a vertical frame line ("page 2:
// "0,0020996766" crossed at x=312.5 pt"); empty when every word stays inside
// its frames. Renders at 192 dpi.
inline std::vector<std::string> WordsCrossingFrames(const std::string& pdf, const std::string& folder) {
  constexpr double kDpi = 192, kScale = kDpi / 72;
  constexpr int kBeyond = 2;  // pixels a frame line reaches above and below a word
  std::vector<std::string> out;
  const std::vector<Word> words = Words(pdf);
  int loaded = 0;
  QImage image;
  for (const Word& w : words) {
    if (w.page != loaded) {
      const std::string base = folder + "/frames";
      pdflayout::Shell("pdftoppm -gray -r 192 -f " + std::to_string(w.page) + " -l " + std::to_string(w.page) +
                       " -singlefile '" + pdf + "' '" + base + "'");
      image = QImage(QString::fromStdString(base + ".pgm")).convertToFormat(QImage::Format_Grayscale8);
      loaded = w.page;
      if (image.isNull()) {
        out.push_back("page " + std::to_string(w.page) + " not rendered");
        continue;
      }
    }
    if (image.isNull()) continue;
    const int x0 = int(w.x0 * kScale) + 2, x1 = int(w.x1 * kScale) - 2;
    const int y0 = int(w.y0 * kScale) - kBeyond, y1 = int(w.y1 * kScale) + kBeyond;
    if (y0 < 0 || y1 >= image.height()) continue;
    for (int x = std::max(x0, 0); x <= x1 && x < image.width(); ++x) {
      bool dark = true;
      for (int y = y0; y <= y1 && dark; ++y) dark = image.constScanLine(y)[x] < 128;
      if (dark) {
        out.push_back("page " + std::to_string(w.page) + ": \"" + w.text.toStdString() + "\" crossed at x=" +
                      std::to_string(x / kScale) + " pt");
        break;
      }
    }
  }
  return out;
}

}  // namespace pdfframes
