// The main window of the window run: tool bar, menu, the six tabs with their
// chromatogram lists and result lists, and the status bar. The window holds
// no rule of its own: listing, selection rule, layouts and texts come from
// shell/core; the operations are the engine's drivers.
#pragma once

#include <QMainWindow>
#include <array>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/printrequest.h"
#include "engine/chromstore/chromlock.h"
#include "engine/shellport.h"
#include "shell/core/listing.h"
#include "shell/core/reportcommands.h"
#include "shell/window/chromlistmodel.h"
#include "shell/window/resultlistmodel.h"

class QAction;
class QLabel;
class QProcess;
class QSplitter;
class QTabWidget;
class QTreeView;

namespace vestra {

class WindowShellPort;
class ErrorSound;
class ReferenceTab;

// Thrown by FormCreate when this account cannot use the data folder: the
// window says why and the program ends with the status of a run refused
// before it computed anything.
class DataFolderRefused final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FormMain final : public QMainWindow {
 public:
  // `printerPresent`: whether a printer is installed, asked beforehand
  // (AskSystemPrinterPresence); without it the window asks when it is made.
  // The answer is taken at the start's printer step.
  explicit FormMain(std::future<bool> printerPresent = {});
  ~FormMain() override;

  // The start-up of the window run, in its fixed order. Throws when a step
  // fails in a way the program cannot run on.
  void FormCreate();

  // Operations that the tool bar, the menu and the lists start.
  void BCalcClick();
  void BFolderClick();
  void UpdateCalcCommand();
  // Folders already read in one pass over several tabs, by folder text.
  using FolderScans = std::map<std::string, ChromFolderScan>;
  // Lists one tab's folder into its list; false when old versions were met.
  // With `scans`, a folder that another tab of the pass showed is not read
  // again.
  bool ListTab(int tab, FolderScans* scans = nullptr);
  // The audible signal of a refused key.
  void InputErrorSignal();
  // After the settings were confirmed: lays the window out for CurrentMethod
  // (tabs, captions, list layouts, the reference tab), lists the folders of a
  // new instrument, refreshes them after a new method (the saved selections
  // forgotten), shows `page` again and calculates its selection anew (or
  // clears its results when nothing can be calculated).
  void ApplySettingsLayout(bool methodChanged, bool instrumentChanged, int page);
  // While an operation runs: journals its failure with `reason` (Windows-1251,
  // the text of the box about to be shown), once.
  void JournalOperationFailure(const std::string& reason);
  // While an operation runs: its failure `text` (Windows-1251) followed by
  // what each of its chromatograms that was held past its wait says, when
  // the text does not say it already, each after `joiner`: the operation
  // names every file that stopped it, not only the first.
  std::string WithHeldChroms(const std::string& text, const std::string& joiner) const;
  // The other commands of the tool bar and the menu.
  void BPreViewClick();
  void BPrintClick();
  void BSaveAsClick();
  void BPropertyClick();
  void MJournalClick();
  void BHelpClick();
  void BReviewClick();
  void M2AboutClick();
  void MTestClick();
  void M2FileSetPrintClick();
  // F9: the calculation when its command is enabled; the key is taken either way.
  void ShortcutF9();
  // The report of the active tab.
  TReportKind ActiveReportKind() const;
  // The journal viewer this window started, while it runs.
  QProcess* JournalViewer() const { return journalViewer_; }
  bool JournalViewerRunning() const;
  ReferenceTab* Reference() const { return reference_; }

  // What the engine's port reaches.
  ResultListModel& ResultModel(ResultList list) { return *results_[static_cast<std::size_t>(list)]; }
  // The engine emptied `list` (an operation begins to fill it): its tab
  // offers no report until an operation shows results there again.
  void ResultListEmptied(ResultList list);
  ChromListModel& ChromModel(int tab) { return *chromModels_[static_cast<std::size_t>(tab)]; }
  QTreeView* ChromView(int tab) const { return chromViews_[static_cast<std::size_t>(tab)]; }
  QTreeView* ResultView(ResultList list) const { return resultViews_[static_cast<std::size_t>(list)]; }
  int ListedCount(int tab) const { return listedCount_[static_cast<std::size_t>(tab)]; }
  bool ResultShown(int tab) const { return tabResults_.Shown(tab); }
  bool OperationBusy() const { return operationBusy_; }
  // An operation waits for a chromatogram that another program holds: the
  // status bar says which, and no window of the program may close meanwhile.
  bool ChromWaiting() const { return chromWaiting_; }
  // The active tab as ActivePage counts it (0..5).
  int ActiveTab() const;
  QString StatusText() const;
  // Whether the status bar shows a negative verdict (in red).
  bool StatusNegative() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildActions();
  void BuildMenu();
  void BuildToolBar();
  void BuildTabs();
  QWidget* BuildChromTab(int tab);
  QTreeView* BuildResultView(ResultList list, const char* name);

