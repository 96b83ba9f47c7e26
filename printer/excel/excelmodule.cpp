/*
 * Builds one protocol workbook in ExcelDoc. The constructor registers the fonts and cell formats
 * once and keeps their indices. Opening then clears the workbook and starts the first sheet, and
 * AddSheet starts each later one. The block writers put cells on the current sheet at the cursor
 * Row, within columns 0..EndColumn, and move Row themselves. SaveToExcelXLS stores Method, runs
 * the writer chosen by kind, fits row heights, page width, page breaks and print titles on every
 * sheet, and saves the file. Row, EndColumn, SheetNumber, Method and namedTables_ are state shared
 * by all these steps, so a protocol's blocks must follow its Opening.
 */
#include "printer/excel/excelmodule.h"

#include <algorithm>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/fixedtext.h"
#include "printer/excel/cellnumber.h"
#include "printer/xls/pagefit.h"
#include "printer/xls/rowfit.h"
#include "printer/xls/xlsfile.h"

namespace vestra {

using xls::CellFormat;
using xls::Font;
using xls::HAlign;
using xls::VAlign;

// Turns a fixed-size CP1251 field into UTF-8 text via FieldText.
std::string FieldUtf8(const char* field, std::size_t size) { return Cp1251ToUtf8(FieldText(field, size)); }

// Either separator counts and the cut keeps it: "C:\\a\\b.xls" gives "C:\\a\\", and a path without
// separator gives an empty string.
std::string PathFolder(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

// The part after the last slash or backslash; a path without separator is returned whole.
std::string PathFileName(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

namespace {

// Characters of a UTF-8 text (continuation bytes are not counted).
std::size_t CharCount(std::string_view s) {
  // Counts every byte that is not a 10xxxxxx continuation byte: "Путь" is 8 bytes but 4
  // characters.
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Lines at CR LF, CR or LF; a break at the very end adds no empty line.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      // CR LF is one break, so "a\r\nb" gives {"a","b"}, while "a\r\rb" gives {"a","","b"}.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // Text after the last break is kept, but a trailing break opens no empty line: "a\n" gives
  // {"a"}, and empty text gives no lines.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

TExcelModule::TExcelModule() {
  TitleFont = ExcelDoc.AddFont(Font{"Arial", 200, true, false});
  ValueFont = ExcelDoc.AddFont(Font{"Arial", 180, false, false});
  BigFont = ExcelDoc.AddFont(Font{"Arial", 240, true, false});
  RedFont = ExcelDoc.AddFont(Font{"Arial", 200, true, true, xls::kColourRed});
  ValueFormat = ExcelDoc.AddFormat(CellFormat{ValueFont, HAlign::Right, VAlign::Bottom, true});
  TitleFormat = ExcelDoc.AddFormat(CellFormat{TitleFont, HAlign::Left, VAlign::Bottom, false});
  TitleCenterFormat = ExcelDoc.AddFormat(CellFormat{TitleFont, HAlign::Centre, VAlign::Centre, true});
  Date1Format = ExcelDoc.AddFormat(CellFormat{ValueFont, HAlign::Left, VAlign::Bottom, false, "dd.mm.yyyy hh:mm"});
  Date2Format = ExcelDoc.AddFormat(CellFormat{ValueFont, HAlign::Left, VAlign::Bottom, false, "dd.mm.yyyy"});
  BigFormat = ExcelDoc.AddFormat(CellFormat{BigFont, HAlign::Left, VAlign::Bottom, false});
  RedFormat = ExcelDoc.AddFormat(CellFormat{RedFont, HAlign::Right, VAlign::Bottom, false});
  // What the text blocks and the list numbers need besides: wrapped text in
  // the default font, black or red, and a left-aligned number.
  const int redText = ExcelDoc.AddFont(Font{"Arial", 200, false, false, xls::kColourRed});
  wrapFormat_ = ExcelDoc.AddFormat(CellFormat{0, HAlign::General, VAlign::Bottom, true});
  redWrapFormat_ = ExcelDoc.AddFormat(CellFormat{redText, HAlign::General, VAlign::Bottom, true});
  leftFormat_ = ExcelDoc.AddFormat(CellFormat{0, HAlign::Left, VAlign::Bottom, false});
}

// A one-cell range is not merged. A range touching any existing merge of the sheet is dropped
// silently, so the first merge of a region wins.
void TExcelModule::Merge(int firstRow, int firstColumn, int lastRow, int lastColumn) {
  if (firstRow == lastRow && firstColumn == lastColumn) return;
  for (const xls::Range& m : Sheet().merges) {
    // Two ranges are apart when one lies wholly above, below, left or right of the other: rows
    // 2..2 and 3..5 are apart, rows 2..3 and 3..5 are not.
    const bool apart = lastRow < m.firstRow || firstRow > m.lastRow || lastColumn < m.firstColumn ||
                       firstColumn > m.lastColumn;
    if (!apart) return;
  }
  Sheet().Merge(firstRow, firstColumn, lastRow, lastColumn);
}

void TExcelModule::MergeRow() { Merge(Row, 0, Row, EndColumn); }

void TExcelModule::Text(int column, std::string_view text, int format) { Sheet().SetText(Row, column, text, format); }

void TExcelModule::Number(int column, double value, int format) { Sheet().SetNumber(Row, column, value, format); }

void TExcelModule::Format(int column, int format) { Sheet().SetFormat(Row, column, format); }

void TExcelModule::WriteTextLines(std::string_view text, bool red) {
  for (const std::string& line : SplitLines(text)) {
    // Each line first advances Row, so the block starts below the cursor and leaves Row on its
    // last line.
    ++Row;
    MergeRow();
    Text(0, line, red ? redWrapFormat_ : wrapFormat_);
    // One 255-unit line of height per started 100 characters: 150 characters give 2*255=510, and
    // an empty line gives 255.
    Sheet().SetRowHeight(Row, static_cast<int>(CharCount(line) / 100 + 1) * 255);
  }
}

void TExcelModule::WriteValueCell(std::string_view text, int column, bool red) {
  // Text that reads as a number is stored as a number, anything else as text; the value format is
  // set afterwards either way.
  if (IsNumberText(text, Method != 2)) Number(column, TextToFloat(text));
  else Text(column, text);
  Format(column, red ? RedFormat : ValueFormat);
}

// ---- blocks -----------------------------------------------------------------

void TExcelModule::Opening(std::string_view name, int endColumn,
                           const std::vector<std::pair<int, double>>& widths) {
  // Resets everything an earlier protocol left: the workbook, named tables, sheet index and
  // cursor.
  ExcelDoc.Clear();
  namedTables_.clear();
  SheetNumber = 0;
  Row = 0;
  EndColumn = endColumn;
  Sheet().name = std::string(name);
  for (const auto& [column, width] : widths) Sheet().SetColumnWidth(column, width);
}

void TExcelModule::AddSheet(std::string_view name, int endColumn,
                            const std::vector<std::pair<int, double>>& widths) {
  ExcelDoc.AddSheet(std::string(name));
  // The new sheet is the last one in ExcelDoc; its index becomes the current sheet and Row
  // restarts at 0.
  SheetNumber = static_cast<int>(ExcelDoc.sheets.size()) - 1;
  Row = 0;
  EndColumn = endColumn;
  for (const auto& [column, width] : widths) Sheet().SetColumnWidth(column, width);
}

void TExcelModule::TitleRow(std::string_view versionCp1251, int dateEndColumn) {
  // At most 20 bytes, cut at the first NUL; with no NUL, find gives npos and the min keeps 20.
  const std::string version = Cp1251ToUtf8(versionCp1251.substr(0, std::min<std::size_t>(20, versionCp1251.find('\0'))));
  Merge(0, 0, 0, 1);
  Sheet().SetText(0, 0, "CorvanixVestra " + version, TitleFormat);
  // A negative dateEndColumn makes the date span up to EndColumn.
  Merge(0, 2, 0, dateEndColumn < 0 ? EndColumn : dateEndColumn);
  Sheet().SetText(0, 2, FormatDateTime(Now()), TitleFormat);
}

void TExcelModule::Heading(std::string_view text) {
  MergeRow();
  Text(0, text, BigFormat);
}

void TExcelModule::PathRow(std::string_view pathCp1251) {
  // Column 0 holds the label, and the merged columns 1..EndColumn hold the folder part of the
  // path.
  Merge(Row, 1, Row, EndColumn);
  Text(0, "Путь:");
  Text(1, Cp1251ToUtf8(PathFolder(pathCp1251)));
}

void TExcelModule::ChromatogramRow(int k, const Chromatogram& chrom) {
  // Writes on the next row: the number in column 0, the file name over merged columns 1..3, the
  // date in column 4 and the time in column 5.
  ++Row;
  Merge(Row, 1, Row, 3);
  Number(0, k, leftFormat_);
  Text(1, Cp1251ToUtf8(PathFileName(chrom.pathCp1251)));
  Text(4, FormatShortDate(chrom.dateTime), ValueFormat);
  Text(5, FormatLongTime(chrom.dateTime), ValueFormat);
}

void TExcelModule::ChromatogramList(std::string_view header, const std::vector<Chromatogram>& list) {
  // The caption row is the current Row; the list entries follow below it, numbered from 1.
  Merge(Row, 1, Row, 3);
  Text(0, "№", TitleCenterFormat);
  Text(1, header, TitleCenterFormat);
  Text(4, "Дата", TitleCenterFormat);
  Text(5, "Время", TitleCenterFormat);
  for (std::size_t k = 0; k < list.size(); ++k) ChromatogramRow(static_cast<int>(k + 1), list[k]);
}

void TExcelModule::GasMixtureRow(std::string_view label, std::string_view fileCp1251) {
  Merge(Row, 0, Row, 1);
  Merge(Row, 2, Row, 6);
  Text(0, label);
  Text(2, Cp1251ToUtf8(fileCp1251));
}

void TExcelModule::ResultAndRemarks(std::string_view result, std::string_view remarks, bool negative,
                                    bool trimmedEmpty) {
  // With trimmedEmpty, text of only bytes up to a space (controls, blanks) counts as empty;
  // otherwise only zero length does.
  auto empty = [&](std::string_view t) {
    if (!trimmedEmpty) return t.empty();
    return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
  };
  if (!empty(result)) WriteTextLines(result, negative);
  if (!empty(remarks)) {
    WriteTextLines("Замечания:");
    // WriteTextLines left Row on the "Замечания:" line, so TitleFormat restyles that label.
    Format(0, TitleFormat);
    WriteTextLines(remarks);
  }
}

void TExcelModule::OperatorRow(std::string_view nameCp1251) {
  // Leaves one blank row before the operator line.
  Row += 2;
  MergeRow();
  Text(0, "Оператор: " + Cp1251ToUtf8(nameCp1251));
}

// ---- dispatch ---------------------------------------------------------------

bool TExcelModule::SaveToExcelXLS(const std::string& fileName, uint8_t kind, const ExcelProtocolInput& input,
                                  std::string* error) {
  // Stored first because WriteValueCell reads Method while the writers run.
  Method = input.method;
  switch (kind) {
    case 0:
    case 5: WriteCalc(input); break;
    case 1: WriteGrad(input); break;
    case 2:
    case 3: WriteAccuracyControl(input, kind); break;
    case 4: WriteLibrary(input); break;
    case 6: WriteFirstGrad(input); break;
    case 7: WriteStabGrad(input); break;
    default: break;  // no protocol: the workbook is saved as it stands
  }
  // Rows whose wrapped cells need more lines than they show grow, so that
  // no heading is cut or runs over the next row in the program that opens
  // the workbook. A protocol's sheets print their tables whole: all used
  // columns across one page, turned when they are wider than an upright page.
  // A table that runs onto a later page names its columns there again.
  // A table's title and captions begin a page rather than stand at the
  // foot of one without its rows.
  for (std::size_t i = 0; i < ExcelDoc.sheets.size(); ++i) {
    xls::Sheet& sheet = ExcelDoc.sheets[i];
    xls::FitWrappedRows(ExcelDoc, sheet);
    // Kinds 0..7 also get the page fitting, breaks and print titles; any other kind only gets its
    // wrapped rows fitted.
    if (kind <= 7) {
      xls::FitColumnsToPageWidth(sheet);
      KeepTitlesWithTheirRows(static_cast<int>(i), sheet);
      RepeatHeadingOfSplitTable(static_cast<int>(i), sheet);
    }
  }
  std::string why;
  if (xls::SaveWorkbook(ExcelDoc, fileName, &why)) return true;
  // A reason that already begins with the write-error prefix is passed on unchanged; any other
  // reason gets the prefix and the file name in front.
  if (error) *error = why.rfind("Ошибка записи файла ", 0) == 0 ? why : "Ошибка записи файла " + fileName + ": " + why;
  return false;
}

// ---- print titles -------------------------------------------------------------

void TExcelModule::KeepTitlesWithTheirRows(int sheetIndex, xls::Sheet& sheet) const {
  // Rows of a table that its first page shows at least, below its captions.
  constexpr int kRowsKept = 5;
  for (const NamedTable& t : namedTables_) {
    // A table titled on row 0 or above is left alone, since no break can go before it.
    if (t.sheet != sheetIndex || t.title <= 0) continue;
    // A table that fits on one page prints whole; a longer one keeps its
    // title with its captions and first rows.
    const bool fits = xls::RowsHeightPoints(sheet, t.title, t.lastRow) <= xls::PageHeightPoints(sheet);
    // A table that is too long keeps its title, captions and five rows together: with lastCaption
    // 10 and lastRow 40, kept is 15.
    const int kept = fits ? t.lastRow : std::min(t.lastRow, t.lastCaption + kRowsKept);
    for (int start : xls::EstimatedPageStarts(sheet)) {
      // When an estimated page start falls after the title and within the kept rows, a break goes
      // before the title: a start at 12 with title 8 and kept 15 breaks at 8. Only one break is
      // added per table.
      if (start > t.title && start <= kept) {
        sheet.pageBreaks.push_back(t.title);
        break;
      }
    }
  }
}

void TExcelModule::RepeatHeadingOfSplitTable(int sheetIndex, xls::Sheet& sheet) const {
  // A heading row holds a column caption (TitleCenterFormat), or lies
  // under a merged caption that starts on a heading row.
  auto captionRow = [&](int row) {
    for (const xls::Row& r : sheet.rows) {
      if (r.index != row) continue;
      for (const xls::Cell& c : r.cells)
        if (c.format == TitleCenterFormat) return true;
    }
    return false;
  };
  auto underCaption = [&](int row) {
    for (const xls::Range& m : sheet.merges)
      if (m.firstRow < row && row <= m.lastRow && captionRow(m.firstRow)) return true;
    return false;
  };
  auto hasCells = [&](int row) {
    for (const xls::Row& r : sheet.rows)
      if (r.index == row) return !r.cells.empty();
    return false;
  };
  // Tables: a block of heading rows and the rows with cells below it.
  struct Table {
    int firstHeading, lastHeading, lastRow;
  };
  std::vector<Table> tables;
  const int last = sheet.LastRow();
  // A table starts at a caption row. Its headings run on while the next row is a caption or lies
  // under a merged caption. Its body then runs over the following rows that have cells, up to a
  // row with no cells or the next caption.
  for (int row = 0; row <= last; ++row) {
    if (!captionRow(row)) continue;
    Table t{row, row, row};
    while (t.lastHeading < last && (captionRow(t.lastHeading + 1) || underCaption(t.lastHeading + 1))) ++t.lastHeading;
    t.lastRow = t.lastHeading;
    while (t.lastRow < last && hasCells(t.lastRow + 1) && !captionRow(t.lastRow + 1)) ++t.lastRow;
    tables.push_back(t);
    // Jumps past the table's body so that its rows are not scanned again as the start of a table.
    row = t.lastRow;
  }
  // The print titles repeat on every later page, so they serve one table:
  // a named table (the last of its sheet, so that its captions never stand
  // above another table's rows) when a page break cuts it, else the first
  // table that a page break cuts.
  std::vector<Table> named;
  for (const NamedTable& n : namedTables_) {
    if (n.sheet != sheetIndex) continue;
    // A named table replaces the detected table that starts on its first caption. Named tables go
    // in front so they are tried before the detected ones.
    std::erase_if(tables, [&](const Table& t) { return t.firstHeading == n.firstCaption; });
    named.push_back({n.firstCaption, n.lastCaption, n.lastRow});
  }
  tables.insert(tables.begin(), named.begin(), named.end());
  const std::vector<int> starts = xls::EstimatedPageStarts(sheet);
  for (const Table& t : tables) {
    const bool cut =
        std::any_of(starts.begin(), starts.end(), [&](int start) { return t.lastHeading < start && start <= t.lastRow; });
    if (cut) {
      sheet.page.titleFirstRow = t.firstHeading;
      sheet.page.titleLastRow = t.lastHeading;
      // A sheet has only one print-title range, so the first cut table takes it.
      return;
    }
  }
}

// ---- reference data (kind 4) -----------------------------------------------

void TExcelModule::WriteLibrary(const ExcelProtocolInput& in) {
  // Column 0 is narrow, the name and synonym columns get 27, and the 16 value columns 3..18 get 16
  // each.
  std::vector<std::pair<int, double>> widths{{0, 5}, {1, 27}, {2, 27}};
  for (int c = 3; c <= 18; ++c) widths.emplace_back(c, 16);
  Opening("Компоненты", 4, widths);
  const ExcelLibraryData& lib = in.library;
  TitleRow(lib.versionProgram, 4);
  // Leaves row 1 blank under the title row, so the heading goes on row 2.
  Row += 2;
  Text(0, "Справочные данные", BigFormat);
  ++Row;
  // A negative count gives no rows; a count above kExcelTableLines or above the number of entries
  // is cut to the smaller of the two.
  const int count = std::clamp<int>(lib.iCountComp, 0, std::min<int>(kExcelTableLines, static_cast<int>(lib.entries.size())));
  auto nameColumns = [&](int i, int format) {
    const TYPE_COMP_PROPERTY& e = lib.entries[static_cast<std::size_t>(i)];
    Number(0, i + 1, format);
    Text(1, FieldUtf8(e.Name), format);
    // A synonym is at most 25 bytes of its field; an entry with no synonym line gets an empty
    // cell.
    Text(2, i < static_cast<int>(lib.synonyms.size()) ? Cp1251ToUtf8(FieldText(lib.synonyms[i].data(),
                                                                                  std::min<std::size_t>(25, lib.synonyms[i].size())))
                                                       : std::string(),
         format);
    Text(3, FieldUtf8(e.Formula), format);
  };
  // Methods up to 8 get the full 19-column table and method 9 only the name columns; any other
  // method gets the heading and no table.
  if (in.method <= 8) {
    const struct {
      int first, last;
      const char* text;
    } groups[] = {{5, 7, "Коэффициент сжимаемости"},
                  {8, 10, "Коэффициент суммирования"},
                  {11, 14, "Теплота сгорания молярная высшая"},
                  {15, 18, "Теплота сгорания молярная низшая"}};
    for (const auto& g : groups) {
      // The group captions span their value columns on the row above the column headers.
      Merge(Row, g.first, Row, g.last);
      Text(g.first, g.text, TitleCenterFormat);
    }
    ++Row;
    const char* headers[] = {"№", "Наименование", "Синоним", "Формула", "Молярная масса",
                             "0 град", "15 град", "20 град", "0 град", "15 град", "20 град",
                             "0 град", "15 град", "20 град", "25 град", "0 град", "15 град", "20 град", "25 град"};
    for (int c = 0; c < 19; ++c) Text(c, headers[c], TitleCenterFormat);
    // This ++Row and the loop's ++Row leave one blank row between the headers and the first entry.
    ++Row;
    for (int i = 0; i < count; ++i) {
      ++Row;
      nameColumns(i, -1);
      const TYPE_COMP_PROPERTY e = lib.entries[static_cast<std::size_t>(i)];
      // The order matches headers 4..18: molar mass, then Z, SumFactor, Hs and Hi at the three
      // temperatures, with Hs25 and Hi25 after their groups.
      const double values[] = {e.MolarMass,    e.Temp[0].Z,         e.Temp[1].Z,         e.Temp[2].Z,
                               e.Temp[0].SumFactor, e.Temp[1].SumFactor, e.Temp[2].SumFactor, e.Temp[0].Hs,
                               e.Temp[1].Hs,  e.Temp[2].Hs,        e.Hs25,              e.Temp[0].Hi,
                               e.Temp[1].Hi,  e.Temp[2].Hi,        e.Hi25};
      for (int k = 0; k < 15; ++k) Number(4 + k, values[k], ValueFormat);
    }
  } else if (in.method == 9) {
    ++Row;
    const char* headers[] = {"№", "Наименование", "Синоним", "Формула"};
    for (int c = 0; c < 4; ++c) Text(c, headers[c], TitleCenterFormat);
    ++Row;
    for (int i = 0; i < count; ++i) {
      ++Row;
      nameColumns(i, ValueFormat);
    }
  }
}

}  // namespace vestra
