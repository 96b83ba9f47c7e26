// The workbook layer read back by its own reader: every record kind the
// writer produces, the format's limits, atomic saving, and damaged input.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "fixture.h"
#include "printer/xls/unicode.h"
#include "printer/xls/xlsfile.h"
#include "support/tempfolder.h"

namespace {

using namespace vestra::xls;

// Texts are compared after cutting the original to kMaxTextLength UTF-16 units, as the writer cuts
// them. Fonts are compared whole, formats field by field.
void ExpectSameSheet(const Workbook& wa, const Sheet& a, const Workbook& wb, const Sheet& b) {
  SCOPED_TRACE(a.name);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.defaultColumnWidth, b.defaultColumnWidth);
  EXPECT_EQ(a.defaultRowHeight, b.defaultRowHeight);
  EXPECT_EQ(a.columnWidths, b.columnWidths);
  EXPECT_EQ(a.rowHeights, b.rowHeights);
  EXPECT_EQ(a.merges, b.merges);
  EXPECT_EQ(a.page, b.page);
  // Equal row counts keep extra rows in b from passing; cells are checked only from a's side.
  ASSERT_EQ(a.rows.size(), b.rows.size());
  for (const Row& r : a.rows) {
    for (const Cell& cell : r.cells) {
      const int row = r.index, col = cell.column;
      const Cell* other = b.Find(row, col);
      ASSERT_NE(other, nullptr) << row << "," << col;
      EXPECT_EQ(cell.kind, other->kind) << row << "," << col;
      EXPECT_EQ(cell.number, other->number) << row << "," << col;
      EXPECT_EQ(CutUtf8ToUtf16Units(a.Text(cell), kMaxTextLength), b.Text(*other)) << row << "," << col;
      EXPECT_EQ(wa.FormatOf(cell).horizontal, wb.FormatOf(*other).horizontal);
      EXPECT_EQ(wa.FormatOf(cell).vertical, wb.FormatOf(*other).vertical);
      EXPECT_EQ(wa.FormatOf(cell).wrap, wb.FormatOf(*other).wrap);
      EXPECT_EQ(wa.FormatOf(cell).numberFormat, wb.FormatOf(*other).numberFormat);
      EXPECT_EQ(wa.FontOf(cell), wb.FontOf(*other)) << row << "," << col;
    }
  }
}

TEST(XlsRoundTrip, EveryRecordKindComesBackAsWritten) {
  Workbook book;
  xlstest::BuildFixture(book);
  vestra::TempFolder dir;
  const std::string path = dir.File("fixture.xls");
  std::string error;
  ASSERT_TRUE(SaveWorkbook(book, path, &error)) << error;

  Workbook back;
  ASSERT_TRUE(LoadWorkbook(path, back, &error)) << error;
  ASSERT_EQ(back.sheets.size(), 3u);
  // Sheets are compared by position, so their order must also be kept.
  for (std::size_t i = 0; i < book.sheets.size(); ++i) ExpectSameSheet(book, book.sheets[i], back, back.sheets[i]);
  // The model's own lists survive too (four default fonts, one default format).
  EXPECT_EQ(back.fonts, book.fonts);
  EXPECT_EQ(back.formats, book.formats);

  const Sheet& s0 = back.sheets[0];
  EXPECT_TRUE(back.IsDateCell(*s0.Find(5, 4)));
  EXPECT_TRUE(back.IsDateCell(*s0.Find(5, 5)));
  EXPECT_FALSE(back.IsDateCell(*s0.Find(4, 3)));
  EXPECT_EQ(s0.Text(*s0.Find(3, 0)), xlstest::kWrappedText);
  EXPECT_EQ(back.FontOf(*s0.Find(4, 4)).colour, kColourRed);
  // 31 UTF-16 units is the longest sheet name accepted; one more is refused in the test of limits.
  EXPECT_EQ(Utf8ToUtf16(back.sheets[1].name).size(), 31u);
  EXPECT_EQ(Utf8ToUtf16(back.sheets[1].Text(*back.sheets[1].Find(2, 1))).size(), 32767u);
  EXPECT_EQ(back.sheets[2].Find(65535, 255)->number, 1.5);
}

