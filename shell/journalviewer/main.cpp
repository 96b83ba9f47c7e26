// CorvanixJournalGas "<n> /M": the journal of instrument n (0-based). A
// second start for the same instrument brings the running viewer to the
// front and ends.
#include <QApplication>
#include <cstdio>

#include "shell/core/journalviewer.h"
#include "shell/core/shellstate.h"
#include "shell/journalviewer/journalwindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int chrom = vestra::JournalViewerInstrument(argc, argv);
  if (chrom < 0) {
    std::fprintf(stderr, "usage: CorvanixJournalGas <instrument 0..7> /M\n");
    return 2;
  }
  vestra::JournalWindow window(chrom, vestra::ProgramFolder());
  if (!window.Listen()) return vestra::AskViewerToRaise(chrom) ? 0 : 1;
  window.show();
  return QApplication::exec();
}
