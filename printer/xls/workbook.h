// An Excel 97 workbook held in memory: fonts, cell formats, sheets with their
// cells, column widths, row heights, merged areas and page set-up. Texts are
// UTF-8; the file layer (xlsfile.h) turns this model into a BIFF8 "Workbook"
// stream inside a compound file and back.
#pragma once

#include <cstdint>
#include <map>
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
  bool operator==(const CellFormat&) const = default;
};

enum class CellKind : uint8_t { Blank, Number, Text };

// Members ordered largest first: a sheet holds many cells.
struct Cell {
  double number = 0;
  std::string text;  // UTF-8
  int format = 0;    // index into Workbook::formats
  CellKind kind = CellKind::Blank;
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
  bool operator==(const PageSetup&) const = default;
};

class Sheet {
 public:
  explicit Sheet(std::string sheetName = "Sheet1") : name(std::move(sheetName)) {}

  std::string name;
  int defaultColumnWidth = 8;                // characters
  int defaultRowHeight = 255;                // twips
  std::map<int, double> columnWidths;        // column -> characters
  std::map<int, int> rowHeights;             // row -> twips
  std::map<int, std::map<int, Cell>> rows;   // row -> column -> cell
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

  // The cell, or nullptr when nothing was written there.
  const Cell* Find(int row, int column) const;
  Cell& At(int row, int column);
  // Last used row and column (-1 when the sheet has no cell).
  int LastRow() const;
  int LastColumn() const;
  double ColumnWidth(int column) const;
  int RowHeight(int row) const;
};

class Workbook {
 public:
  // A new workbook: the four default fonts (Arial 10), the default format
  // (index 0) and one empty sheet "Sheet1".
  Workbook();

  std::vector<Font> fonts;
  std::vector<CellFormat> formats;
  std::vector<Sheet> sheets;

  int AddFont(const Font& font);
  int AddFormat(const CellFormat& format);
  // Removes every sheet and leaves one empty sheet "Sheet1"; fonts and
  // formats stay.
  void Clear();
  Sheet& AddSheet(std::string name);

  // The font and format of a cell (index checked: an unknown index gives
  // the defaults).
  const CellFormat& FormatOf(const Cell& cell) const;
  const Font& FontOf(const Cell& cell) const;
  // True when the cell is a number shown with a date or time format.
  bool IsDateCell(const Cell& cell) const;
};

// True when a number format shows a date or time (d, m, y, h or s outside
// quoted text and brackets, as spreadsheet programs decide it).
bool IsDateFormat(std::string_view format);

}  // namespace vestra::xls
