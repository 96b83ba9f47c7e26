#include "printer/app/printapp.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPrinter>
#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "desktop/display.h"
#include "desktop/messagebox.h"
#include "desktop/translations.h"
#include "printer/app/mainform.h"
#include "printer/app/reportservers.h"
#include "printer/handover/qprinterdata.h"
#include "printer/handover/receivebuffers.h"
#include "printer/handover/requestreader.h"
#include "printers/printers.h"

namespace vestra {
namespace {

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

bool Offscreen() { return QGuiApplication::platformName() == QStringLiteral("offscreen"); }

// After the application exists: true, with a line on stderr, when a display
// was asked for and could not be opened (Qt fell back to its offscreen
// platform).
bool DisplayLost(bool displayWanted) {
  if (!displayWanted || !Offscreen()) return false;
  PrintProgramToStderr("не удалось открыть экран " + DisplayName() +
                       "; окна и сообщения программы печати не показываются");
  return true;
}

int RunFallbackWindow(int argc, char** argv) {
  if (!HasDisplay() && !PlatformChosenByCaller()) {
    PrintProgramToStderr("Отсутствуют данные для печати отчета");
    return 1;
  }
  const bool displayWanted = UseOffscreenPlatformAsFallback();
  QApplication app(argc, argv);
  QApplication::setApplicationName(kPrintAppTitle);
  if (DisplayLost(displayWanted)) {
    PrintProgramToStderr("Отсутствуют данные для печати отчета");
    return 1;
  }
  InstallQtTranslations(app);
  TMainForm form;
  form.show();
  return QApplication::exec();
}

// The request's bytes into this part's receive buffers.
RequestStatus ReadRun(const QtPartRun& run) {
  ClearReceiveBuffers();
  std::memcpy(&PrinterData, run.printer, std::min(run.printerSize, sizeof PrinterData));
  return ReadRequest(run.request, run.requestSize);
}

int ServeRequest(int argc, char** argv, RequestStatus status) {
  const bool unattended = RequestIsUnattended();
  // A hidden request never needs a display: it runs offscreen whatever the
  // environment names. A shown one falls back to offscreen when its display
  // cannot be opened, so that the request is never lost to an abort.
  bool displayWanted = false;
  if (unattended) {
    UseOffscreenPlatform();
  } else {
    displayWanted = UseOffscreenPlatformAsFallback();
  }
  // The printer list is asked beside the application's start; only now,
  // after the platform's choice has changed the environment, which the
  // query reads. A record that names no printer (kPrinterIndexNone) needs
  // no list: the set-up is the same with any.
  std::future<std::vector<SystemPrinter>> printers;
  if (status == RequestStatus::Ready && PrinterData.iPrinterIndex != kPrinterIndexNone)
    printers = AskSystemPrinters();
  // A hidden request shows no window and no box: the GUI application
  // (fonts, painting, printers) is all it needs, without the widgets'.
  std::unique_ptr<QGuiApplication> app;
  if (unattended) {
    app = std::make_unique<QGuiApplication>(argc, argv);
  } else {
    app = std::make_unique<QApplication>(argc, argv);
  }
  QGuiApplication::setApplicationName(kPrintAppTitle);
  const bool displayLost = DisplayLost(displayWanted);
  InstallQtTranslations(*app);
  const bool windowsVisible = !Offscreen();
  // Nobody sees a box offscreen, and a modal one would wait for ever: what
  // it would say goes to stderr.
  if (!windowsVisible) SendMessageBoxesToStderr(QStringLiteral("CorvanixPrintVestra: "));

  if (status != RequestStatus::Ready) {
    if (status == RequestStatus::WrongVersion && !unattended && windowsVisible) {
      ShowMessageBox(nullptr, BoxKind::Error, QString::fromStdString(RequestStatusText(status)));
    } else {
      PrintProgramToStderr(RequestStatusText(status));
    }
    return 1;
  }

  const auto kind = static_cast<TReportKind>(PrintRequest.bReportKind);
  // A printer (and with it the system's print-support plug-in) only for a
  // request that prints or previews; an export draws on no printer.
  std::unique_ptr<QPrinter> printer;
  PrinterSetup setup = MakePrinterSetup(PrinterData, printers.valid() ? printers.get() : std::vector<SystemPrinter>{});
  if (PrintRequest.bPrint != 0 || PrintRequest.bPreview != 0) {
    printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    ApplyPrinterSetup(setup, *printer);
  }
  ReportServer server = ReportServerFor(kind);
  if (server == nullptr && IsTableOnlyRequest()) server = ServeTableOnly;
  if (server == nullptr) {
    PrintProgramToStderr(std::string("отчет вида ") + std::to_string(PrintRequest.bReportKind) + " (" +
                         KindName(PrintRequest.bReportKind) +
                         ") этой сборкой программы печати не выполняется; запрос принят, ничего не напечатано");
    return 1;
  }
  PrintContext context{printer.get(), setup, unattended, windowsVisible};
  const bool served = server(context);
  return served && !displayLost ? 0 : 1;
}

}  // namespace

PrinterSetup SetPrinterData(QPrinter& printer) {
  const PrinterSetup setup = MakePrinterSetup(PrinterData, SystemPrinters());
  ApplyPrinterSetup(setup, printer);
  return setup;
}

int RunQtPart(const QtPartRun& run) {
  if (run.request == nullptr) return RunFallbackWindow(run.argc, run.argv);
  return ServeRequest(run.argc, run.argv, ReadRun(run));
}

}  // namespace vestra
