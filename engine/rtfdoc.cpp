/*
 * Turns the document's paragraphs into RTF: a fixed header with a Windows-1251 font and a
 * two-colour table, then one \pard group per paragraph carrying its tab stops and one group per
 * run of equal format. AddLine splits text into paragraphs that take the current tab stops and
 * format. FormatLastLine layers spans over a paragraph, and FormatAt resolves them byte by byte.
 * ToRtf joins paragraphs with \par and stops before the first one that would pass the limit. The
 * free helpers strip control characters and escape RTF specials.
 */
#include "engine/rtfdoc.h"

#include <algorithm>

namespace vestra {

namespace {

// DEL counts as a control byte; callers keep TAB themselves.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Base font size of the protocols, in half-points (8 pt).
constexpr int kFontHalfPoints = 16;

// Colour table entry 0 is automatic, 1 black and 2 red, matching \cf1 and \cf2 in RunOpen.
const char kRtfHeader[] =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049"
    "{\\fonttbl{\\f0\\fnil\\fcharset204 Microsoft Sans Serif;}}\r\n"
    "{\\colortbl ;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}\r\n"
    "\\viewkind4\\uc1";

// Each run starts with \plain, so no style of an earlier group carries over; Default colour writes
// no \cf.
std::string RunOpen(RtfFormat f) {
  std::string s = "{\\plain\\f0\\fs" + std::to_string(kFontHalfPoints);
  if (f.style & kStyleBold) s += "\\b";
  if (f.style & kStyleItalic) s += "\\i";
  if (f.style & kStyleUnderline) s += "\\ul";
  if (f.color == RtfColor::Black) s += "\\cf1";
  if (f.color == RtfColor::Red) s += "\\cf2";
  // The space ends the last control word, so text starting with a letter or digit is not read as
  // part of it.
  s += ' ';
  return s;
}

// One paragraph: its tab stops, then one group per run of equal format. Each
// paragraph is a balanced piece of RTF, so the text may end after any of them.
std::string ParagraphRtf(const RtfParagraph& p) {
  std::string s = "\\pard";
  std::vector<int> stops;
  for (int t : p.tab_stops) {
    if (t > 0) stops.push_back(t);
  }
  std::sort(stops.begin(), stops.end());
  stops.erase(std::unique(stops.begin(), stops.end()), stops.end());
  // RTF tab positions are in twips, so points are multiplied by 20: a stop of 150 becomes \tx3000.
  // Stops of zero or less are dropped and repeats merged.
  for (int t : stops) s += "\\tx" + std::to_string(t * 20);
  // An empty line still gets a format group, keeping the paragraph a balanced piece of RTF.
  if (p.text.empty()) {
    s += RunOpen(p.format);
    s += '}';
    return s;
  }
  std::size_t i = 0;
  while (i < p.text.size()) {
    const RtfFormat f = p.FormatAt(i);
    std::size_t j = i + 1;
    while (j < p.text.size() && p.FormatAt(j) == f) ++j;
    s += RunOpen(f);
    s += RtfEscape(std::string_view(p.text).substr(i, j - i));
    s += '}';
    i = j;
  }
  return s;
}

}  // namespace

RtfFormat RtfParagraph::FormatAt(std::size_t i) const {
  RtfFormat f = format;
  for (const auto& span : spans) {
    // Every matching span is applied in order, so the last one added wins.
    if (i >= span.begin && i < span.end) f = span.format;
  }
  return f;
}

void RtfDocument::Clear() {
  lines_.clear();
  tabs_.clear();
  current_ = RtfFormat{};
}

void RtfDocument::SetTabStops(std::initializer_list<int> points) {
  // The list only grows, so stops past `points` keep their old values.
  if (tabs_.size() < points.size()) tabs_.resize(points.size(), 0);
  std::copy(points.begin(), points.end(), tabs_.begin());
}

void RtfDocument::AddLine(std::string_view text) {
  std::size_t start = 0;
  for (;;) {
    std::size_t brk = text.find_first_of("\r\n", start);
    RtfParagraph p;
    p.text = DropControlChars(text.substr(start, brk == std::string_view::npos ? brk : brk - start));
    p.tab_stops = tabs_;
    p.format = current_;
    lines_.push_back(std::move(p));
    if (brk == std::string_view::npos) break;
    start = brk + 1;
    // "\r\n" counts as one break, while "\n\r" gives two and an empty line between them; a break
    // at the end leaves start at the size, so the next pass adds an empty last line.
    if (text[brk] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
}

void RtfDocument::FormatLastLine(std::size_t begin, std::size_t end, RtfFormat format) {
  if (lines_.empty()) return;
  RtfParagraph& p = lines_.back();
  end = std::min(end, p.text.size());
  // A range that is empty after clamping adds no span.
  if (begin >= end) return;
  p.spans.push_back({begin, end, format});
}

std::string RtfDocument::ToRtf(std::size_t limit) const {
  std::string out = kRtfHeader;
  // One byte is kept back for the closing brace, so a cut result still fits the limit with the
  // document group closed.
  const std::size_t close = 1;  // the final "}"
  for (std::size_t k = 0; k < lines_.size(); ++k) {
    std::string para = ParagraphRtf(lines_[k]);
    if (k + 1 < lines_.size()) para += "\\par\r\n";
    // The first paragraph that does not fit ends the output; later shorter ones are not tried.
    if (limit != std::string::npos && out.size() + para.size() + close > limit) break;
    out += para;
  }
  out += "}";
  return out;
}

std::string DropControlChars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\t' || !IsControl(static_cast<unsigned char>(c))) out += c;
  }
  return out;
}

std::string TrimText(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
  return std::string(text.substr(b, e - b));
}

std::string ConvE(std::string_view text) { return text.empty() ? std::string(" ") : std::string(text); }

std::string RtfEscape(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\t') {
      out += "\\tab ";
    } else if (IsControl(c)) {
      continue;
    } else if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += ch;
    } else if (c >= 0x80) {
      out += "\\'";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace vestra
