// Widgets of the main window: actions, menu, tool bar, tabs and lists.
#include <QAction>
#include <QEvent>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "shell/core/windowtexts.h"
#include "shell/core/listing.h"
#include "shell/window/mainwindow.h"
#include "shell/window/referencegrid.h"
#include "shell/window/resultdelegate.h"

namespace vestra {
namespace {

// Builds one action named `name`, so it can be found with findChild; SP_CustomBase is the default
// that means no icon, which is how the menu actions come out text-only.
QAction* NewAction(QObject* parent, const char* name, const QString& text, QStyle::StandardPixmap icon = QStyle::SP_CustomBase) {
  auto* a = new QAction(text, parent);
  a->setObjectName(QString::fromLatin1(name));
  if (icon != QStyle::SP_CustomBase) a->setIcon(QApplication::style()->standardIcon(icon));
  return a;
}

// Chromatogram list columns: designed width, minimum, maximum.
struct ChromColumn {
  int width, minimum, maximum;
};
// The designed widths are only a floor: BuildChromTab widens a column for its caption and, for
// columns 1 and 2, for a date, and raises the maximum with it. For example, column 1 is designed
// at 60 (40..60); if the date needs 76 pixels, it gets 76 and a maximum of 76.
constexpr ChromColumn kChromColumns[5] = {{200, 180, 400}, {60, 40, 60}, {60, 40, 60}, {200, 100, 300}, {200, 50, 500}};

// Shares a list's free width among its columns whenever its viewport
// changes size (the window is resized, a scroll bar comes or goes).
class ShareFreeWidth final : public QObject {
 public:
  // Parented to the view, so it is destroyed with it. It filters the viewport rather than the view
  // because the viewport's size changes when a scroll bar comes or goes while the view's does not.
  ShareFreeWidth(QTreeView* view, std::vector<int> widths, std::vector<int> maxima)
      : QObject(view), view_(view), widths_(std::move(widths)), maxima_(std::move(maxima)) {
    view->viewport()->installEventFilter(this);
  }

