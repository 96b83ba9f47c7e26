#include "printer/export/export.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

#include "common/atomicfile.h"
#include "common/newfilemode.h"
#include "printer/report/render.h"

namespace vestra::report {

namespace {

QString QFileInfoTitle(const QString& file) { return QFileInfo(file).completeBaseName(); }

// Opens the save; a file that is not there yet gets the bits of a new file
// of its folder (common/newfilemode.h), an existing one keeps its own.
bool Open(QSaveFile& f) {
  const std::string path = QFile::encodeName(QFileInfo(f.fileName()).absoluteFilePath()).toStdString();
  struct stat st {};
  const bool existed = ::stat(path.c_str(), &st) == 0;
  if (!f.open(QIODevice::WriteOnly)) return false;
  if (!existed && f.handle() >= 0) ::fchmod(f.handle(), NewFileMode(path));
  return true;
}

// QSaveFile syncs the temporary file before its rename; the folder is synced
// after it, so that a power cut leaves the old file or the new one.
bool Commit(QSaveFile& f) {
  if (!f.commit()) return false;
  SyncFolderOf(QFile::encodeName(QFileInfo(f.fileName()).absoluteFilePath()).toStdString());
  return true;
}

}  // namespace

bool WriteFileAtomically(const QString& file, const QByteArray& data, QString* error) {
  QSaveFile f(file);
  if (!Open(f) || f.write(data) != data.size() || !Commit(f)) {
    if (error) *error = QStringLiteral("Ошибка записи файла ") + file;
    return false;
  }
  return true;
}

bool ExportPrepared(const PreparedReport& report, int format, const QString& file, QString* error) {
  QByteArray data;
  switch (ExportFormat(format)) {
    case ExportFormat::Fp3: data = SaveFp3(report); break;
    case ExportFormat::Pdf: {
      // Straight into the temporary file, renamed when complete.
      QSaveFile f(file);
      QString why;
      if (!Open(f)) {
        if (error) *error = QStringLiteral("Ошибка записи файла ") + file;
        return false;
      }
      if (!WritePdf(report, &f, QFileInfoTitle(file), &why) || !Commit(f)) {
        if (error) {
          *error = QStringLiteral("Ошибка записи файла ") + file;
          if (!why.isEmpty()) *error += QStringLiteral(": ") + why;
        }
        return false;
      }
      return true;
    }
    case ExportFormat::Html: data = ExportHtml(report, QFileInfoTitle(file)); break;
    case ExportFormat::Rtf: data = ExportRtf(report); break;
    case ExportFormat::Ods: {
      QString why;
      if (!ExportOds(report, data, &why)) {
        if (error) *error = QStringLiteral("Ошибка записи файла ") + file + QStringLiteral(": ") + why;
        return false;
      }
      break;
    }
    default:
      if (error) *error = QStringLiteral("Неизвестный формат экспорта %1").arg(format);
      return false;
  }
  return WriteFileAtomically(file, data, error);
}

}  // namespace vestra::report
