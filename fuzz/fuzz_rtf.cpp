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
    // A page never shows a character that is no character: no noncharacter,
    // no half of a surrogate pair.
    const QString text = doc.PlainText();
    for (qsizetype i = 0; i < text.size(); ++i) {
      char32_t c = text[i].unicode();
      if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
        ++i;
      }
      if (QChar::isSurrogate(c) || QChar::isNonCharacter(c)) __builtin_trap();
    }
  }
  return 0;
}
