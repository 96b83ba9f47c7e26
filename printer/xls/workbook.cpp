#include "printer/xls/workbook.h"

#include <algorithm>

#include "printer/xls/unicode.h"

namespace vestra::xls {

namespace {

Cell& Place(Sheet& sheet, int row, int column, int format) {
  Cell& cell = sheet.At(row, column);
  if (format >= 0) cell.format = format;
  return cell;
}

}  // namespace

void Sheet::SetText(int row, int column, std::string_view utf8, int format) {
  Cell& cell = Place(*this, row, column, format);
  cell.kind = CellKind::Text;
  cell.number = 0;
  cell.text = CutUtf8ToUtf16Units(utf8, kMaxTextLength);
}

void Sheet::SetNumber(int row, int column, double value, int format) {
  Cell& cell = Place(*this, row, column, format);
  cell.kind = CellKind::Number;
  cell.number = value;
  cell.text.clear();
}

void Sheet::SetBlank(int row, int column, int format) {
  Cell& cell = Place(*this, row, column, format);
  cell.kind = CellKind::Blank;
  cell.number = 0;
  cell.text.clear();
}

void Sheet::SetFormat(int row, int column, int format) { At(row, column).format = format; }

void Sheet::Merge(int firstRow, int firstColumn, int lastRow, int lastColumn) {
  merges.push_back(Range{std::min(firstRow, lastRow), std::max(firstRow, lastRow),
                         std::min(firstColumn, lastColumn), std::max(firstColumn, lastColumn)});
}

const Cell* Sheet::Find(int row, int column) const {
  const auto r = rows.find(row);
  if (r == rows.end()) return nullptr;
  const auto c = r->second.find(column);
  return c == r->second.end() ? nullptr : &c->second;
}

Cell& Sheet::At(int row, int column) { return rows[row][column]; }

int Sheet::LastRow() const {
  for (auto r = rows.rbegin(); r != rows.rend(); ++r)
    if (!r->second.empty()) return r->first;
  return -1;
}

int Sheet::LastColumn() const {
  int last = -1;
  for (const auto& [row, cells] : rows)
    if (!cells.empty()) last = std::max(last, cells.rbegin()->first);
  return last;
}

double Sheet::ColumnWidth(int column) const {
  const auto it = columnWidths.find(column);
  return it == columnWidths.end() ? defaultColumnWidth : it->second;
}

int Sheet::RowHeight(int row) const {
  const auto it = rowHeights.find(row);
  return it == rowHeights.end() ? defaultRowHeight : it->second;
}

Workbook::Workbook() {
  fonts.assign(4, Font{});
  formats.assign(1, CellFormat{});
  sheets.emplace_back("Sheet1");
}

int Workbook::AddFont(const Font& font) {
  fonts.push_back(font);
  return static_cast<int>(fonts.size()) - 1;
}

int Workbook::AddFormat(const CellFormat& format) {
  formats.push_back(format);
  return static_cast<int>(formats.size()) - 1;
}

void Workbook::Clear() {
  sheets.clear();
  sheets.emplace_back("Sheet1");
}

Sheet& Workbook::AddSheet(std::string name) {
  sheets.emplace_back(std::move(name));
  return sheets.back();
}

const CellFormat& Workbook::FormatOf(const Cell& cell) const {
  static const CellFormat kDefault;
  if (cell.format < 0 || cell.format >= static_cast<int>(formats.size())) return kDefault;
  return formats[cell.format];
}

const Font& Workbook::FontOf(const Cell& cell) const {
  static const Font kDefault;
  const int f = FormatOf(cell).font;
  if (f < 0 || f >= static_cast<int>(fonts.size())) return kDefault;
  return fonts[f];
}

bool Workbook::IsDateCell(const Cell& cell) const {
  return cell.kind == CellKind::Number && IsDateFormat(FormatOf(cell).numberFormat);
}

bool IsDateFormat(std::string_view format) {
  bool quoted = false;
  int bracket = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (quoted) {
      if (c == '"') quoted = false;
      continue;
    }
    if (c == '"') { quoted = true; continue; }
    if (c == '\\' || c == '_' || c == '*') { ++i; continue; }
    if (c == '[') { ++bracket; continue; }
    if (c == ']') { bracket = std::max(0, bracket - 1); continue; }
    if (bracket > 0) continue;
    switch (c) {
      case 'd': case 'D': case 'm': case 'M': case 'y': case 'Y':
      case 'h': case 'H': case 's': case 'S':
        return true;
      default:
        break;
    }
  }
  return false;
}

}  // namespace vestra::xls