 protected:
  // The base result is returned, so the viewport still handles its own resize. Each resizeSection
  // here also passes through the header's clamp connection in BuildChromTab, which keeps the
  // shared width within that column's limits.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      const std::vector<int> shared = ShareColumnWidths(widths_, maxima_, view_->viewport()->width());
      for (std::size_t c = 0; c < shared.size(); ++c) view_->header()->resizeSection(static_cast<int>(c), shared[c]);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QTreeView* view_;
  std::vector<int> widths_, maxima_;
};

// Indexed by chromatogram tab (0..4); the object names let each widget be found by name.
constexpr const char* kChromViewNames[5] = {"ListView_ChromCalc", "ListView_ChromGrad", "ListView_Accuracy",
                                            "ListView_Control", "ListView_ChromStabGrad"};
constexpr const char* kPanelNames[5] = {"Panel_AllCalc", "Panel_AllGrad", "Panel_AllAccuracy", "Panel_AllControl",
                                        "Panel_AllStabGrad"};
constexpr const char* kPageControlNames[5] = {"PageControl_Calc", "PageControl_Grad", "PageControl_DataAccuracy",
                                              "PageControl_DataControl", "PageControl_StabGrad"};
// Six names: the five chromatogram tabs and, at kTabLibData, the reference tab built in BuildTabs.
constexpr const char* kTabNames[6] = {"Tab_Calc", "Tab_Grad", "Tab_Accuracy", "Tab_Control", "Tab_StabGrad",
                                      "Tab_LibData"};

}  // namespace

// Creates the tool bar buttons (b…) and the menu items (m…), then wires each pair to one handler.
// The keys in the tool tips belong to the menu items' shortcuts or to the window shortcuts made at
// the end.
void FormMain::BuildActions() {
  bFolder_ = NewAction(this, "BFolder", QStringLiteral("Папка"), QStyle::SP_DirOpenIcon);
  bFolder_->setToolTip(QStringLiteral("Выбор папки хроматограмм (Ctrl+O)"));
  bPreView_ = NewAction(this, "BPreView", QStringLiteral("Просмотр"), QStyle::SP_FileDialogContentsView);
  bPreView_->setToolTip(QStringLiteral("Просмотр отчета (Ctrl+R)"));
  bPrint_ = NewAction(this, "BPrint", QStringLiteral("Печать"), QStyle::SP_FileDialogDetailedView);
  bPrint_->setToolTip(QStringLiteral("Печать отчета (Ctrl+P)"));
  bSaveAs_ = NewAction(this, "BSaveAs", QStringLiteral("Записать"), QStyle::SP_DialogSaveButton);
  bSaveAs_->setToolTip(QStringLiteral("Записать отчет (Ctrl+S)"));
  bReview_ = NewAction(this, "BReview", QStringLiteral("Обновить"), QStyle::SP_BrowserReload);
  bReview_->setToolTip(QStringLiteral("Обновить содержимое папки (Ctrl+V)"));
  bCalc_ = NewAction(this, "BCalc", QStringLiteral("Расчет"), QStyle::SP_MediaPlay);
  bCalc_->setToolTip(QStringLiteral("Выполнить расчет (F9)"));
  bProperty_ = NewAction(this, "BProperty", QStringLiteral("Настройки"), QStyle::SP_FileDialogInfoView);
  bProperty_->setToolTip(QStringLiteral("Настройки программы (Alt+Enter)"));
  bJournal_ = NewAction(this, "BJournal", QStringLiteral("Журнал"), QStyle::SP_FileDialogListView);
  bJournal_->setToolTip(QStringLiteral("Показать журнал"));
  bHelp_ = NewAction(this, "BHelp", QStringLiteral("Справка"), QStyle::SP_DialogHelpButton);
  bHelp_->setToolTip(QStringLiteral("Справка (F1)"));

  m2FileFolder_ = NewAction(this, "M2FileFolder", QStringLiteral("Выб&ор папки..."));
  m2FileFolder_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  m2FileSaveAs_ = NewAction(this, "M2FileSaveAs", QStringLiteral("Записать отчет..."));
  m2FileSaveAs_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  m2FileReView_ = NewAction(this, "M2FileReView", QStringLiteral("Обновить папку"));
  m2FileReView_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
  m2FileSetPrint_ = NewAction(this, "M2FileSetPrint", QStringLiteral("Настройка печати..."));
  m2FilePreView_ = NewAction(this, "M2FilePreView", QStringLiteral("Предварительный просмотр..."));
  m2FilePreView_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  m2FilePrint_ = NewAction(this, "M2FilePrint", QStringLiteral("Печать отчета..."));
  m2FilePrint_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  m2FileExit_ = NewAction(this, "M2FileExit", QStringLiteral("Выход"));
  mCalc_ = NewAction(this, "MCalc", QStringLiteral("&Расчет"));
  mProperty_ = NewAction(this, "MProperty", QStringLiteral("&Настройки"));
  mJournal_ = NewAction(this, "MJournal", QStringLiteral("&Журнал"));
  mTest_ = NewAction(this, "MTest", QStringLiteral("&Проверка"));
  m2Help_ = NewAction(this, "M2Help", QStringLiteral("Справка"));
  m2Help_->setShortcut(QKeySequence(Qt::Key_F1));
  m2About_ = NewAction(this, "M2About", QStringLiteral("О программе..."));

  for (QAction* a : {bFolder_, m2FileFolder_}) connect(a, &QAction::triggered, this, [this] { BFolderClick(); });
  for (QAction* a : {bCalc_, mCalc_}) connect(a, &QAction::triggered, this, [this] { BCalcClick(); });
  // close() goes through closeEvent, so the menu's exit takes the same path as closing the window.
  connect(m2FileExit_, &QAction::triggered, this, &QWidget::close);
  // The handlers take no arguments; the lambda drops the checked flag of triggered and calls the
  // member through the captured pointer.
  const auto wire = [this](std::initializer_list<QAction*> actions, void (FormMain::*handler)()) {
    for (QAction* a : actions) connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  };
  wire({bPreView_, m2FilePreView_}, &FormMain::BPreViewClick);
  wire({bPrint_, m2FilePrint_}, &FormMain::BPrintClick);
  wire({bSaveAs_, m2FileSaveAs_}, &FormMain::BSaveAsClick);
  wire({bReview_, m2FileReView_}, &FormMain::BReviewClick);
  wire({bProperty_, mProperty_}, &FormMain::BPropertyClick);
  wire({bJournal_, mJournal_}, &FormMain::MJournalClick);
  wire({bHelp_, m2Help_}, &FormMain::BHelpClick);
  wire({m2About_}, &FormMain::M2AboutClick);
  wire({mTest_}, &FormMain::MTestClick);
  wire({m2FileSetPrint_}, &FormMain::M2FileSetPrintClick);
  // Keys the window takes before the menus: F9 (taken even while the
  // calculation is disabled), Alt+Enter and Ctrl+J.
  const auto shortcut = [this](QKeySequence key, const char* name, void (FormMain::*handler)()) {
    // A window shortcut of its own, not a menu shortcut: F9 reaches ShortcutF9 even while bCalc_
    // is disabled, and ShortcutF9 then decides whether to calculate.
    auto* s = new QShortcut(key, this);
    s->setObjectName(QString::fromLatin1(name));
    s->setContext(Qt::WindowShortcut);
    connect(s, &QShortcut::activated, this, [this, handler] { (this->*handler)(); });
  };
  shortcut(QKeySequence(Qt::Key_F9), "ShortCut_F9", &FormMain::ShortcutF9);
  // Key_Return is the main keyboard's Enter and Key_Enter the keypad's, so Alt+Enter needs two
  // shortcuts.
  shortcut(QKeySequence(Qt::ALT | Qt::Key_Return), "ShortCut_AltEnter", &FormMain::BPropertyClick);
  shortcut(QKeySequence(Qt::ALT | Qt::Key_Enter), "ShortCut_AltEnterPad", &FormMain::BPropertyClick);
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_J), "ShortCut_CtrlJ", &FormMain::MJournalClick);
}

