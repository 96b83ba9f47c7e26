/*
 * Bridges Qt paths to the common last-report record, converting folder and file names with QFile's
 * local file-name encoding in both directions.
 */
#include "printer/report/lastwritten.h"

#include <QFile>
#include <QFileInfo>
#include <optional>
#include <string>

#include "common/lastreport.h"

namespace vestra::report {

QString LastWrittenReport(const QString& dataFolder, const QString& stored) {
  if (dataFolder.isEmpty()) return stored;
  const std::optional<std::string> recorded = ReadLastReport(QFile::encodeName(dataFolder).toStdString());
  // When the folder holds no record, the stored name is returned.
  return recorded ? QFile::decodeName(QByteArray::fromStdString(*recorded)) : stored;
}

bool RecordWritten(const QString& dataFolder, const QString& file) {
  if (dataFolder.isEmpty()) return false;
  // The file is recorded by absolute path, so a relative name resolves against the current
  // directory.
  return RecordReportWritten(QFile::encodeName(dataFolder).toStdString(),
                             QFile::encodeName(QFileInfo(file).absoluteFilePath()).toStdString());
}

}  // namespace vestra::report
