/*
 * Keeps a workbook's cells, texts and formats in memory. Each text is stored once in a StringTable
 * that the workbook's sheets share, and a cell keeps only the text's number. A sheet keeps its
 * rows sorted by index and each row's cells sorted by column, and the setters find or insert the
 * cell in place. The workbook owns the table: a copy clones it and re-points the sheets that
 * shared the original, and Clear starts a fresh one.
 */
#include "printer/xls/workbook.h"

#include <algorithm>
#include <functional>

#include "printer/xls/unicode.h"

namespace vestra::xls {

StringTable::StringTable() {
  starts_.push_back(0);  // number 0: the empty text
  // A power-of-two slot count lets masking with size - 1 pick a slot.
  slots_.assign(64, 0);
  // The empty text is put at its hash slot so Add finds it like any other text; a slot holds
  // number + 1 so that 0 can mark a free slot.
  slots_[std::hash<std::string_view>{}(std::string_view()) & (slots_.size() - 1)] = 1;
}

void StringTable::Grow() {
  // Doubles the slots and places every text again from its hash, probing linearly past taken
  // slots.
  std::vector<uint32_t> slots(slots_.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (uint32_t id = 0; id < starts_.size(); ++id) {
    std::size_t at = std::hash<std::string_view>{}(Get(id)) & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = id + 1;
  }
  slots_ = std::move(slots);
}

uint32_t StringTable::Add(std::string_view utf8) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = std::hash<std::string_view>{}(utf8) & mask;
  // Probes from the hash slot to the first free one: an equal text on the way returns its number,
  // otherwise the free slot takes the new text.
  for (; slots_[at] != 0; at = (at + 1) & mask)
    if (Get(slots_[at] - 1) == utf8) return slots_[at] - 1;
  const auto id = static_cast<uint32_t>(starts_.size());
  starts_.push_back(bytes_.size());
  bytes_.append(utf8);
  slots_[at] = id + 1;
  // Growing after each insert keeps at least half the slots free, so every probe reaches a free
  // slot. Example: with 64 slots, adding the text numbered 32 makes 33 texts, 66 > 64, and the
  // table grows to 128.
  if (starts_.size() * 2 > slots_.size()) Grow();  // at most half full
  return id;
}

Sheet::Sheet(std::string sheetName) : name(std::move(sheetName)), strings_(std::make_shared<StringTable>()) {}

void Sheet::SetText(int row, int column, std::string_view utf8, int format) {
  // The text first: adding it never moves a cell.
  const uint32_t id = strings_->Add(utf8.substr(0, Utf8PrefixForUtf16Units(utf8, kMaxTextLength)));
  Cell& cell = At(row, column);
  // A negative format keeps the existing one; a newly created cell starts with format 0.
  if (format >= 0) cell.format = format;
  cell.kind = CellKind::Text;
  cell.number = 0;
  cell.text = id;
}

void Sheet::SetNumber(int row, int column, double value, int format) {
  Cell& cell = At(row, column);
  if (format >= 0) cell.format = format;
  cell.kind = CellKind::Number;
  cell.number = value;
  cell.text = 0;
}

void Sheet::SetBlank(int row, int column, int format) {
  Cell& cell = At(row, column);
  if (format >= 0) cell.format = format;
  cell.kind = CellKind::Blank;
  cell.number = 0;
  cell.text = 0;
}

void Sheet::SetFormat(int row, int column, int format) { At(row, column).format = format; }

void Sheet::Merge(int firstRow, int firstColumn, int lastRow, int lastColumn) {
  // Ends are ordered, so a range given from any corner is stored with first <= last.
  merges.push_back(Range{std::min(firstRow, lastRow), std::max(firstRow, lastRow),
                         std::min(firstColumn, lastColumn), std::max(firstColumn, lastColumn)});
}

namespace {

// The first row not before `row` (rows are ordered; most lookups are for
// the last row).
template <typename Rows>
auto RowNotBefore(Rows& rows, int row) {
  // Fast paths for filling in order: a row past the last one belongs at the end, and the last row
  // itself needs no search.
  if (!rows.empty() && rows.back().index < row) return rows.end();
  if (!rows.empty() && rows.back().index == row) return rows.end() - 1;
  return std::lower_bound(rows.begin(), rows.end(), row, [](const Row& r, int i) { return r.index < i; });
}

template <typename Cells>
auto CellNotBefore(Cells& cells, int column) {
  if (!cells.empty() && cells.back().column < column) return cells.end();
  // Rows filled from the first column: the cell is at its column's place.
  if (!cells.empty()) {
    // Unsigned subtraction: a column before the first wraps to a huge value and fails guess <
    // size. Example: cells at columns 2, 3 and 4 with column 4 asked give guess 2, where column 4
    // lies.
    const auto guess = static_cast<std::size_t>(column) - static_cast<std::size_t>(cells.front().column);
    if (column >= cells.front().column && guess < cells.size() && cells[guess].column == column)
      return cells.begin() + static_cast<std::ptrdiff_t>(guess);
  }
  // Otherwise a binary search over the cells ordered by column.
  return std::lower_bound(cells.begin(), cells.end(), column, [](const Cell& c, int i) { return c.column < i; });
}

}  // namespace

const Cell* Sheet::Find(int row, int column) const {
  const auto r = RowNotBefore(rows, row);
  if (r == rows.end() || r->index != row) return nullptr;
  const auto c = CellNotBefore(r->cells, column);
  return c == r->cells.end() || c->column != column ? nullptr : &*c;
}

Row& Sheet::RowAt(int row) {
  auto r = RowNotBefore(rows, row);
  if (r == rows.end() || r->index != row) {
    // Rows of a sheet tend to be alike: a new row gets room for as many
    // cells as the row above it, so it seldom grows cell by cell.
    std::size_t room = r != rows.begin() ? std::prev(r)->cells.size() : 0;
    // Inserting keeps rows ordered but shifts the later ones, so references to rows or cells from
    // earlier calls may no longer be valid.
    r = rows.insert(r, Row{row, {}});
    r->cells.reserve(room);
  }
  return *r;
}

Cell& Sheet::At(int row, int column) {
  std::vector<Cell>& cells = RowAt(row).cells;
  auto c = CellNotBefore(cells, column);
  if (c == cells.end() || c->column != column) {
    Cell cell;
    cell.column = column;
    // Inserted at the position found, so the row stays ordered by column.
    c = cells.insert(c, cell);
  }
  return *c;
}

int Sheet::LastRow() const {
  // From the end: the first row that has cells gives the last row.
  for (auto r = rows.rbegin(); r != rows.rend(); ++r)
    if (!r->cells.empty()) return r->index;
  return -1;
}

int Sheet::LastColumn() const {
  int last = -1;
  for (const Row& r : rows)
    if (!r.cells.empty()) last = std::max(last, r.cells.back().column);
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

Workbook::Workbook() : strings_(std::make_shared<StringTable>()) {
  fonts.assign(4, Font{});
  formats.assign(1, CellFormat{});
  sheets.emplace_back("Sheet1", strings_);
}

Workbook::Workbook(const Workbook& other)
    : fonts(other.fonts), formats(other.formats), sheets(other.sheets),
      strings_(std::make_shared<StringTable>(*other.strings_)) {
  // The copied sheets still point to the other workbook's table: those that shared it are moved to
  // the clone, and a sheet with a table of its own keeps sharing it with the original sheet.
  for (Sheet& sheet : sheets)
    if (sheet.SharedStrings() == other.strings_) sheet.ShareStrings(strings_);
}

Workbook& Workbook::operator=(const Workbook& other) {
  // Builds the copy first, then moves it in.
  if (this != &other) *this = Workbook(other);
  return *this;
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
  strings_ = std::make_shared<StringTable>();
  sheets.emplace_back("Sheet1", strings_);
}

Sheet& Workbook::AddSheet(std::string name) {
  sheets.emplace_back(std::move(name), strings_);
  return sheets.back();
}

const CellFormat& Workbook::FormatOf(const Cell& cell) const {
  static const CellFormat kDefault;
  // An index out of range gives a default format instead of reading past the vector.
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
    // A backslash, _ or * acts on the next character, which is skipped so it cannot count as a
    // date letter.
    if (c == '\\' || c == '_' || c == '*') { ++i; continue; }
    // Brackets nest by count; letters inside them, such as the d of [Red], do not count.
    if (c == '[') { ++bracket; continue; }
    if (c == ']') { bracket = std::max(0, bracket - 1); continue; }
    if (bracket > 0) continue;
    // The first of these letters outside quotes and brackets decides: "dd.mm.yyyy" gives true,
    // while "0.00" and "General" have none and give false.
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