TEST(XlsRoundTrip, TextsAreCutToTheCellLimitWhereverTheyComeFrom) {
  Workbook book;
  Sheet& s = book.sheets[0];
  s.SetText(0, 0, xlstest::Repeat("ж", 40000));
  // Storing the text directly skips SetText's cut, so the string keeps 40000 characters and the
  // writer itself must cut it to 32767.
  s.At(1, 0).kind = CellKind::Text;  // written past SetText: the writer cuts it
  s.At(1, 0).text = s.Strings().Add(xlstest::Repeat("z", 40000));
  // 32766 units plus a two-unit pair makes 32768, one over the limit. The pair is dropped whole
  // rather than leaving half of it.
  s.SetText(2, 0, xlstest::Repeat("a", 32766) + "😀");  // a pair that would not fit is left out
  // An empty text must stay a text cell, not turn blank.
  s.SetText(3, 0, "");
  EXPECT_EQ(Utf8ToUtf16(s.Text(*s.Find(0, 0))).size(), 32767u);
  std::vector<uint8_t> file;
  // Written and read in memory, with no file on disk.
  ASSERT_TRUE(WriteWorkbookFile(book, file));
  Workbook back;
  ASSERT_TRUE(ReadWorkbookFile(file.data(), file.size(), back));
  const Sheet& b = back.sheets[0];
  EXPECT_EQ(Utf8ToUtf16(b.Text(*b.Find(0, 0))).size(), 32767u);
  EXPECT_EQ(b.Text(*b.Find(1, 0)).size(), 32767u);
  EXPECT_EQ(b.Text(*b.Find(2, 0)), xlstest::Repeat("a", 32766));
  EXPECT_EQ(b.Find(3, 0)->kind, CellKind::Text);
  EXPECT_EQ(b.Text(*b.Find(3, 0)), "");
}

