// The Excel archive's reading of a work file: the workbook, its header
// texts and rows, their order and sums; and the header the archive request
// gives, taken from the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "printer/excel/excelarchive.h"
#include "printer/xls/xlsfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  auto archive = std::make_unique<vestra::TExcelArchive>();
  std::memcpy(static_cast<void*>(&archive->ArchiveData), data, std::min(size, sizeof archive->ArchiveData));
  archive->FormAddInform(false);
  vestra::xls::Workbook book;
  std::string error;
  if (!vestra::xls::ReadWorkbookFile(data, size, book, &error) || book.sheets.empty()) return 0;
  archive->ExcelDoc = std::move(book);
  archive->FormAddInform(true);
  archive->ReadExcelArchive();
  archive->SortArchiveRecords();
  archive->CalcExcelArchiveSumma();
  return 0;
}