// The calculation, settings, journal and check items sit directly on the menu bar as actions, so
// one click runs them without opening a drop-down.
void FormMain::BuildMenu() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&Файл"));
  file->addAction(m2FileFolder_);
  file->addAction(m2FileSaveAs_);
  file->addSeparator();
  file->addAction(m2FileReView_);
  file->addSeparator();
  file->addAction(m2FileSetPrint_);
  file->addAction(m2FilePreView_);
  file->addAction(m2FilePrint_);
  file->addSeparator();
  file->addAction(m2FileExit_);
  menuBar()->addAction(mCalc_);
  menuBar()->addAction(mProperty_);
  menuBar()->addAction(mJournal_);
  menuBar()->addAction(mTest_);
  QMenu* help = menuBar()->addMenu(QStringLiteral("?"));
  help->addAction(m2Help_);
  help->addSeparator();
  help->addAction(m2About_);
}

void FormMain::BuildToolBar() {
  QToolBar* bar = addToolBar(QStringLiteral("Панель инструментов"));
  // QMainWindow's saveState and restoreState identify tool bars by object name.
  bar->setObjectName(QStringLiteral("ToolBar_Main"));
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  bar->addAction(bFolder_);
  bar->addSeparator();
  bar->addAction(bPreView_);
  bar->addAction(bPrint_);
  bar->addAction(bSaveAs_);
  bar->addSeparator();
  bar->addAction(bReview_);
  bar->addSeparator();
  bar->addAction(bCalc_);
  bar->addSeparator();
  bar->addAction(bProperty_);
  bar->addSeparator();
  bar->addAction(bJournal_);
  bar->addSeparator();
  bar->addAction(bHelp_);
  // Hints stay up to four seconds.
  for (QAction* a : bar->actions()) {
    // Applies to every widget the bar made for its actions; the duration is in milliseconds.
    if (QWidget* w = bar->widgetForAction(a)) w->setToolTipDuration(4000);
  }
}

