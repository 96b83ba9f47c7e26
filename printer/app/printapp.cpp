#include "printer/app/printapp.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPrinter>
#include <cstdlib>
#include <iostream>
#include <string>

#include "desktop/display.h"
#include "desktop/messagebox.h"
#include "desktop/translations.h"
#include "printer/app/mainform.h"
#include "printer/app/reportservers.h"
#include "printer/handover/qprinterdata.h"
#include "printer/handover/receivebuffers.h"
#include "printer/handover/requestreader.h"

namespace vestra {
namespace {

void ToStderr(const std::string& utf8) { std::cerr << "CorvanixPrintVestra: " << utf8 << '\n'; }

bool PlatformChosenByCaller() {
  const char* p = std::getenv("QT_QPA_PLATFORM");
  return p != nullptr && *p != '\0';
}

int RunFallbackWindow(int argc, char** argv) {
  if (!HasDisplay() && !PlatformChosenByCaller()) {
    ToStderr("Отсутствуют данные для печати отчета");
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(kPrintAppTitle);
  InstallQtTranslations(app);
  TMainForm form;
  form.show();
  return QApplication::exec();
}

const char* KindName(uint8_t kind) {
  switch (kind) {
    case 0: return "расчет";
    case 1: return "контроль градуировки";
    case 2: return "контроль качества измерений";
    case 3: return "контроль приемлемости";
    case 4: return "справочные данные";
    case 5: return "расчет с паспортом качества";
    case 6: return "контроль первичной градуировки";
    case 7: return "контроль стабильности градуировки";
    case 10: return "запись архива Excel";
    default: return "неизвестный вид";
  }
}

}  // namespace

PrinterSetup SetPrinterData(QPrinter& printer) {
  const PrinterSetup setup = MakePrinterSetup(PrinterData, SystemPrinters());
  ApplyPrinterSetup(setup, printer);
  return setup;
}

int RunPrintProgram(int argc, char** argv) {
  const bool argument = argc > 1 && argv[1] != nullptr && argv[1][0] != '\0';
  return argument ? LoadPrintData(argc, argv) : RunFallbackWindow(argc, argv);
}

int LoadPrintData(int argc, char** argv) {
  const std::string argument = argv[1];
  HandoverSession session;
  const RequestStatus status = session.Open(argument);
  if (status == RequestStatus::NoHandle || status == RequestStatus::NoConfig) {
    ToStderr(RequestStatusText(status));
    return 2;
  }
  const bool unattended = RequestIsUnattended();
  // Without a display nothing can be shown: Qt then runs offscreen, and
  // whatever a shown request would say goes to stderr.
  UseOffscreenPlatformWithoutDisplay();
  QApplication app(argc, argv);
  QApplication::setApplicationName(kPrintAppTitle);
  InstallQtTranslations(app);
  const bool windowsVisible = QGuiApplication::platformName() != QStringLiteral("offscreen");

  if (status != RequestStatus::Ready) {
    if (status == RequestStatus::WrongVersion && !unattended && windowsVisible) {
      ShowMessageBox(nullptr, BoxKind::Error, QString::fromStdString(RequestStatusText(status)));
    } else {
      ToStderr(RequestStatusText(status));
    }
    session.Acknowledge();
    return 1;
  }

  const auto kind = static_cast<TReportKind>(PrintRequest.bReportKind);
  QPrinter printer(QPrinter::HighResolution);
  PrinterSetup setup;
  if (kind != TReportKind::rk_ARCHIVE) setup = SetPrinterData(printer);
  ReportServer server = ReportServerFor(kind);
  if (server == nullptr && IsTableOnlyRequest()) server = ServeTableOnly;
  if (server == nullptr) {
    ToStderr(std::string("отчет вида ") + std::to_string(PrintRequest.bReportKind) + " (" +
             KindName(PrintRequest.bReportKind) +
             ") этой сборкой программы печати не выполняется; запрос принят, ничего не напечатано");
    session.Acknowledge();
    return 1;
  }
  PrintContext context{printer, setup, unattended, windowsVisible};
  const bool served = server(context);
  session.Acknowledge();
  return served ? 0 : 1;
}

}  // namespace vestra
