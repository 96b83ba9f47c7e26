#include <gtest/gtest.h>

#include <string>

#include "common/cp1251.h"
#include "engine/chromstore/chromrecords.h"
#include "engine/rtfdoc.h"
#include "unrtf_reader.h"

using namespace vestra;

constexpr std::size_t kLimit = kChromMaxProtocol;

namespace {

// Braces that open or close groups (escaped ones do not count); a negative
// depth at any point, or a non-zero one at the end, is an unbalanced text.
bool GroupsBalanced(const std::string& rtf) {
  int depth = 0;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      ++i;
      continue;
    }
    if (rtf[i] == '{') ++depth;
    if (rtf[i] == '}' && --depth < 0) return false;
  }
  return depth == 0;
}

}  // namespace

// A style, colour and tab stops stay in force for the lines added after them;
// setting fewer stops keeps the later ones.
TEST(RtfDocument, FormatStaysInForce) {
  RtfDocument d;
  d.SetStyle(kStyleBold);
  d.SetTabStops({150, 250});
  d.AddLine("a");
  d.SetTabStops({30, 220, 280});
  d.SetStyle(kStyleBoldUnderline);
  d.AddLine("b");
  d.AddLine("c");
  d.SetTabStops({120});
  d.SetColor(RtfColor::Red);
  d.AddLine("d");
  d.FormatLastLine(0, 1, {kStyleBold, RtfColor::Black});
  d.AddEmptyLine();

  const auto& L = d.Lines();
  ASSERT_EQ(L.size(), 5u);
  EXPECT_EQ(L[0].tab_stops, (std::vector<int>{150, 250}));
  EXPECT_EQ(L[1].tab_stops, (std::vector<int>{30, 220, 280}));
  EXPECT_EQ(L[2].format.style, kStyleBoldUnderline);
  EXPECT_EQ(L[3].tab_stops, (std::vector<int>{120, 220, 280}));
  EXPECT_EQ(L[3].FormatAt(0), (RtfFormat{kStyleBold, RtfColor::Black}));
  EXPECT_EQ(L[4].format, (RtfFormat{kStyleBoldUnderline, RtfColor::Red}));

  d.Clear();
  d.AddLine("x");
  EXPECT_EQ(d.Lines()[0].format, RtfFormat{});
  EXPECT_TRUE(d.Lines()[0].tab_stops.empty());
}

// Line breaks split a text into lines (a trailing break gives an empty last
// line); other control characters are dropped, TAB stays.
TEST(RtfDocument, LineBreaksAndControlCharacters) {
  struct Case { std::string in; std::vector<std::string> lines; };
  const Case cases[] = {
      {"", {""}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\rc", {"a", "b", "c"}},
      {"m1\r\nm2\r\n", {"m1", "m2", ""}},
      {std::string("x\ty\x01\x1b[31m\x7fz"), {"x\ty[31mz"}},
      {std::string("a\0b", 3), {"ab"}},
  };
  for (const auto& c : cases) {
    RtfDocument d;
    d.AddLine(c.in);
    std::vector<std::string> got;
    for (const auto& p : d.Lines()) got.push_back(p.text);
    EXPECT_EQ(got, c.lines) << c.in;
  }
}

// The RTF text itself: code page, Cyrillic charset, tab stops in twips,
// formats as control words, escapes for Cyrillic and RTF syntax characters.
TEST(RtfDocument, RtfText) {
  RtfDocument d;
  d.SetTabStops({30, 220});
  d.SetStyle(kStyleBoldUnderline);
  d.AddLine(W("Имя\t{x}\\"));
  d.SetStyle(kStylePlain);
  d.AddLine("plain");
  d.FormatLastLine(2, 100, {kStyleItalic, RtfColor::Red});
  const std::string rtf = d.ToRtf();
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1251", 0), 0u);
  EXPECT_NE(rtf.find("\\fcharset204 Microsoft Sans Serif;"), std::string::npos);
  EXPECT_NE(rtf.find("\\red255\\green0\\blue0;"), std::string::npos);
  EXPECT_NE(rtf.find("\\pard\\tx600\\tx4400{\\plain\\f0\\fs16\\b\\ul \\'c8\\'ec\\'ff\\tab \\{x\\}\\\\}"),
            std::string::npos);
  EXPECT_NE(rtf.find("{\\plain\\f0\\fs16 pl}{\\plain\\f0\\fs16\\i\\cf2 ain}"), std::string::npos);
  EXPECT_TRUE(GroupsBalanced(rtf));
  for (unsigned char c : rtf) EXPECT_LT(c, 0x80);

  auto r = unrtf_test::Read(rtf);
  ASSERT_EQ(r.exit_code, 0);
  ASSERT_GE(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0], "Имя {x}\\");
  EXPECT_EQ(r.lines[1], "plain");
  EXPECT_NE(r.html.find("<font color=\"#ff0000\">ain</font>"), std::string::npos);
}

