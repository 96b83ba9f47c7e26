// The report servers inside the process: a table file that cannot be written
// is reported to the operator of a shown request in a box naming the file,
// and only on stderr for a hidden one; the run fails either way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPrinter>
#include <cstring>

#include "calclib/core/comptable.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "desktop/messagebox.h"
#include "printer/app/reportservers.h"
#include "printer/handover/receivebuffers.h"
#include "support/tempfolder.h"

using namespace vestra;

namespace {

void App() {
  static int argc = 1;
  static char name[] = "tests_printer";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);  // lives to the end
}

// A reference-data request exporting in `format` to `file`.
void LibraryRequest(uint8_t format, const std::string& file, bool hidden) {
  ClearReceiveBuffers();
  PrintRequest.bVersion = kPrintRequestVersion;
  PrintRequest.bReportKind = static_cast<uint8_t>(TReportKind::rk_LIBRARY);
  PrintRequest.bExport = 1;
  PrintRequest.bExportFormat = format;
  PrintRequest.bHidden = hidden ? 1 : 0;
  SetFieldText(PrintRequest.szExportFile, file);
  SetFieldText(LibraryData.szVersionProgram, "1.2.10");
  LibraryData.iCountComp = kLibCount;
  std::memcpy(LibraryData.Comps, kComponentTable, sizeof LibraryData.Comps);
}

}  // namespace

TEST(ReportServers, AFileThatCannotBeWrittenIsReportedToTheOperator) {
  App();
  TempFolder folder;
  const std::string file = folder.File("missing/protocol.xls");
  struct Case {
    const char* name;
    ReportServer server;
    uint8_t format;
    bool hidden;
    const char* boxText;  // nullptr: no box
  } cases[] = {
      {"table of a shown request", ReportServerFor(TReportKind::rk_LIBRARY), 6, false, "Ошибка записи файла "},
      {"table alone, shown", ServeTableOnly, 6, false, "Ошибка записи файла "},
      {"table of a hidden request", ReportServerFor(TReportKind::rk_LIBRARY), 6, true, nullptr},
      {"table alone, hidden", ServeTableOnly, 6, true, nullptr},
      {"sheet of a shown request", ReportServerFor(TReportKind::rk_LIBRARY), 4, false, "Невозможно записать файл "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.server, nullptr);
    LibraryRequest(c.format, file, c.hidden);
    LastMessageBoxes().clear();
    if (c.boxText != nullptr) AnswerNextMessageBox(QMessageBox::Ok);
    QPrinter printer;
    PrinterSetup setup;
    PrintContext context{printer, setup, c.hidden, true};
    EXPECT_FALSE(c.server(context));
    if (c.boxText == nullptr) {
      EXPECT_TRUE(LastMessageBoxes().empty());
    } else {
      ASSERT_EQ(LastMessageBoxes().size(), 1u);
      EXPECT_EQ(LastMessageBoxes()[0].kind, BoxKind::Error);
      EXPECT_EQ(BoxCaption(LastMessageBoxes()[0].kind), QStringLiteral("Ошибка"));
      EXPECT_EQ(LastMessageBoxes()[0].text, QString::fromUtf8(c.boxText) + QString::fromStdString(file));
    }
  }
}

// The request's output choices and the table input taken from the buffers.
TEST(ReportServers, OptionsFromTheRequest) {
  App();
  LibraryRequest(5, "/tmp/Отчет.ods", true);
  SetFieldText(PrintRequest.szExportFile, W("/tmp/Отчет.ods"));
  PrintRequest.bTitleRTF = 1;
  SetFieldText(PrintRequest.szTitleRTF, W("/home/lab/Титул.rtf"));
  QPrinter printer;
  PrinterSetup setup;
  setup.printAllowed = false;
  PrintContext context{printer, setup, true, false};
  const report::PrintOptions o = OptionsFromRequest(context);
  EXPECT_TRUE(o.exportFile);
  EXPECT_EQ(o.exportFormat, 5);
  EXPECT_EQ(o.exportFileName, QStringLiteral("/tmp/Отчет.ods"));
  EXPECT_TRUE(o.titleRtf);
  EXPECT_EQ(o.titleRtfFile, QStringLiteral("/home/lab/Титул.rtf"));
  EXPECT_EQ(o.printerIndex, kPrinterIndexNone);
  EXPECT_TRUE(o.hidden);
}