  void SetupMainWindow();
  void ApplyMethodTabs();
  void SetResultColumnWidths();
  void SetResultColumnWidths(ResultList list);
  // Each tab's result lists and pages take the method of what they show.
  void ApplyResultMethods();
  // Empties the result lists of `tab`; it then offers no report.
  void ClearTabResults(int tab);
  void RestoreWindowPlacement();
  void SaveWindowPlacement();
  void SaveMainWindowState();
  void RestorePanelHeights();
  void ApplyPanelHeight(int tab);
  void NotePanelHeight(int tab);
  void ShowSavedPage();
  bool ListAllTabs();
  void UpdateCaption();
  void ClearSavedSelection(int tab);
  bool RaiseJournalViewer();
  void EndJournalViewer();

  void PageControlMainChange();
  void ChromSelectionChanged(int tab);
  void SettleSingleAnalysis(int tab);
  // While an operation runs: waits for a chromatogram that another program
  // holds (`wait`, at most the bound) on a thread of its own, the window
  // alive meanwhile: the busy cursor, the status bar naming the file, the
  // operator's clicks and keys ignored until the wait ends.
  LockTake WaitForChromLock(const std::string& path, const std::function<LockTake()>& wait);
  void EnableReportCommands();
  void DisableReportCommands();
  // The status bar's text; a negative verdict is shown in red.
  void SetStatus(const QString& text, bool negative);
  int RunDriverOf(int tab);
  // After an operation of `tab` failed: the tab emptied, or holding the
  // sentence of an operation this installation does not carry.
  void OperationFailed(int tab);
  bool FormCloseQuery();
  void FormClose();
  std::string TabFolder(int tab) const;
  int TabIndex(int tab) const;

  QTabWidget* pageControl_ = nullptr;
  std::array<QWidget*, 6> tabs_{};
  std::array<QTreeView*, 5> chromViews_{};
  std::array<ChromListModel*, 5> chromModels_{};
  std::array<QSplitter*, 5> panels_{};
  std::array<QTabWidget*, 5> resultPages_{};
  std::array<ResultListModel*, 6> results_{};
  std::array<QTreeView*, 6> resultViews_{};
  QLabel* statusLabel_ = nullptr;

  QAction *bFolder_ = nullptr, *bPreView_ = nullptr, *bPrint_ = nullptr, *bSaveAs_ = nullptr,
          *bReview_ = nullptr, *bCalc_ = nullptr, *bProperty_ = nullptr, *bJournal_ = nullptr,
          *bHelp_ = nullptr;
  QAction *m2FileFolder_ = nullptr, *m2FileSaveAs_ = nullptr, *m2FileReView_ = nullptr,
          *m2FileSetPrint_ = nullptr, *m2FilePreView_ = nullptr, *m2FilePrint_ = nullptr,
          *m2FileExit_ = nullptr, *mCalc_ = nullptr, *mProperty_ = nullptr, *mJournal_ = nullptr,
          *mTest_ = nullptr, *m2Help_ = nullptr, *m2About_ = nullptr;

  std::unique_ptr<WindowShellPort> port_;
  std::unique_ptr<ErrorSound> sound_;
  std::array<int, 5> listedCount_{};
  // What each chromatogram tab shows, by which method.
  TabResults tabResults_;
  // The operation that runs: its tab, method and selected captions, whether
  // its failure was journalled, the waits of its reads (one bound for the
  // whole operation) and its chromatograms' paths (UTF-8) and names.
  struct PendingOperation {
    int tab = 0;
    int method = 0;
    std::string files;
    bool failureJournalled = false;
    const ChromLockRun* lockWaits = nullptr;
    std::vector<std::pair<std::string, std::string>> chroms;
  };
  std::optional<PendingOperation> pendingOperation_;
  // Per chromatogram tab, the height of its result pages as the operator
  // last saw them (the saved one until the tab is shown), and whether the
  // saved height was given to the tab's panel. A hidden tab's panel keeps
  // the geometry of its last showing, so heights are taken while shown.
  std::array<int, 5> panelHeight_{};
  std::array<bool, 5> panelApplied_{};
  bool mainWindowCreating_ = false;
  bool operationBusy_ = false;
  bool printerInstalled_ = false;
  std::future<bool> printerPresent_;
  bool panelsRestored_ = false;
  bool created_ = false;
  bool closing_ = false;
  QProcess* journalViewer_ = nullptr;
  ReferenceTab* reference_ = nullptr;
  int shownTab_ = -1;
  bool revertingTab_ = false;
  int lastJournalChrom_ = 0;
  // The status bar says that a selected chromatogram was held when looked at.
  bool heldShown_ = false;
  // An operation waits for a chromatogram that another program holds.
  bool chromWaiting_ = false;
};

}  // namespace vestra
