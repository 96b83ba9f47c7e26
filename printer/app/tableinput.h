// What the .xls protocol writer (export format 6) reads of the request that
// the hand-over reader put into the receive buffers: the request's method
// and its texts, the result records with the lines actually received, and
// the verdict and remark texts as the report fills of each kind build them.
#pragma once

#include <cstdint>
#include <string>

#include "printer/excel/protocolinput.h"

namespace vestra {

// The protocol input of the request in the receive buffers.
ExcelProtocolInput ExcelInputFromBuffers();

// True for the report kinds that have a protocol (0 to 7).
bool KindHasProtocol(uint8_t kind);

// An export to the program's own .xls table (format 6) and nothing else,
// of a kind that has a protocol: the report need not be prepared, so a
// kind whose report this build lacks is served by the table writer alone.
bool IsTableOnlyRequest();

// Writes the protocol of the request in the receive buffers to `fileName`
// (UTF-8 path). False with the message ("Ошибка записи файла " + name, or
// why the workbook was refused) when no file was written.
bool SaveProtocolOfRequest(const std::string& fileName, std::string* error);

}  // namespace vestra
