#include "shell/window/mainwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QStatusBar>
#include <QPalette>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QGuiApplication>
#include <QTreeView>
#include <QEventLoop>
#include <algorithm>
#include <cstring>
#include <future>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <thread>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "desktop/folderdialog.h"
#include "desktop/messagebox.h"
#include "desktop/text.h"
#include "engine/calcdriver.h"
#include "engine/chromstore/chromfile.h"
#include "engine/comprows.h"
#include "engine/controldriver.h"
#include "engine/dataall.h"
#include "engine/globals.h"
#include "engine/shellglobals.h"
#include "printers/printers.h"
#include "shell/core/archiveschedule.h"
#include "shell/core/chromshared.h"
#include "shell/core/journal.h"
#include "shell/core/listing.h"
#include "shell/core/operationverdict.h"
#include "shell/core/placement.h"
#include "shell/core/printhandover.h"
#include "shell/core/programini.h"
#include "shell/core/selectionrule.h"
#include "shell/core/settings.h"
#include "shell/core/staff.h"
#include "shell/core/shellstate.h"
#include "shell/core/synonyms.h"
#include "shell/core/windowtexts.h"
#include "shell/window/errorsound.h"
#include "shell/window/logindialog.h"
#include "shell/window/referencegrid.h"
#include "shell/window/windowport.h"

namespace vestra {
namespace {

constexpr uint8_t kSingleAnalysisModel = 13;
constexpr int kMainWindowSlot = 0;

// The tab's fields of the current instrument block, reached by offset: the
// settings record is packed, so its members are copied, never referenced.
struct TabFields {
  std::size_t folder, count, indexes;
};
constexpr TabFields kTabFields[5] = {
    {offsetof(SYSSTATE_CHROM, FolderCalc), offsetof(SYSSTATE_CHROM, SelCountCalc), offsetof(SYSSTATE_CHROM, SelCalc)},
    {offsetof(SYSSTATE_CHROM, FolderGrad), offsetof(SYSSTATE_CHROM, SelCountGrad), offsetof(SYSSTATE_CHROM, SelGrad)},
    {offsetof(SYSSTATE_CHROM, FolderAccuracy), offsetof(SYSSTATE_CHROM, SelCountAccuracy),
     offsetof(SYSSTATE_CHROM, SelAccuracy)},
    {offsetof(SYSSTATE_CHROM, FolderControl), offsetof(SYSSTATE_CHROM, SelCountControl),
     offsetof(SYSSTATE_CHROM, SelControl)},
    {offsetof(SYSSTATE_CHROM, FolderStabGrad), offsetof(SYSSTATE_CHROM, SelCountStabGrad),
     offsetof(SYSSTATE_CHROM, SelStabGrad)},
};
constexpr std::size_t kFolderField = 260;

// The tab whose result list `list` is: the calculation tab has two.
int TabOfList(ResultList list) {
  constexpr int kTabOfList[] = {kTabCalc, kTabCalc, kTabGrad, kTabAccuracy, kTabControl, kTabStabGrad};
  return kTabOfList[static_cast<std::size_t>(list)];
}

char* Block() { return reinterpret_cast<char*>(CurrentChromState); }

std::string FolderField(int tab) {
  if (CurrentChromState == nullptr) return {};
  return std::string(FieldText(Block() + kTabFields[tab].folder, kFolderField));
}

void SetFolderField(int tab, const std::string& cp1251) {
  char* field = Block() + kTabFields[tab].folder;
  std::memset(field, 0, kFolderField);
  std::memcpy(field, cp1251.data(), std::min(cp1251.size(), kFolderField - 1));
}

int32_t SavedCount(int tab) {
  int32_t n = 0;
  std::memcpy(&n, Block() + kTabFields[tab].count, sizeof n);
  return n;
}

void StoreSelection(int tab, const std::vector<int32_t>& indexes) {
  const int32_t n = static_cast<int32_t>(std::min<std::size_t>(indexes.size(), kSavedSelections));
  std::memcpy(Block() + kTabFields[tab].count, &n, sizeof n);
  std::memcpy(Block() + kTabFields[tab].indexes, indexes.data(), sizeof(int32_t) * static_cast<std::size_t>(n));
}

void SavedIndexes(int tab, int32_t (&out)[kSavedSelections]) {
  std::memcpy(out, Block() + kTabFields[tab].indexes, sizeof out);
}

bool FolderExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// A chromatogram's model code through the engine's reader, which looks at
// the file with one try at its lock: showing a selection never waits for
// another program. False when the file cannot be read; a file held by
// another program or by an undo record adds what the window says of it to
// `held`.
bool IsModel13(const std::string& path, std::vector<std::string>& held) {
  TChromFile file;
  if (file.Read(path, ChromWait::OneTry)) return file.Header().bModel == kSingleAnalysisModel;
  const TChromFile::ReadFailure failure = file.LastReadFailure();
  if (failure == TChromFile::ReadFailure::Busy || failure == TChromFile::ReadFailure::UndoRecord)
    held.push_back(HeldChromText(QFileInfo(Q(path)).fileName().toStdString(),
                                 failure == TChromFile::ReadFailure::Busy ? std::string() : Cp1251ToUtf8(ChromHoldSuffix(file.Hold()))));
  return false;
}

// Swallows the operator's clicks and keys while it lives: a command given
// while an operation waits is ignored, never run after it.
class InputIgnored final : public QObject {
 public:
  InputIgnored() { QCoreApplication::instance()->installEventFilter(this); }
  ~InputIgnored() override { QCoreApplication::instance()->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Shortcut:
      case QEvent::ShortcutOverride:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
        return true;
      default:
        return QObject::eventFilter(watched, event);
    }
  }
};

// Releases what CreateGlobalObjects made.
// Set when the window closes: a waited printing run then stops waiting.
bool windowClosing = false;

void ReleaseGlobalObjects() {
  CloseChromSharedState();
  ReleaseMemoryWorker();
  SetPrintWaitHooks({});
  FreeChromFile();
  FreeDataAllDll();
  for (MemoryStream* s : {&CalcReportStream, &GradReportStream, &AccuracyReportStream, &ControlReportStream,
                          &FirstGradReportStream, &StabGradReportStream, &ProtocolStream})
    s->Clear();
  ResetEventSlots();
  SetShellPort(nullptr);
}

}  // namespace

