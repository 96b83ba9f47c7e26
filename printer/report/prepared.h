// Prepared pages: the one model that every output reads (printer, PDF,
// preview, prepared-report file, HTML, RTF, ODS). Everything is resolved:
// texts are broken into lines, positions are absolute on the page in report
// units (1/96 inch, origin at the paper's top left corner).
#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

#include "printer/report/richtext.h"

namespace vestra::report {

enum class ItemKind : quint8 { Text = 0, Rich = 1, Line = 2 };

struct PItem {
  ItemKind kind = ItemKind::Text;
  QString name;          // the template object it came from
  QRectF rect;           // Line: from top-left to bottom-right corner
  // Text
  QStringList lines;
  QString family;        // as the template names it (mapped when drawn)
  double sizePt = 10;
  bool bold = false, italic = false, underline = false;
  QColor color = Qt::black;
  quint8 halign = 0;     // 0 left, 1 centre, 2 right, 3 justify
  quint8 valign = 0;     // 0 top, 1 centre, 2 bottom
  double lineHeight = 0; // report units per line
  // Frame and fill (Text and Rich); Line uses frameWidth and frameColor.
  quint8 frame = 0;
  double frameWidth = 1;
  QColor frameColor = Qt::black;
  QColor fill = Qt::transparent;
  QColor fillTo = Qt::transparent;  // when set: a left-to-right gradient from fill
  // Rich: the document and the part of it (from richOffset, rect height) shown here
  RichDoc rich;
  double richOffset = 0;

  QString Text() const { return lines.join('\n'); }
  bool operator==(const PItem&) const = default;
};

struct PPage {
  double widthMm = 210, heightMm = 297;  // as printed (landscape already swapped)
  bool landscape = false;
  std::vector<PItem> items;
  bool operator==(const PPage&) const = default;
};

struct PreparedReport {
  std::vector<PPage> pages;
  bool operator==(const PreparedReport&) const = default;
};

// Inner padding of a memo between its frame and its text, report units.
constexpr double kMemoPadding = 2.0;

}  // namespace vestra::report
