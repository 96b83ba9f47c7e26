// Rich text as the report layer holds it: paragraphs of styled runs and
// simple tables. The RTF reader produces it, rich-text objects carry it onto
// prepared pages, and every output draws or writes it from this one model.
#pragma once

#include <QColor>
#include <QString>
#include <memory>
#include <vector>

class QTextDocument;

namespace vestra::report {

struct RichRun {
  QString text;
  QString family;        // as the document names it; mapped when drawn
  double sizePt = 10;
  bool bold = false, italic = false, underline = false;
  QColor color = Qt::black;
  bool operator==(const RichRun&) const = default;
};

enum class RichAlign { Left, Center, Right, Justify };

struct RichParagraph {
  std::vector<RichRun> runs;
  RichAlign align = RichAlign::Left;
  double spaceBeforePt = 0, spaceAfterPt = 0;
  bool operator==(const RichParagraph&) const = default;
};

struct RichCell {
  double widthPt = 72;  // width of the cell
  std::vector<RichParagraph> paragraphs;
  bool operator==(const RichCell&) const = default;
};

struct RichRow {
  std::vector<RichCell> cells;
  bool operator==(const RichRow&) const = default;
};

// A block is a paragraph or (when rows is not empty) a table.
struct RichBlock {
  RichParagraph paragraph;
  std::vector<RichRow> rows;
  bool IsTable() const { return !rows.empty(); }
  bool operator==(const RichBlock&) const = default;
};

struct RichDoc {
  std::vector<RichBlock> blocks;
  bool Empty() const { return blocks.empty(); }
  QString PlainText() const;  // paragraphs and cells, one line each
  bool operator==(const RichDoc&) const = default;
};

// A document laid out for drawing at `widthUnits` report units (1/96 inch).
std::unique_ptr<QTextDocument> LayoutRichDoc(const RichDoc& doc, double widthUnits);
// The largest offset <= y (report units from the document's top) at which
// the laid-out document can be cut between two lines; y when no line spans it.
double RichLineBreakAtOrBefore(const RichDoc& doc, double widthUnits, double y);
// Height of the laid-out document in report units.
double RichDocHeight(const RichDoc& doc, double widthUnits);

}  // namespace vestra::report
