#include "shell/window/helpwindow.h"

#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace vestra {
namespace {

QToolButton* Button(QWidget* parent, const char* name, const QString& text, QStyle::StandardPixmap icon,
                    const QString& hint) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(text);
  b->setIcon(parent->style()->standardIcon(icon));
  b->setToolTip(hint);
  b->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
  b->setAutoRaise(true);
  return b;
}

}  // namespace

HelpWindow::HelpWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("Form_Help"));
  setWindowTitle(QStringLiteral("Справка CorvanixVestra"));
  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QStringLiteral("TextBrowser_Help"));
  browser_->setOpenLinks(true);
  browser_->setOpenExternalLinks(false);
  // The text and its tables wrap to the window: a word longer than its line
  // or column (a path, a file name) breaks where it must, so that nothing
  // lies beside the window and no scroll bar runs sideways (the tables'
  // collapsed borders can round a pixel past the window's edge).
  browser_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  browser_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A match found from the search field stays marked while the field keeps
  // the focus.
  QPalette palette = browser_->palette();
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
  browser_->setPalette(palette);

  QToolButton* home = Button(this, "Button_Contents", QStringLiteral("Содержание"), QStyle::SP_FileDialogListView,
                             QStringLiteral("К оглавлению справки"));
  back_ = Button(this, "Button_Back", QStringLiteral("Назад"), QStyle::SP_ArrowBack,
                 QStringLiteral("К предыдущему месту (Alt+Стрелка влево)"));
  back_->setEnabled(false);
  find_ = new QLineEdit(this);
  find_->setObjectName(QStringLiteral("Edit_Find"));
  find_->setPlaceholderText(QStringLiteral("Текст для поиска (Ctrl+F)"));
  find_->setClearButtonEnabled(true);
  find_->setMinimumWidth(find_->fontMetrics().horizontalAdvance(QString(28, QChar(0x043D))));
  QToolButton* previous = Button(this, "Button_FindPrevious", QString(), QStyle::SP_ArrowUp,
                                 QStringLiteral("Предыдущее совпадение (Shift+F3)"));
  QToolButton* next = Button(this, "Button_FindNext", QString(), QStyle::SP_ArrowDown,
                             QStringLiteral("Следующее совпадение (F3, Enter)"));
  notFound_ = new QLabel(this);
  notFound_->setObjectName(QStringLiteral("Label_NotFound"));
  notFound_->setStyleSheet(QStringLiteral("QLabel { color: #b00000; }"));

  auto* bar = new QHBoxLayout;
  bar->addWidget(home);
  bar->addWidget(back_);
  bar->addSpacing(16);
  bar->addWidget(new QLabel(QStringLiteral("Найти:"), this));
  bar->addWidget(find_);
  bar->addWidget(previous);
  bar->addWidget(next);
  bar->addWidget(notFound_, 1);
  auto* all = new QVBoxLayout(this);
  all->setContentsMargins(6, 6, 6, 6);
  all->addLayout(bar);
  all->addWidget(browser_, 1);

  connect(home, &QToolButton::clicked, this, [this] { browser_->home(); });
  connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
  connect(browser_, &QTextBrowser::backwardAvailable, back_, &QToolButton::setEnabled);
  connect(next, &QToolButton::clicked, this, [this] { FindNext(false); });
  connect(previous, &QToolButton::clicked, this, [this] { FindNext(true); });
  connect(find_, &QLineEdit::returnPressed, this, [this] { FindNext(false); });
  // Typing searches from where the current match begins, so the match grows
  // with the text typed.
  connect(find_, &QLineEdit::textEdited, this, [this] {
    QTextCursor c = browser_->textCursor();
    c.setPosition(c.selectionStart());
    browser_->setTextCursor(c);
    FindNext(false);
  });
  const auto shortcut = [this](const QKeySequence& keys, auto slot) {
    auto* s = new QShortcut(keys, this);
    s->setContext(Qt::WindowShortcut);
    connect(s, &QShortcut::activated, this, slot);
  };
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
    find_->setFocus(Qt::ShortcutFocusReason);
    find_->selectAll();
  });
  shortcut(QKeySequence(Qt::Key_F3), [this] { FindNext(false); });
  shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { FindNext(true); });
  shortcut(QKeySequence(Qt::Key_Escape), [this] { close(); });

  // As large as a page of the help reads well, never larger than the
  // screen's free area.
  QSize size(920, 700);
  if (const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen()) {
    const QRect free = screen->availableGeometry();
    size = size.boundedTo(free.size() - QSize(40, 60));
    const QPoint centre = owner != nullptr && owner->isVisible() ? owner->frameGeometry().center() : free.center();
    QRect place(QPoint(0, 0), size);
    place.moveCenter(centre);
    place.moveLeft(std::clamp(place.left(), free.left(), std::max(free.left(), free.right() - size.width())));
    place.moveTop(std::clamp(place.top(), free.top(), std::max(free.top(), free.bottom() - size.height())));
    resize(size);
    move(place.topLeft());
  } else {
    resize(size);
  }
}

bool HelpWindow::Load(const QString& path) {
  // Read here first: the browser itself says nothing about a file it cannot
  // read, it only shows an empty page.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.read(1).isEmpty()) return false;
  browser_->setSource(QUrl::fromLocalFile(path), QTextDocument::HtmlResource);
  browser_->clearHistory();
  back_->setEnabled(false);
  const QString title = browser_->documentTitle();
  if (!title.isEmpty()) setWindowTitle(title);
  return true;
}

bool HelpWindow::FindNext(bool backward) {
  notFound_->clear();
  const QString text = find_->text();
  if (text.isEmpty()) return false;
  const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
  bool found = browser_->find(text, flags);
  if (!found) {
    // Nothing left that way: once more from the other end of the text.
    QTextCursor c = browser_->textCursor();
    c.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
    browser_->setTextCursor(c);
    found = browser_->find(text, flags);
  }
  if (!found) {
    notFound_->setText(QStringLiteral("Не найдено"));
    return false;
  }
  RevealMatch();
  return true;
}

void HelpWindow::RevealMatch() {
  // The browser scrolls only as far as the cursor at one end of the match:
  // the other end, or a table cell's line around it, may stay out of view.
  const QTextCursor match = browser_->textCursor();
  QTextCursor start(match), end(match);
  start.setPosition(match.selectionStart());
  end.setPosition(match.selectionEnd());
  const QRect shown = browser_->cursorRect(start).united(browser_->cursorRect(end));
  const int line = browser_->fontMetrics().height();
  const QRect view = browser_->viewport()->rect();
  if (view.adjusted(0, line, 0, -line).contains(shown)) return;
  QScrollBar* bar = browser_->verticalScrollBar();
  bar->setValue(bar->value() + shown.center().y() - view.center().y());
}

bool ShowHelpWindow(QWidget* owner, const QString& path) {
  auto* help = owner != nullptr ? owner->findChild<HelpWindow*>(QStringLiteral("Form_Help"), Qt::FindDirectChildrenOnly)
                                : nullptr;
  const bool made = help == nullptr;
  if (made) help = new HelpWindow(owner);
  if (!help->Load(path)) {
    if (made) delete help;
    return false;
  }
  if (help->isMinimized()) help->showNormal();
  help->show();
  help->raise();
  help->activateWindow();
  return true;
}

}  // namespace vestra
