// CorvanixJournalGas "<n> /M": the journal of instrument n (0-based). A
// second start for the same instrument brings the running viewer to the
// front and ends.
#include <QApplication>
#include <cstdio>

#include "common/programinfo.h"
#include "desktop/display.h"

#include "shell/core/autorun.h"
#include "shell/core/journalviewer.h"
#include "shell/core/shellstate.h"
#include "shell/journalviewer/journalwindow.h"

int main(int argc, char** argv) {
  if (vestra::AnswerHelpOrVersion(vestra::ProgramName::Journal, argc, argv)) return 0;
  // Without a display, or with one that cannot be opened, the viewer says so
  // instead of letting Qt abort the process.
  if (!vestra::HasDisplay() && !vestra::PlatformChosenByCaller()) {
    std::fprintf(stderr, "CorvanixJournalGas: нет дисплея (переменные DISPLAY и WAYLAND_DISPLAY не заданы), "
                         "журнал открыть нельзя\n");
    return 2;
  }
  const bool displayWanted = vestra::UseOffscreenPlatformAsFallback();
  QApplication app(argc, argv);
  if (vestra::DisplayNotOpened(displayWanted)) {
    std::fprintf(stderr, "CorvanixJournalGas: не удалось открыть экран %s\n", vestra::DisplayName().c_str());
    return 2;
  }
  const int chrom = vestra::JournalViewerInstrument(argc, argv);
  if (chrom < 0) {
    std::fprintf(stderr, "usage: CorvanixJournalGas <instrument 0..7> /M\n");
    return 2;
  }
  // A data folder that is away ends the viewer as it ends the main window.
  const std::string folder = vestra::ProgramFolder();
  if (vestra::SaidDataFolderAway(folder)) return vestra::kExitFailed;
  vestra::JournalWindow window(chrom, folder);
  if (!window.Listen()) return vestra::AskViewerToRaise(chrom) ? 0 : 1;
  window.show();
  return QApplication::exec();
}
