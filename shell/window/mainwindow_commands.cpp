// The main window's commands besides the calculation: the report commands,
// settings, journal viewer, help, refresh, About, library check, printer
// set-up and the keyboard shortcuts that reach them.
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTreeView>
#include <cstring>
#include <sys/stat.h>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/lastreport.h"
#include "desktop/messagebox.h"
#include "engine/globals.h"
#include "engine/shellglobals.h"
#include "shell/core/journal.h"
#include "shell/core/journalviewer.h"
#include "shell/core/listing.h"
#include "shell/core/printhandover.h"
#include "shell/core/reportcommands.h"
#include "shell/core/settings.h"
#include "shell/core/shellstate.h"
#include "shell/core/windowtexts.h"
#include "shell/window/helpwindow.h"
#include "shell/window/logindialog.h"
#include "shell/window/mainwindow.h"
#include "shell/window/printersetup.h"
#include "shell/window/propertydialog.h"
#include "shell/window/reportsavedialog.h"
#include "shell/window/smalldialogs.h"

namespace vestra {
namespace {

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

TReportKind FormMain::ActiveReportKind() const {
  const bool pasport = CurrentChromState != nullptr && CurrentChromState->PrintPasport != 0;
  // The report of the results the tab shows, by the method that computed
  // them, even after a settings change to a method whose control on this
  // tab is another one.
  return tabResults_.ReportKind(ActiveTab(), CurrentMethod, pasport);
}

void FormMain::BPreViewClick() { StartPrintProgram(ActiveReportKind(), TPrintMode::pm_PREVIEW, false); }

void FormMain::BPrintClick() {
  const TReportKind kind = ActiveReportKind();
  if (PrintIsJournalled(kind)) LogEvent(CurrentChrom, ek_PRINT, W("Печать отчета"));
  StartPrintProgram(kind, TPrintMode::pm_PRINT, false);
}

void FormMain::BSaveAsClick() {
  if (CurrentChromState == nullptr) return;
  const TReportKind kind = ActiveReportKind();
  const std::string last = Cp1251ToUtf8(FieldText(CurrentChromState->SaveFileName, sizeof CurrentChromState->SaveFileName));
  const int format = CurrentChromState->SaveFormat < kExportFormatCount ? CurrentChromState->SaveFormat : 0;
  // The folder of the last report written, by either program, while that
  // report is there (the export name stored here is only the name last
  // chosen: its save may have failed); a report folder that is not there
  // (an instrument beyond the count has none) opens at its nearest existing
  // parent.
  const std::string written = LastWrittenReport(ExeFolder, last);
  const std::string folder =
      NearestExistingFolder(SaveDialogFolder(written, ExeFolder, CurrentChrom, IsFile), ExeFolder);
  const auto choice = AskReportSaveName(this, Q(folder), Q(SaveDialogProposedName(last)), format);
  if (!choice) return;
  const int chosenFormat = choice->format >= 0 && choice->format < kExportFormatCount ? choice->format : 0;
  CurrentChromState->SaveFormat = static_cast<uint8_t>(chosenFormat);
  const std::string name = ExportNameWithFormat(choice->file.toStdString(), static_cast<uint8_t>(chosenFormat));
  std::string cp1251;
  switch (CheckExportName(name, cp1251)) {
    case ExportNameCheck::TooLong:
      ShowMessageBox(this, BoxKind::RetryInput, QStringLiteral("Слишком длинное имя файла"), QMessageBox::Ok,
                     QMessageBox::Critical);
      return;
    case ExportNameCheck::NotEncodable:
      ShowMessageBox(this, BoxKind::RetryInput, QStringLiteral("Неправильное имя файла"), QMessageBox::Ok,
                     QMessageBox::Critical);
      return;
    case ExportNameCheck::Ok: break;
  }
  // An existing file of this name stays until the printing program has
  // written the new export in its place.
  SetFieldText(CurrentChromState->SaveFileName, sizeof CurrentChromState->SaveFileName, cp1251);
  LogEvent(CurrentChrom, ek_SAVE, cp1251);
  // A save that failed says so in the journal: the text of its box, as a
  // second line of the same kind.
  LastErrorText.clear();
  if (!StartPrintProgram(kind, TPrintMode::pm_EXPORT, false) && !LastErrorText.empty())
    LogEvent(CurrentChrom, ek_SAVE, LastErrorText);
}

void FormMain::BPropertyClick() {
  if (!LoginGate(this)) return;
  ShowPropertyDialog(this);
}

bool FormMain::JournalViewerRunning() const {
  return journalViewer_ != nullptr && journalViewer_->state() != QProcess::NotRunning;
}

bool FormMain::RaiseJournalViewer() { return AskJournalViewerToRaise(lastJournalChrom_, 2000); }

void FormMain::EndJournalViewer() {
  if (journalViewer_ == nullptr) return;
  if (journalViewer_->state() != QProcess::NotRunning) {
    journalViewer_->terminate();
    if (!journalViewer_->waitForFinished(3000)) {
      journalViewer_->kill();
      journalViewer_->waitForFinished(1000);
    }
  }
  delete journalViewer_;
  journalViewer_ = nullptr;
}

void FormMain::MJournalClick() {
  if (JournalViewerRunning()) {
    if (lastJournalChrom_ == CurrentChrom) {
      RaiseJournalViewer();
      return;
    }
    EndJournalViewer();
  }
  const QString program = Q(ProgramFilePath(kJournalViewerProgram));
  if (QFileInfo(program).isFile() && QFileInfo(program).isExecutable()) {
    delete journalViewer_;
    journalViewer_ = new QProcess(this);
    journalViewer_->setProcessChannelMode(QProcess::ForwardedChannels);
    journalViewer_->start(program, {QString::number(CurrentChrom), QStringLiteral("/M")});
  }
  lastJournalChrom_ = CurrentChrom;
}

void FormMain::BHelpClick() {
  // The help file beside the program; a missing one is said, not passed over.
  if (HelpFilePath.empty() || !QFileInfo(Q(HelpFilePath)).isFile()) {
    ShowMessageBox(this, BoxKind::Error, QStringLiteral("Не найден файл справки ") + Q(HelpFilePath));
    return;
  }
  // Shown in a window of the program, which needs no browser; a file that
  // cannot be read is said too, so F1 never does nothing without a word.
  if (!ShowHelpWindow(this, Q(HelpFilePath)))
    ShowMessageBox(this, BoxKind::Error, QStringLiteral("Не удалось открыть файл справки ") + Q(HelpFilePath));
}

void FormMain::BReviewClick() {
  if (CurrentChromState == nullptr) return;
  FolderScans scans;
  for (int tab = 0; tab < kChromTabCount; ++tab) {
    ClearSavedSelection(tab);
    ListTab(tab, &scans);
  }
  SettleSingleAnalysis(ActiveTab());
  UpdateCalcCommand();
}

void FormMain::M2AboutClick() {
  AboutDialog about(this);
  about.exec();
}

void FormMain::MTestClick() {
  LibraryCheckDialog check(ProgramFilePath(""), this);
  check.exec();
}

void FormMain::M2FileSetPrintClick() { ShowPrinterSetup(this); }

void FormMain::ShortcutF9() {
  if (bCalc_->isEnabled()) BCalcClick();
}

}  // namespace vestra
