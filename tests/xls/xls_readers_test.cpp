// Our workbooks as independent readers see them: python3-xlrd (values,
// formats, merges, sheet names, column widths, row heights) and LibreOffice
// headless (every sheet as CSV; a copy re-saved as Excel 97 read back by our
// reader). Each test skips with a message when its reader is missing.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>
#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <filesystem>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "fixture.h"
#include "printer/excel/excelmodule.h"
#include "printer/xls/xlsfile.h"
#include "readers.h"
#include "support/tempfolder.h"

namespace {

using namespace vestra::xls;

// Matches whole lines only, so a dump line that merely starts the same way, or carries a different
// value, does not count.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The dump's line that starts like `line` (its first four words), for the
// failure message.
std::string Near(const std::vector<std::string>& lines, const std::string& line) {
  // Cut ends at the fourth space, and the head is the first four words. For "cell 0 4 3 number
  // 12.34" the search stops at 4, 6, 8 and 10, giving "cell 0 4 3". With fewer than four spaces,
  // cut becomes npos and substr keeps the whole line.
  std::size_t cut = 0;
  for (int words = 0; words < 4 && cut != std::string::npos; ++words) cut = line.find(' ', cut + 1);
  const std::string head = line.substr(0, cut);
  // The first dump line with the same head is what xlrd saw at the same place, for example the
  // same sheet, row and column of a cell. The failure message can then show the value it got
  // instead of only the one expected.
  for (const auto& l : lines)
    if (l.compare(0, head.size(), head) == 0) return l;
  return "<nothing>";
}

// A macro rather than a function, so a failure is reported at the expectation's own line, with
// both the wanted line and xlrd's nearest one.
#define EXPECT_LINE(lines, text) \
  EXPECT_TRUE(Has(lines, text)) << "missing: " << (text) << "\n    xlrd: " << Near(lines, text)

TEST(XlsIndependentReaders, XlrdSeesValuesFormatsMergesNamesAndSizes) {
  if (xlstest::XlrdPython().empty()) GTEST_SKIP() << "python3-xlrd is not installed";
  Workbook book;
  xlstest::BuildFixture(book);
  vestra::TempFolder dir;
  const std::string path = dir.File("fixture.xls");
  ASSERT_TRUE(SaveWorkbook(book, path));
  std::vector<std::string> lines;
  std::string failure;
  // Each dump line starts with its kind and then the sheet index. Cells go on with row, column,
  // value kind and value, separated by single spaces.
  ASSERT_TRUE(xlstest::XlrdDump({path}, lines, &failure)) << failure;

  EXPECT_LINE(lines, "sheet 0 Контроль градуировки");
  EXPECT_LINE(lines, "sheet 1 " + xlstest::kLongSheetName);
  EXPECT_LINE(lines, "sheet 2 Sheet3");
  // Values: texts (line breaks kept), numbers, dates seen as dates, blanks.
  EXPECT_LINE(lines, "cell 0 0 0 text CorvanixVestra 1.2.10");
  EXPECT_LINE(lines, "cell 0 1 0 text Контроль градуировки по МИ 01.11.30");
  // The double backslash in the literal means the dump writes the line break as the two characters
  // backslash and n.
  EXPECT_LINE(lines, "cell 0 3 0 text Первая строка\\nвторая строка");
  EXPECT_LINE(lines, "cell 0 4 3 number 12.34");
  EXPECT_LINE(lines, "cell 0 4 4 number -0.5");
  EXPECT_LINE(lines, "cell 0 4 5 number 1200000000000.0");
  EXPECT_LINE(lines, "cell 0 4 6 number 7.0");
  // The two spaces are the separator plus the text's own leading space, which must survive.
  EXPECT_LINE(lines, "cell 0 4 7 text  -");
  EXPECT_LINE(lines, "cell 0 4 8 blank ");
  // A date cell carries its serial number. The LibreOffice test below expects this same cell to
  // appear as 01.03.2023 12:30.
  EXPECT_LINE(lines, "cell 0 5 4 date 44986.520833333336");
  EXPECT_LINE(lines, "cell 0 5 5 date 45293.0");
  EXPECT_LINE(lines, "cell 0 9 1 number 42.0");
  EXPECT_LINE(lines, "cell 1 0 0 text Компонент номер 0");
  EXPECT_LINE(lines, "cell 1 1499 0 text Компонент номер 1499");
  EXPECT_LINE(lines, "cell 1 0 1 text " + xlstest::Repeat("Длинный текст ", 1000));
  EXPECT_LINE(lines, "cell 1 1 1 text " + xlstest::Repeat("Latin text ", 2000));
  // 32767 characters is the longest cell text the round-trip tests allow. Each Я here is one
  // UTF-16 unit.
  EXPECT_LINE(lines, "cell 1 2 1 text " + xlstest::Repeat("Я", 32767));
  // Row 65535 and column 255 are the last cell an Excel 97 sheet can address.
  EXPECT_LINE(lines, "cell 2 65535 255 number 1.5");
  // Formats: font style, size and colour, alignment, wrap, number format.
  EXPECT_LINE(lines, "style 0 0 0 bold=1 italic=0 colour=32767 height=200 h=1 v=2 wrap=0 format=General");
  EXPECT_LINE(lines, "style 0 1 0 bold=1 italic=0 colour=32767 height=240 h=1 v=2 wrap=0 format=General");
  EXPECT_LINE(lines, "style 0 3 0 bold=1 italic=0 colour=32767 height=200 h=2 v=1 wrap=1 format=General");
  EXPECT_LINE(lines, "style 0 4 3 bold=0 italic=0 colour=32767 height=180 h=3 v=2 wrap=1 format=General");
  EXPECT_LINE(lines, "style 0 4 4 bold=1 italic=1 colour=10 height=200 h=3 v=2 wrap=0 format=General");
  EXPECT_LINE(lines, "style 0 5 4 bold=0 italic=0 colour=32767 height=180 h=1 v=2 wrap=0 format=dd.mm.yyyy hh:mm");
  EXPECT_LINE(lines, "style 0 5 5 bold=0 italic=0 colour=32767 height=180 h=1 v=2 wrap=0 format=dd.mm.yyyy");
  // Merges (inclusive ends), column widths in 1/256 characters, row heights.
  EXPECT_LINE(lines, "merge 0 0 0 0 1");
  EXPECT_LINE(lines, "merge 0 0 0 2 9");
  EXPECT_LINE(lines, "merge 0 9 9 1 3");
  EXPECT_LINE(lines, "merge 0 10 11 0 0");
  EXPECT_LINE(lines, "colwidth 0 0 1280");
  // 5632 units of 1/256 character are 22 characters, the width the LibreOffice test checks for
  // column 1.
  EXPECT_LINE(lines, "colwidth 0 1 5632");
  EXPECT_LINE(lines, "colwidth 0 8 4096");
  EXPECT_LINE(lines, "colwidth 1 0 12800");
  EXPECT_LINE(lines, "rowheight 0 3 510 1");
  EXPECT_LINE(lines, "rowheight 0 4 255 0");
  EXPECT_LINE(lines, "rowheight 2 0 300 0");
}

// Texts outside the Basic Multilingual Plane are stored as surrogate pairs;
// with thousands of them in the shared strings, many a CONTINUE record
// would begin inside a pair unless the writer moves the pair over whole.
TEST(XlsIndependentReaders, XlrdReadsSharedStringsWithCharactersBeyondTheBasicPlane) {
  if (xlstest::XlrdPython().empty()) GTEST_SKIP() << "python3-xlrd is not installed";
  // Each of these UTF-8 sequences is one character beyond the Basic Multilingual Plane, so two
  // UTF-16 units.
  const std::string kClef = "\xF0\x9D\x84\x9E", kFace = "\xF0\x9F\x98\x80";  // U+1D11E, U+1F600
  auto text = [&](int i) {
    // Lengths vary so that record ends fall on every position of a pair.
    return std::to_string(i) + " " + xlstest::Repeat(i % 2 ? kClef : kFace, 1 + i % 13) + " Ж";
  };
  constexpr int kTexts = 5000;
  Workbook book;
  // Distinct texts cannot share entries, so the shared string table grows far past one record and
  // must be continued many times.
  for (int i = 0; i < kTexts; ++i) book.sheets[0].SetText(i, 0, text(i));
  vestra::TempFolder dir;
  const std::string path = dir.File("astral.xls");
  ASSERT_TRUE(SaveWorkbook(book, path));
  std::vector<std::string> lines;
  std::string failure;
  ASSERT_TRUE(xlstest::XlrdDump({path}, lines, &failure)) << failure;
  // A set makes each of the 5000 lookups logarithmic instead of a scan of the whole dump.
  const std::set<std::string> seen(lines.begin(), lines.end());
  for (int i = 0; i < kTexts; ++i) {
    const std::string line = "cell 0 " + std::to_string(i) + " 0 text " + text(i);
    EXPECT_TRUE(seen.count(line)) << "missing: " << line << "\n    xlrd: " << Near(lines, line);
  }
  // Our own reader must rejoin the same continued table, so the pairs have to be whole for it as
  // well.
  Workbook back;
  std::string error;
  ASSERT_TRUE(LoadWorkbook(path, back, &error)) << error;
  for (int i = 0; i < kTexts; ++i) {
    const Cell* cell = back.sheets[0].Find(i, 0);
    ASSERT_NE(cell, nullptr) << i;
    EXPECT_EQ(back.sheets[0].Text(*cell), text(i)) << i;
  }
}

// Record numbers of the "Workbook" stream of a file, read through libgsf,
// with the record that precedes each CONTINUE.
struct RecordKinds {
  // Each distinct record number met in the stream, in no order.
  std::set<uint16_t> ids;
  // Set when a CONTINUE (0x003C) follows SST (0x00FC), directly or after other CONTINUE records.
  bool sstContinued = false;
};

RecordKinds KindsOf(const std::string& path) {
  RecordKinds kinds;
  // Called on each use, before any other libgsf call in this function.
  gsf_init();
  GsfInput* input = gsf_input_stdio_new(path.c_str(), nullptr);
  // On any open failure the empty result is returned, so the test's expectations fail instead of
  // the test crashing.
  if (!input) return kinds;
  GsfInfile* ole = gsf_infile_msole_new(input, nullptr);
  g_object_unref(input);
  if (!ole) return kinds;
  GsfInput* stream = gsf_infile_child_by_name(ole, "Workbook");
  if (stream) {
    // The whole stream is read at once; a failed read leaves the result empty.
    std::vector<uint8_t> s(static_cast<std::size_t>(gsf_input_size(stream)));
    if (gsf_input_read(stream, s.size(), s.data())) {
      uint16_t previous = 0;
      // A record is a 4-byte header, a little-endian number and a little-endian length, followed
      // by that many bytes. A length running past the end only ends the loop, since p then exceeds
      // the size.
      for (std::size_t p = 0; p + 4 <= s.size();) {
        const uint16_t id = static_cast<uint16_t>(s[p] | (s[p + 1] << 8));
        const std::size_t n = static_cast<std::size_t>(s[p + 2] | (s[p + 3] << 8));
        kinds.ids.insert(id);
        if (id == 0x003C && previous == 0x00FC) kinds.sstContinued = true;
        // CONTINUE records do not replace previous, so a chain SST, CONTINUE, CONTINUE is still
        // traced back to SST.
        if (id != 0x003C) previous = id;
        p += 4 + n;
      }
    }
    g_object_unref(stream);
  }
  g_object_unref(ole);
  return kinds;
}

std::string Field(const std::vector<std::vector<std::string>>& rows, std::size_t r, std::size_t c) {
  if (r >= rows.size() || c >= rows[r].size()) return "<none>";
  return rows[r][c];
}

TEST(XlsIndependentReaders, LibreOfficeReadsEverySheetAndItsResavedCopyReadsBack) {
  if (xlstest::SofficePath().empty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  Workbook book;
  xlstest::BuildFixture(book);
  // Sheet 3 of the fixture reaches row 65536; LibreOffice's CSV of it would
  // be 65,536 lines: keep this copy small.
  std::erase_if(book.sheets[2].rows, [](const Row& r) { return r.index == 65535; });
  book.sheets[2].SetNumber(4, 2, 1.5);
  vestra::TempFolder dir;
  const std::string path = dir.File("fixture.xls");
  ASSERT_TRUE(SaveWorkbook(book, path));
  const std::string csvDir = dir.File("csv"), xlsDir = dir.File("xls");
  // The same file is converted twice: to one CSV per sheet, named after the file and the sheet as
  // read below, and to a re-saved Excel 97 copy.
  ASSERT_TRUE(xlstest::LibreOfficeConvert({path}, "csv", csvDir));
  ASSERT_TRUE(xlstest::LibreOfficeConvert({path}, "xls", xlsDir));

  const auto s0 = xlstest::ReadCsv(csvDir + "/fixture-Контроль градуировки.csv");
  EXPECT_EQ(Field(s0, 0, 0), "CorvanixVestra 1.2.10");
  EXPECT_EQ(Field(s0, 1, 0), "Контроль градуировки по МИ 01.11.30");
  EXPECT_EQ(Field(s0, 3, 0), xlstest::kWrappedText);
  EXPECT_EQ(Field(s0, 4, 3), "12.34");
  EXPECT_EQ(Field(s0, 4, 4), "-0.5");
  EXPECT_EQ(Field(s0, 4, 7), " -");
  // Date cells come out in their number format, not as serial numbers.
  EXPECT_EQ(Field(s0, 5, 5), "02.01.2024");
  EXPECT_EQ(Field(s0, 5, 4), "01.03.2023 12:30");
  EXPECT_EQ(Field(s0, 9, 1), "42");
  const auto s1 = xlstest::ReadCsv(csvDir + "/fixture-" + xlstest::kLongSheetName + ".csv");
  EXPECT_EQ(Field(s1, 1499, 0), "Компонент номер 1499");
  EXPECT_EQ(Field(s1, 0, 1), xlstest::Repeat("Длинный текст ", 1000));
  EXPECT_EQ(Field(s1, 2, 1), xlstest::Repeat("Я", 32767));
  const auto s2 = xlstest::ReadCsv(csvDir + "/fixture-Sheet3.csv");
  EXPECT_EQ(Field(s2, 0, 0), "Угол");
  EXPECT_EQ(Field(s2, 4, 2), "1.5");

  // LibreOffice's own Excel 97 file (integers as RK/MULRK, its SST split
  // over CONTINUE records) read back by our reader.
  const RecordKinds kinds = KindsOf(xlsDir + "/fixture.xls");
  // The re-saved copy must really use a continued SST, or our reader's handling of it goes
  // untested.
  EXPECT_TRUE(kinds.sstContinued);
  // 0x027E is RK and 0x00BD is MULRK; either form of stored integer will do.
  EXPECT_TRUE(kinds.ids.count(0x027E) || kinds.ids.count(0x00BD)) << "no RK or MULRK record";
  Workbook back;
  std::string error;
  ASSERT_TRUE(LoadWorkbook(xlsDir + "/fixture.xls", back, &error)) << error;
  ASSERT_EQ(back.sheets.size(), 3u);
  EXPECT_EQ(back.sheets[1].name, xlstest::kLongSheetName);
  const Sheet& r0 = back.sheets[0];
  ASSERT_NE(r0.Find(9, 1), nullptr);
  EXPECT_EQ(r0.Find(9, 1)->kind, CellKind::Number);
  // Cell (9,1) is the first cell of the merge 9,9,1..3; its integer must be read from
  // LibreOffice's record form.
  EXPECT_EQ(r0.Find(9, 1)->number, 42);   // the merged area's own integer
  ASSERT_NE(r0.Find(9, 2), nullptr);
  // (9,2) lies inside that merge, yet its own value must still be read.
  EXPECT_EQ(r0.Find(9, 2)->number, 7);    // the integer in a covered cell
  ASSERT_NE(r0.Find(10, 0), nullptr);
  EXPECT_EQ(r0.Find(10, 0)->number, 3);
  EXPECT_EQ(r0.Find(4, 6)->number, 7);
  EXPECT_EQ(r0.Find(4, 3)->number, 12.34);
  EXPECT_EQ(r0.Text(*r0.Find(3, 0)), xlstest::kWrappedText);
  EXPECT_TRUE(back.IsDateCell(*r0.Find(5, 4)));
  EXPECT_DOUBLE_EQ(r0.Find(5, 4)->number, xlstest::kDateTime);
  EXPECT_EQ(back.FontOf(*r0.Find(4, 4)).colour, kColourRed);
  EXPECT_TRUE(back.FontOf(*r0.Find(4, 4)).italic);
  EXPECT_EQ(back.FormatOf(*r0.Find(4, 3)).horizontal, HAlign::Right);
  std::vector<Range> merges = r0.merges;
  // Merges are sorted by first row, then first column, so the comparison does not depend on the
  // order LibreOffice writes them in.
  std::sort(merges.begin(), merges.end(), [](const Range& a, const Range& b) {
    return std::tie(a.firstRow, a.firstColumn) < std::tie(b.firstRow, b.firstColumn);
  });
  EXPECT_EQ(merges, (std::vector<Range>{{0, 0, 0, 1}, {0, 0, 2, 9}, {9, 9, 1, 3}, {10, 11, 0, 0}}));
  // The width comes back through 1/256-character units, so it is compared within half a character
  // of 22.
  EXPECT_NEAR(r0.ColumnWidth(1), 22, 0.5);
  EXPECT_EQ(r0.RowHeight(3), 510);
  const Sheet& r1 = back.sheets[1];
  // Every one of the shared strings must come back in order, which checks the SST as LibreOffice
  // split it.
  for (int i = 0; i < xlstest::kManyStrings; ++i) {
    ASSERT_NE(r1.Find(i, 0), nullptr) << i;
    ASSERT_EQ(r1.Text(*r1.Find(i, 0)), xlstest::ManyText(i)) << i;
  }
  EXPECT_EQ(r1.Text(*r1.Find(0, 1)), xlstest::Repeat("Длинный текст ", 1000));
  EXPECT_EQ(r1.Text(*r1.Find(1, 1)), xlstest::Repeat("Latin text ", 2000));
  const Sheet& r2 = back.sheets[2];
  // Page setup of the third sheet survives LibreOffice's re-save.
  EXPECT_TRUE(r2.page.landscape);
  EXPECT_EQ(r2.page.paperSize, 8);
  EXPECT_DOUBLE_EQ(r2.page.leftMargin, 0.5);
}

}  // namespace

// ---- protocols in LibreOffice -------------------------------------------------

namespace {

TEST(XlsIndependentReaders, LibreOfficeOpensTheProtocolsWithTheirTexts) {
  if (xlstest::SofficePath().empty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  using namespace vestra;
  vestra::TempFolder dir;

  // A library protocol with one component, and below a calculation protocol with one component
  // line. Both are saved through the Excel module and read back as LibreOffice sees them.
  ExcelProtocolInput lib;
  lib.method = 0;
  lib.library.versionProgram = "1.2.10";
  TYPE_COMP_PROPERTY e{};
  SetFieldText(e.Name, W("Метан"));
  SetFieldText(e.Formula, "CH4");
  e.MolarMass = 16.043;
  lib.library.entries.push_back(e);
  lib.library.synonyms.push_back(W("Метан"));
  lib.library.iCountComp = 1;

  ExcelProtocolInput calc;
  calc.method = 3;
  calc.methodShortName = "М-МВИ-268-13";
  calc.methodTitle = "природного газа по М-МВИ-268-13";
  auto& h = calc.calc.header;
  h.bMethodCode = 3;
  h.iCountComp = 1;
  h.bFlag_CompMethod = h.bFlag_Comp31369 = h.bFlag_IdealGas = 1;
  SetFieldText(h.szNameFileChrom[0], "/c/a.chr");
  SetFieldText(h.szNameMan, W("Оператор Один"));
  INFORM_REPORT_CALC_ONECOMP l{};
  SetFieldText(l.Calc_szNameComp, W("Метан"));
  // Values are given as texts with a decimal comma. The CSV expects 98.123, so the module writes
  // them to the sheet as numbers.
  SetFieldText(l.Calc_szConc, "98,123");
  // The ± sign must be gone in the sheet, leaving 0.12.
  SetFieldText(l.Calc_szExpandError, W("±0,12"));
  SetFieldText(l.Calc_szConcMol, "98,5");
  calc.calc.lines.push_back(l);
  // Entries 0 and 2 of row 19 of the first parameter table are expected in the density row, in
  // columns B and D.
  SetFieldText(calc.calc.param[0].Rows[19].szValue[0], "0,7321");
  SetFieldText(calc.calc.param[0].Rows[19].szValue[2], "0,0011");

  const std::string libPath = dir.File("lib.xls"), calcPath = dir.File("calc.xls");
  TExcelModule m1, m2;
  ASSERT_TRUE(m1.SaveToExcelXLS(libPath, 4, lib));
  ASSERT_TRUE(m2.SaveToExcelXLS(calcPath, 0, calc));
  const std::string out = dir.File("csv");
  // One LibreOffice run converts both files, each sheet to its own CSV.
  ASSERT_TRUE(xlstest::LibreOfficeConvert({libPath, calcPath}, "csv", out));

  const auto libSheet = xlstest::ReadCsv(out + "/lib-Компоненты.csv");
  EXPECT_EQ(Field(libSheet, 2, 0), "Справочные данные");
  EXPECT_EQ(Field(libSheet, 3, 5), "Коэффициент сжимаемости");
  EXPECT_EQ(Field(libSheet, 6, 1), "Метан");
  EXPECT_EQ(Field(libSheet, 6, 4), "16.043");
  const auto source = xlstest::ReadCsv(out + "/calc-Исходные данные.csv");
  EXPECT_EQ(Field(source, 3, 0), "природного газа по М-МВИ-268-13");
  const auto results = xlstest::ReadCsv(out + "/calc-М-МВИ-268-13.csv");
  EXPECT_EQ(Field(results, 6, 0), "Метан");
  EXPECT_EQ(Field(results, 6, 2), "98.123");
  EXPECT_EQ(Field(results, 6, 3), "0.12");
  const auto props = xlstest::ReadCsv(out + "/calc-31369-2008.csv");
  EXPECT_EQ(Field(props, 0, 0), "Расчёт по ГОСТ 31369-2008");
  bool density = false;
  // The density row is found by its label and value rather than at a fixed row number.
  for (const auto& row : props) {
    if (!row.empty() && row[0] == "Плотность, кг/м3" && row.size() > 3 && row[1] == "0.7321") {
      density = true;
      EXPECT_EQ(row[3], "0.0011");  // the expanded uncertainty in column D
    }
  }
  EXPECT_TRUE(density);
  // The operator line must be the last row of the sheet.
  EXPECT_EQ(Field(props, props.size() - 1, 0), "Оператор: Оператор Один");
}

}  // namespace
