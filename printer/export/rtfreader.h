// Reader of the RTF that word processors write, for the operator's title
// and end pages: paragraphs, fonts and sizes, bold/italic/underline,
// colours, alignment, \'hh in Windows-1251, \uN, and simple tables. Other
// destinations (pictures, styles, fields' instructions, document data) are
// skipped. The input comes from outside: its size, nesting depth and the
// amount of text it makes are bounded, and a truncated or malformed file is
// refused.
#pragma once

#include <QByteArray>
#include <QString>

#include "printer/report/richtext.h"

namespace vestra::report {

constexpr qsizetype kMaxRtfBytes = 16 << 20;  // larger files are refused
constexpr int kMaxRtfDepth = 200;              // group nesting

// False (with a message, `out` untouched) when the text is not RTF, is cut
// short or goes past the bounds.
bool ReadRtf(const QByteArray& rtf, RichDoc& out, QString* error);

}  // namespace vestra::report
