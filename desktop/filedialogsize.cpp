#include "desktop/filedialogsize.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QUrl>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QListView>
#include <QScreen>
#include <QStyle>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

namespace vestra {
namespace {

// Room around the views: the dialog's margins and the window frame.
constexpr int kFrameAllowance = 40, kTitleAllowance = 60;

// The widths the columns need at least: samples of the longest texts a
// folder of reports shows, with room for the header's sort arrow.
int SampleWidth(const QFontMetrics& fm, const char* utf8) {
  return fm.horizontalAdvance(QString::fromUtf8(utf8)) + fm.horizontalAdvance(QLatin1Char('M')) * 3;
}

struct Columns {
  int name, size, type, date;
  int shortName;
};

Columns SampleColumns(const QFontMetrics& fm) {
  // The report name is as long as the programs make one (44 characters).
  return {SampleWidth(fm, "Протокол контроля градуировки 2026-12-15.pdf"), SampleWidth(fm, "1 023,9 KiB"),
          SampleWidth(fm, "Электронная таблица OpenDocument"), SampleWidth(fm, "31.12.2026 23:59"),
          SampleWidth(fm, "Протокол 2026-12-15.pdf")};
}

// Widens the size, type and date columns to their contents and gives the
// name column what is left of the view. Where the view is wide enough the
// size, type and date columns keep the samples' widths at least (they do
// not change from folder to folder); in a view too narrow for those and a
// report name (a small screen) they are as wide as their header and the
// texts of the folder shown, so that every column ends within the view.
void FitColumns(QTreeView* view, const Columns& least) {
  QHeaderView* header = view->header();
  if (header->count() < 4) return;
  const int samples[] = {0, least.size, least.type, least.date};
  int contents[4] = {0, 0, 0, 0};
  int sampled = 0;
  for (int column = 1; column < 4; ++column) {
    if (view->isColumnHidden(column)) continue;
    contents[column] = std::max(static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(column),
                                header->sectionSizeHint(column));
    sampled += std::max(samples[column], contents[column]);
  }
  const int room = view->viewport()->width();
  const bool samplesFit = room - sampled >= least.name;
  int others = 0;
  for (int column = 1; column < 4; ++column) {
    if (view->isColumnHidden(column)) continue;
    const int width = samplesFit ? std::max(samples[column], contents[column]) : contents[column];
    header->resizeSection(column, width);
    others += width;
  }
  // The name column takes the rest, a short name's width at least: long
  // names show their ends, as the dialog cuts them.
  header->resizeSection(0, std::max(least.shortName, room - others));
}

// Moves a panel of the caller's from beside the views (the last column of
// the dialog's grid) to below them, across the dialog's width: on a screen
// too narrow for both the panel and the columns.
void PanelBelowViews(QFileDialog& dialog, QWidget& panel) {
  auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
  if (grid == nullptr || grid->indexOf(&panel) < 0) return;
  int row = 0, column = 0, rows = 0, columns = 0;
  grid->getItemPosition(grid->indexOf(&panel), &row, &column, &rows, &columns);
  grid->removeWidget(&panel);
  const int below = grid->rowCount();
  grid->addWidget(&panel, below, 0, 1, column);
  // The panel as low as it can be: the views keep the rest of the height.
  panel.setMaximumHeight(panel.minimumSizeHint().height());
}

// Qt's file dialog keeps its view (list or detail), the width of its side
// bar, its header's columns, its history and folder in the account's shared
// Qt settings (QtProject.conf, group "FileDialog"): it reads them when it is
// made and writes them back when it is destroyed, for every Qt program of
// the account. A dialog that hid its side bar or chose the list view would
// so open every later dialog, of both programs and across restarts, without
// its size, type and date columns and with its side bar cut. Rather than
// keep Qt from writing (it writes from its destructor, and other programs of
// the account write there too), each dialog sets what it shows itself each
// time it opens: the detail view, every column in its place, the side bar
// shown, with places, and as wide as their names. Whatever another dialog
// or program left there then changes nothing, and what Qt writes back is
// that state.
void ShowOwnView(QFileDialog& dialog) {
  dialog.setViewMode(QFileDialog::Detail);
  if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* header = view->header();
    for (int column = 0; column < header->count(); ++column) {
      header->setSectionHidden(column, false);
      if (header->visualIndex(column) != column) header->moveSection(header->visualIndex(column), column);
    }
  }
  auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
  auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
  if (sidebar == nullptr || splitter == nullptr || splitter->count() != 2 || splitter->indexOf(sidebar) != 0) return;
  // The places the operator put there stay; a list left empty gets Qt's
  // own first places (the home folder and the computer).
  if (dialog.sidebarUrls().isEmpty())
    dialog.setSidebarUrls({QUrl::fromLocalFile(QDir::homePath()), QUrl(QStringLiteral("file:"))});
  sidebar->show();
  splitter->setCollapsible(0, false);
  const int side = SideBarWidthNeeded(dialog);
  splitter->setSizes({side, std::max(1, splitter->width() - side - splitter->handleWidth())});
}

// Sets the dialog's own view once more when it is shown: by then its layout
// has its final width, which the side bar's share is taken from.
class OwnViewOnShow final : public QObject {
 public:
  OwnViewOnShow(QFileDialog& dialog, QTimer* fit) : QObject(&dialog), dialog_(dialog), fit_(fit) {
    dialog.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &dialog_ && event->type() == QEvent::Show) {
      ShowOwnView(dialog_);
      if (fit_ != nullptr) fit_->start();  // the name column takes what the side bar left
    }
    return false;
  }

