#include "printer/app/reportservers.h"

#include <QFile>
#include <QPrinter>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "common/fixedtext.h"
#include "common/programfolder.h"
#include "desktop/filedialog.h"
#include "desktop/messagebox.h"
#include "desktop/text.h"
#include "printer/app/calcserver.h"
#include "printer/app/controlserver.h"
#include "printer/app/printapp.h"
#include "printer/app/printstart.h"
#include "printer/app/tableinput.h"
#include "printer/handover/receivebuffers.h"
#include "printer/handover/testprint.h"
#include "printer/report/lastwritten.h"
#include "printer/export/sheet.h"
#include "printer/reports/referencereport.h"

namespace vestra {

report::PrintOptions OptionsFromRequest(const PrintContext& context) {
  const INFORM_PRINT_REQUEST& r = PrintRequest;
  report::PrintOptions o;
  o.print = r.bPrint != 0;
  o.preview = r.bPreview != 0;
  o.exportFile = r.bExport != 0;
  o.exportFormat = r.bExportFormat;
  o.exportFileName = FromCp1251Field(r.szExportFile, sizeof r.szExportFile);
  o.hidden = context.unattended;
  o.titleRtf = r.bTitleRTF != 0;
  o.titleRtfFile = FromCp1251Field(r.szTitleRTF, sizeof r.szTitleRTF);
  o.endRtf = r.bEndRTF != 0;
  o.endRtfFile = FromCp1251Field(r.szEndRTF, sizeof r.szEndRTF);
  o.printerIndex = context.setup.printAllowed ? PrinterData.iPrinterIndex : kPrinterIndexNone;
  // The data folder as the main program finds it (VESTRA_HOME, else the
  // package's data folder or the programs' own).
  o.reportsFolder = QFile::decodeName(ProgramFolder().c_str()) + QLatin1String(kFolderReports);
  // Where the report written last, by either program, is recorded.
  o.dataFolder = QFile::decodeName(ProgramFolder().c_str());
  return o;
}

void ApplyOrientation(report::Report& report, const PrinterSetup& setup) {
  if (!setup.setOrientation) return;
  for (const report::Page& stored : report.Templ().pages)
    if (report::Page* page = report.FindPage(stored.name)) page->landscape = setup.landscape;
}

bool SaveTableOfRequest(const QString& file, QString* error) {
  std::string why;
  if (SaveProtocolOfRequest(QFile::encodeName(file).toStdString(), &why)) return true;
  if (error) *error = QString::fromStdString(why);
  return false;
}

void InitPrintSession(report::PrintSession& session, PrintContext& context, report::Report* report) {
  session.options = OptionsFromRequest(context);
  session.workReport = report;
  session.printer = context.printer;
  session.matrixMode = context.setup.matrixMode;
  session.xmlIsYes = session.options.exportFile && session.options.exportFormat == 4;
  session.writers.table = SaveTableOfRequest;
  session.writers.sheet = SheetExportWriter();
  if (report) ApplyOrientation(*report, context.setup);
}

namespace {

void ToStderr(const QString& text) { std::fprintf(stderr, "CorvanixPrintVestra: %s\n", text.toUtf8().constData()); }

}  // namespace

ExternalSheetWriter SheetExportWriter() { return report::ExportSheet; }

bool RequestCanBeServed(const PrintContext& context) {
  // A preview needs a screen that a person looks at.
  if (PrintRequest.bPreview != 0 && !context.unattended && !context.windowsVisible) {
    ToStderr(QStringLiteral("Просмотр отчета невозможен: нет экрана"));
    return false;
  }
  // Printing needs a printer.
  if (PrintRequest.bPrint != 0 && !context.setup.printAllowed) {
    const QString text = QStringLiteral("Печать отчета невозможна: в системе нет принтера");
    if (context.unattended || !context.windowsVisible) {
      ToStderr(text);
    } else {
      ShowMessageBox(nullptr, BoxKind::Error, text);
    }
    return false;
  }
  return true;
}

namespace {


report::PropertyReportInput LibraryInputFromBuffers() {
  report::PropertyReportInput in;
  std::memcpy(in.versionProgram, LibraryData.szVersionProgram, sizeof in.versionProgram);
  in.versionProgram[20] = '\0';
  in.countComp = LibraryData.iCountComp;  // the fill cuts it to 0..62
  for (int i = 0; i < kLibCount; ++i) {
    in.comps[static_cast<std::size_t>(i)] = LibraryData.Comps[i];
    std::memcpy(in.synonyms[static_cast<std::size_t>(i)].data(), LibraryData.szSinonim[i], kSynonymSize);
  }
  in.method = PrintRequest.bMethod;
  return in;
}

// One archive step from the received archive record (served before the Qt
// part starts; kept in the table for completeness).
bool ServeArchive(PrintContext&) { return ServeArchiveRequest(); }

bool ServeLibrary(PrintContext& context) {
  if (!RequestCanBeServed(context)) return false;
  QString error;
  std::unique_ptr<report::Report> report = report::LoadCompPropertyReport(&error);
  if (!report) {
    ToStderr(error);
    return false;
  }
  report::PrintSession session;
  InitPrintSession(session, context, report.get());
  report::PropertyReport fill(*report, session, LibraryInputFromBuffers());
  fill.FillPropertyReport();
  return report::PrintReports(session);
}

}  // namespace

bool ServeTableOnly(PrintContext& context) {
  report::PrintSession session;
  InitPrintSession(session, context, nullptr);
  QString error;
  if (SaveTableOfRequest(session.options.exportFileName, &error)) return true;
  if (session.options.hidden || !context.windowsVisible) {
    ToStderr(error);
  } else {
    ShowMessageBox(nullptr, BoxKind::Error, error);
  }
  return false;
}

ReportServer ReportServerFor(TReportKind kind) {
  switch (kind) {
    case TReportKind::rk_ARCHIVE:
      return ServeArchive;
    case TReportKind::rk_LIBRARY:
      return ServeLibrary;
    case TReportKind::rk_CALC:
    case TReportKind::rk_CALC_PASPORT:
      return ServeCalcReport;
    case TReportKind::rk_GRAD:
      return ServeGradReport;
    case TReportKind::rk_ACCURACY:
    case TReportKind::rk_CONTROL:
      return ServeAccReport;
    case TReportKind::rk_FIRSTGRAD:
      return ServeFirstGradReport;
    case TReportKind::rk_STABGRAD:
      return ServeStabGradReport;
  }
  return nullptr;
}

namespace {

TestPrintFileChooser& FileChooser() {
  static TestPrintFileChooser chooser;
  return chooser;
}

QString AskTestPrintFile(QWidget* parent) {
  if (FileChooser()) return FileChooser()(parent);
  FileDialogSpec spec;
  spec.id = QStringLiteral("testPrintSaveDialog");
  spec.caption = QStringLiteral("Сохранить пробный протокол");
  spec.mode = FileDialogMode::Save;
  // Where the last report was written, by either program, while it is
  // there, else the reports folder, as the preview's dialogs start; with
  // none of them there, the nearest existing folder above the reports
  // folder.
  const QString data = QFile::decodeName(ProgramFolder().c_str());
  const QString reports = data + QLatin1String(kFolderReports);
  spec.folder = report::PreviewStartFolder(report::LastWrittenReport(data, QString()), reports);
  if (spec.folder.isEmpty()) spec.folder = reports;
  spec.filters = QStringList{QStringLiteral("Книга Excel 97 (*.xls)")};
  const std::optional<FileDialogAnswer> chosen = AskFile(parent, spec);
  return chosen ? chosen->file : QString();
}

// The sample quality-control request: its report in the preview, then its
// .xls protocol written to the file the operator chooses.
void RunTestPrint(QWidget* parent) {
  FillTestPrintSample();
  {
    QPrinter printer(QPrinter::HighResolution);
    const PrinterSetup setup = SetPrinterData(printer);
    PrintContext context{&printer, setup, false, true};
    ServeAccReport(context);
  }
  const QString file = AskTestPrintFile(parent);
  if (file.isEmpty()) return;
  QString error;
  if (!SaveTableOfRequest(file, &error)) {
    ShowMessageBox(parent, BoxKind::Error, error);
    return;
  }
  // A protocol written moves where the next save or export opens, as any
  // report written does.
  report::RecordWritten(QFile::decodeName(ProgramFolder().c_str()), file);
}

}  // namespace

void SetTestPrintFileChooser(TestPrintFileChooser chooser) { FileChooser() = std::move(chooser); }

TestPrintRunner TestPrint() { return RunTestPrint; }

}  // namespace vestra