TEST(XlsRoundTrip, WorkbooksBeyondTheFormatAreRefusedAndNoFileIsWritten) {
  // Each case breaks a fresh one-cell workbook; refused tells whether the save must fail.
  struct Case {
    const char* what;
    void (*breakIt)(Workbook&);
    bool refused;
  };
  const Case cases[] = {
      {"last row and column", [](Workbook& b) { b.sheets[0].SetNumber(65535, 255, 1); }, false},
      {"row 65536", [](Workbook& b) { b.sheets[0].SetNumber(65536, 0, 1); }, true},
      {"column 256", [](Workbook& b) { b.sheets[0].SetText(0, 256, "x"); }, true},
      {"negative row", [](Workbook& b) { b.sheets[0].SetNumber(-1, 0, 1); }, true},
      {"merge past the last column", [](Workbook& b) { b.sheets[0].Merge(0, 250, 0, 256); }, true},
      {"height of row 70000", [](Workbook& b) { b.sheets[0].SetRowHeight(70000, 300); }, true},
      {"width of column 300", [](Workbook& b) { b.sheets[0].SetColumnWidth(300, 5); }, true},
      {"empty sheet name", [](Workbook& b) { b.sheets[0].name = ""; }, true},
      {"32-character name", [](Workbook& b) { b.sheets[0].name = xlstest::kLongSheetName + "x"; }, true},
      {"31-character name", [](Workbook& b) { b.sheets[0].name = xlstest::kLongSheetName; }, false},
      {"slash in a name", [](Workbook& b) { b.sheets[0].name = "Лист 1/2"; }, true},
      {"bracket in a name", [](Workbook& b) { b.sheets[0].name = "[Лист]"; }, true},
      {"apostrophe first", [](Workbook& b) { b.sheets[0].name = "'Лист"; }, true},
      {"apostrophe inside", [](Workbook& b) { b.sheets[0].name = "Лист 'А'1"; }, false},
      {"names equal without case", [](Workbook& b) { b.AddSheet("sheet1"); }, true},
      {"Cyrillic names equal without case", [](Workbook& b) { b.sheets[0].name = "Лист"; b.AddSheet("лИСТ"); }, true},
      {"no sheet", [](Workbook& b) { b.sheets.clear(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vestra::TempFolder dir;
    const std::string path = dir.File("book.xls");
    // Old contents in the target show that a refused save leaves it untouched.
    vestra::WriteBytes(path, {'o', 'l', 'd'});
    Workbook book;
    book.sheets[0].SetText(0, 0, "данные");
    c.breakIt(book);
    std::string error;
    EXPECT_EQ(SaveWorkbook(book, path, &error), !c.refused);
    if (c.refused) {
      EXPECT_FALSE(error.empty());
      EXPECT_EQ(vestra::ReadBytes(path), (std::vector<unsigned char>{'o', 'l', 'd'}));
    }
    // Only the target remains afterwards, so no temporary file is left whether the save succeeds
    // or not.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Folder()), {}), 1);
  }
}

TEST(XlsRoundTrip, SaveReplacesTheTargetOrLeavesItAndReportsTheFailure) {
  vestra::TempFolder dir;
  Workbook book;
  book.sheets[0].SetText(0, 0, "новое");
  std::string error;
  // A missing folder fails, and the message starts with the write-error phrase.
  EXPECT_FALSE(SaveWorkbook(book, dir.File("нет папки/книга.xls"), &error));
  EXPECT_NE(error.find("Ошибка записи файла "), std::string::npos);

  const std::string path = dir.File("книга.xls");
  vestra::WriteBytes(path, {'o', 'l', 'd'});
  ASSERT_TRUE(SaveWorkbook(book, path, &error)) << error;
  Workbook back;
  ASSERT_TRUE(LoadWorkbook(path, back, &error)) << error;
  EXPECT_EQ(back.sheets[0].Text(*back.sheets[0].Find(0, 0)), "новое");
  // The target is replaced in place, with no second file left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Folder()), {}), 1);
}

TEST(XlsRoundTrip, DamagedFilesAreRefusedWithoutACrash) {
  Workbook book;
  xlstest::BuildFixture(book);
  // Forty shared strings keep SST records in the stream while the damage loops stay short.
  book.sheets[1].rows.clear();  // a smaller stream keeps the walk short
  for (int i = 0; i < 40; ++i) book.sheets[1].SetText(i, 0, xlstest::ManyText(i));
  std::vector<uint8_t> stream, file;
  ASSERT_TRUE(BuildWorkbookStream(book, stream));
  ASSERT_TRUE(WriteWorkbookFile(book, file));
  Workbook out;
  std::string error;

  // Cut anywhere: refused (the stream loses its last EOF) and never read past the end.
  for (std::size_t n = 0; n < stream.size(); n += 3) {
    std::vector<uint8_t> cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(ParseWorkbookStream(cut.data(), cut.size(), out, &error)) << n;
  }
  // Holds the message from the last cut in the loop.
  EXPECT_EQ(error, "Файл книги Excel повреждён или имеет неизвестный формат");
  // The container is cut in steps of 97 bytes to bound the run time.
  for (std::size_t n = 0; n < file.size(); n += 97) {
    std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(ReadWorkbookFile(cut.data(), cut.size(), out, &error)) << n;
  }
  // Random damage: either refused or read; never a crash (the sanitizer run
  // catches a read past a buffer).
  std::mt19937 rng(20240601);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bad = stream;
    const int flips = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < flips; ++k) bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
    // The result is ignored: damage may still leave a readable book, and only the absence of a
    // crash is checked.
    ParseWorkbookStream(bad.data(), bad.size(), out, &error);
  }
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bad = file;
    for (int k = 0; k < 16; ++k) bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
    ReadWorkbookFile(bad.data(), bad.size(), out, &error);
  }
  std::vector<uint8_t> noise(5000);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  // Noise is refused before any stream is read, with a message that differs from the stream
  // parser's.
  EXPECT_FALSE(ReadWorkbookFile(noise.data(), noise.size(), out, &error));
  EXPECT_EQ(error, "Файл не является книгой Excel 97");
  EXPECT_FALSE(ParseWorkbookStream(noise.data(), noise.size(), out, &error));
  vestra::TempFolder dir;
  EXPECT_FALSE(LoadWorkbook(dir.File("нет.xls"), out, &error));
  // A missing file is reported with its path.
  EXPECT_EQ(error, "Невозможно открыть файл " + dir.File("нет.xls"));
}

}  // namespace
