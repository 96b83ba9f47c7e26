// Small helpers that the protocol writers share.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "printer/excel/excelmodule.h"

namespace vestra::excel {

// Blanks and control characters trimmed from both ends.
inline std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

inline bool HasNonBlank(std::string_view s) { return !Trim(s).empty(); }

// Lines to write: the header's count, cut to the buffer's capacity and the
// lines present; 0 or less writes none.
inline int LineCount(int32_t count, int capacity, std::size_t present) {
  return std::clamp<int>(count, 0, std::min<int>(capacity, static_cast<int>(present)));
}

// A three-row table header: A:C merged with "Компонент", each value column
// from D to `lastColumn` merged over the three rows; texts from D on. The
// cursor ends on the header's last row.
inline void TableHeader(TExcelModule& m, int lastColumn, const std::vector<std::string>& texts) {
  m.Merge(m.Row, 0, m.Row + 2, 2);
  m.Text(0, "Компонент", m.TitleCenterFormat);
  for (int c = 3; c <= lastColumn; ++c) m.Merge(m.Row, c, m.Row + 2, c);
  for (std::size_t k = 0; k < texts.size(); ++k) m.Text(3 + static_cast<int>(k), texts[k], m.TitleCenterFormat);
  m.Row += 2;
}

// After an empty row, "Комментарии:" and the operator's comment, trimmed;
// nothing for a blank comment. The cursor ends on the row after it.
inline void CommentBlock(TExcelModule& m, std::string_view comment) {
  const std::string text = Trim(comment);
  if (text.empty()) return;
  ++m.Row;
  m.MergeRow();
  m.Text(0, "Комментарии:", m.TitleFormat);
  m.WriteTextLines(text);
  ++m.Row;
}

// After an empty row, the heading "Исходные данные" and, on the next row,
// "Название" over A:B; the caller adds its value column captions.
inline void SourceDataHeading(TExcelModule& m) {
  ++m.Row;
  m.MergeRow();
  m.Text(0, "Исходные данные", m.TitleFormat);
  ++m.Row;
  m.Merge(m.Row, 0, m.Row, 1);
  m.Text(0, "Название", m.TitleCenterFormat);
}

// The bold "Результаты расчета" on the current row; the cursor moves on.
inline void ResultsHeading(TExcelModule& m) {
  m.WriteTextLines("Результаты расчета");
  m.Format(0, m.TitleFormat);
  ++m.Row;
}

// One value of a protocol row: the text of its field and whether its flag
// makes it red.
struct Value {
  std::string text;
  bool red = false;
};

template <std::size_t N>
Value V(const char (&field)[N], uint8_t flag = 0) {
  return Value{FieldUtf8(field), flag != 0};
}

// The component rows of a protocol table, one a line of `lines` up to
// `count`: the line's name merged over A to column `nameColumns` - 1, then
// the values that `values` gives for the line, in the columns after it.
template <typename Line, typename Values>
void ComponentRows(TExcelModule& m, int nameColumns, const std::vector<Line>& lines, int count, Values values) {
  for (int i = 0; i < count; ++i) {
    ++m.Row;
    const Line& line = lines[static_cast<std::size_t>(i)];
    m.Merge(m.Row, 0, m.Row, nameColumns - 1);
    m.Text(0, FieldUtf8(line.szNameComp, sizeof line.szNameComp));
    const std::vector<Value> row = values(line);
    for (std::size_t k = 0; k < row.size(); ++k) {
      m.WriteValueCell(row[k].text, nameColumns + static_cast<int>(k), row[k].red);
    }
  }
}

}  // namespace vestra::excel
