// Rich text as the report layer holds it: paragraphs of styled runs and
// simple tables. The RTF reader produces it, rich-text objects carry it onto
// prepared pages, and every output draws or writes it from this one model.
#pragma once

#include <QColor>
#include <QString>
#include <cstddef>
#include <initializer_list>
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

// The blocks of a document, shared by its copies until one of them is
// changed: a long title page is copied onto every page it spans, and each
// copy then costs no more than a pointer.
class RichBlocks {
 public:
  RichBlocks() = default;
  RichBlocks(std::initializer_list<RichBlock> blocks)
      : d_(std::make_shared<std::vector<RichBlock>>(blocks)) {}

  std::size_t size() const { return d_ ? d_->size() : 0; }
  bool empty() const { return size() == 0; }
  const RichBlock& operator[](std::size_t i) const { return (*d_)[i]; }
  const RichBlock& front() const { return d_->front(); }
  const RichBlock& back() const { return d_->back(); }
  std::vector<RichBlock>::const_iterator begin() const { return d_ ? d_->cbegin() : Empty().cbegin(); }
  std::vector<RichBlock>::const_iterator end() const { return d_ ? d_->cend() : Empty().cend(); }

  // Changes make this copy's blocks its own first.
  RichBlock& operator[](std::size_t i) { return Own()[i]; }
  RichBlock& front() { return Own().front(); }
  RichBlock& back() { return Own().back(); }
  void push_back(RichBlock block) { Own().push_back(std::move(block)); }
  void resize(std::size_t n) { Own().resize(n); }

  bool operator==(const RichBlocks& o) const {
    return d_ == o.d_ || (empty() && o.empty()) || (d_ && o.d_ && *d_ == *o.d_);
  }

 private:
  static const std::vector<RichBlock>& Empty() {
    static const std::vector<RichBlock> none;
    return none;
  }
  std::vector<RichBlock>& Own() {
    if (!d_) d_ = std::make_shared<std::vector<RichBlock>>();
    else if (d_.use_count() > 1) d_ = std::make_shared<std::vector<RichBlock>>(*d_);
    return *d_;
  }
  std::shared_ptr<std::vector<RichBlock>> d_;
};

struct RichDoc {
  RichBlocks blocks;
  bool Empty() const { return blocks.empty(); }
  QString PlainText() const;  // paragraphs and cells, one line each
  bool operator==(const RichDoc&) const = default;
};

// A document laid out for drawing at `widthUnits` report units (1/96 inch).
std::unique_ptr<QTextDocument> LayoutRichDoc(const RichDoc& doc, double widthUnits);
// The same, laid out once and kept until another document or width is asked
// for: the cuts, heights and drawings of one long document share it.
QTextDocument& CachedRichLayout(const RichDoc& doc, double widthUnits);
// The largest offset <= y (report units from the document's top) at which
// the laid-out document can be cut between two lines; y when no line spans it.
double RichLineBreakAtOrBefore(const RichDoc& doc, double widthUnits, double y);
// Height of the laid-out document in report units.
double RichDocHeight(const RichDoc& doc, double widthUnits);

}  // namespace vestra::report
