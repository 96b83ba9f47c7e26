// Rich text laid out for drawing: every run keeps its own format, also when
// runs of one format are interrupted by others.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "printer/report/richtext.h"
#include "report/support.h"

using namespace vestra::report;
using namespace vestra::test;

namespace {

// Builds a run from its text and style; colour and size default to black and 10 pt, so most calls
// pass only the text, bold and italic.
RichRun MakeRun(const QString& text, bool bold, bool italic, QColor color = Qt::black, double size = 10) {
  RichRun r;
  r.text = text;
  r.bold = bold;
  r.italic = italic;
  r.color = color;
  r.sizePt = size;
  return r;
}

TEST(RichLayout, EveryRunKeepsItsFormat) {
  EnsureApp();
  RichDoc doc;
  RichBlock first;
  // The empty italic run between "Cc" and "Dd" adds no characters. It checks that a run with
  // nothing in it neither shifts the positions after it nor lends its format to the neighbouring
  // runs.
  first.paragraph.runs = {MakeRun("Aa", true, false), MakeRun("Bb", false, false), MakeRun("Cc", false, false),
                          MakeRun("", false, true), MakeRun("Dd", false, true, Qt::red), MakeRun("Ee", true, false, Qt::black, 14)};
  RichBlock second;
  second.paragraph.runs = {MakeRun("Ff", false, true), MakeRun("Gg", false, true)};
  doc.blocks = {first, second};
  const auto td = LayoutRichDoc(doc, 500);
  ASSERT_EQ(td->blockCount(), 2);
  // Blocks are joined by one newline and the empty run leaves no trace, so "Dd" starts at position
  // 6 and "Ff" at 11.
  EXPECT_EQ(td->toPlainText(), QStringLiteral("AaBbCcDdEe\nFfGg"));
  struct Expect {
    int position;  // of the character after the cursor
    bool bold, italic;
    QColor color;
    int pixels;
  } expects[] = {
      {0, true, false, Qt::black, 13},  {1, true, false, Qt::black, 13},  {2, false, false, Qt::black, 13},
      {4, false, false, Qt::black, 13}, {5, false, false, Qt::black, 13}, {6, false, true, Qt::red, 13},
      {8, true, false, Qt::black, 19},  {9, true, false, Qt::black, 19},  {11, false, true, Qt::black, 13},
      {14, false, true, Qt::black, 13},
  };
  // Positions are checked in pairs inside each run, and 10 (the block separator) is skipped. The
  // 14 pt run is expected at 19 pixels and every 10 pt run at 13.
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.position);
    QTextCursor c(td.get());
    c.setPosition(e.position + 1);  // the format of the character before the cursor
    const QTextCharFormat f = c.charFormat();
    EXPECT_EQ(f.font().bold(), e.bold);
    EXPECT_EQ(f.font().italic(), e.italic);
    EXPECT_EQ(f.foreground().color(), e.color);
    EXPECT_EQ(f.font().pixelSize(), e.pixels);
  }
}

}  // namespace
