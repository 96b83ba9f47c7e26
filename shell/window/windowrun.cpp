// The window run: the library that the main program opens only when it was
// started without "/F=", so that the automatic run never loads Qt.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <exception>
#include <future>
#include <iostream>
#include <utility>

#include "desktop/display.h"
#include "desktop/messagebox.h"
#include "desktop/text.h"
#include "desktop/translations.h"
#include "printers/printers.h"
#include "shell/core/autorun.h"
#include "shell/core/commandline.h"
#include "shell/window/mainwindow.h"
#include "shell/window/windowrun.h"

namespace vestra {
namespace {

QString ExceptionText(const char* what) {
  const QString utf8 = QString::fromUtf8(what);
  // Our exceptions carry UTF-8; a Windows-1251 text shows up with
  // replacement characters and is read as such instead.
  return utf8.contains(QChar::ReplacementCharacter) ? FromCp1251(what) : utf8;
}

}  // namespace

bool VestraApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowMessageBox(activeWindow(), BoxKind::Error, ExceptionText(e.what()));
  } catch (...) {
    ShowMessageBox(activeWindow(), BoxKind::Error, QString());
  }
  return false;
}

int RunMainWindow(int argc, char** argv) {
  ParseCommandLine(JoinArguments(argc, argv));
  if (!HasDisplay() && std::getenv("QT_QPA_PLATFORM") == nullptr) {
    std::cerr << "CorvanixVestra: нет дисплея (переменные DISPLAY и WAYLAND_DISPLAY не заданы), "
                 "окно программы открыть нельзя. Автоматический расчет после анализа запускается "
                 "с ключом /F= и дисплея не требует.\n";
    return 2;
  }
  // A display that cannot be opened (a wrong name, no X server, no
  // authority) leaves Qt on its offscreen platform instead of aborting; the
  // window run then says so and ends before anything is read or written.
  const bool displayWanted = UseOffscreenPlatformAsFallback();
  // The printing system answers while the toolkit starts.
  std::future<bool> printerPresent = AskSystemPrinterPresence();
  VestraApplication app(argc, argv);
  if (DisplayNotOpened(displayWanted)) {
    std::cerr << "CorvanixVestra: не удалось открыть экран " << DisplayName() << '\n';
    return 2;
  }
  app.setApplicationName(QStringLiteral("CorvanixVestra"));
  InstallQtTranslations(app);
  FormMain form(std::move(printerPresent));
  try {
    form.FormCreate();
  } catch (const DataFolderRefused& e) {
    ShowMessageBox(nullptr, BoxKind::Error, QString::fromUtf8(e.what()));
    return kExitFailed;
  } catch (const std::exception& e) {
    ShowMessageBox(nullptr, BoxKind::Error, ExceptionText(e.what()));
    return 1;
  }
  form.show();
  return app.exec();
}

}  // namespace vestra
