// Filling and saving the archive-sized sheet with the workbook layer, as a
// program that writes one workbook does it (the first fill of the process).
//   vestra_xls_fill FILE [STATS]
// STATS receives the peak memory beyond the program's start ("peak_kb N").
#include "bench/floor/xlsrecords.h"
#include "bench/xlsbook.h"
#include "printer/xls/xlsfile.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  const long start = vestra::bench::PeakKb();
  vestra::xls::Workbook book;
  vestra::bench::FillArchiveBook(book);
  if (!vestra::xls::SaveWorkbook(book, argv[1])) return 1;
  if (argc == 3 && !vestra::bench::WritePeak(argv[2], start)) return 1;
  return 0;
}
