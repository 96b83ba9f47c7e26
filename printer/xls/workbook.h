// An Excel 97 workbook held in memory: fonts, cell formats, sheets with their
// cells, column widths, row heights, merged areas and page set-up. Texts are
// UTF-8, each kept once in the workbook's string table; a row's cells lie in
// one vector. The file layer (xlsfile.h) turns this model into a BIFF8
// "Workbook" stream inside a compound file and back.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vestra::xls {

// Limits of the Excel 97 file format.
constexpr int kMaxRows = 65536;
constexpr int kMaxColumns = 256;
constexpr int kMaxTextLength = 32767;     // UTF-16 code units of one cell text
constexpr int kMaxSheetNameLength = 31;   // characters of a sheet name

// Palette colours of the default palette.
constexpr uint16_t kColourAutomatic = 0x7FFF;
constexpr uint16_t kColourBlack = 8;
constexpr uint16_t kColourRed = 10;

// A cell's background: an RGB colour 0xRRGGBB, or none.
constexpr uint32_t kNoFill = 0xFFFFFFFFu;

struct Font {
  std::string name = "Arial";
  int heightTwips = 200;  // 10 pt
  bool bold = false;
  bool italic = false;
  uint16_t colour = kColourAutomatic;
  bool operator==(const Font&) const = default;
};

enum class HAlign : uint8_t { General = 0, Left = 1, Centre = 2, Right = 3 };
enum class VAlign : uint8_t { Top = 0, Centre = 1, Bottom = 2 };

inline constexpr char kGeneralFormat[] = "General";

// Sides of a cell that carry a thin black border line.
enum BorderSide : uint8_t { kBorderLeft = 1, kBorderTop = 2, kBorderRight = 4, kBorderBottom = 8 };

struct CellFormat {
  int font = 0;  // index into Workbook::fonts
  HAlign horizontal = HAlign::General;
  VAlign vertical = VAlign::Bottom;
  bool wrap = false;
  std::string numberFormat = kGeneralFormat;
  uint8_t borders = 0;  // BorderSide bits
  uint32_t fill = kNoFill;  // solid background, 0xRRGGBB
  bool operator==(const CellFormat&) const = default;
};

enum class CellKind : uint8_t { Blank, Number, Text };

// The texts of a workbook, each kept once: cells hold a text's number.
// Number 0 is the empty text. A text's bytes stay where they are until the
// next Add, so a view from Get is good until then.
class StringTable {
 public:
  StringTable();
  // The number of `utf8`, added when new (taken as it is, not cut).
  uint32_t Add(std::string_view utf8);
  std::string_view Get(uint32_t id) const {
    if (id >= starts_.size()) return {};
    const std::size_t end = id + 1 < starts_.size() ? starts_[id + 1] : bytes_.size();
    return std::string_view(bytes_).substr(starts_[id], end - starts_[id]);
  }
  std::size_t Size() const { return starts_.size(); }

 private:
  std::string bytes_;            // every text, one after the other
  std::vector<std::size_t> starts_;
  std::vector<uint32_t> slots_;  // open addressing: text number + 1, 0 when free
  void Grow();
};

// Members ordered largest first: a sheet holds many cells.
struct Cell {
  double number = 0;
  int column = 0;
  int format = 0;     // index into Workbook::formats
  uint32_t text = 0;  // number in the sheet's StringTable (Sheet::Text)
  CellKind kind = CellKind::Blank;
};

// One row's cells, ordered by column.
struct Row {
  int index = 0;
  std::vector<Cell> cells;
};

// Rows and columns count from 0; both ends are included.
struct Range {
  int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
  bool operator==(const Range&) const = default;
};

struct PageSetup {
  int paperSize = 9;  // 9 = A4
  bool landscape = false;
  int scale = 100;    // %
  double leftMargin = 0.75, rightMargin = 0.75;  // inches
  double topMargin = 1.0, bottomMargin = 1.0;
  double headerMargin = 0.5, footerMargin = 0.5;
  // Scaled to fit `fitWidth` pages across and `fitHeight` down (0: as many
  // as needed) instead of by `scale`.
  bool fitToPage = false;
  int fitWidth = 1, fitHeight = 1;
  // Rows printed again at the top of every page that follows them (the
  // print titles); -1: none.
  int titleFirstRow = -1, titleLastRow = -1;
  bool operator==(const PageSetup&) const = default;
};

