// The RTF reader of the operator's title and end pages.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "printer/export/rtfreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const QByteArray rtf(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  vestra::report::RichDoc doc;
  QString error;
  if (vestra::report::ReadRtf(rtf, doc, &error)) {
    // A page never shows a character that is no character.
    const QString text = doc.PlainText();
    for (const QChar c : text)
      if (c.unicode() == 0xFFFF) __builtin_trap();
  }
  return 0;
}
