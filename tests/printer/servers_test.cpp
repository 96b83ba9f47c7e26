// The report servers inside the process: a table file that cannot be written
// is reported to the operator of a shown request in a box naming the file,
// and only on stderr for a hidden one; the run fails either way.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QFile>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPrinter>
#include <QTimer>
#include <QToolButton>
#include <cstring>
#include <memory>

#include "calclib/core/comptable.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/lastreport.h"
#include "desktop/messagebox.h"
#include "printer/app/mainform.h"
#include "printer/app/reportservers.h"
#include "printer/handover/receivebuffers.h"
#include "printer/report/preview.h"
#include "support/filedialogtable.h"
#include "support/tempfolder.h"
#include "support/qtapp.h"

using namespace vestra;

namespace {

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
  testsupport::EnsureQtApp();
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
      {"sheet of a shown request", ReportServerFor(TReportKind::rk_LIBRARY), 4, false, "Ошибка записи файла "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.server, nullptr);
    LibraryRequest(c.format, file, c.hidden);
    LastMessageBoxes().clear();
    if (c.boxText != nullptr) AnswerNextMessageBox(QMessageBox::Ok);
    QPrinter printer;
    PrinterSetup setup;
    PrintContext context{&printer, setup, c.hidden, true};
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
  testsupport::EnsureQtApp();
  LibraryRequest(5, "/tmp/Отчет.ods", true);
  SetFieldText(PrintRequest.szExportFile, W("/tmp/Отчет.ods"));
  PrintRequest.bTitleRTF = 1;
  SetFieldText(PrintRequest.szTitleRTF, W("/home/lab/Титул.rtf"));
  QPrinter printer;
  PrinterSetup setup;
  setup.printAllowed = false;
  PrintContext context{&printer, setup, true, false};
  const report::PrintOptions o = OptionsFromRequest(context);
  EXPECT_TRUE(o.exportFile);
  EXPECT_EQ(o.exportFormat, 5);
  EXPECT_EQ(o.exportFileName, QStringLiteral("/tmp/Отчет.ods"));
  EXPECT_TRUE(o.titleRtf);
  EXPECT_EQ(o.titleRtfFile, QStringLiteral("/home/lab/Титул.rtf"));
  EXPECT_EQ(o.printerIndex, kPrinterIndexNone);
  EXPECT_TRUE(o.hidden);
  // The report folder of the data folder the main program uses as well
  // (VESTRA_HOME here), where the preview's file dialogs open.
  const char* before = std::getenv("VESTRA_HOME");
  const std::string kept = before != nullptr ? before : "";
  ::setenv("VESTRA_HOME", "/srv/лаборатория", 1);
  EXPECT_EQ(OptionsFromRequest(context).reportsFolder.toStdString(), "/srv/лаборатория/Reports_Vestra");
  if (before != nullptr) {
    ::setenv("VESTRA_HOME", kept.c_str(), 1);
  } else {
    ::unsetenv("VESTRA_HOME");
  }
}

// The fallback window's test-print button previews the sample
// quality-control report and then writes its protocol to the file the
// operator chooses; a cancelled dialog writes nothing; a file that cannot be
// written is reported in a box.
TEST(ReportServers, TestPrintWritesTheSampleProtocolWhereTheOperatorChooses) {
  testsupport::EnsureQtApp();
  TempFolder folder;
  struct Case {
    const char* name;
    std::string chosen;  // empty: the dialog is cancelled
    bool written;
    bool box;
  } cases[] = {
      {"chosen file", folder.File("Пробный.xls"), true, false},
      {"cancelled", "", false, false},
      {"missing folder", folder.File("missing/test.xls"), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetTestPrintFileChooser([&](QWidget*) { return QString::fromStdString(c.chosen); });
    LastMessageBoxes().clear();
    if (c.box) AnswerNextMessageBox(QMessageBox::Ok);
    TMainForm form;
    form.show();
    ASSERT_TRUE(form.SpeedButton1->isVisible());
    // The preview comes first: it is read and closed as an operator would.
    QStringList previewed;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      auto* preview = qobject_cast<report::PreviewWindow*>(QApplication::activeModalWidget());
      if (!preview) return;
      for (const report::PPage& page : preview->Prepared().pages)
        for (const report::PItem& item : page.items) previewed << item.Text();
      preview->reject();
    });
    closer.start(20);
    form.SpeedButton1->click();
    closer.stop();
    EXPECT_TRUE(previewed.contains(QStringLiteral("Acc3"))) << "the quality-control report was previewed";
    EXPECT_TRUE(previewed.join('\n').contains(QStringLiteral("Контроль точности измерений")));
    if (c.written) {
      std::string out;
      const std::string script =
          "import sys, xlrd\n"
          "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
          "print('\\n'.join(str(v) for r in range(s.nrows) for v in s.row_values(r) if v != ''))\n";
      FILE* p = ::popen(("/usr/bin/python3 -c \"" + script + "\" '" + c.chosen + "'").c_str(), "r");
      ASSERT_NE(p, nullptr);
      char buf[4096];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      EXPECT_EQ(::pclose(p), 0) << out;
      for (const char* line : {"Acc1", "Acc2", "Acc3"}) EXPECT_NE(out.find(line), std::string::npos) << out;
    }
    EXPECT_EQ(LastMessageBoxes().size(), c.box ? 1u : 0u);
    if (c.box && !LastMessageBoxes().empty()) {
      EXPECT_EQ(LastMessageBoxes()[0].text, QStringLiteral("Ошибка записи файла ") + QString::fromStdString(c.chosen));
    }
  }
  SetTestPrintFileChooser({});
}

