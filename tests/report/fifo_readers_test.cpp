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

struct FifoCase {
  const char* reader;
  const char* fileName;
  std::function<bool(const std::string& path)> refused;
};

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
  const std::vector<FifoCase> cases = {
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
  for (const FifoCase& c : cases) {
    SCOPED_TRACE(c.reader);
    vestra::TempFolder dir;
    testsupport::Fifo fifo(dir.File(c.fileName));
    ASSERT_TRUE(fifo.Ok());
    bool refused = false;
    EXPECT_TRUE(testsupport::ReturnsPromptly(fifo.Path(), [&] { refused = c.refused(fifo.Path()); }));
    EXPECT_TRUE(refused);
    struct stat st {};
    ASSERT_EQ(::stat(fifo.Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
}

}  // namespace