FormMain::FormMain(std::future<bool> printerPresent)
    : port_(std::make_unique<WindowShellPort>(*this)),
      sound_(std::make_unique<ErrorSound>()),
      printerPresent_(printerPresent.valid() ? std::move(printerPresent) : AskSystemPrinterPresence()) {
  setObjectName(QStringLiteral("FormMain"));
  setMinimumSize(836, 504);
  // Opened the first time large enough for every tab caption in one row.
  resize(1140, 720);
  BuildActions();
  BuildMenu();
  BuildToolBar();
  BuildTabs();
  connect(pageControl_, &QTabWidget::currentChanged, this, [this](int now) {
    if (!created_ || revertingTab_) return;
    // Leaving the reference tab commits its synonyms; a refused commit keeps
    // it. The reference tab stays shown while the commit runs, so that its
    // box stands over the tab the caption names and the refusal is about.
    if (shownTab_ == kTabLibData && now != kTabLibData) {
      revertingTab_ = true;
      pageControl_->setCurrentIndex(kTabLibData);
      const bool committed = reference_->Commit();
      if (committed) pageControl_->setCurrentIndex(now);
      revertingTab_ = false;
      if (!committed) return;
    }
    // The tab left keeps the geometry it was shown with: its height is
    // noted; the tab shown gets its saved height once it is laid out.
    NotePanelHeight(shownTab_);
    shownTab_ = now;
    if (panelsRestored_) QTimer::singleShot(0, this, [this, now] { ApplyPanelHeight(now); });
    PageControlMainChange();
  });
}

FormMain::~FormMain() {
  if (created_ && !closing_) ReleaseGlobalObjects();
}

void FormMain::FormCreate() {
  mainWindowCreating_ = true;                                   // 1
  ExeFolder = ProgramFolder();                                  // 2
  // A data folder this account cannot write keeps nothing of the run
  // (settings, journal, staff list, archive): said as the automatic run says
  // it, and the program ends before anything is read or written.
  if (const std::string problem = DataFolderProblem(ExeFolder); !problem.empty())
    throw DataFolderRefused(Cp1251ToUtf8(problem + DataFolderGroupHint(ExeFolder)));
  CurrentOperator = -1;                                         // 3
  LoadComponentTable();                                         // 4
  std::memset(static_cast<void*>(&SettingsRecord), 0, sizeof SettingsRecord);  // 5: global objects
  ResetEngineGlobals();
  ResetEventSlots();
  for (MemoryStream* s : {&CalcReportStream, &GradReportStream, &AccuracyReportStream, &ControlReportStream,
                          &FirstGradReportStream, &StabGradReportStream, &ProtocolStream})
    s->Clear();
  std::memset(ResultFlags, 0, sizeof ResultFlags);
  SetShellPort(port_.get());
  // A waited printing run keeps the window's events flowing and ends its
  // wait when the program is closing.
  SetPrintWaitHooks({[] { QApplication::processEvents(); }, [] { return windowClosing || QCoreApplication::closingDown(); }});
  windowClosing = false;
  created_ = true;
  OpenChromSharedState(true);                                   // 6
  LoadSettings();                                               // 7
  PatchComponentRows();                                         // 8
  // 9: the input key sets are constants (shell/core/inputkeys.h).
  SetupMainWindow();                                            // 10
  InstrumentCount = ProgramInstrumentCount(ExeFolder);
  CreateProgramFolders(ExeFolder, InstrumentCount);             // 11
  // 12: hints stay four seconds (set on the tool bar's buttons).
  LoadSynonyms();                                               // 13
  StaffList = STAFF_LIST{};
  LoadStaffList();                                              // 14
  RestoreWindowPlacement();                                     // 15
  printerInstalled_ = printerPresent_.valid() ? printerPresent_.get() : SystemPrinterPresent();
  if (!printerInstalled_) m2FileSetPrint_->setEnabled(false);   // 16
  CreateConfigMapping();                                        // 17
  reference_->Setup();                                          // 18: the grid, widths and the saved tab
  SetResultColumnWidths();
  ShowSavedPage();
  shownTab_ = ActiveTab();
  PageControlMainChange();                                      // 19
  // 20: the sound device is looked up at the first signal, not here.
  StartJournal(true);                                           // 21
  JournalRefusedChromSharedState();
  if (StaffListUnreadable) {
    // The staff file is there but could not be read: it is left as it is.
    LogEvent(CurrentChrom, ek_READERROR, Utf8ToCp1251(StaffReadErrorText()));
    ShowMessageBox(this, BoxKind::Error, Q(StaffReadErrorText()), QMessageBox::Ok, QMessageBox::Critical);
  }
  if (SettingsReset) LogEvent(CurrentChrom, ek_SETTINGSRESET, JournalSettingsResetText());  // 22
  if (!SettingsValuesResetText.empty()) {
    // Values out of their range were set to their defaults: said and named.
    LogEvent(CurrentChrom, ek_SETTINGSRESET, SettingsValuesResetText);
    ShowMessageBox(this, BoxKind::Warning, Q(Cp1251ToUtf8(SettingsValuesResetText)), QMessageBox::Ok,
                   QMessageBox::Warning);
  }
  if (!SettingsFaultText.empty()) {
    // The settings file gave no record: it is kept aside, the defaults rule.
    const std::string text = SettingsFaultWindowText();
    LogEvent(CurrentChrom, ek_SETTINGSRESET, text);
    ShowMessageBox(this, BoxKind::Error, Q(Cp1251ToUtf8(text)), QMessageBox::Ok, QMessageBox::Critical);
  }
  if (SettingsReadOnly) {
    // Said now, not only at exit when the settings changed since are lost.
    ShowMessageBox(this, BoxKind::Warning, Q(Cp1251ToUtf8(SettingsReadOnlyText())), QMessageBox::Ok,
                   QMessageBox::Warning);
  }
  if (GeneralState != nullptr && (GeneralState->ArchAuto != 0 || GeneralState->ArchPeriod != 0) &&
      !ArchivePathsFit(CurrentChrom))
    LogEvent(CurrentChrom, ek_SETTINGS, ArchiveUnservableText());
  CleanArchives();                                              // 23
  const bool oldVersions = !ListAllTabs();                      // 24, 25
  mainWindowCreating_ = false;                                  // 26
  SettleSingleAnalysis(ActiveTab());
  UpdateCalcCommand();                                          // 27
  if (oldVersions)                                              // 28
    ShowMessageBox(this, BoxKind::Warning,
                   QStringLiteral("Выведены хроматограммы старых версий - необходимо их переобработать"),
                   QMessageBox::Ok, QMessageBox::Information);
}

