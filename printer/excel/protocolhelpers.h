// Small helpers that the protocol writers share.
#pragma once

#include <algorithm>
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

// A component row of a calibration table: the name over A:C.
inline void ComponentName(TExcelModule& m, const char* field, std::size_t size) {
  m.Merge(m.Row, 0, m.Row, 2);
  m.Text(0, FieldUtf8(field, size));
}

}  // namespace vestra::excel
