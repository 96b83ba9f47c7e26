#include "printer/xls/rowfit.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "printer/xls/unicode.h"

namespace vestra::xls {

namespace {

// Advance widths of Arial (Liberation Sans), in 1/2048 em: U+0020..U+007E
// and U+0400..U+045F, regular and bold.
constexpr int kUnitsPerEm = 2048;
constexpr uint16_t kAsciiRegular[95] = {
    569,  569,  727,  1139, 1139, 1821, 1366, 391,  682,  682,  797,  1196, 569,  682,  569,  569,  1139, 1139, 1139,
    1139, 1139, 1139, 1139, 1139, 1139, 1139, 569,  569,  1196, 1196, 1196, 1139, 2079, 1366, 1366, 1479, 1479, 1366,
    1251, 1593, 1479, 569,  1024, 1366, 1139, 1706, 1479, 1593, 1366, 1593, 1479, 1366, 1251, 1479, 1366, 1933, 1366,
    1366, 1251, 569,  569,  569,  961,  1139, 682,  1139, 1139, 1024, 1139, 1139, 569,  1139, 1139, 455,  455,  1024,
    455,  1706, 1139, 1139, 1139, 1139, 682,  1024, 569,  1139, 1024, 1479, 1024, 1024, 1024, 684,  532,  684,  1196};
constexpr uint16_t kAsciiBold[95] = {
    569,  682,  971,  1139, 1139, 1821, 1479, 487,  682,  682,  797,  1196, 569,  682,  569,  569,  1139, 1139, 1139,
    1139, 1139, 1139, 1139, 1139, 1139, 1139, 682,  682,  1196, 1196, 1196, 1251, 1997, 1479, 1479, 1479, 1479, 1366,
    1251, 1593, 1479, 569,  1139, 1479, 1251, 1706, 1479, 1593, 1366, 1593, 1479, 1366, 1251, 1479, 1366, 1933, 1366,
    1366, 1251, 682,  569,  682,  1196, 1139, 682,  1139, 1251, 1139, 1251, 1139, 682,  1251, 1251, 569,  569,  1139,
    569,  1821, 1251, 1251, 1251, 1251, 797,  1139, 682,  1251, 1139, 1593, 1139, 1139, 1024, 797,  573,  797,  1196};
constexpr uint16_t kCyrillicRegular[96] = {
    1366, 1367, 1771, 1109, 1472, 1366, 569,  569,  1024, 2165, 2069, 1749, 1193, 1479, 1301, 1472, 1366, 1344, 1366, 1109,
    1387, 1366, 1891, 1237, 1472, 1472, 1193, 1344, 1706, 1479, 1593, 1472, 1366, 1479, 1251, 1301, 1557, 1366, 1515, 1365,
    1877, 1920, 1621, 1813, 1344, 1472, 2069, 1479, 1139, 1173, 1088, 747,  1195, 1139, 1370, 939,  1144, 1144, 896,  1195,
    1408, 1131, 1139, 1109, 1139, 1024, 938,  1024, 1685, 1024, 1173, 1067, 1643, 1685, 1280, 1472, 1067, 1045, 1536, 1109,
    1139, 1139, 1139, 747,  1045, 1024, 455,  569,  455,  1856, 1664, 1139, 896,  1144, 1024, 1131};
constexpr uint16_t kCyrillicBold[96] = {
    1366, 1370, 1813, 1161, 1457, 1366, 569,  565,  1139, 2240, 2176, 1792, 1250, 1479, 1274, 1472, 1479, 1472, 1479, 1161,
    1459, 1366, 1851, 1283, 1472, 1472, 1250, 1437, 1706, 1479, 1593, 1472, 1366, 1479, 1251, 1274, 1748, 1366, 1496, 1439,
    2058, 2087, 1781, 2005, 1472, 1457, 2112, 1472, 1139, 1265, 1259, 853,  1300, 1139, 1452, 1018, 1259, 1259, 1025, 1301,
    1515, 1237, 1251, 1237, 1251, 1139, 1003, 1139, 1792, 1139, 1259, 1189, 1707, 1728, 1493, 1749, 1259, 1131, 1749, 1195,
    1139, 1139, 1251, 853,  1131, 1139, 569,  576,  569,  1984, 1856, 1251, 1025, 1259, 1139, 1237};
constexpr int kWide = 2048;  // a character without a known width

int Advance(char32_t c, bool bold) {
  if (c >= 0x20 && c <= 0x7E) return (bold ? kAsciiBold : kAsciiRegular)[c - 0x20];
  if (c >= 0x400 && c <= 0x45F) return (bold ? kCyrillicBold : kCyrillicRegular)[c - 0x400];
  switch (c) {
    case 0xA0: return 569;                 // no-break space
    case 0xB0: return 819;                 // degree
    case 0xB1: return 1124;                // plus-minus
    case 0xAB: case 0xBB: return 1139;     // guillemets
    case 0x2013: return 1139;              // en dash
    case 0x2014: return 2048;              // em dash
    case 0x2116: return bold ? 2283 : 2197;  // numero
    default: return kWide;
  }
}

double PointsPerUnit(const Font& font) { return font.heightTwips / 20.0 / kUnitsPerEm; }

// Points between a cell's edges and its text, both sides together.
constexpr double kCellPadding = 4.5;
// Spreadsheet programs round glyph positions to device pixels; the text
// is measured this much wider so that a line that fits here fits there.
constexpr double kMeasureSlack = 1.04;

std::vector<char32_t> Characters(std::string_view utf8) {
  const std::u16string s = Utf8ToUtf16(utf8);
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

// Lines of one paragraph (no line breaks inside) in `width` font units.
int ParagraphLines(const std::vector<char32_t>& text, std::size_t from, std::size_t to, bool bold, double width) {
  int lines = 1;
  double used = 0;  // width taken on the current line
  std::size_t i = from;
  std::vector<int> letters;
  while (i < to) {
    // The next word and the blanks in front of it.
    double blanks = 0, word = 0;
    while (i < to && text[i] == U' ') blanks += Advance(text[i++], bold);
    letters.clear();
    for (; i < to && text[i] != U' '; ++i) {
      letters.push_back(Advance(text[i], bold));
      word += letters.back();
    }
    if (letters.empty()) break;  // blanks at the end take no line
    if (used > 0 && used + blanks + word > width) {
      ++lines;  // the word starts a new line; the blanks vanish at the break
      used = 0;
    } else {
      used += blanks;
    }
    if (used + word <= width) {
      used += word;
      continue;
    }
    // A word wider than the line is broken where it reaches the edge.
    for (int w : letters) {
      if (used > 0 && used + w > width) {
        ++lines;
        used = 0;
      }
      used += w;
    }
  }
  return lines;
}

}  // namespace

double TextWidthPoints(std::string_view utf8, const Font& font) {
  double units = 0;
  for (char32_t c : Characters(utf8)) units += Advance(c, font.bold);
  return units * PointsPerUnit(font);
}

int WrappedLineCount(std::string_view utf8, const Font& font, double widthPoints) {
  const std::vector<char32_t> text = Characters(utf8);
  const double width = std::max(1.0, widthPoints / PointsPerUnit(font) / kMeasureSlack);
  int lines = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size();
    if (!end && text[i] != U'\n' && text[i] != U'\r') continue;
    lines += ParagraphLines(text, start, i, font.bold, width);
    if (!end && text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
    start = i + 1;
  }
  return std::max(1, lines);
}

int RowHeightForLines(int lines, int fontTwips) {
  // A line of Arial is 1.15 em; a row adds 1/8 em for the cell's margins.
  return static_cast<int>(std::ceil(fontTwips * (1.15 * std::max(1, lines) + 0.125)));
}

double CellWidthPoints(const Sheet& sheet, int first, int last) {
  // A column of w characters of the default font (Arial 10, 7 pixels of
  // "0" at 96 dpi) is w * 7 pixels wide, 0.75 points a pixel.
  double characters = 0;
  for (int c = first; c <= last; ++c) characters += sheet.ColumnWidth(c);
  return std::max(0.0, characters * 7 * 0.75 - kCellPadding);
}

void FitWrappedRows(const Workbook& book, Sheet& sheet) {
  // The area each merged cell covers, by its top left corner.
  std::map<std::pair<int, int>, Range> mergedAt;
  for (const Range& m : sheet.merges) mergedAt.emplace(std::make_pair(m.firstRow, m.firstColumn), m);
  struct Tall {
    Range area;
    int height;
  };
  std::vector<Tall> tall;  // cells over several rows, fitted after the rows
  for (const Row& r : sheet.rows) {
    const int row = r.index;
    for (const Cell& cell : r.cells) {
      const int column = cell.column;
      const std::string_view text = sheet.Text(cell);
      if (cell.kind != CellKind::Text || text.empty() || !book.FormatOf(cell).wrap) continue;
      Range area{row, row, column, column};
      const auto merged = mergedAt.find({row, column});
      if (merged != mergedAt.end()) {
        area = merged->second;
      } else if (std::any_of(sheet.merges.begin(), sheet.merges.end(), [&](const Range& m) {
                   return row >= m.firstRow && row <= m.lastRow && column >= m.firstColumn && column <= m.lastColumn;
                 })) {
        continue;  // hidden under a merged cell: not shown
      }
      const Font& font = book.FontOf(cell);
      const int lines = WrappedLineCount(text, font, CellWidthPoints(sheet, area.firstColumn, area.lastColumn));
      const int height = RowHeightForLines(lines, font.heightTwips);
      if (area.lastRow > area.firstRow) {
        tall.push_back({area, height});
      } else if (height > sheet.RowHeight(row)) {
        sheet.SetRowHeight(row, height);
      }
    }
  }
  for (const Tall& t : tall) {
    int have = 0;
    for (int r = t.area.firstRow; r <= t.area.lastRow; ++r) have += sheet.RowHeight(r);
    if (have < t.height) sheet.SetRowHeight(t.area.lastRow, sheet.RowHeight(t.area.lastRow) + t.height - have);
  }
}

}  // namespace vestra::xls
