// Saved workbooks byte for byte: the files of a few workbooks are checked
// against the SHA-256 sums of the files the writer made when these sums
// were taken. The workbooks cover every record kind (the fixture), texts
// written out of order, overwritten and malformed, texts beyond the cell
// limit, custom row heights without cells, page breaks, two sheets, a copy
// of a workbook, a workbook read back and saved again, tiny workbooks
// (padded out of the mini stream) and an archive-sized sheet.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "printer/xls/xlsfile.h"
#include "support/tempfolder.h"
#include "fixture.h"

namespace {

using namespace vestra::xls;

std::string Sha256Of(const std::string& path) {
  std::string out;
  if (FILE* p = ::popen(("sha256sum '" + path + "'").c_str(), "r")) {
    char buf[128];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out.substr(0, 64);
}

Workbook OddBook() {
  Workbook book;
  Sheet& o = book.sheets[0];
  o.SetText(5, 3, "b");
  o.SetText(1, 7, "a");
  o.SetText(5, 0, "c");
  o.SetText(1, 7, "d");  // "a" is no longer used
  o.SetText(2, 2, "\xff");
  o.SetText(2, 3, "\xfe");
  o.SetText(2, 4, "\xef\xbf\xbd");
  o.SetText(3, 0, xlstest::Repeat("z", 40000));
  o.SetText(3, 1, xlstest::Repeat("z", 32767));
  o.SetRowHeight(0, 400);
  o.SetRowHeight(9, 400);
  o.SetBlank(9, 5, 0);
  o.SetFormat(4, 4, 0);
  Sheet& o2 = book.AddSheet("Второй");
  o2.SetText(0, 0, "b");
  o2.SetText(0, 1, "новое");
  o2.pageBreaks = {5, 3, 0};
  o2.Merge(2, 2, 0, 0);
  return book;
}

Workbook ArchiveBook() {
  Workbook book;
  const int date = book.AddFormat(CellFormat{0, HAlign::Left, VAlign::Bottom, false, "dd.mm.yyyy hh:mm"});
  const int value = book.AddFormat(CellFormat{0, HAlign::Right, VAlign::Bottom, true});
  Sheet& s = book.sheets[0];
  s.name = "Архив";
  for (int c = 0; c <= 30; ++c) s.SetColumnWidth(c, c == 0 ? 16 : 10);
  for (int r = 0; r < 30000; ++r) {
    s.SetNumber(r, 0, 45000.0 + r / 24.0, date);
    for (int c = 1; c <= 30; ++c) {
      if ((r + c) % 17 == 0) s.SetText(r, c, " -", value);
      else s.SetNumber(r, c, 0.001 * ((r * 31 + c * 7) % 100000), value);
    }
  }
  return book;
}

TEST(XlsSavedBytes, SavedFilesAreTheBytesTheWriterHasAlwaysMade) {
  vestra::TempFolder dir;
  Workbook fixture;
  xlstest::BuildFixture(fixture);
  const std::string fixturePath = dir.File("fixture.xls");
  ASSERT_TRUE(SaveWorkbook(fixture, fixturePath));
  Workbook back;
  ASSERT_TRUE(LoadWorkbook(fixturePath, back));
  Workbook small;
  small.sheets[0].SetText(0, 0, "x");
  small.sheets[0].SetNumber(1, 1, 2.5);
  const Workbook odd = OddBook();
  Workbook copy = odd;
  copy.sheets[1].SetText(1, 1, "ещё");

  const struct {
    const char* name;
    Workbook book;
    const char* sha256;
  } cases[] = {
      {"fixture", fixture, "acebcd3d4724eb10d64b324ccb6e49130f95481c2bd4884aaca525a86e203900"},
      {"fixture read back", back, "acebcd3d4724eb10d64b324ccb6e49130f95481c2bd4884aaca525a86e203900"},
      {"odd texts", odd, "c37cd3784d46cef3c7acac961480bbec8b9b6612a9805c7e849c1fc80f8b30b4"},
      {"copy", copy, "4ce6c885e7d6c4211fe14ad42869a5cab45d504329b241df3831bf5b2641eea3"},
      {"small", small, "67bcf3344abb5cb008c8016b0e63f991b0e2a3e2ab025142e7b7b3f2411889d5"},
      {"empty", Workbook(), "7f2168e0f58eab3baef4fb8b04a2e38a37ab7641bb6fbe2d42f861eba6885447"},
      {"archive", ArchiveBook(), "96e0fae439a0db103b2b0811be3808365882dca996cd2199ba35619dcfa12736"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(std::string(c.name) + ".xls");
    ASSERT_TRUE(SaveWorkbook(c.book, path));
    EXPECT_EQ(Sha256Of(path), c.sha256);
    // The same bytes built in memory.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(WriteWorkbookFile(c.book, bytes));
    const std::string memory = dir.File(std::string(c.name) + ".memory.xls");
    vestra::WriteBytes(memory, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    EXPECT_EQ(Sha256Of(memory), c.sha256);
  }
}

}  // namespace
