// The BIFF8 reader: an Excel 97 file (OLE2 container and workbook stream).
#include <cstddef>
#include <cstdint>
#include <string>

#include "printer/xls/xlsfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  vestra::xls::Workbook book;
  std::string error;
  vestra::xls::ReadWorkbookFile(data, size, book, &error);
  return 0;
}
