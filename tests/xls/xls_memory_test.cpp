// The writer's memory: an archive-sized sheet (30,000 rows of a date and
// 30 values) filled and saved in a child process takes no more memory
// beyond the process's start than a small multiple of the file it writes,
// and a save that fails half-way leaves the old file and nothing else.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "printer/xls/xlsfile.h"
#include "support/childrun.h"
#include "support/tempfolder.h"

namespace {

using namespace vestra::xls;

constexpr int kRows = 30000;
constexpr int kValueColumns = 30;

void FillArchiveSheet(Workbook& book) {
  const int date = book.AddFormat(CellFormat{0, HAlign::Left, VAlign::Bottom, false, "dd.mm.yyyy hh:mm"});
  const int value = book.AddFormat(CellFormat{0, HAlign::Right, VAlign::Bottom, true});
  Sheet& s = book.sheets[0];
  for (int r = 0; r < kRows; ++r) {
    s.SetNumber(r, 0, 45000.0 + r / 24.0, date);
    for (int c = 1; c <= kValueColumns; ++c) {
      if ((r + c) % 17 == 0) s.SetText(r, c, " -", value);
      else s.SetNumber(r, c, 0.001 * ((r * 31 + c * 7) % 100000), value);
    }
  }
}

// A line "Name:   123 kB" of /proc/self/status, in kB (-1 when missing).
long StatusKb(const char* name) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(name) + ":";
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return -1;
}

TEST(XlsWriterMemory, AnArchiveSheetIsFilledAndSavedInLittleMoreMemoryThanItsFile) {
  vestra::TempFolder dir;
  const std::string path = dir.File("архив.xls");
  const auto report = testsupport::RunUnderFileSizeLimit(RLIM_INFINITY, [&]() -> std::string {
    // The child starts with its parent's peak: set it back to what the
    // child holds now (resident pages, peak = current).
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);
      std::fclose(f);
    }
    const long start = StatusKb("VmRSS");
    Workbook book;
    FillArchiveSheet(book);
    std::string error;
    if (!SaveWorkbook(book, path, &error)) return "error " + error;
    return std::to_string(StatusKb("VmHWM") - start);
  });
  ASSERT_TRUE(report.has_value()) << "the child died";
  ASSERT_EQ(report->rfind("error", 0), std::string::npos) << *report;
  const long grownKb = std::stol(*report);
  const auto fileKb = static_cast<long>(std::filesystem::file_size(path) / 1024);
  EXPECT_GT(fileKb, 16 * 1024) << "the sheet as it is written today is about 17 MB";
  // Today about 28 MB; a map node and a string per cell, or whole copies
  // of the file on the way to the disk, take several times that.
  EXPECT_LT(grownKb, 80 * 1024) << "peak memory beyond the child's start, KB; file " << fileKb << " KB";
}

TEST(XlsWriterMemory, ASaveThatFailsHalfWayLeavesTheOldFileAndNothingElse) {
  vestra::TempFolder dir;
  const std::string path = dir.File("архив.xls");
  {
    std::ofstream(path) << "old";
  }
  // The file-size limit makes a write past 1 MB fail in the child.
  const auto report = testsupport::RunUnderFileSizeLimit(1024 * 1024, [&]() -> std::string {
    Workbook book;
    FillArchiveSheet(book);
    std::string error;
    return SaveWorkbook(book, path, &error) ? std::string("saved") : error;
  });
  ASSERT_TRUE(report.has_value()) << "the child died";
  EXPECT_EQ(*report, "Ошибка записи файла " + path);
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Folder()), {}), 1) << "no temporary file left";
}

}  // namespace