void FormMain::SetupMainWindow() {
  ApplyMethodTabs();
  ApplyResultMethods();
  UpdateCaption();
  // Wide enough for the shown tabs' captions in one row, when the screen allows.
  const QFontMetrics fm(pageControl_->tabBar()->font());
  int tabsWidth = 48;
  for (int i = 0; i < pageControl_->count(); ++i)
    if (pageControl_->isTabVisible(i)) tabsWidth += fm.horizontalAdvance(pageControl_->tabText(i)) + 32;
  if (width() < tabsWidth) resize(tabsWidth, height());
}

void FormMain::ApplyMethodTabs() {
  const int method = CurrentMethod;
  for (int tab = 0; tab < kChromTabCount; ++tab) pageControl_->setTabText(tab, Q(TabCaption(tab, method)));
  const TabVisibility shown = TabsShown(method);
  pageControl_->setTabVisible(kTabAccuracy, shown.accuracy);
  pageControl_->setTabVisible(kTabControl, shown.control);
}

void FormMain::ApplyResultMethods() {
  for (int tab = 0; tab < kChromTabCount; ++tab) {
    const int method = tabResults_.LayoutMethod(tab, CurrentMethod);
    for (std::size_t i = 0; i < results_.size(); ++i) {
      if (TabOfList(results_[i]->List()) != tab || results_[i]->Method() == method) continue;
      results_[i]->SetMethod(method);
      SetResultColumnWidths(results_[i]->List());
    }
    QTabWidget* pages = resultPages_[static_cast<std::size_t>(tab)];
    for (int p = 0; p < pages->count(); ++p) pages->setTabText(p, Q(ResultPageCaption(tab, p, method)));
    if (tab == kTabCalc) pages->setTabVisible(1, TabsShown(method).paramGas);
  }
}

void FormMain::ClearTabResults(int tab) {
  if (tab < 0 || tab >= kChromTabCount) return;
  if (tab == kTabCalc) {
    results_[static_cast<std::size_t>(ResultList::Comp)]->Clear();
    results_[static_cast<std::size_t>(ResultList::ParamGas)]->Clear();
  } else {
    constexpr ResultList kTabList[kChromTabCount] = {ResultList::Comp, ResultList::Grad, ResultList::Accuracy,
                                                     ResultList::Control, ResultList::StabGrad};
    results_[static_cast<std::size_t>(kTabList[tab])]->Clear();
  }
  tabResults_.Cleared(tab);
  ApplyResultMethods();
  if (tab == ActiveTab()) DisableReportCommands();
}

void FormMain::ResultListEmptied(ResultList list) {
  // What the tab showed is gone: its report is no longer offered, also while
  // the box of a failure that follows stands over the emptied tab.
  const int tab = TabOfList(list);
  tabResults_.Cleared(tab);
  if (tab == ActiveTab()) DisableReportCommands();
}

void FormMain::SetResultColumnWidths() {
  for (const ResultListModel* m : results_) SetResultColumnWidths(m->List());
}

