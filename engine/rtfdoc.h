// The protocol document: a sequence of lines (paragraphs) with tab stops and
// a current character format that stays in force for every line added after
// it, and its RTF text. Protocols are written into chromatogram files, so the
// RTF is produced here directly (no editor control; the headless run has no
// window).
//
// All texts are Windows-1251. Texts added to the document lose every control
// character but TAB; line breaks split a text into lines. The RTF escapes
// "\", "{", "}" and every byte above 0x7F, so no text can inject control
// words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vestra {

// Character style: a set of bold, italic and underline.
enum RtfStyle : uint8_t {
  kStylePlain = 0,
  kStyleBold = 1,
  kStyleItalic = 2,
  kStyleUnderline = 4,
  kStyleBoldUnderline = kStyleBold | kStyleUnderline,
};

enum class RtfColor : uint8_t { Default = 0, Black = 1, Red = 2 };

struct RtfFormat {
  uint8_t style = kStylePlain;
  RtfColor color = RtfColor::Default;
  bool operator==(const RtfFormat&) const = default;
};

// A range [begin, end) of a line's bytes with a format of its own.
struct RtfSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  RtfFormat format;
};

struct RtfParagraph {
  std::string text;            // Windows-1251; TAB is the only control character
  std::vector<int> tab_stops;  // in points, as set (unsorted, may repeat)
  RtfFormat format;            // the format the line was added with
  std::vector<RtfSpan> spans;  // later spans override earlier ones

  RtfFormat FormatAt(std::size_t i) const;
};

class RtfDocument {
 public:
  // Empties the document; the current format becomes plain, default colour,
  // with no tab stops.
  void Clear();

  void SetStyle(uint8_t style) { current_.style = style; }
  void SetColor(RtfColor color) { current_.color = color; }
  // Sets the first stops to `points` (in points); stops beyond them keep
  // their positions.
  void SetTabStops(std::initializer_list<int> points);
  void ClearTabStops() { tabs_.clear(); }

  // Appends `text` with the current format: one line per line break ("\r\n",
  // "\n" or "\r"), so a text ending with a break adds an empty line last.
  void AddLine(std::string_view text);
  void AddEmptyLine() { AddLine({}); }

  // Gives the bytes [begin, end) of the last line (clamped to it) a format
  // of their own; the current format stays as it is.
  void FormatLastLine(std::size_t begin, std::size_t end, RtfFormat format);

  const std::vector<RtfParagraph>& Lines() const { return lines_; }
  std::string LastLineText() const { return lines_.empty() ? std::string() : lines_.back().text; }

  // The whole document as RTF.
  std::string ToRtf() const { return ToRtf(std::string::npos); }
  // At most `limit` bytes of RTF: when the whole does not fit, the text is
  // cut after the last whole paragraph that fits and the document group is
  // closed, so the result always parses.
  std::string ToRtf(std::size_t limit) const;

 private:
  std::vector<RtfParagraph> lines_;
  std::vector<int> tabs_;
  RtfFormat current_;
};

// The text without control characters other than TAB (line breaks included).
std::string DropControlChars(std::string_view text);
// The text without leading and trailing blanks and control characters.
std::string TrimText(std::string_view text);
// A table cell: an empty text becomes one blank.
std::string ConvE(std::string_view text);

// The RTF escape of a Windows-1251 text (TAB as \tab, other control
// characters dropped).
std::string RtfEscape(std::string_view text);

}  // namespace vestra
