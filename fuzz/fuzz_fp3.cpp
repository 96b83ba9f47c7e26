// The prepared-report (".fp3") loader of the preview. The first input byte
// is a flag: when its lowest bit is set, the rest gets the payload length
// and the CRC-32 that the file's header must hold for it (fuzz/fp3input.h),
// so that the page and item parser behind that check is reached.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "fuzz/fp3input.h"
#include "printer/export/export.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  if ((data[0] & 1) != 0) vestra::fuzz::FixFp3Header(bytes);
  vestra::report::PreparedReport report;
  QString error;
  vestra::report::LoadFp3(bytes, report, &error);
  return 0;
}