void FormMain::SetResultColumnWidths(ResultList list) {
  const std::size_t i = static_cast<std::size_t>(list);
  const ResultListLayout& layout = results_[i]->Layout();
  QTreeView* view = resultViews_[i];
  // The unit is the width of "н" in the reference grid's font.
  const int unit = QFontMetrics(reference_->Grid()->font()).horizontalAdvance(QStringLiteral("н"));
  const int headerLines = QFontMetrics(view->header()->font()).lineSpacing() * 2 + 8;
  view->header()->setMinimumHeight(headerLines);
  const QFontMetrics captionMetrics(view->header()->font());
  const int captionMargin = 2 * view->header()->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, view->header()) + 4;
  for (int c = 0; c < layout.sections; ++c) {
    const bool hidden = layout.column[static_cast<std::size_t>(c)].width == 0;
    view->setColumnHidden(c, hidden);
    if (hidden) continue;
    // The designed width, widened where a line of the caption needs more.
    int need = 0;
    const QStringList lines = results_[i]->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().split('\n');
    for (const QString& line : lines) need = std::max(need, captionMetrics.horizontalAdvance(line) + captionMargin);
    view->header()->resizeSection(c, ResultColumnPixels(layout, c, unit, need));
  }
}

void FormMain::ApplySettingsLayout(bool methodChanged, bool instrumentChanged, int page) {
  SetupMainWindow();
  SetResultColumnWidths();
  reference_->ApplyMethod();
  // A new instrument: each of the five tabs lists its folder from the new
  // instrument's block, hidden tabs included.
  if (instrumentChanged)
    for (int tab = 0; tab < kChromTabCount; ++tab) ListTab(tab);
  // A new method: the refresh command, which forgets the saved selections,
  // so that nothing the operator did not select is calculated below.
  if (methodChanged) BReviewClick();
  // No tab keeps what another method computed: its lists are emptied and it
  // offers no report, hidden tabs included.
  for (int tab = 0; tab < kChromTabCount; ++tab)
    if (tabResults_.ShowsOtherMethod(tab, CurrentMethod)) ClearTabResults(tab);
  if (page < 0 || page > kTabLibData || !pageControl_->isTabVisible(page)) page = kTabCalc;
  pageControl_->setCurrentIndex(page);
  PageControlMainChange();
  UpdateCalcCommand();
  if (bCalc_->isEnabled()) BCalcClick();
  else ClearTabResults(page);
  // The caption ends with the calculation tab's caption, whichever tab is
  // shown.
  setWindowTitle(Q(MainWindowCaption(CurrentMethod, CurrentChrom, pageControl_->tabText(kTabCalc).toStdString())));
}

void FormMain::ShowSavedPage() {
  int page = CurrentChromState != nullptr ? CurrentChromState->ActivePage : 0;
  if (page < 0 || page > kTabLibData || !pageControl_->isTabVisible(page)) page = kTabCalc;
  pageControl_->setCurrentIndex(page);
}

void FormMain::UpdateCaption() {
  const int tab = ActiveTab();
  const std::string tabCaption = pageControl_->tabText(tab).toStdString();
  setWindowTitle(Q(MainWindowCaption(CurrentMethod, CurrentChrom, tabCaption)));
}

int FormMain::ActiveTab() const { return pageControl_->currentIndex(); }

QString FormMain::StatusText() const { return statusLabel_->text(); }

bool FormMain::StatusNegative() const { return statusLabel_->property("negative").toBool(); }

std::string FormMain::TabFolder(int tab) const { return Cp1251ToUtf8(FolderField(tab)); }

void FormMain::PageControlMainChange() {
  const int tab = ActiveTab();
  UpdateCaption();
  const bool library = tab == kTabLibData;
  SetStatus(library ? QString() : QStringLiteral(" Папка: ") + Q(TabFolder(tab)), false);
  bFolder_->setEnabled(!library);
  m2FileFolder_->setEnabled(!library);
  if (tabResults_.ReportOffered(tab)) EnableReportCommands();
  else DisableReportCommands();
  bCalc_->setEnabled(false);
  mCalc_->setEnabled(false);
  if (library) return;
  const std::string folder = TabFolder(tab);
  if (folder.empty()) return;
  if (FolderExists(folder)) {
    // The shown tab's own selection decides single-analysis mode.
    if (!mainWindowCreating_) SettleSingleAnalysis(tab);
    UpdateCalcCommand();
  } else if (!mainWindowCreating_) {
    ShowMessageBox(this, BoxKind::Error,
                   QStringLiteral("Неверный путь, такая папка не существует - ") + Q(folder));
  }
}

void FormMain::EnableReportCommands() {
  // Without a printer, preview and save still work (the request names no
  // printer); only printing and the printer set-up need one.
  for (QAction* a : {bSaveAs_, m2FileSaveAs_, bPreView_, m2FilePreView_}) a->setEnabled(true);
  for (QAction* a : {bPrint_, m2FilePrint_, m2FileSetPrint_}) a->setEnabled(printerInstalled_);
}

void FormMain::DisableReportCommands() {
  for (QAction* a : {bSaveAs_, m2FileSaveAs_, bPreView_, m2FilePreView_, bPrint_, m2FilePrint_, m2FileSetPrint_})
    a->setEnabled(false);
}

void FormMain::UpdateCalcCommand() {
  bCalc_->setEnabled(false);
  mCalc_->setEnabled(false);
  const int tab = ActiveTab();
  if (tab < 0 || tab >= kChromTabCount) return;
  const int selected =
      static_cast<int>(chromViews_[static_cast<std::size_t>(tab)]->selectionModel()->selectedRows().size());
  const bool on = CalcCommandEnabled(tab, CurrentMethod, SingleAnalysisMode != 0, selected);
  reference_->Model()->CoverageChanged();
  bCalc_->setEnabled(on);
  mCalc_->setEnabled(on);
}

