// The RTF reader of the title and end pages: what word processors write,
// and what damaged or hostile files do to it.
#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>

#include "printer/export/rtfreader.h"
#include "report/support.h"

using namespace vestra::report;
using namespace vestra::test;

namespace {

// Fails the current test, printing the reader's error and the source, when ReadRtf refuses the
// input. Either way it returns whatever document was read, so callers only compare its text or
// runs.
RichDoc Read(const QByteArray& rtf) {
  RichDoc doc;
  QString error;
  EXPECT_TRUE(ReadRtf(rtf, doc, &error)) << error.toStdString() << " in " << rtf.toStdString();
  return doc;
}

}  // namespace

TEST(RtfReader, TextsFormatsAndEncodings) {
  struct Case {
    const char* rtf;
    const char* text;
  } cases[] = {
      {R"({\rtf1\ansi Hello\par})", "Hello"},
      {R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'ee\'f2\'ee\'ea\'ee\'eb\par})", "Протокол"},
      {R"({\rtf1\uc1 \u1052\'cc\u1077?\u1090?\u1072?\u1085?\par})", "Метан"},
      {R"({\rtf1\uc0 \u-3913 x\par})", "\uF0B7x"},
      {R"({\rtf1 a\{b\}c\\d\tab e\par})", "a{b}c\\d\te"},
      {R"({\rtf1{\*\generator Writer;}{\info{\title Skip}}{\stylesheet{\s0 Normal;}}Body\par})", "Body"},
      {R"({\rtf1 {\field{\*\fldinst PAGE}{\fldrslt 7}}\par})", "7"},
      {R"({\rtf1 one\par two\par})", "one\ntwo"},
      {R"({\rtf1 {\pict\pngblip 89504e47}after\par})", "after"},
      {R"({\rtf1 shown{\v  hidden} too\par})", "shown too"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.rtf).PlainText().toStdString(), c.text) << c.rtf;
  // What follows the document's closing brace (a line end, zero padding) is not read.
  EXPECT_EQ(Read(QByteArray("{\\rtf1 end\\par}\r\n\0\0", 19)).PlainText(), "end");
}

// Font sizes are in half-points, so \fs32 gives 16 pt and \fs20 gives 10. The colour table starts
// with an empty entry, so \cf1 is red and \cf2 blue. \b0 ends bold inside the first paragraph, and
// the second paragraph keeps no bold.
TEST(RtfReader, RunsCarryFontsSizesStylesColoursAndAlignment) {
  RichDoc d = Read(R"({\rtf1\ansi{\fonttbl{\f0\froman\fcharset204 Times New Roman;}{\f1\fswiss Arial;}}
{\colortbl;\red255\green0\blue0;\red0\green0\blue255;}
\pard\qc\f1\fs32\b Title\b0\par
\pard\qr\f0\fs20 plain {\i it} {\ul under}\ulnone {\cf1 red}{\cf2 blue}\par})");
  ASSERT_EQ(d.blocks.size(), 2u);
  const RichParagraph& p0 = d.blocks[0].paragraph;
  EXPECT_EQ(p0.align, RichAlign::Center);
  ASSERT_EQ(p0.runs.size(), 1u);
  EXPECT_EQ(p0.runs[0].family, "Arial");
  EXPECT_EQ(p0.runs[0].sizePt, 16);
  EXPECT_TRUE(p0.runs[0].bold);
  const RichParagraph& p1 = d.blocks[1].paragraph;
  EXPECT_EQ(p1.align, RichAlign::Right);
  std::map<QString, RichRun> byText;
  // Runs are keyed by trimmed text because the blanks between the groups stay in the runs' text. A
  // text that is not found gives a default-built run, so the checks below then fail instead of
  // crashing.
  for (const RichRun& r : p1.runs) byText[r.text.trimmed()] = r;
  EXPECT_EQ(byText["plain"].family, "Times New Roman");
  EXPECT_EQ(byText["plain"].sizePt, 10);
  EXPECT_FALSE(byText["plain"].bold);
  EXPECT_TRUE(byText["it"].italic);
  EXPECT_TRUE(byText["under"].underline);
  EXPECT_EQ(byText["red"].color, QColor(255, 0, 0));
  EXPECT_EQ(byText["blue"].color, QColor(0, 0, 255));
}