// What a run cannot do is refused before the report is prepared: a print
// with no printer in the system, a preview of a shown request without a
// screen.
TEST(ReportServers, RequestsThisRunCannotServe) {
  testsupport::EnsureQtApp();
  struct Case {
    const char* name;
    bool print, preview, printAllowed, unattended, windowsVisible;
    bool box;
  } cases[] = {
      {"shown print, no printer", true, false, false, false, true, true},
      {"hidden print, no printer", true, false, false, true, false, false},
      {"shown preview, no screen", false, true, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryRequest(0, "", c.unattended);
    PrintRequest.bExport = 0;
    PrintRequest.bPrint = c.print ? 1 : 0;
    PrintRequest.bPreview = c.preview ? 1 : 0;
    LastMessageBoxes().clear();
    if (c.box) {
      AnswerNextMessageBox(QMessageBox::Ok);  // the check alone
      AnswerNextMessageBox(QMessageBox::Ok);  // the server
    }
    QPrinter printer;
    PrinterSetup setup;
    setup.printAllowed = c.printAllowed;
    PrintContext context{&printer, setup, c.unattended, c.windowsVisible};
    EXPECT_FALSE(RequestCanBeServed(context));
    EXPECT_FALSE(ReportServerFor(TReportKind::rk_LIBRARY)(context));
    EXPECT_EQ(LastMessageBoxes().size(), c.box ? 2u : 0u);
    if (c.box) {
      EXPECT_EQ(LastMessageBoxes()[0].text, QStringLiteral("Печать отчета невозможна: в системе нет принтера"));
    }
  }
}

namespace {

// The one new file under `folder` after `run` (under its nearest existing
// folder when it is gone): the file the program wrote; "" when none or more.
QString NewFileAfter(const QString& folder, const std::function<void()>& run) {
  QString existing = folder;
  while (!QFileInfo(existing).isDir()) existing = QFileInfo(existing).absolutePath();
  const auto files = [&existing] {
    QStringList all;
    QDirIterator it(existing, QDir::Files, QDirIterator::Subdirectories);
    // The record of the last report written is the program's, not a report.
    while (it.hasNext())
      if (const QString file = it.next(); QFileInfo(file).fileName() != QLatin1String(kLastReportFileName)) all << file;
    return all;
  };
  const QStringList before = files();
  run();
  QStringList added;
  for (const QString& file : files())
    if (!before.contains(file)) added << file;
  return added.size() == 1 ? added.front() : QString();
}

}  // namespace

// Every file dialog of the printing program by the one table the main
// program's are checked by: the preview's "Сохранить", "Экспорт" and
// "Открыть", and the test print's "Сохранить пробный протокол". Each is
// opened wanting a folder that was removed, after a list-view dialog left
// the shared settings.
TEST(FileDialogs, EveryDialogOfThePrintingProgramByTheTable) {
  testsupport::EnsureQtApp();
  // One preview window per row: it decides where its dialogs open.
  const auto preview = [](const char* button) {
    auto window = std::make_shared<std::unique_ptr<report::PreviewWindow>>();
    auto written = std::make_shared<QString>();
    return [button, window, written](const QString& folder) {
      if (!*window) {
        report::PreviewOptions options;
        options.folder = folder;
        options.exportTo = [written](const report::PreparedReport&, int, const QString& file, QString* why) {
          if (file.contains(QLatin1String("fail"))) {
            *why = QStringLiteral("Ошибка записи файла ") + file;
            return false;
          }
          QFile out(file);  // a report written is a file there
          if (!out.open(QIODevice::WriteOnly)) {
            *why = QStringLiteral("Ошибка записи файла ") + file;
            return false;
          }
          *written = file;
          return true;
        };
        options.load = [](const QString&, report::PreparedReport&, QString*) { return false; };
        *window = std::make_unique<report::PreviewWindow>(report::PreparedReport{}, options);
        (*window)->show();
      }
      written->clear();
      (*window)->findChild<QToolButton*>(QLatin1String(button))->click();
      return *written;
    };
  };
  const auto testPrint = [](const QString& folder) {
    ::setenv("VESTRA_HOME", folder.toLocal8Bit().constData(), 1);
    SetTestPrintFileChooser({});
    TMainForm form;
    form.show();
    QTimer closer;  // the sample's preview comes first: closed as an operator would
    QObject::connect(&closer, &QTimer::timeout, [] {
      if (auto* shown = qobject_cast<report::PreviewWindow*>(QApplication::activeModalWidget())) shown->reject();
    });
    closer.start(0);
    const QString written = NewFileAfter(folder, [&form] { form.SpeedButton1->click(); });
    ::unsetenv("VESTRA_HOME");
    return written;
  };
  const std::vector<testsupport::FileDialogRow> rows = {
      {"preview save", QStringLiteral("previewSaveDialog"), true, QStringLiteral("fp3"), preview("saveButton"), true,
       true},
      {"preview export", QStringLiteral("previewExportDialog"), true, QStringLiteral("pdf"), preview("exportButton"),
       true, true},
      {"preview open", QStringLiteral("previewOpenDialog"), false, QString(), preview("loadButton")},
      {"test print", QStringLiteral("testPrintSaveDialog"), true, QStringLiteral("xls"), testPrint, true},
  };
  testsupport::CheckFileDialogTable(rows, {"printer/"});
}
