// The .xls protocol writer of the printing program: a workbook with the four
// fonts and seven cell formats that every protocol (and the Excel archive)
// uses, the row cursor, the helpers that write text blocks and value cells,
// the blocks that recur in the protocols, and the dispatch by report kind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "printer/excel/protocolinput.h"
#include "printer/xls/workbook.h"

namespace vestra {

class TExcelModule {
 public:
  // Adds the fonts TitleFont, ValueFont, BigFont, RedFont and the formats
  // ValueFormat, TitleFormat, TitleCenterFormat, Date1Format, Date2Format,
  // BigFormat, RedFormat, in this order.
  TExcelModule();

  // Writes the protocol of report kind `kind` (0..7) from `input` and saves
  // the workbook to `fileName` (a temporary file renamed over it). Kinds 8
  // and above write no protocol; the workbook is saved as it stands. False,
  // with a message ("Ошибка записи файла " + name, or why the workbook was
  // refused), when no file was written.
  bool SaveToExcelXLS(const std::string& fileName, uint8_t kind, const ExcelProtocolInput& input,
                      std::string* error = nullptr);

  xls::Workbook ExcelDoc;
  int SheetNumber = 0;
  int ValueFormat = 0, TitleFormat = 0, TitleCenterFormat = 0, Date1Format = 0, Date2Format = 0,
      BigFormat = 0, RedFormat = 0;
  int ValueFont = 0, TitleFont = 0, BigFont = 0, RedFont = 0;
  int Row = 0;
  int EndColumn = 0;
  // WriteValueCell cleans its text for every method but 2.
  uint8_t Method = 0;

  xls::Sheet& Sheet() { return ExcelDoc.sheets.at(static_cast<std::size_t>(SheetNumber)); }

  // Merges the current row from column 0 to EndColumn.
  void MergeRow();
  // Merges a rectangle of the current sheet (an area that would overlap an
  // earlier one, or a single cell, is left alone).
  void Merge(int firstRow, int firstColumn, int lastRow, int lastColumn);
  // One merged, wrapped row per line of `text` (below the current row);
  // red text when `red`; row height (characters div 100 + 1) x 255 twips.
  void WriteTextLines(std::string_view text, bool red = false);
  // A record's value (UTF-8, up to its first zero byte) into `column` of
  // the current row: a number when it is a number text, else the text as
  // stored; RedFormat when `red`, else ValueFormat.
  void WriteValueCell(std::string_view text, int column, bool red = false);
  // A text cell in the current row, with a format when `format` >= 0.
  void Text(int column, std::string_view text, int format = -1);
  void Number(int column, double value, int format = -1);
  // Replaces the whole format of a cell of the current row.
  void Format(int column, int format);

  // ---- blocks of the protocols ----
  // Clears the workbook to one sheet named `name`; SheetNumber, Row := 0.
  void Opening(std::string_view name, int endColumn, const std::vector<std::pair<int, double>>& widths);
  // Adds a sheet and makes it current (Row := 0).
  void AddSheet(std::string_view name, int endColumn, const std::vector<std::pair<int, double>>& widths);
  // Row 0: "CorvanixVestra <version>" over A:B, the current date and time
  // over C to `dateEndColumn` (EndColumn when negative).
  void TitleRow(std::string_view versionCp1251, int dateEndColumn = -1);
  // A full-width merged row holding `text` in BigFormat.
  void Heading(std::string_view text);
  void PathRow(std::string_view pathCp1251);
  struct Chromatogram {
    std::string pathCp1251;
    double dateTime = 0;
  };
  void ChromatogramList(std::string_view header, const std::vector<Chromatogram>& list);
  // One more chromatogram row below the list (its number `k`).
  void ChromatogramRow(int k, const Chromatogram& chrom);
  void GasMixtureRow(std::string_view label, std::string_view fileCp1251);
  // Verdict (red when `negative`) and remarks; `trimmedEmpty`: a text that
  // is blank counts as empty.
  void ResultAndRemarks(std::string_view result, std::string_view remarks, bool negative, bool trimmedEmpty);
  void OperatorRow(std::string_view nameCp1251);

 private:
  int wrapFormat_ = 0, redWrapFormat_ = 0, leftFormat_ = 0;

  void WriteLibrary(const ExcelProtocolInput& in);
  void WriteGrad(const ExcelProtocolInput& in);
  void WriteFirstGrad(const ExcelProtocolInput& in);
  void WriteStabGrad(const ExcelProtocolInput& in);
  void WriteAccuracyControl(const ExcelProtocolInput& in, uint8_t kind);
  void WriteCalc(const ExcelProtocolInput& in);
  void WritePropertySheet(const ExcelProtocolInput& in);
  // A table that a writer names: its title row, its column captions and
  // its last row (blank rows and section titles may lie between). Tables
  // that a blank row separates from their captions are found only so.
  struct NamedTable {
    int sheet, title, firstCaption, lastCaption, lastRow;
  };
  std::vector<NamedTable> namedTables_;
  // Breaks the page before a named table that a page break would cut (as
  // the sheet's page set-up prints it) when the table fits on one page, or,
  // for a longer one, when its title would stand at a page's foot with
  // fewer than a few of its rows below its captions.
  void KeepTitlesWithTheirRows(int sheetIndex, xls::Sheet& sheet) const;
  // Sets the sheet's print titles to the captions of a named table that a
  // page break cuts, else of the first table that one cuts (as its page
  // set-up prints it), so that the next page names that table's columns;
  // none when no break cuts a table.
  void RepeatHeadingOfSplitTable(int sheetIndex, xls::Sheet& sheet) const;
};

// Text of a record field (Windows-1251 up to its first zero byte) as UTF-8.
std::string FieldUtf8(const char* field, std::size_t size);
template <std::size_t N>
std::string FieldUtf8(const char (&field)[N]) {
  return FieldUtf8(field, N);
}

// The folder part of a stored path (up to and including its last "\" or
// "/") and its file name.
std::string PathFolder(std::string_view path);
std::string PathFileName(std::string_view path);

}  // namespace vestra