// \cellx gives each cell's right edge in twips, and the width is the distance from the previous
// edge. 1440 twips is 72 pt, and 4320 - 1440 = 2880 twips is 144 pt. The two rows form one table
// block between the two paragraphs, and PlainText puts each cell on a line of its own.
TEST(RtfReader, SimpleTables) {
  RichDoc d = Read(R"({\rtf1 Before\par
\trowd\cellx1440\cellx4320 \intbl A1\cell B1\cell\row
\trowd\cellx1440\cellx4320 \intbl A2\cell \'c1\'c2\cell\row
\pard After\par})");
  ASSERT_EQ(d.blocks.size(), 3u);
  ASSERT_TRUE(d.blocks[1].IsTable());
  ASSERT_EQ(d.blocks[1].rows.size(), 2u);
  EXPECT_EQ(d.blocks[1].rows[1].cells.size(), 2u);
  EXPECT_EQ(d.blocks[1].rows[0].cells[0].widthPt, 72);
  EXPECT_EQ(d.blocks[1].rows[0].cells[1].widthPt, 144);
  EXPECT_EQ(d.PlainText(), "Before\nA1\nB1\nA2\nБВ\nAfter");
}

// Every bad input must fail with a non-empty error and must leave the output document as it was.
// "deep" nests five groups beyond kMaxRtfDepth, and the hex cases need exactly two hexadecimal
// digits after \'.
TEST(RtfReader, RefusesTruncatedForeignAndHostileInput) {
  const QByteArray good = R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0 Text {\b bold}\par
\trowd\cellx1000\intbl cell\cell\row})";
  std::vector<std::pair<std::string, QByteArray>> bad = {
      {"empty", ""},
      {"not rtf", "Hello, world"},
      {"deep", "{\\rtf1 " + QByteArray(kMaxRtfDepth + 5, '{') + QByteArray(kMaxRtfDepth + 5, '}') + "}"},
      {"bad hex", R"({\rtf1 \'zz})"},
      // \'hh takes exactly two hexadecimal digits: no sign, no blank.
      {"hex with minus", R"({\rtf1 \'-1})"},
      {"hex with plus", R"({\rtf1 \'+f})"},
      {"hex with blank", R"({\rtf1 \' f})"},
      {"one hex digit", R"({\rtf1 \'f})"},
  };
  // Each prefix of the good document, from 1 byte on in steps of 3, lacks at least the final
  // closing brace.
  for (int cut = 1; cut < good.size(); cut += 3) bad.push_back({"cut at " + std::to_string(cut), good.left(cut)});
  for (const auto& [what, data] : bad) {
    RichDoc doc;
    // The document is given one block beforehand, so any write by a failing read shows as a
    // changed block count.
    doc.blocks.resize(1);
    QString error;
    EXPECT_FALSE(ReadRtf(data, doc, &error)) << what;
    EXPECT_FALSE(error.isEmpty()) << what;
    EXPECT_EQ(doc.blocks.size(), 1u) << "output untouched: " << what;
  }
  // Random bytes, with and without an RTF start, never crash the reader and
  // never make more than the bounds allow.
  QRandomGenerator rng(7);
  // The alphabet holds RTF syntax characters, digits, letters of common control words and two high
  // bytes. The fixed seed makes the 300 inputs the same on every run, and every odd input starts
  // with an RTF header.
  const char alphabet[] = "{}\\'abcfsuqlr0123456789- \n\xcf\xf0";
  for (int i = 0; i < 300; ++i) {
    QByteArray data = i % 2 ? QByteArray("{\\rtf1 ") : QByteArray();
    const int n = int(rng.bounded(400));
    for (int k = 0; k < n; ++k) data += alphabet[rng.bounded(int(sizeof alphabet - 1))];
    RichDoc doc;
    QString error;
    if (ReadRtf(data, doc, &error)) {
      // A successful read never yields more blocks than there are random bytes.
      EXPECT_LE(doc.blocks.size(), size_t(n));
    }
  }
  // Size bound.
  RichDoc doc;
  QString error;
  // The header and the closing brace make this input longer than kMaxRtfBytes by their own length.
  EXPECT_FALSE(ReadRtf("{\\rtf1 " + QByteArray(kMaxRtfBytes, 'a') + "}", doc, &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST(RtfReader, UnicodeEscapesGiveOnlyCharacters) {
  // \uN takes N as a signed 16-bit number; what is no character (a
  // noncharacter, half of a surrogate pair) never reaches the page, and a
  // pair written as two escapes is one character.
  struct Case {
    const char* rtf;
    QString text;
  } cases[] = {
      {R"({\rtf1\uc1 a\u-1?b\par})", QStringLiteral("ab")},
      {R"({\rtf1\uc1 a\u-2?b\par})", QStringLiteral("ab")},
      {R"({\rtf1\uc0 a\u65535 b\par})", QStringLiteral("ab")},
      {R"({\rtf1\uc0 a\u64976 \u65007 b\par})", QStringLiteral("ab")},
      {R"({\rtf1\uc0 a\u1114111 b\par})", QStringLiteral("ab")},
      {R"({\rtf1\uc1 a\u-10179?\u-8694?b\par})", QStringLiteral("a") + QString::fromUcs4(U"\U0001F60A", 1) + "b"},
      {R"({\rtf1\uc1 a\u55357?b\par})", QStringLiteral("ab")},
      {R"({\rtf1\uc1 a\u-8694?b\par})", QStringLiteral("ab")},
      {R"({\rtf1\uc1 a\u-10179?x\u-8694?b\par})", QStringLiteral("axb")},
      {R"({\rtf1\uc1 a\u-10179?\par\u-8694?b\par})", QStringLiteral("a\nb")},
      {R"({\rtf1\uc1 a\u-3913?\u1052?\par})", QStringLiteral("a\uF0B7\u041C")},
      // Pairs that make a noncharacter (U+10FFFF, U+1FFFE), also with a
      // control word between the halves.
      {R"({\rtf1\uc1 a\u-9217?\u-8193?b\par})", QStringLiteral("ab")},
      {R"({\rtf1\uc1 a\u-9217\f0 \u-8193?b\par})", QStringLiteral("ab")},
      {R"({\rtf1\uc0 a\u55359 \u57342 b\par})", QStringLiteral("ab")},
  };
  // Negative N is N + 65536: -1 is U+FFFF and -2 is U+FFFE. -10179 and -8694 are 0xD83D and
  // 0xDE0A, which pair up as U+1F60A. A lone half, or one cut off by "x" or \par, is dropped.
  // -3913 is U+F0B7, a plain private-use character that is kept. -9217 and -8193 are 0xDBFF and
  // 0xDFFF (U+10FFFF), and 55359 and 57342 are 0xD83F and 0xDFFE (U+1FFFE).
  for (const Case& c : cases) EXPECT_EQ(Read(c.rtf).PlainText(), c.text) << c.rtf;
}

TEST(RtfReader, HexCodesOfEitherCase) {
  // Lower-case and upper-case hex digits both decode, and \'41 reads as ASCII "A".
  const RichDoc doc = Read(R"({\rtf1 \'cf\'D0\'e8\'41})");
  EXPECT_EQ(doc.PlainText(), QStringLiteral("ПРиA"));
}

// Writes an HTML title page, converts it to RTF with LibreOffice and reads the result back. The
// texts, a bold run with the heading and a 2-by-2 table must survive the round trip.
TEST(RtfReader, ReadsWhatLibreOfficeWrites) {
  QString dir = TempDir();
  QFile html(dir + "/title.html");
  ASSERT_TRUE(html.open(QIODevice::WriteOnly));
  html.write(R"(<html><head><meta charset="utf-8"></head><body>
<p><b>Титульный лист лаборатории</b></p>
<p>Испытательная лаборатория «Газ»</p>
<table border="1"><tr><td>Объект</td><td>Газ горючий природный</td></tr>
<tr><td>Место отбора</td><td>Узел учёта №3</td></tr></table>
<p>Конец титула</p></body></html>)");
  html.close();
  ConvertWithLibreOffice(dir + "/title.html", "rtf:Rich Text Format", dir);
  QFile rtf(dir + "/title.rtf");
  ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
  RichDoc d = Read(rtf.readAll());
  const QString text = d.PlainText();
  for (const char* t : {"Титульный лист лаборатории", "Испытательная лаборатория «Газ»", "Объект",
                        "Газ горючий природный", "Место отбора", "Узел учёта №3", "Конец титула"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << " in " << text.toStdString();
  bool boldTitle = false, table = false;
  for (const RichBlock& b : d.blocks) {
    // Passes if any block is a table of two rows whose first row has two cells.
    table = table || (b.IsTable() && b.rows.size() == 2 && b.rows[0].cells.size() == 2);
    for (const RichRun& r : b.paragraph.runs) boldTitle = boldTitle || (r.bold && r.text.contains("Титульный"));
  }
  EXPECT_TRUE(boldTitle);
  EXPECT_TRUE(table);
}
