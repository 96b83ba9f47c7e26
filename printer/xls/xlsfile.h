// Excel 97 (BIFF8) files: the workbook model of workbook.h written into and
// read from the stream "Workbook" of a compound file (libgsf's OLE2 layer).
//
// The writer checks the format's limits first (65,536 rows, 256 columns,
// sheet names of 1 to 31 characters without []:*?/\, not beginning or
// ending with an apostrophe, unique without regard to case) and refuses a
// workbook that breaks them: no file is written then. A file is saved to a
// temporary file in the target folder and renamed over the target, so a
// failed save leaves the old file untouched.
//
// The reader reads worksheets of BIFF8 files written by this writer and by
// other programs (shared strings over CONTINUE records, RK and MULRK
// numbers, cached formula values, LABEL, BOOLERR); damaged input is refused
// with a message, never read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/atomicfile.h"
#include "printer/xls/workbook.h"

namespace vestra::xls {

// Messages are Russian texts for the operator.
// `links` tells what a symbolic link at `path` gets (see ReplaceFileAtomically).
bool SaveWorkbook(const Workbook& book, const std::string& path, std::string* error = nullptr,
                  LinkRule links = LinkRule::Follow);
bool LoadWorkbook(const std::string& path, Workbook& book, std::string* error = nullptr);

// The whole compound file in memory.
bool WriteWorkbookFile(const Workbook& book, std::vector<uint8_t>& file, std::string* error = nullptr);
bool ReadWorkbookFile(const uint8_t* data, std::size_t size, Workbook& book,
                      std::string* error = nullptr);

// The bare BIFF8 stream (the content of "Workbook").
bool BuildWorkbookStream(const Workbook& book, std::vector<uint8_t>& stream,
                         std::string* error = nullptr);
// The same stream handed to `put` in consecutive pieces as it is written,
// never held whole; `size` (optional) receives its length before the first
// piece. A piece refused (false) ends the writing with an error.
using StreamPiece = std::function<bool(const uint8_t* data, std::size_t size)>;
bool WriteWorkbookStream(const Workbook& book, const StreamPiece& put, std::size_t* size,
                         std::string* error = nullptr);
bool ParseWorkbookStream(const uint8_t* data, std::size_t size, Workbook& book,
                         std::string* error = nullptr);

// Files larger than this are refused by the reader.
constexpr std::size_t kMaxWorkbookFileSize = 256u * 1024 * 1024;
// The reader refuses a workbook whose sheets hold more cells than this (an
// archive holds at most 30,001 x 31 = 930,031), or whose cells' texts come
// to more bytes than this, before it stores any cell. Blank cells without
// a format of their own are not stored and not counted.
constexpr std::size_t kMaxReadCells = 4'000'000;
constexpr std::size_t kMaxReadTextBytes = 256u * 1024 * 1024;

}  // namespace vestra::xls