class Sheet {
 public:
  // A sheet with a string table of its own; sheets of a workbook share the
  // workbook's (Workbook::AddSheet).
  explicit Sheet(std::string sheetName = "Sheet1");
  Sheet(std::string sheetName, std::shared_ptr<StringTable> strings)
      : name(std::move(sheetName)), strings_(std::move(strings)) {}

  std::string name;
  int defaultColumnWidth = 8;                // characters
  int defaultRowHeight = 255;                // twips
  std::map<int, double> columnWidths;        // column -> characters
  std::map<int, int> rowHeights;             // row -> twips
  std::vector<Row> rows;                     // ordered by row, none without cells
  std::vector<Range> merges;
  std::vector<int> pageBreaks;               // rows that begin a printed page
  PageSetup page;

  // Cell writers. A text is cut to kMaxTextLength UTF-16 units. Writing a
  // value keeps the cell's format unless one is given.
  void SetText(int row, int column, std::string_view utf8, int format = -1);
  void SetNumber(int row, int column, double value, int format = -1);
  void SetBlank(int row, int column, int format = -1);
  // Replaces the whole format of a cell (created blank when missing).
  void SetFormat(int row, int column, int format);
  void Merge(int firstRow, int firstColumn, int lastRow, int lastColumn);
  void SetColumnWidth(int column, double characters) { columnWidths[column] = characters; }
  void SetRowHeight(int row, int twips) { rowHeights[row] = twips; }

  // The cell, or nullptr when nothing was written there. A pointer is good
  // until the next cell is added to the sheet.
  const Cell* Find(int row, int column) const;
  Cell& At(int row, int column);
  // A text cell's text (empty for other cells); good until the next text
  // is added to the string table.
  std::string_view Text(const Cell& cell) const {
    return cell.kind == CellKind::Text ? strings_->Get(cell.text) : std::string_view();
  }
  const StringTable& Strings() const { return *strings_; }
  StringTable& Strings() { return *strings_; }
  const std::shared_ptr<StringTable>& SharedStrings() const { return strings_; }
  void ShareStrings(std::shared_ptr<StringTable> strings) { strings_ = std::move(strings); }
  // Last used row and column (-1 when the sheet has no cell).
  int LastRow() const;
  int LastColumn() const;
  double ColumnWidth(int column) const;
  int RowHeight(int row) const;

 private:
  std::shared_ptr<StringTable> strings_;
  Row& RowAt(int row);
};

class Workbook {
 public:
  // A new workbook: the four default fonts (Arial 10), the default format
  // (index 0) and one empty sheet "Sheet1".
  Workbook();
  // A copy has a string table of its own.
  Workbook(const Workbook& other);
  Workbook& operator=(const Workbook& other);
  Workbook(Workbook&&) noexcept = default;
  Workbook& operator=(Workbook&&) noexcept = default;

  std::vector<Font> fonts;
  std::vector<CellFormat> formats;
  std::vector<Sheet> sheets;

  int AddFont(const Font& font);
  int AddFormat(const CellFormat& format);
  // Removes every sheet and leaves one empty sheet "Sheet1"; fonts and
  // formats stay.
  void Clear();
  Sheet& AddSheet(std::string name);
  // The texts of the workbook's sheets.
  const std::shared_ptr<StringTable>& SharedStrings() const { return strings_; }

  // The font and format of a cell (index checked: an unknown index gives
  // the defaults).
  const CellFormat& FormatOf(const Cell& cell) const;
  const Font& FontOf(const Cell& cell) const;
  // True when the cell is a number shown with a date or time format.
  bool IsDateCell(const Cell& cell) const;

 private:
  std::shared_ptr<StringTable> strings_;
};

// True when a number format shows a date or time (d, m, y, h or s outside
// quoted text and brackets, as spreadsheet programs decide it).
bool IsDateFormat(std::string_view format);

}  // namespace vestra::xls