 private:
  QFileDialog& dialog_;
  QTimer* fit_;
};

}  // namespace

int SideBarWidthNeeded(const QFileDialog& dialog) {
  const auto* sidebar = dialog.findChild<const QListView*>(QStringLiteral("sidebar"));
  const int m = dialog.fontMetrics().horizontalAdvance(QLatin1Char('M'));
  if (sidebar == nullptr || sidebar->model() == nullptr) return 12 * m;
  // Its places' names and icons, its frame, and room for a scroll bar
  // should the places outgrow its height; no wider, so that the columns
  // keep the room on a small screen.
  const int names = static_cast<const QAbstractItemView*>(sidebar)->sizeHintForColumn(0);
  return names + 2 * sidebar->frameWidth() + sidebar->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + m;
}

void FitFileDialog(QFileDialog& dialog, QWidget* panel) {
  ShowOwnView(dialog);
  const QFontMetrics fm(dialog.font());
  const Columns least = SampleColumns(fm);
  const int views = SideBarWidthNeeded(dialog) + least.name + least.size + least.type + least.date + kFrameAllowance;
  QSize room(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  QScreen* screen = dialog.parentWidget() != nullptr ? dialog.parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) room = screen->availableGeometry().size() - QSize(kFrameAllowance, kTitleAllowance);
  QSize size(views, fm.height() * 40);
  if (panel != nullptr) {
    // Beside the views while the screen has room for both; below them
    // otherwise, where the columns keep the dialog's whole width.
    const int beside = panel->sizeHint().width();
    if (views + beside <= room.width())
      size.rwidth() += beside;
    else
      PanelBelowViews(dialog, *panel);
  }
  size = size.boundedTo(room);
  dialog.resize(size.expandedTo(dialog.minimumSizeHint()));

  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (view == nullptr) return;  // a native dialog sizes its own columns and views
  FitColumns(view, least);
  // The folder's rows arrive after the dialog is shown, and again with each
  // folder entered: the columns follow them once the rows are in.
  auto* fit = new QTimer(&dialog);
  fit->setSingleShot(true);
  fit->setInterval(0);
  QObject::connect(fit, &QTimer::timeout, view, [view, least] { FitColumns(view, least); });
  const auto later = [fit] { fit->start(); };
  if (QAbstractItemModel* model = view->model()) {
    QObject::connect(model, &QAbstractItemModel::rowsInserted, fit, later);
    QObject::connect(model, &QAbstractItemModel::dataChanged, fit, later);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, fit, later);
    if (auto* files = qobject_cast<QFileSystemModel*>(model))
      QObject::connect(files, &QFileSystemModel::directoryLoaded, fit, later);
  }
  QObject::connect(&dialog, &QFileDialog::directoryEntered, fit, later);
  new OwnViewOnShow(dialog, fit);
}

}  // namespace vestra
