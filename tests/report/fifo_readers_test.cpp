// The printing program's readers of files named from outside (the title and
// end pages, a prepared report, an archive work file) given a FIFO under
// the file's name: each returns at once with its error.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "printer/export/export.h"
#include "printer/reports/printing.h"
#include "printer/xls/xlsfile.h"
#include "support/fifo.h"
#include "support/tempfolder.h"

using namespace vestra::report;

namespace {

bool TitleOrEndRefused(const std::string& path, int which) {
  PrintSession s;
  QStringList diagnostics;
  s.diagnostic = [&diagnostics](const QString& text) { diagnostics << text; };
  const QString name = QString::fromStdString(path);
  (which == 0 ? s.options.titleRtf : s.options.endRtf) = true;
  (which == 0 ? s.options.titleRtfFile : s.options.endRtfFile) = name;
  return LoadTitleEndRTF(s, which).isEmpty() &&
         diagnostics == QStringList{QStringLiteral("Невозможно открыть файл ") + name};
}

TEST(FifoReaders, PrintingProgramReadersRefuseAFifoAtOnce) {
  const std::vector<testsupport::FifoCase> cases = {
      {"title page", "title.rtf", [](const std::string& path) { return TitleOrEndRefused(path, 0); }},
      {"end page", "end.rtf", [](const std::string& path) { return TitleOrEndRefused(path, 1); }},
      {"prepared report", "report.fp3",
       [](const std::string& path) {
         PreparedReport out;
         QString error;
         return !LoadFp3File(QString::fromStdString(path), out, &error) &&
                error == QStringLiteral("Невозможно открыть файл ") + QString::fromStdString(path);
       }},
      {"archive work file", "work.xls",
       [](const std::string& path) {
         vestra::xls::Workbook book;
         std::string error;
         return !vestra::xls::LoadWorkbook(path, book, &error) && error == "Невозможно открыть файл " + path;
       }},
  };
  testsupport::ExpectEveryReaderRefusesAFifo(cases);
}

}  // namespace