// A text from outside cannot add control words, groups or paragraphs: it is
// shown as written.
TEST(RtfDocument, OutsideTextCannotInjectControlWords) {
  const std::string evil = "}{\\par\\cf2 X}\\object{\\*\\bin 9999 ";
  RtfDocument d;
  d.AddLine(W("Проба: ") + evil);
  d.AddLine("next");
  const std::string rtf = d.ToRtf();
  EXPECT_TRUE(GroupsBalanced(rtf));
  // The backslash of the text is itself escaped, so no control word starts there.
  EXPECT_NE(rtf.find("}\\{\\\\par\\\\cf2 X\\}\\\\object\\{\\\\*\\\\bin 9999 }"), std::string::npos);
  auto r = unrtf_test::Read(rtf);
  ASSERT_EQ(r.exit_code, 0);
  ASSERT_GE(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0], "Проба: }{\\par\\cf2 X}\\object{\\*\\bin 9999");
  EXPECT_EQ(r.lines[1], "next");
}

// A document larger than the stored limit is cut after a whole paragraph and
// closed, so it still parses; a small one is kept whole.
TEST(RtfDocument, CutToStoredLimitStillParses) {
  RtfDocument d;
  d.SetStyle(kStyleBold);
  d.SetTabStops({120, 210, 300, 390});
  for (int i = 0; i < 400; ++i) {
    d.AddLine(W("Строка ") + std::to_string(i) + W("\tзначение\t{1,23}"));
    if (i % 3 == 0) d.FormatLastLine(10, 20, {kStyleItalic, RtfColor::Red});
  }
  const std::string whole = d.ToRtf();
  ASSERT_GT(whole.size(), kLimit);
  const std::string cut = d.ToRtf(kLimit);
  EXPECT_LE(cut.size(), kLimit);
  EXPECT_GT(cut.size(), kLimit - 400);  // nearly full: one paragraph short at most
  EXPECT_TRUE(GroupsBalanced(cut));
  EXPECT_EQ(cut.back(), '}');
  EXPECT_EQ(whole.compare(0, cut.size() - 1, cut, 0, cut.size() - 1), 0);  // a prefix plus "}"

  auto r = unrtf_test::Read(cut);
  ASSERT_EQ(r.exit_code, 0);
  ASSERT_GT(r.lines.size(), 10u);
  EXPECT_EQ(r.lines[0], "Строка 0 значение {1,23}");
  // Every line shown is whole.
  for (const auto& line : r.lines) {
    if (line.empty()) continue;
    EXPECT_NE(line.find("{1,23}"), std::string::npos) << line;
  }

  RtfDocument small;
  small.AddLine("one");
  EXPECT_EQ(small.ToRtf(kLimit), small.ToRtf());
}

TEST(RtfDocument, TextHelpers) {
  EXPECT_EQ(ConvE(""), " ");
  EXPECT_EQ(ConvE("1,2"), "1,2");
  EXPECT_EQ(TrimText(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimText("  "), "");
}
