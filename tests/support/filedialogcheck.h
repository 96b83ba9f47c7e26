// What the operator sees in Qt's own file dialog: its size, and whether its
// detail columns (size, type, date) show their texts whole once the folder's
// files are listed.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QString>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

namespace testsupport {

// Qt's file dialog keeps its view, column widths and folders in the
// account's settings and starts from them: a test starts from none, in
// `folder` (a fresh folder of its own).
inline void FreshFileDialogSettings(const QString& folder) {
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
}

// The shared settings as a dialog in the list view with its side bar
// hidden leaves them (QtProject.conf, group "FileDialog"), in `folder` (a
// fresh folder of its own).
inline void ListViewLeftInSharedSettings(const QString& folder) {
  FreshFileDialogSettings(folder);
  QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
  settings.beginGroup(QStringLiteral("FileDialog"));
  settings.setValue(QStringLiteral("viewMode"), QStringLiteral("List"));
  settings.setValue(QStringLiteral("sidebarWidth"), 0);
  settings.setValue(QStringLiteral("qtVersion"), QStringLiteral(QT_VERSION_STR));
  settings.endGroup();
  settings.sync();
}

// What keeps the shown dialog from its detail view with its side bar whole:
// "" when nothing does.
inline QString FileDialogViewFaults(QFileDialog& dialog) {
  QApplication::processEvents();
  QString faults;
  if (dialog.viewMode() != QFileDialog::Detail) faults += QStringLiteral("list view; ");
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (view == nullptr || !view->isVisible()) {
    faults += QStringLiteral("no detail columns; ");
  } else {
    for (int c = 1; c < 4; ++c)
      if (view->isColumnHidden(c)) faults += QStringLiteral("column %1 hidden; ").arg(c);
  }
  auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
  if (sidebar == nullptr || !sidebar->isVisible()) return faults + QStringLiteral("no side bar; ");
  if (sidebar->model() == nullptr || sidebar->model()->rowCount() == 0) faults += QStringLiteral("no places; ");
  const int names = static_cast<QAbstractItemView*>(sidebar)->sizeHintForColumn(0);
  if (sidebar->viewport()->width() < names)
    faults += QStringLiteral("side bar %1 < its names' %2; ").arg(sidebar->viewport()->width()).arg(names);
  if (sidebar->horizontalScrollBar()->isVisible()) faults += QStringLiteral("side bar scrolls; ");
  return faults;
}

// The type column's text of `listed` in the dialog's folder ("" when it is
// not listed).
inline QString FileDialogTypeText(QFileDialog& dialog, const QString& listed) {
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (view == nullptr) return QString();
  const QModelIndex root = view->rootIndex();
  for (int r = 0; r < view->model()->rowCount(root); ++r)
    if (view->model()->index(r, 0, root).data().toString() == listed) return view->model()->index(r, 2, root).data().toString();
  return QString();
}

// Waits until the dialog lists `listed`, then says which of its size, type
// and date columns are narrower than their header or texts ("" when none,
// "not listed" when the file never showed).
inline QString FileDialogColumnsCut(QFileDialog& dialog, const QString& listed) {
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (view == nullptr || !view->isVisible()) return QStringLiteral("no detail view");
  const auto shown = [&] {
    const QModelIndex root = view->rootIndex();
    for (int r = 0; r < view->model()->rowCount(root); ++r)
      if (view->model()->index(r, 0, root).data().toString() == listed) return true;
    return false;
  };
  // The dialog's model reads the folder in a thread of its own and adds the
  // rows as events: wait for them (ten seconds at most).
  const QDeadlineTimer deadline(10000);
  while (!shown() && !deadline.hasExpired()) {
    QEventLoop loop;
    QObject::connect(view->model(), &QAbstractItemModel::rowsInserted, &loop, &QEventLoop::quit);
    QObject::connect(view->model(), &QAbstractItemModel::layoutChanged, &loop, &QEventLoop::quit);
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
  }
  if (!shown()) return QStringLiteral("not listed");
  QApplication::processEvents();  // the columns follow the rows from the event loop
  QString cut;
  for (int c = 1; c < 4; ++c) {
    const int need =
        std::max(static_cast<QAbstractItemView*>(view)->sizeHintForColumn(c), view->header()->sectionSizeHint(c));
    if (view->header()->sectionSize(c) < need)
      cut += QStringLiteral("column %1: %2 < %3; ").arg(c).arg(view->header()->sectionSize(c)).arg(need);
  }
  return cut;
}

// Once FileDialogColumnsCut has seen the folder listed: what of the detail
// view does not show whole within the dialog's view and screen: a column
// whose right edge lies beyond the view's visible width, a horizontal
// scroll bar, a name column narrower than `listed`'s name, the dialog
// beyond the screen's free area, a side panel narrower than it asks for
// ("" when all show whole).
inline QString FileDialogNotWhole(QFileDialog& dialog, const QString& listed, QWidget* panel = nullptr) {
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (view == nullptr || !view->isVisible()) return QStringLiteral("no detail view");
  QApplication::processEvents();
  QString faults;
  QHeaderView* header = view->header();
  const int visible = view->viewport()->width();
  for (int c = 0; c < header->count(); ++c) {
    if (header->isSectionHidden(c)) continue;
    const int right = header->sectionPosition(c) + header->sectionSize(c);
    if (right > visible) faults += QStringLiteral("column %1 ends at %2 > %3; ").arg(c).arg(right).arg(visible);
  }
  if (view->horizontalScrollBar()->isVisible()) faults += QStringLiteral("horizontal bar; ");
  const QModelIndex root = view->rootIndex();
  for (int r = 0; r < view->model()->rowCount(root); ++r) {
    const QModelIndex name = view->model()->index(r, 0, root);
    if (name.data().toString() != listed) continue;
    // The text, its icon and the cell's margins as the view draws them.
    const int need = static_cast<QAbstractItemView*>(view)->sizeHintForIndex(name).width() +
                     (view->rootIsDecorated() ? view->indentation() : 0);
    if (header->sectionSize(0) < need)
      faults += QStringLiteral("name column %1 < %2; ").arg(header->sectionSize(0)).arg(need);
  }
  const QRect area = dialog.screen()->availableGeometry();
  if (dialog.frameGeometry().width() > area.width() || dialog.frameGeometry().height() > area.height())
    faults += QStringLiteral("dialog %1 x %2 beyond %3 x %4; ")
                  .arg(dialog.frameGeometry().width()).arg(dialog.frameGeometry().height())
                  .arg(area.width()).arg(area.height());
  if (panel != nullptr && panel->width() < panel->minimumSizeHint().width())
    faults += QStringLiteral("panel %1 < %2; ").arg(panel->width()).arg(panel->minimumSizeHint().width());
  return faults;
}

}  // namespace testsupport
