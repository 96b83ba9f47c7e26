#include "desktop/filedialogsize.h"

#include <QAbstractItemModel>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

namespace vestra {
namespace {

// Room around the views: the side bar, the dialog's margins and the window
// frame.
constexpr int kSideBarWidth = 180, kFrameAllowance = 40, kTitleAllowance = 60;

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
  return {SampleWidth(fm, "Протокол контроля градуировки 2026-12-15.pdf"), SampleWidth(fm, "1 023,9 KiB"),
          SampleWidth(fm, "Электронная таблица OpenDocument"), SampleWidth(fm, "31.12.2026 23:59"),
          SampleWidth(fm, "Протокол 2026-12-15.pdf")};
}

// Widens the size, type and date columns to their contents (never narrower
// than the samples) and gives the name column what is left of the view.
void FitColumns(QTreeView* view, const Columns& least) {
  QHeaderView* header = view->header();
  if (header->count() < 4) return;
  const int wanted[] = {0, least.size, least.type, least.date};
  int others = 0;
  for (int column = 1; column < 4; ++column) {
    if (view->isColumnHidden(column)) continue;
    const int width = std::max({wanted[column], static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(column), header->sectionSizeHint(column)});
    header->resizeSection(column, width);
    others += width;
  }
  // The name column takes the rest, a short name's width at least: long
  // names show their ends, as the dialog cuts them.
  header->resizeSection(0, std::max(least.shortName, view->viewport()->width() - others));
}

}  // namespace

void FitFileDialog(QFileDialog& dialog) {
  const QFontMetrics fm(dialog.font());
  const Columns least = SampleColumns(fm);
  QSize size(kSideBarWidth + least.name + least.size + least.type + least.date + kFrameAllowance,
             fm.height() * 40);
  QScreen* screen = dialog.parentWidget() != nullptr ? dialog.parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) size = size.boundedTo(screen->availableGeometry().size() - QSize(kFrameAllowance, kTitleAllowance));
  dialog.resize(size.expandedTo(dialog.minimumSizeHint()));

  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (view == nullptr) return;  // a native dialog sizes its own columns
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
}

}  // namespace vestra
