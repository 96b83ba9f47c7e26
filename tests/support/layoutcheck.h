// What a person sees on a prepared report page, checked item by item: every
// item lies inside the printable area, every text shows all its lines within
// its cell (none cut at the bottom or at the side, so no word or number is
// wider than its cell), no number is broken across lines, and no text covers
// another.
#pragma once

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QString>
#include <string>

#include "printer/report/fonts.h"
#include "printer/report/model.h"
#include "printer/report/prepared.h"

namespace testsupport {

// Printable area in millimetres from the paper's edges.
struct PageMargins {
  double left = 19.8, right = 10.6, top = 7.9, bottom = 7.9;
};

inline QFontMetricsF ItemMetrics(const vestra::report::PItem& item) {
  // Texts are laid out on a 96-dpi device: one pixel is one report unit.
  static QImage device = [] {
    QImage img(1, 1, QImage::Format_ARGB32);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    return img;
  }();
  return QFontMetricsF(vestra::report::ReportFont(item.family, item.sizePt, item.bold, item.italic, item.underline),
                       &device);
}

// A break between two lines that cuts a number in two ("0,6334362" and "3"):
// the first line ends in a digit and the next begins with a digit or the
// separator. The layer breaks between words only, so no word is ever cut;
// a word or number wider than its cell shows as cut at the side.
inline bool BrokenInsideNumber(const QString& line, const QString& next) {
  if (line.isEmpty() || next.isEmpty() || !line.back().isDigit()) return false;
  return next.front().isDigit() || next.front() == QLatin1Char(',');
}

inline void ExpectLaidOutCleanly(const vestra::report::PreparedReport& report, const std::string& what,
                                 PageMargins m = {}) {
  using namespace vestra::report;
  for (std::size_t p = 0; p < report.pages.size(); ++p) {
    const PPage& page = report.pages[p];
    const double left = m.left * kUnitsPerMm, right = (page.widthMm - m.right) * kUnitsPerMm;
    const double top = m.top * kUnitsPerMm, bottom = (page.heightMm - m.bottom) * kUnitsPerMm;
    const std::vector<PItem>& items = page.items;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const PItem& a = items[i];
      const std::string where = what + ", page " + std::to_string(p + 1) + ", " + a.name.toStdString();
      EXPECT_GE(a.rect.left(), left - 0.5) << where << " off the page";
      EXPECT_LE(a.rect.right(), right + 0.5) << where << " off the page";
      EXPECT_GE(a.rect.top(), top - 0.5) << where << " off the page";
      EXPECT_LE(a.rect.bottom(), bottom + 0.5) << where << " off the page";
      if (a.kind != ItemKind::Text) continue;
      EXPECT_LE(static_cast<double>(a.lines.size()) * a.lineHeight + 2 * kMemoPadding, a.rect.height() + 0.5)
          << where << " cut at the bottom: \"" << a.Text().toStdString() << "\"";
      const QFontMetricsF fm = ItemMetrics(a);
      const double avail = a.rect.width() - 2 * kMemoPadding;
      for (qsizetype l = 0; l < a.lines.size(); ++l) {
        EXPECT_LE(fm.horizontalAdvance(a.lines[l]), avail + 0.5)
            << where << " cut at the side: \"" << a.lines[l].toStdString() << "\"";
        if (l + 1 < a.lines.size()) {
          EXPECT_FALSE(BrokenInsideNumber(a.lines[l], a.lines[l + 1]))
              << where << " broken inside a number: \"" << a.lines[l].toStdString() << "|"
              << a.lines[l + 1].toStdString() << "\"";
        }
      }
      for (std::size_t j = i + 1; j < items.size(); ++j) {
        const PItem& b = items[j];
        if (b.kind != ItemKind::Text) continue;
        const QRectF both = a.rect.intersected(b.rect);
        EXPECT_FALSE(both.width() > 0.5 && both.height() > 0.5) << where << " covers " << b.name.toStdString();
      }
    }
  }
}

}  // namespace testsupport