void FormMain::SettleSingleAnalysis(int tab) {
  if (tab < 0 || tab >= kChromTabCount) return;
  std::vector<int> rows;
  for (const QModelIndex& i : chromViews_[static_cast<std::size_t>(tab)]->selectionModel()->selectedRows())
    rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  const std::string folder = TabFolder(tab);
  ChromListModel& model = ChromModel(tab);
  std::vector<std::string> held;
  SingleAnalysisMode = SettleSingleAnalysisMode(tab, CurrentMethod, SingleAnalysisMode, rows, [&](int row) {
    return IsModel13(ChromFilePath(folder, model.Item(row).name), held);
  });
  // A held file of the shown tab is said in the status bar until a look
  // finds none held.
  if (tab != ActiveTab()) return;
  if (!held.empty()) {
    std::string text;
    for (const std::string& h : held) text += (text.empty() ? "" : "; ") + h;
    SetStatus(Q(text), false);
    heldShown_ = true;
  } else if (heldShown_) {
    SetStatus(QStringLiteral(" Папка: ") + Q(folder), false);
    heldShown_ = false;
  }
}

LockTake FormMain::WaitForChromLock(const std::string& path, const std::function<LockTake()>& wait) {
  // The operation's run is joined by the thread that waits for it.
  ChromLockRun* run = ChromLockRun::Current();
  // A file the operation already found held gives up at once: nothing to show.
  if (run != nullptr && run->HeldMs(path) > 0) return wait();
  const int waitMs = run != nullptr ? run->NextWaitMs() : ChromLockWaitMs();
  const QString before = StatusText();
  const bool negative = StatusNegative();
  SetStatus(Q(ChromWaitText(QFileInfo(Q(path)).fileName().toStdString(), (waitMs + 999) / 1000)), false);
  QApplication::setOverrideCursor(Qt::BusyCursor);
  // A dialog up meanwhile (the settings' OK started the operation) shows the
  // wait too: beside the busy cursor its buttons do not look live.
  std::vector<QPointer<QAbstractButton>> stilled;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top == this || !top->isVisible() || qobject_cast<QDialog*>(top) == nullptr) continue;
    for (QAbstractButton* b : top->findChildren<QAbstractButton*>()) {
      if (qobject_cast<QPushButton*>(b) == nullptr && qobject_cast<QToolButton*>(b) == nullptr) continue;
      if (b->testAttribute(Qt::WA_ForceDisabled)) continue;
      b->setEnabled(false);
      stilled.emplace_back(b);
    }
  }
  LockTake result = LockTake::TimedOut;
  {
    chromWaiting_ = true;
    InputIgnored ignored;
    QEventLoop loop;
    std::thread waiter;
    try {
      waiter = std::thread([&] {
        {
          const ChromLockRun::Joined joined(run);
          result = wait();
        }
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
      });
    } catch (const std::system_error&) {
      result = wait();  // no thread to spare: waited here
    }
    if (waiter.joinable()) {
      loop.exec();
      waiter.join();
    }
    chromWaiting_ = false;
  }
  for (const QPointer<QAbstractButton>& b : stilled)
    if (b) b->setEnabled(true);
  QApplication::restoreOverrideCursor();
  SetStatus(before, negative);
  return result;
}

void FormMain::ChromSelectionChanged(int tab) {
  SettleSingleAnalysis(tab);
  UpdateCalcCommand();
}

bool FormMain::ListTab(int tab, FolderScans* scans) {
  if (CurrentChromState == nullptr) return true;
  int32_t saved[kSavedSelections];
  SavedIndexes(tab, saved);
  // The arrow with the hourglass while the folder is read.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  const std::string folder = TabFolder(tab);
  ChromListing listing;
  if (scans != nullptr) {
    auto it = scans->find(folder);
    if (it == scans->end()) it = scans->emplace(folder, ScanChromFolder(folder)).first;
    listing = ListScannedFolder(it->second, tab, CurrentMethod, SavedCount(tab), saved);
  } else {
    listing = ListChromFolder(folder, tab, CurrentMethod, SavedCount(tab), saved);
  }
  ChromListModel& model = ChromModel(tab);
  QTreeView* view = chromViews_[static_cast<std::size_t>(tab)];
  model.SetItems(std::move(listing.items));
  listedCount_[static_cast<std::size_t>(tab)] = model.rowCount();
  QItemSelection selection;
  for (int row : listing.selected) selection.select(model.index(row, 0), model.index(row, model.columnCount() - 1));
  view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  QApplication::restoreOverrideCursor();
  return !listing.oldVersion;
}

bool FormMain::ListAllTabs() {
  const int method = CurrentMethod;
  // Tabs that share a folder read it once.
  FolderScans scans;
  bool ok = ListTab(kTabCalc, &scans);
  ok = ListTab(kTabGrad, &scans) && ok;
  if (method != 2) ok = ListTab(kTabAccuracy, &scans) && ok;
  if (method != 7) ok = ListTab(kTabControl, &scans) && ok;
  if (method == 9) ok = ListTab(kTabStabGrad, &scans) && ok;
  return ok;
}

int FormMain::RunDriverOf(int tab) {
  switch (tab) {
    case kTabCalc: return RunCalc();
    case kTabGrad: return RunControlGrad();
    case kTabAccuracy: return RunControlAccuracy();
    case kTabControl:
      if (CurrentMethod == 7) return 0;
      return (CurrentMethod >= 3 && CurrentMethod <= 5) ? RunControlFirstGrad() : RunControlCorrect();
    case kTabStabGrad: return RunControlStabGrad();
  }
  return 0;
}