// The model is parented to the window and the view to nobody until the page layout takes it. The
// pair is stored by `list`, which is where ResultModel and ResultView look them up, so each list
// must be built once before the port reaches it.
QTreeView* FormMain::BuildResultView(ResultList list, const char* name) {
  auto* model = new ResultListModel(list, this);
  auto* view = new QTreeView;
  view->setObjectName(QString::fromLatin1(name));
  view->setModel(model);
  view->setItemDelegate(new ResultDelegate(view));
  view->setRootIsDecorated(false);
  view->setUniformRowHeights(true);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setAllColumnsShowFocus(true);
  view->header()->setSectionsMovable(false);
  view->header()->setDefaultAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  // Zero here lets the layout's own minimum, applied through ResizedColumnPixels below, decide how
  // narrow a column may get.
  view->header()->setMinimumSectionSize(0);
  view->header()->setStretchLastSection(false);
  // A column dragged narrower than its minimum keeps the minimum.
  connect(view->header(), &QHeaderView::sectionResized, view, [view, model](int section, int, int size) {
    // A hidden column is left alone, so its width is not forced back up to a minimum.
    if (view->isColumnHidden(section)) return;
    const int kept = ResizedColumnPixels(model->Layout(), section, size);
    if (kept != size) view->header()->resizeSection(section, kept);
  });
  results_[static_cast<std::size_t>(list)] = model;
  resultViews_[static_cast<std::size_t>(list)] = view;
  return view;
}

