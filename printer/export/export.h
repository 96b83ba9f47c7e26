// Exports of prepared pages. Every file is written to a temporary file in
// its folder and renamed over the target only when complete, so a failed
// export leaves no half file and an earlier file of that name survives.
#pragma once

#include <QByteArray>
#include <QString>

#include "printer/report/prepared.h"

namespace vestra::report {

// Export formats as requests number them. 4 (sheet) and 6 (table writer)
// are written by the workbook layer, not here.
enum class ExportFormat { Fp3 = 0, Pdf = 1, Html = 2, Rtf = 3, Xls = 4, Ods = 5, XlsTable = 6 };

// Writes `report` in `format` to `file`. False with a message (naming the
// file) when the format is not one of 0, 1, 2, 3, 5 or the file cannot be
// written.
bool ExportPrepared(const PreparedReport& report, int format, const QString& file, QString* error);

// The prepared-report file ("fp3"): our own binary format with a header,
// a length and a CRC-32. Load refuses a foreign, truncated or damaged file.
QByteArray SaveFp3(const PreparedReport& report);
bool LoadFp3(const QByteArray& data, PreparedReport& out, QString* error);
bool LoadFp3File(const QString& file, PreparedReport& out, QString* error);

// The other formats as bytes.
QByteArray ExportHtml(const PreparedReport& report, const QString& title);
QByteArray ExportRtf(const PreparedReport& report);
bool ExportOds(const PreparedReport& report, QByteArray& out, QString* error);

// Writes bytes to `file` through a temporary file in its folder.
bool WriteFileAtomically(const QString& file, const QByteArray& data, QString* error);

}  // namespace vestra::report
