#include "printer/report/richtext.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextLayout>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QCoreApplication>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "printer/report/fonts.h"

namespace vestra::report {

QString RichDoc::PlainText() const {
  QStringList lines;
  auto para = [](const RichParagraph& p) {
    QString s;
    for (const RichRun& r : p.runs) s += r.text;
    return s;
  };
  for (const RichBlock& b : blocks) {
    if (!b.IsTable()) {
      lines << para(b.paragraph);
      continue;
    }
    for (const RichRow& row : b.rows) {
      for (const RichCell& c : row.cells) {
        for (const RichParagraph& p : c.paragraphs) lines << para(p);
      }
    }
  }
  return lines.join('\n');
}

namespace {

Qt::Alignment ToQt(RichAlign a) {
  switch (a) {
    case RichAlign::Center: return Qt::AlignHCenter;
    case RichAlign::Right: return Qt::AlignRight;
    case RichAlign::Justify: return Qt::AlignJustify;
    case RichAlign::Left: break;
  }
  return Qt::AlignLeft;
}

// Points to report units: the layout device is 96 dpi, so a font of p
// points is p * 96 / 72 units high; QTextDocument takes pixel sizes here so
// that the layout does not depend on the screen.
constexpr double kPt = 96.0 / 72.0;

QTextCharFormat RunFormat(const RichRun& r) {
  QTextCharFormat cf;
  QFont f = ReportFont(r.family.isEmpty() ? QStringLiteral("Times New Roman") : r.family, r.sizePt, r.bold,
                       r.italic, r.underline);
  f.setPixelSize(std::max(1, qRound(r.sizePt * kPt)));
  cf.setFont(f);
  cf.setForeground(r.color);
  return cf;
}

// The character formats of one document, made once for each distinct run
// format: a long page has many runs but few formats.
class RunFormats {
 public:
  const QTextCharFormat& Of(const RichRun& r) {
    const Key key{r.family, r.sizePt, r.bold, r.italic, r.underline, r.color.rgba()};
    auto it = made_.find(key);
    if (it == made_.end()) it = made_.emplace(key, RunFormat(r)).first;
    return it->second;
  }

 private:
  using Key = std::tuple<QString, double, bool, bool, bool, QRgb>;
  std::map<Key, QTextCharFormat> made_;
};

// Each run goes in with its format, inside the document's one edit block:
// nothing is laid out until the whole text is in, so the work grows with
// the text. (Outside an edit block every insertion laid the growing
// paragraph out again: time in the square of the paragraph's length.)
void InsertParagraph(QTextCursor& cur, const RichParagraph& p, bool first, RunFormats& formats) {
  QTextBlockFormat bf;
  bf.setAlignment(ToQt(p.align));
  bf.setTopMargin(p.spaceBeforePt * kPt);
  bf.setBottomMargin(p.spaceAfterPt * kPt);
  if (first) {
    cur.setBlockFormat(bf);
  } else {
    cur.insertBlock(bf);
  }
  for (const RichRun& r : p.runs)
    if (!r.text.isEmpty()) cur.insertText(r.text, formats.Of(r));
}

// One laid-out document kept for the cuts and heights that report
// preparation asks for again and again (one per page of a long title page).
// Released with the application.
struct LayoutCache {
  RichDoc doc;
  double width = -1;
  std::unique_ptr<QTextDocument> laid;
  // Top and bottom of every line, in block and line order; filled when a
  // cut is first asked for.
  std::vector<std::pair<double, double>> lines;
  bool linesKnown = false;
};

LayoutCache*& Cache() {
  static LayoutCache* cache = nullptr;
  return cache;
}

}  // namespace

QTextDocument& CachedRichLayout(const RichDoc& doc, double widthUnits) {
  LayoutCache*& cache = Cache();
  if (cache == nullptr) {
    cache = new LayoutCache;
    qAddPostRoutine([] {
      delete Cache();
      Cache() = nullptr;
    });
  }
  if (!cache->laid || cache->width != widthUnits || !(cache->doc == doc)) {
    cache->laid = LayoutRichDoc(doc, widthUnits);
    cache->doc = doc;
    cache->width = widthUnits;
    cache->lines.clear();
    cache->linesKnown = false;
  }
  return *cache->laid;
}

std::unique_ptr<QTextDocument> LayoutRichDoc(const RichDoc& doc, double widthUnits) {
  auto td = std::make_unique<QTextDocument>();
  td->setDocumentMargin(0);
  td->setUndoRedoEnabled(false);
  QFont base = ReportFont(QStringLiteral("Times New Roman"), 10, false, false, false);
  base.setPixelSize(qRound(10 * kPt));
  td->setDefaultFont(base);
  QTextCursor cur(td.get());
  // One edit block: nothing is laid out before the whole text is in.
  cur.beginEditBlock();
  RunFormats formats;
  bool first = true;
  for (const RichBlock& b : doc.blocks) {
    if (!b.IsTable()) {
      InsertParagraph(cur, b.paragraph, first, formats);
      first = false;
      continue;
    }
    int cols = 0;
    for (const RichRow& r : b.rows) cols = std::max(cols, static_cast<int>(r.cells.size()));
    if (cols == 0) continue;
    QTextTableFormat tf;
    tf.setBorder(1);
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tf.setCellSpacing(0);
    tf.setCellPadding(2);
    tf.setBorderCollapse(true);
    QList<QTextLength> widths;
    for (const RichCell& c : b.rows.front().cells) widths << QTextLength(QTextLength::FixedLength, c.widthPt * kPt);
    while (widths.size() < cols) widths << QTextLength(QTextLength::VariableLength, 0);
    tf.setColumnWidthConstraints(widths);
    QTextTable* table = cur.insertTable(static_cast<int>(b.rows.size()), cols, tf);
    for (int r = 0; r < static_cast<int>(b.rows.size()); ++r) {
      for (int c = 0; c < static_cast<int>(b.rows[r].cells.size()); ++c) {
        QTextCursor cc = table->cellAt(r, c).firstCursorPosition();
        bool cfirst = true;
        for (const RichParagraph& p : b.rows[r].cells[c].paragraphs) {
          InsertParagraph(cc, p, cfirst, formats);
          cfirst = false;
        }
      }
    }
    cur.movePosition(QTextCursor::End);
    first = false;
  }
  cur.endEditBlock();
  td->setTextWidth(widthUnits);
  return td;
}

double RichLineBreakAtOrBefore(const RichDoc& doc, double widthUnits, double y) {
  QTextDocument& td = CachedRichLayout(doc, widthUnits);
  LayoutCache& cache = *Cache();
  if (!cache.linesKnown) {
    QAbstractTextDocumentLayout* layout = td.documentLayout();
    for (QTextBlock b = td.begin(); b.isValid(); b = b.next()) {
      const QRectF br = layout->blockBoundingRect(b);
      const QTextLayout* tl = b.layout();
      for (int i = 0; tl && i < tl->lineCount(); ++i) {
        const QTextLine line = tl->lineAt(i);
        const double top = br.top() + line.y();
        cache.lines.emplace_back(top, top + line.height());
      }
    }
    cache.linesKnown = true;
  }
  double best = y;
  // A line that the cut would go through moves the cut to its top.
  for (const auto& [top, bottom] : cache.lines)
    if (top < best - 1e-6 && bottom > best + 1e-6) best = top;
  return std::max(0.0, best);
}

double RichDocHeight(const RichDoc& doc, double widthUnits) {
  if (doc.Empty()) return 0;
  return CachedRichLayout(doc, widthUnits).documentLayout()->documentSize().height();
}

}  // namespace vestra::report