void FormMain::BCalcClick() {
  if (operationBusy_) return;
  operationBusy_ = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{operationBusy_};
  LastErrorText.clear();
  const int tab = ActiveTab();
  if (tab < 0 || tab >= kChromTabCount || CurrentChromState == nullptr) return;
  // The verdict of an earlier control goes with the next operation.
  SetStatus(QStringLiteral(" Папка: ") + Q(TabFolder(tab)), false);
  QTreeView* view = chromViews_[static_cast<std::size_t>(tab)];
  ChromListModel& model = ChromModel(tab);
  std::vector<bool> selected(static_cast<std::size_t>(model.rowCount()), false);
  for (const QModelIndex& i : view->selectionModel()->selectedRows()) selected[static_cast<std::size_t>(i.row())] = true;
  StoreSelection(tab, {});
  const OperationSelection op = GatherOperationSelection(
      OperationJournalText(tab, CurrentMethod), selected, listedCount_[static_cast<std::size_t>(tab)],
      [&](int row) { return model.Caption(row); });
  StoreSelection(tab, op.indexes);
  // Two names of one file would make one analysis its own parallel.
  std::vector<std::string> paths;
  for (const int row : op.indexes) paths.push_back(ChromFilePath(TabFolder(tab), model.Item(row).name));
  if (const auto same = SameFileInSelection(paths)) {
    ShowMessageBox(this, BoxKind::RetryInput,
                   Q(SameFileSelectionText(model.Item(op.indexes[same->first]).name,
                                           model.Item(op.indexes[same->second]).name)));
    return;
  }
  // The operation is journalled under its own kind once its outcome is
  // known: a failure ("... не выполнен") before its box is shown
  // (JournalOperationFailure), so that a window that ends with the box open
  // has journalled it; a success with its verdict.
  const std::string files = Utf8ToCp1251(op.journalText.substr(OperationJournalText(tab, CurrentMethod).size()));
  // The operation is one run for the waits of its reads and writes: a file
  // held past the bound is not waited for again, later files wait the short
  // wait.
  const ChromLockRun lockWaits;
  pendingOperation_ = PendingOperation{tab, CurrentMethod, files, false, &lockWaits, {}};
  for (std::size_t i = 0; i < paths.size(); ++i)
    pendingOperation_->chroms.emplace_back(paths[i], model.Item(op.indexes[i]).name);
  struct EndPending {
    std::optional<PendingOperation>& pending;
    ~EndPending() { pending.reset(); }
  } endPending{pendingOperation_};
  // A chromatogram that another program holds is waited for with the
  // window alive.
  SetChromLockWaitHook([this](const std::string& path, const std::function<LockTake()>& wait) {
    return WaitForChromLock(path, wait);
  });
  struct EndHook {
    ~EndHook() { SetChromLockWaitHook({}); }
  } endHook;
  const int result = RunDriverOf(tab);
  const PendingOperation ended = *pendingOperation_;
  for (ResultListModel* m : results_) m->FlagsChanged();
  if (result == 0) {
    if (!ended.failureJournalled)
      LogEvent(CurrentChrom, ek_DONE,
               OperationFailedLine(tab, ended.method, files, WithHeldChroms(LastErrorText, "; ")));
    OperationFailed(tab);
    return;
  }
  tabResults_.OperationEnded(tab, true, CurrentMethod, CurrentChromState->PrintPasport != 0);
  LogEvent(CurrentChrom, ek_DONE,
           OperationDoneLine(tab, CurrentMethod, files, result, static_cast<int>(op.indexes.size())));
  ApplyResultMethods();
  EnableReportCommands();
  // A control's verdict stays in sight until the next operation or tab
  // change, red when the control failed its norms.
  if (const auto verdict = ControlVerdictOfTab(tab, CurrentMethod))
    SetStatus(Q(Cp1251ToUtf8(verdict->text)), verdict->negative);
}

void FormMain::JournalOperationFailure(const std::string& reason) {
  if (!pendingOperation_ || pendingOperation_->failureJournalled) return;
  const PendingOperation& p = *pendingOperation_;
  LogEvent(CurrentChrom, ek_DONE, OperationFailedLine(p.tab, p.method, p.files, WithHeldChroms(reason, "; ")));
  pendingOperation_->failureJournalled = true;
}

std::string FormMain::WithHeldChroms(const std::string& text, const std::string& joiner) const {
  if (!pendingOperation_ || pendingOperation_->lockWaits == nullptr) return text;
  std::string out = text;
  for (const auto& [path, name] : pendingOperation_->chroms) {
    const int waited = pendingOperation_->lockWaits->HeldMs(path);
    if (waited <= 0) continue;
    // Already said (by the read or the write-back that gave up on it): its
    // name, after a blank, followed by the cause.
    const std::string cause = Utf8ToCp1251(name) + ": " + ChromBusyText(waited);
    const std::size_t at = out.find(cause);
    if (at != std::string::npos && (at == 0 || out[at - 1] == ' ')) continue;
    out += (out.empty() ? "" : joiner) + W("Ошибка чтения файла хроматограммы ") + cause;
  }
  return out;
}

