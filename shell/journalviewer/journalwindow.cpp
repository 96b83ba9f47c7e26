#include "shell/journalviewer/journalwindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QGuiApplication>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "common/cp1251.h"
#include "desktop/messagebox.h"
#include "engine/programtexts.h"
#include "shell/core/journal.h"
#include "shell/core/journalviewer.h"
#include "shell/core/placement.h"
#include "shell/core/shellstate.h"

namespace vestra {
namespace {

constexpr int kTextColumn = 2;

// Lays `text` out in lines of `width`, broken after a word where one fits,
// anywhere in a word longer than the line; the height of all lines.
qreal LayOutWrapped(QTextLayout& layout, qreal width) {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  qreal height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  return height;
}

// The description column: a text longer than the column wraps within it
// and its row grows, so that every event reads whole whatever the column's
// width. A text that fits keeps the row as high as the others.
class WrappingDelegate final : public QStyledItemDelegate {
 public:
  explicit WrappingDelegate(QTreeWidget* view) : QStyledItemDelegate(view), view_(view) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);  // background, selection, focus
    const int margin = TextMargin(widget);
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(margin, 0, -margin, 0);
    QTextLayout layout(text, opt.font);
    const qreal height = LayOutWrapped(layout, area.width());
    const QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    painter->save();
    painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setClipRect(opt.rect);
    // A text that fits stands where the style puts one line; a longer one
    // starts at the row's top, as the time and the kind beside it do.
    const qreal top = height <= QFontMetrics(opt.font).height() ? area.top() + (area.height() - height) / 2 : area.top();
    layout.draw(painter, QPointF(area.left(), top));
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QSize single = QStyledItemDelegate::sizeHint(option, index);
    const int width = view_->header()->sectionSize(index.column()) - 2 * TextMargin(opt.widget);
    if (width <= 0) return single;
    QTextLayout layout(opt.text, opt.font);
    const int height = static_cast<int>(std::ceil(LayOutWrapped(layout, width)));
    const int padding = single.height() - QFontMetrics(opt.font).height();
    return {view_->header()->sectionSize(index.column()), std::max(single.height(), height + padding)};
  }

 private:
  // The space the style leaves on either side of an item's text.
  static int TextMargin(const QWidget* widget) {
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  }

  QTreeWidget* view_;
};

}  // namespace

std::vector<JournalDay> JournalDays(const std::string& folder) {
  std::vector<JournalDay> days;
  std::vector<std::string> names;
  if (!BuildFileList(folder, ".g_log", names)) return days;
  for (const std::string& n : names) {
    JournalDay d;
    d.file = n;
    if (std::sscanf(n.c_str(), "%d-%d-%d", &d.day, &d.month, &d.year) != 3) continue;
    days.push_back(d);
  }
  std::sort(days.begin(), days.end(), [](const JournalDay& a, const JournalDay& b) {
    return std::tie(a.year, a.month, a.day) > std::tie(b.year, b.month, b.day);
  });
  return days;
}

QString EventKindName(int kind) {
  static const char* const kNames[] = {"",          "Запуск",   "Автоматический расчет", "Папка",
                                       "Настройки", "Печать",   "Запись отчета",         "Выход",
                                       "Ошибка чтения", "Синонимы", "Расчет",           "Сброс настроек",
                                       "Оператор"};
  if (kind >= 1 && kind <= 12) return QString::fromUtf8(kNames[kind]);
  return QString::number(kind);
}

std::vector<JournalRow> ReadJournalDay(const std::string& path) {
  std::vector<JournalRow> rows;
  // Only whole lines are shown: a torn line (its writer killed, a full disk)
  // and an empty one are passed over.
  std::vector<TChromEvent> events;
  ReadLogFile(path, events);
  for (const TChromEvent& ev : events) {
    const double fraction = ev.EventTime - std::floor(ev.EventTime);
    const int seconds = static_cast<int>(std::lround(fraction * 86400.0)) % 86400;
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    rows.push_back({QString::fromLatin1(time), EventKindName(ev.Kind), QString::fromStdString(Cp1251ToUtf8(ev.Text))});
  }
  return rows;
}

