// The prepared-report (".fp3") loader of the preview.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "printer/export/export.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  vestra::report::PreparedReport report;
  QString error;
  vestra::report::LoadFp3(bytes, report, &error);
  return 0;
}