// Builds tab `tab` (0..4): a vertical splitter with the chromatogram list on top and the result
// pages below. It fills this tab's slots in chromModels_, chromViews_, panels_ and resultPages_.
QWidget* FormMain::BuildChromTab(int tab) {
  auto* page = new QWidget;
  page->setObjectName(QString::fromLatin1(kTabNames[tab]));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* splitter = new QSplitter(Qt::Vertical);
  splitter->setObjectName(QString::fromLatin1(kPanelNames[tab]));
  splitter->setHandleWidth(4);
  // Neither the list nor the result pages can be dragged down to nothing.
  splitter->setChildrenCollapsible(false);
  layout->addWidget(splitter);

  auto* model = new ChromListModel(this);
  auto* view = new QTreeView;
  view->setObjectName(QString::fromLatin1(kChromViewNames[tab]));
  view->setModel(model);
  view->setRootIsDecorated(false);
  view->setUniformRowHeights(true);
  // Several chromatograms may be selected at once; ChromSelectionChanged receives every change.
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setAllColumnsShowFocus(true);
  view->setCursor(Qt::PointingHandCursor);
  // The columns keep their widths (the last one does not stretch), each
  // between its minimum and maximum.
  view->header()->setStretchLastSection(false);
  view->header()->setMinimumSectionSize(0);
  const QFontMetrics fm(view->font());
  std::array<std::pair<int, int>, 5> limits{};
  std::vector<int> widths, maxima;
  for (int c = 0; c < 5; ++c) {
    const ChromColumn& col = kChromColumns[c];
    // The designed widths, widened when the caption or a date needs more room;
    // a maximum never cuts the text the column was widened for.
    const int need = fm.horizontalAdvance(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) + 16;
    const int dateNeed = c == 1 || c == 2 ? fm.horizontalAdvance(QStringLiteral("00.00.0000")) + 12 : 0;
    const int width = std::max({col.width, need, dateNeed});
    // The same raised maximum goes both to the clamp below and to ShareFreeWidth, so sharing free
    // width never exceeds what a drag may reach.
    limits[static_cast<std::size_t>(c)] = {col.minimum, std::max(col.maximum, width)};
    view->header()->resizeSection(c, width);
    widths.push_back(width);
    maxima.push_back(limits[static_cast<std::size_t>(c)].second);
  }
  // Owned by the view through its parent, so no pointer is kept.
  new ShareFreeWidth(view, std::move(widths), std::move(maxima));
  QHeaderView* header = view->header();
  // Clamps a dragged column to its limits. The inner resizeSection emits sectionResized again with
  // a size already in range, so the second call changes nothing and the recursion ends.
  connect(header, &QHeaderView::sectionResized, header, [header, limits](int c, int, int size) {
    if (c < 0 || c >= static_cast<int>(limits.size())) return;
    const auto [low, high] = limits[static_cast<std::size_t>(c)];
    const int kept = std::clamp(size, low, high);
    if (kept != size) header->resizeSection(c, kept);
  });
  // Connected after setModel, because setModel gives the view a new selection model and a
  // connection made earlier would never fire.
  connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this, tab] { ChromSelectionChanged(tab); });
  chromModels_[static_cast<std::size_t>(tab)] = model;
  chromViews_[static_cast<std::size_t>(tab)] = view;
  splitter->addWidget(view);

  auto* pages = new QTabWidget;
  pages->setObjectName(QString::fromLatin1(kPageControlNames[tab]));
  // Page captions are left empty here; each result view joins its page through the layout.
  auto addPage = [&](ResultList list, const char* listName, const char* pageName) {
    auto* w = new QWidget;
    w->setObjectName(QString::fromLatin1(pageName));
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(BuildResultView(list, listName));
    pages->addTab(w, QString());
  };
  // The calculation tab carries two result pages and the others one each, so the five tabs build
  // all six result lists, one per slot of results_ and resultViews_.
  switch (tab) {
    case kTabCalc:
      addPage(ResultList::Comp, "LMDListBox_Comp", "Tab_Comp");
      addPage(ResultList::ParamGas, "LMDListBox_ParamGas", "Tab_ParamGas");
      break;
    case kTabGrad: addPage(ResultList::Grad, "LMDListBox_Grad", "Tab_DataGrad"); break;
    case kTabAccuracy: addPage(ResultList::Accuracy, "LMDListBox_Accuracy", "Tab_DataAccuracy"); break;
    case kTabControl: addPage(ResultList::Control, "LMDListBox_Control", "Tab_DataControl"); break;
    case kTabStabGrad: addPage(ResultList::StabGrad, "LMDListBox_StabGrad", "Tab_DataStabGrad"); break;
  }
  splitter->addWidget(pages);
  // The window opens larger than designed: both parts share the extra room.
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({200, 330});
  panels_[static_cast<std::size_t>(tab)] = splitter;
  resultPages_[static_cast<std::size_t>(tab)] = pages;
  return page;
}

// Adds the five chromatogram tabs in index order, then the reference tab, and builds the status
// bar. Only the reference tab gets its caption here; the other captions are left empty.
void FormMain::BuildTabs() {
  pageControl_ = new QTabWidget;
  pageControl_->setObjectName(QStringLiteral("PageControl_Main"));
  for (int tab = 0; tab < kChromTabCount; ++tab) {
    tabs_[static_cast<std::size_t>(tab)] = BuildChromTab(tab);
    pageControl_->addTab(tabs_[static_cast<std::size_t>(tab)], QString());
  }
  // The reference grid of this tab is filled by its own start-up step.
  reference_ = new ReferenceTab([this] { InputErrorSignal(); });
  auto* lib = reference_;
  lib->setObjectName(QString::fromLatin1(kTabNames[kTabLibData]));
  tabs_[kTabLibData] = lib;
  pageControl_->addTab(lib, QString::fromStdString(TabCaption(kTabLibData, 0)));
  setCentralWidget(pageControl_);

  statusLabel_ = new QLabel;
  statusLabel_->setObjectName(QStringLiteral("StatusBar_Folder"));
  // A stretch of 1 lets the label take the status bar's free width.
  statusBar()->addWidget(statusLabel_, 1);
}

}  // namespace vestra
