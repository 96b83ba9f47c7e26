// The reader's memory bound: workbooks whose sheets are filled with MULBLANK
// or MULRK runs (two or six bytes a cell on disk) are refused with a message
// before their cells take memory; blank cells without a format of their own
// are not stored at all. Each file is read in a child process whose peak
// memory and time are measured.
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "printer/xls/xlsfile.h"
#include "support/tempfolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void Record(Bytes& s, uint16_t id, const Bytes& data) {
  Put16(s, id);
  Put16(s, static_cast<unsigned>(data.size()));
  s.insert(s.end(), data.begin(), data.end());
}
Bytes Bof(uint16_t type) {
  Bytes b;
  Put16(b, 0x0600);
  Put16(b, type);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  return b;
}

enum class Fill { FormattedBlanks, DefaultBlanks, Numbers };

// A one-sheet stream of `rows` rows of 255 cells each, written as MULBLANK
// (XF 16: a format of its own; XF 15: the default) or MULRK records.
Bytes HostileStream(Fill fill, int rows) {
  Bytes g;
  Record(g, 0x0809, Bof(0x0005));
  for (int i = 0; i < 17; ++i) {  // 15 style XFs, then the cell XFs 15 and 16
    Bytes xf(20, 0);
    xf[4] = i < 15 ? 0xF5 : 0x01;
    xf[5] = i < 15 ? 0xFF : 0x00;
    xf[6] = static_cast<uint8_t>(i == 16 ? 0x22 : 0x20);  // XF 16 centred
    Record(g, 0x00E0, xf);
  }
  Bytes bound;
  const std::size_t boundAt = g.size() + 4;
  Put32(bound, 0);
  Put16(bound, 0);
  bound.insert(bound.end(), {1, 0, 'A'});
  Record(g, 0x0085, bound);
  Record(g, 0x000A, {});
  const uint32_t sheetAt = static_cast<uint32_t>(g.size());
  for (int k = 0; k < 4; ++k) g[boundAt + static_cast<std::size_t>(k)] = static_cast<uint8_t>(sheetAt >> (8 * k));
  Record(g, 0x0809, Bof(0x0010));
  for (int row = 0; row < rows; ++row) {
    Bytes r;
    Put16(r, static_cast<unsigned>(row % 65536));
    Put16(r, 0);
    for (int c = 0; c < 255; ++c) {
      Put16(r, fill == Fill::DefaultBlanks ? 15 : 16);
      if (fill == Fill::Numbers) Put32(r, (static_cast<uint32_t>(c) << 2) | 0x02);  // integer RK
    }
    Put16(r, 254);
    Record(g, fill == Fill::Numbers ? 0x00BD : 0x00BE, r);
  }
  Record(g, 0x000A, {});
  return g;
}

void WriteCompoundFile(const std::string& path, const Bytes& stream) {
  gsf_init();
  GsfOutput* file = gsf_output_stdio_new(path.c_str(), nullptr);
  ASSERT_NE(file, nullptr);
  GsfOutfile* ole = gsf_outfile_msole_new(file);
  GsfOutput* child = gsf_outfile_new_child(ole, "Workbook", FALSE);
  ASSERT_TRUE(gsf_output_write(child, stream.size(), stream.data()));
  gsf_output_close(child);
  g_object_unref(child);
  gsf_output_close(GSF_OUTPUT(ole));
  g_object_unref(ole);
  if (!gsf_output_is_closed(file)) gsf_output_close(file);
  g_object_unref(file);
}

struct ChildRead {
  bool loaded = false;
  std::string error;
  long peakKb = 0;
  double seconds = 0;
};

// Loads `path` in a child process: whether it loaded, its message, its
// peak resident memory and the processor time it took.
ChildRead ReadInChild(const std::string& path) {
  int pipefd[2];
  ChildRead out;
  if (::pipe(pipefd) != 0) return out;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipefd[0]);
    vestra::xls::Workbook book;
    std::string error;
    const bool ok = vestra::xls::LoadWorkbook(path, book, &error);
    const std::string report = (ok ? "1" : "0") + error;
    if (::write(pipefd[1], report.data(), report.size()) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(pipefd[1]);
  std::string report;
  char buf[512];
  for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
  ::close(pipefd[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  // The processor time the child took (the machine may be busy with other
  // work, which its wall-clock time would count).
  out.seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  out.peakKb = usage.ru_maxrss;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reading child died";
  if (!report.empty()) {
    out.loaded = report[0] == '1';
    out.error = report.substr(1);
  }
  return out;
}

TEST(XlsReaderLimits, SheetsFilledWithCellRunsAreRefusedBeforeTheyTakeMemory) {
  vestra::TempFolder dir;
  const struct {
    const char* name;
    Fill fill;
    int rows;
    bool loads;
  } cases[] = {
      // About 34 MB each: 16.7 million formatted blanks, 5.6 million numbers.
      {"formatted blanks", Fill::FormattedBlanks, 65536, false},
      {"numbers", Fill::Numbers, 22000, false},
      // Blanks without a format of their own are no cells: the sheet loads
      // empty, in little memory.
      {"default blanks", Fill::DefaultBlanks, 65536, true},
  };
  const std::string limit = "Книга Excel слишком велика: больше 4000000 ячеек - книга не прочитана";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(std::string(c.name) + ".xls");
    WriteCompoundFile(path, HostileStream(c.fill, c.rows));
    const ChildRead read = ReadInChild(path);
    EXPECT_EQ(read.loaded, c.loads) << read.error;
    if (!c.loads) {
      EXPECT_EQ(read.error, limit);
    }
    // A bound against a read that runs away with the sheet, not a measure of
    // speed (the benchmarks measure that): wide enough for a loaded machine.
    EXPECT_LT(read.seconds, 10.0);
    EXPECT_LT(read.peakKb, 100 * 1024) << "peak memory of the reading process, KB";
  }
}

// Within the limit, what the blanks hold survives: a blank with a format
// of its own is a cell, one with the default format is none.
TEST(XlsReaderLimits, OnlyBlanksWithAFormatOfTheirOwnAreStored) {
  vestra::TempFolder dir;
  const std::string formatted = dir.File("formatted.xls"), plain = dir.File("plain.xls");
  WriteCompoundFile(formatted, HostileStream(Fill::FormattedBlanks, 2));
  WriteCompoundFile(plain, HostileStream(Fill::DefaultBlanks, 2));
  vestra::xls::Workbook a, b;
  std::string error;
  ASSERT_TRUE(vestra::xls::LoadWorkbook(formatted, a, &error)) << error;
  ASSERT_TRUE(vestra::xls::LoadWorkbook(plain, b, &error)) << error;
  const vestra::xls::Cell* cell = a.sheets.at(0).Find(1, 254);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->kind, vestra::xls::CellKind::Blank);
  EXPECT_EQ(a.FormatOf(*cell).horizontal, vestra::xls::HAlign::Centre);
  EXPECT_EQ(b.sheets.at(0).Find(1, 254), nullptr);
  EXPECT_EQ(b.sheets.at(0).LastRow(), -1);
}

}  // namespace