void FormMain::OperationFailed(int tab) {
  // A failed operation leaves its tab empty and offers no report: nothing
  // of an earlier operation stands in for it.
  ClearTabResults(tab);
  // The sentence of its box stays in the status bar once the box is closed,
  // where a control's verdict would stand.
  if (const std::string said = WithHeldChroms(LastErrorText, "; "); !said.empty())
    SetStatus(Q(Cp1251ToUtf8(said)), false);
  // One that this installation does not carry was not done: its sentence
  // also stands across the tab's result lists, where a result would stand.
  if (!OperationNotCarried || LastErrorText.empty()) return;
  tabResults_.OperationEnded(tab, false, CurrentMethod);
  const std::vector<ResultList> lists =
      tab == kTabCalc ? std::vector{ResultList::Comp, ResultList::ParamGas}
      : tab == kTabGrad ? std::vector{ResultList::Grad}
      : tab == kTabAccuracy ? std::vector{ResultList::Accuracy}
      : tab == kTabControl ? std::vector{ResultList::Control}
                           : std::vector{ResultList::StabGrad};
  for (const ResultList list : lists) {
    results_[static_cast<std::size_t>(list)]->Clear();
    results_[static_cast<std::size_t>(list)]->Add(LastErrorText);
    resultViews_[static_cast<std::size_t>(list)]->setFirstColumnSpanned(0, {}, true);
  }
}

void FormMain::SetStatus(const QString& text, bool negative) {
  statusLabel_->setText(text);
  // A text longer than the bar is cut at its edge: the whole of it is the
  // label's tooltip.
  statusLabel_->setToolTip(text);
  QPalette palette = statusBar()->palette();
  if (negative) palette.setColor(QPalette::WindowText, QColor(192, 0, 0));
  statusLabel_->setPalette(palette);
  statusLabel_->setProperty("negative", negative);
}

void FormMain::BFolderClick() {
  // Choosing a folder asks for a login only when a staff list protects the
  // program; without one there is nobody to ask for.
  const int tab = ActiveTab();
  if (tab < 0 || tab >= kChromTabCount || CurrentChromState == nullptr) return;
  if (!LoginGate(this)) return;
  const int method = CurrentMethod;
  const bool generalBook = GeneralState != nullptr && GeneralState->GeneralBook != 0;
  const std::string target = FolderTargetText(tab, method, generalBook);
  std::string preselect = TabFolder(tab);
  if (preselect.empty()) preselect = ExeFolder + "Chroms/Chrom" + std::to_string(CurrentChrom + 1);
  // A folder that is not there opens at its nearest existing parent.
  preselect = NearestExistingFolder(preselect, ExeFolder);
  const auto answer = ChooseFolder(this, QStringLiteral("Выберите папку c хроматограммами для ") + Q(target),
                                   Q(preselect));
  if (!answer) return;
  if (answer->isEmpty()) {
    ShowMessageBox(this, BoxKind::Warning, QStringLiteral("Не выбрана папка для поиска хроматограмм"),
                   QMessageBox::Ok, QMessageBox::Warning);
    return;
  }
  std::string cp1251;
  if (!ChosenFolderText(answer->toStdString(), cp1251)) {
    ShowMessageBox(this, BoxKind::RetryInput, QStringLiteral("Недопустимое имя папки"));
    return;
  }
  bool ok = true;
  if (generalBook) {
    for (int t = 0; t < kChromTabCount; ++t) {
      SetFolderField(t, cp1251);
      StoreSelection(t, {});
    }
    ok = ListAllTabs();
  } else {
    SetFolderField(tab, cp1251);
    StoreSelection(tab, {});
    ok = ListTab(tab);
  }
  SetStatus(QStringLiteral(" Папка: ") + *answer, false);
  LogEvent(CurrentChrom, ek_FOLDER,
           W("Выбрана папка c хроматограммами для ") + W(target) + " - " + cp1251);
  SettleSingleAnalysis(tab);
  UpdateCalcCommand();
  if (!ok)
    ShowMessageBox(this, BoxKind::Warning,
                   QStringLiteral("Выведены хроматограммы старых версий - необходимо их переобработать"),
                   QMessageBox::Ok, QMessageBox::Information);
}

void FormMain::ClearSavedSelection(int tab) { StoreSelection(tab, {}); }

void FormMain::InputErrorSignal() {
  const bool on = GeneralState != nullptr && GeneralState->Sound != 0;
  sound_->Signal(on, ErrorSoundFile, ExeFolder);
}

void FormMain::RestoreWindowPlacement() {
  if (CurrentChromState == nullptr) return;
  const SYSSTATE_CHROM& s = *CurrentChromState;
  SavedPlacement saved;
  saved.top = s.FormTop[kMainWindowSlot];
  saved.left = s.FormLeft[kMainWindowSlot];
  saved.height = s.FormHeight[kMainWindowSlot];
  saved.width = s.FormWidth[kMainWindowSlot];
  saved.state = s.FormState[kMainWindowSlot];
  // The screen's free area (without task bars); the window manager's frame
  // is allowed for with about two text lines of title bar and thin borders.
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect free = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
  const ScreenArea area{free.left(), free.top(), free.width(), free.height()};
  const int frameHeight = fontMetrics().height() * 2 + 8;
  const WindowPlace p = FitPlacement(saved, height(), width(), area, frameHeight, 8);
  if (p.state == 1) {
    setWindowState(Qt::WindowMaximized);
  } else if (p.state == 2) {
    setWindowState(Qt::WindowMinimized);
  } else {
    resize(p.width, p.height);
    move(p.left, p.top);
  }
}