JournalWindow::JournalWindow(int chrom, const std::string& programFolder)
    : chrom_(chrom), folder_(programFolder + kFolderJournals + "/Journal" + std::to_string(chrom + 1)) {
  setObjectName(QStringLiteral("Form_JournalGas"));
  setWindowTitle(QString::fromStdString(JournalViewerTitle(chrom)));
  days_ = new QListWidget;
  days_->setObjectName(QStringLiteral("ListBox_Days"));
  events_ = new QTreeWidget;
  events_->setObjectName(QStringLiteral("ListView_Events"));
  events_->setRootIsDecorated(false);
  events_->setHeaderLabels({QStringLiteral("Время"), QStringLiteral("Событие"), QStringLiteral("Описание")});
  events_->header()->resizeSection(0, 80);
  events_->header()->resizeSection(1, 170);
  events_->setItemDelegateForColumn(kTextColumn, new WrappingDelegate(events_));
  // Rows take their heights again when the description column changes width.
  connect(events_->header(), &QHeaderView::sectionResized, events_, [this](int section) {
    if (section == kTextColumn) events_->doItemsLayout();
  });
  auto* split = new QSplitter;
  split->addWidget(days_);
  split->addWidget(events_);
  split->setStretchFactor(1, 1);
  split->setSizes({130, 770});
  setCentralWidget(split);
  resize(960, 560);
  PlaceOnScreen();
  FillDays();
  connect(days_, &QListWidget::currentRowChanged, this, [this](int row) { ShowDay(row); });
  // The newest day's last events stay in view while the rows take their
  // heights (the window laid out, the description column resized), until
  // the operator scrolls.
  QScrollBar* scroll = events_->verticalScrollBar();
  connect(scroll, &QScrollBar::rangeChanged, this, [this] {
    if (followLast_) events_->scrollToBottom();
  });
  connect(scroll, &QScrollBar::actionTriggered, this, [this] { followLast_ = false; });
  auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(close, &QShortcut::activated, this, &QWidget::close);
  if (!dayFiles_.empty()) days_->setCurrentRow(0);
}

void JournalWindow::FillDays() {
  dayFiles_ = JournalDays(folder_);
  days_->clear();
  for (const JournalDay& d : dayFiles_)
    days_->addItem(QStringLiteral("%1.%2.%3")
                       .arg(d.day, 2, 10, QLatin1Char('0'))
                       .arg(d.month, 2, 10, QLatin1Char('0'))
                       .arg(d.year));
}

void JournalWindow::Reload() {
  const int row = days_->currentRow();
  const bool newest = row <= 0;
  const std::string shown = row >= 0 && row < static_cast<int>(dayFiles_.size())
                                ? dayFiles_[static_cast<std::size_t>(row)].file
                                : std::string();
  {
    const QSignalBlocker quiet(days_);
    FillDays();
    int again = newest ? 0 : -1;
    for (std::size_t i = 0; again < 0 && i < dayFiles_.size(); ++i)
      if (dayFiles_[i].file == shown) again = static_cast<int>(i);
    if (again < 0) again = 0;
    if (dayFiles_.empty()) again = -1;
    days_->setCurrentRow(again);
  }
  ShowDay(days_->currentRow());
}

void JournalWindow::PlaceOnScreen() {
  // Within the screen's free area (without task bars), frame included: no
  // larger than the area, centred on it.
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect free = screen->availableGeometry();
  const ScreenArea area{free.left(), free.top(), free.width(), free.height()};
  const int frameHeight = fontMetrics().height() * 2 + 8;
  const WindowPlace p = FitPlacement(SavedPlacement{}, height(), width(), area, frameHeight, 8);
  resize(p.width, p.height);
  move(p.left, p.top);
}

void JournalWindow::ShowDay(int index) {
  events_->clear();
  // The newest day is shown to see its latest events: they are the last.
  followLast_ = index == 0;
  if (index < 0 || index >= static_cast<int>(dayFiles_.size())) return;
  for (const JournalRow& r : ReadJournalDay(folder_ + "/" + dayFiles_[static_cast<std::size_t>(index)].file)) {
    auto* item = new QTreeWidgetItem(events_, {r.time, r.kind, r.text});
    // Time and kind at the top of a row that a long text makes taller.
    for (int column = 0; column < kTextColumn; ++column)
      item->setTextAlignment(column, Qt::AlignLeft | Qt::AlignTop);
  }
  if (followLast_) events_->scrollToBottom();
}

bool JournalWindow::Listen() {
  const QString name = QString::fromStdString(JournalViewerSocketPath(chrom_));
  // Without a private folder of this user the viewer takes no raise
  // requests: it shows its window all the same.
  if (name.isEmpty()) return true;
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name)) {
    // A socket left behind by a viewer that crashed is removed; a live one answers.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(500)) return false;
    QLocalServer::removeServer(name);
    if (!server_->listen(name)) return false;
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* s = server_->nextPendingConnection()) {
      connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      connect(s, &QLocalSocket::readyRead, this, [this, s] {
        if (!s->canReadLine()) return;
        if (s->readLine() == QByteArray(kJournalRaiseRequest)) {
          ++raiseRequests_;
          Reload();
          ComeToFront();
          s->write(kJournalRaiseAnswer);
          s->flush();
        }
      });
    }
  });
  return true;
}

void JournalWindow::ComeToFront() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

bool SaidDataFolderAway(const std::string& programFolder) {
  const std::string absence = DataFolderAbsence(programFolder);
  if (absence.empty()) return false;
  ShowMessageBox(nullptr, BoxKind::Error, QString::fromStdString(Cp1251ToUtf8(absence)));
  return true;
}

bool AskViewerToRaise(int chrom) { return AskJournalViewerToRaise(chrom, 2000); }

}  // namespace vestra