void FormMain::SaveWindowPlacement() {
  SYSSTATE_CHROM& s = *CurrentChromState;
  const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
  const QPoint topLeft = isMaximized() || isMinimized() ? g.topLeft() : pos();
  s.FormTop[kMainWindowSlot] = topLeft.y();
  s.FormLeft[kMainWindowSlot] = topLeft.x();
  s.FormHeight[kMainWindowSlot] = g.height();
  s.FormWidth[kMainWindowSlot] = g.width();
  s.FormState[kMainWindowSlot] = isMaximized() ? 1 : isMinimized() ? 2 : 0;
}

void FormMain::SaveMainWindowState() {
  for (int tab = 0; tab < kChromTabCount; ++tab) {
    std::vector<bool> selected(static_cast<std::size_t>(ChromModel(tab).rowCount()), false);
    for (const QModelIndex& i : chromViews_[static_cast<std::size_t>(tab)]->selectionModel()->selectedRows())
      selected[static_cast<std::size_t>(i.row())] = true;
    const OperationSelection sel = GatherOperationSelection(
        {}, selected, listedCount_[static_cast<std::size_t>(tab)], [](int) { return std::string(); });
    StoreSelection(tab, sel.indexes);
  }
  CurrentChromState->ActivePage = static_cast<uint8_t>(std::clamp(ActiveTab(), 0, kTabLibData));
  // The heights as the operator saw them: the shown tab's now, the others'
  // from their last showing (or as they were saved).
  if (panels_[static_cast<std::size_t>(std::clamp(ActiveTab(), 0, kChromTabCount - 1))]->isVisible())
    NotePanelHeight(ActiveTab());
  int32_t* const saved[5] = {&CurrentChromState->PanelCalc, &CurrentChromState->PanelGrad,
                             &CurrentChromState->PanelAccuracy, &CurrentChromState->PanelControl,
                             &CurrentChromState->PanelStabGrad};
  for (int tab = 0; tab < kChromTabCount; ++tab)
    if (panelHeight_[static_cast<std::size_t>(tab)] > 0) *saved[tab] = panelHeight_[static_cast<std::size_t>(tab)];
}

void FormMain::NotePanelHeight(int tab) {
  if (tab < 0 || tab >= kChromTabCount || !panelApplied_[static_cast<std::size_t>(tab)]) return;
  panelHeight_[static_cast<std::size_t>(tab)] = resultPages_[static_cast<std::size_t>(tab)]->height();
}

void FormMain::ApplyPanelHeight(int tab) {
  if (tab < 0 || tab >= kChromTabCount) return;
  const auto t = static_cast<std::size_t>(tab);
  QSplitter* panel = panels_[t];
  if (panelApplied_[t] || !panel->isVisible()) return;
  panelApplied_[t] = true;
  const int total = panel->height();
  const int h = panelHeight_[t];
  if (h > 0 && h < total) panel->setSizes({total - h - panel->handleWidth(), h});
}

void FormMain::RestorePanelHeights() {
  if (CurrentChromState == nullptr) return;
  const int32_t saved[5] = {CurrentChromState->PanelCalc, CurrentChromState->PanelGrad,
                            CurrentChromState->PanelAccuracy, CurrentChromState->PanelControl,
                            CurrentChromState->PanelStabGrad};
  // Each tab gets its height when it is first shown: only then has its
  // panel the window's size.
  for (int tab = 0; tab < kChromTabCount; ++tab) {
    panelHeight_[static_cast<std::size_t>(tab)] = saved[tab];
    panelApplied_[static_cast<std::size_t>(tab)] = false;
  }
  ApplyPanelHeight(ActiveTab());
}

void FormMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!panelsRestored_ && created_) {
    panelsRestored_ = true;
    // The panels have their height only once the window is laid out.
    QTimer::singleShot(0, this, [this] { RestorePanelHeights(); });
  }
}

bool FormMain::FormCloseQuery() {
  if (AutomaticRun != 0 || CurrentChromState == nullptr) return true;
  if (ActiveTab() == kTabLibData) {
    // Whichever way the window is closed (menu, title bar, session end), a
    // synonym still being typed is taken first.
    reference_->TakeOpenEditor();
    const std::string message = reference_->CheckMessage();
    if (!message.empty()) {
      ShowMessageBox(this, BoxKind::Error, Q(Cp1251ToUtf8(message)), QMessageBox::Ok, QMessageBox::Critical);
      return false;
    }
    reference_->CopySynonyms();
  }
  SaveWindowPlacement();
  SaveMainWindowState();
  if (!SaveSettings()) {
    const auto answer = ShowMessageBox(this, BoxKind::Error,
                                       QStringLiteral("Ошибка записи файла настроек - выйти из программы?"),
                                       QMessageBox::Yes | QMessageBox::No, QMessageBox::Critical);
    if (answer != QMessageBox::Yes) return false;
  }
  SaveSynonyms();
  return true;
}

void FormMain::FormClose() {
  if (AutomaticRun == 0) LogEvent(CurrentChrom, ek_EXIT, JournalExitText());
  EndJournalViewer();
  windowClosing = true;
  QApplication::processEvents();
  closing_ = true;
  ReleaseGlobalObjects();
}

void FormMain::closeEvent(QCloseEvent* event) {
  if (!created_ || closing_) {
    event->accept();
    return;
  }
  // Not while an operation waits for a chromatogram: the wait ends within
  // its bound, and the operation still uses what the window would release.
  if (chromWaiting_) {
    event->ignore();
    return;
  }
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

}  // namespace vestra
