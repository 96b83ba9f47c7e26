// The operator's help against the program as built: the settings pages it
// describes are the dialog's pages, with the controls it names on them; and
// its window: contents links within the file, back, and the search field.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextBrowser>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <QUrl>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shell/core/propertyrules.h"
#include "shell/window/helpwindow.h"
#include "support/helptable.h"
#include "window/propertydialog_fixture.h"

using namespace vestra;

namespace {

using proptest::PropertyDialogTest;

const std::string kHelp = std::string(VESTRA_SOURCE_DIR) + "/shell/help/corvanixvestra.html";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A quoted name of the help as a pattern: "…" stands for any text (a
// method's name, say).
QRegularExpression NamePattern(const QString& quoted) {
  QStringList parts = quoted.split(QStringLiteral("…"));
  for (QString& p : parts) p = QRegularExpression::escape(p);
  return QRegularExpression(QRegularExpression::anchoredPattern(parts.join(QStringLiteral(".*"))));
}

bool AnyMatches(const QString& quoted, const std::set<QString>& texts) {
  const QRegularExpression pattern = NamePattern(quoted);
  for (const QString& t : texts)
    if (pattern.match(t).hasMatch()) return true;
  return false;
}

// Every text a page shows: labels, buttons and check boxes, group titles,
// the passport lists' row names; blanks around them dropped.
std::set<QString> PageTexts(QWidget* page) {
  std::set<QString> texts;
  const auto add = [&](const QString& t) {
    if (!t.trimmed().isEmpty()) texts.insert(t.trimmed());
  };
  for (auto* l : page->findChildren<QLabel*>()) add(l->text());
  for (auto* b : page->findChildren<QAbstractButton*>()) add(b->text());
  for (auto* g : page->findChildren<QGroupBox*>()) add(g->title());
  for (auto* t : page->findChildren<QTableWidget*>()) {
    for (int c = 0; c < t->columnCount(); ++c)
      if (t->horizontalHeaderItem(c) != nullptr) add(t->horizontalHeaderItem(c)->text());
    for (int r = 0; r < t->rowCount(); ++r)
      if (t->item(r, 0) != nullptr) add(t->item(r, 0)->text());
  }
  return texts;
}

const char* const kPageObjects[kPropertyPageCount] = {"Tab_General",  "Tab_Calc", "Tab_Grad",    "Tab_Accuracy", "Tab_Control",
                                                      "Tab_StabGrad", "Tab_Arch", "Tab_Pasport", "Tab_Protect"};

class HelpOfTheProgram : public PropertyDialogTest {};

// The help's table of settings pages: each row names pages (quoted in its
// first cell) that the dialog shows for some method, every page the dialog
// shows for any method is named in a row, and the controls a row quotes
// are on that row's pages.
TEST_F(HelpOfTheProgram, SettingsPagesAreTheDialogsPagesWithTheirControls) {
  Start(0);
  Open();
  std::map<QString, int> pageOf;             // node caption -> page, over every method
  std::map<int, std::set<QString>> shown;    // page -> every text it showed
  for (int method = 0; method < kMethodCount; ++method) {
    PickMethod(method);
    const std::vector<QString> nodes = Nodes();
    const std::vector<PropertyNode> designed = PropertyNodes(method, true);
    ASSERT_EQ(nodes.size(), designed.size()) << "method " << method;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      EXPECT_EQ(nodes[i], Q(designed[i].caption)) << "method " << method;
      pageOf[nodes[i]] = designed[i].page;
      auto* page = dialog->findChild<QWidget*>(QString::fromLatin1(kPageObjects[designed[i].page]));
      ASSERT_NE(page, nullptr);
      for (const QString& t : PageTexts(page)) shown[designed[i].page].insert(t);
    }
  }
  LastMessageBoxes().clear();

  const auto rows = helptable::HelpTable(helptable::ReadText(kHelp), "settings");
  ASSERT_GE(rows.size(), 5u) << "the help's table of settings pages (id=\"settings\") was not found";
  std::set<QString> named;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 2u);
    const std::vector<std::string> pages = helptable::Quoted(row[0]);
    ASSERT_FALSE(pages.empty()) << "a row without a quoted page: " << row[0];
    std::set<QString> rowTexts;
    for (const std::string& p : pages) {
      bool found = false;
      for (const auto& [caption, page] : pageOf) {
        if (!NamePattern(Q(p)).match(caption).hasMatch()) continue;
        found = true;
        named.insert(caption);
        rowTexts.insert(shown[page].begin(), shown[page].end());
      }
      EXPECT_TRUE(found) << "the help names a settings page \"" << p << "\" that the dialog never shows";
    }
    for (const std::string& control : helptable::Quoted(row[1]))
      EXPECT_TRUE(AnyMatches(Q(control), rowTexts))
          << "the help puts \"" << control << "\" on the page \"" << pages[0] << "\", where the dialog has no such control";
  }
  for (const auto& [caption, page] : pageOf)
    EXPECT_EQ(named.count(caption), 1u) << "the help does not describe the page \"" << caption.toStdString() << "\"";
}

// The help window: the contents' links lead within the file and "Назад"
// comes back; Ctrl+F goes to the search field, Enter and F3 find the next
// match (from the top again after the last), Shift+F3 the previous; a text
// the help does not hold is said beside the field.
TEST_F(HelpOfTheProgram, WindowFollowsLinksWithinTheFileAndFinds) {
  Start(0);
  ASSERT_TRUE(ShowHelpWindow(form.get(), Q(kHelp)));
  auto* help = form->findChild<HelpWindow*>(QStringLiteral("Form_Help"));
  ASSERT_NE(help, nullptr);
  QApplication::processEvents();
  QTextBrowser* browser = help->Browser();
  QScrollBar* scroll = browser->verticalScrollBar();
  ASSERT_EQ(scroll->value(), 0);
  auto* back = help->findChild<QToolButton*>(QStringLiteral("Button_Back"));
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(back->isEnabled());

  // The contents' last link: the failure messages, far below; their
  // heading comes to the top of the view.
  browser->setSource(QUrl(QStringLiteral("#messages")));
  QApplication::processEvents();
  EXPECT_GT(scroll->value(), 0);
  QTextCursor end(browser->document());
  end.movePosition(QTextCursor::End);
  const QTextCursor heading =
      browser->document()->find(QStringLiteral("Сообщения об ошибках и что делать"), end, QTextDocument::FindBackward);
  ASSERT_FALSE(heading.isNull());
  EXPECT_TRUE(browser->viewport()->rect().adjusted(0, 0, 0, -browser->viewport()->height() / 2)
                  .contains(browser->cursorRect(heading)));
  EXPECT_EQ(browser->source().fragment(), QStringLiteral("messages"));
  EXPECT_TRUE(back->isEnabled());
  // VESTRA_KEEP_SHOTS=<folder> keeps a picture of the window at the settings' pages.
  if (const char* keep = std::getenv("VESTRA_KEEP_SHOTS")) {
    browser->setSource(QUrl(QStringLiteral("#settings")));
    QApplication::processEvents();
    help->grab().save(QString::fromLocal8Bit(keep) + QStringLiteral("/help-window-settings.png"));
    browser->backward();
  }
  back->click();
  QApplication::processEvents();
  EXPECT_EQ(scroll->value(), 0);

  // Search.
  help->activateWindow();
  QApplication::setActiveWindow(help);
  QApplication::processEvents();
  const auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QWidget* to = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : help;
    QKeyEvent press(QEvent::KeyPress, k, m);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, k, m);
    QApplication::sendEvent(to, &release);
    QApplication::processEvents();
  };
  browser->setFocus();
  key(Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), help->FindField());
  PropertyDialogTest::Type(help->FindField(), QStringLiteral("блокировки"));
  const auto selected = [&] { return browser->textCursor().selectedText(); };
  EXPECT_EQ(selected(), QStringLiteral("блокировки"));
  const int first = browser->textCursor().selectionStart();
  key(Qt::Key_Return);
  const int second = browser->textCursor().selectionStart();
  EXPECT_GT(second, first);
  EXPECT_EQ(selected(), QStringLiteral("блокировки"));
  key(Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(browser->textCursor().selectionStart(), first);
  // Past the last match the search starts again from the top.
  int previous = first;
  bool wrapped = false;
  for (int i = 0; i < 40 && !wrapped; ++i) {
    key(Qt::Key_F3);
    wrapped = browser->textCursor().selectionStart() <= previous;
    previous = browser->textCursor().selectionStart();
  }
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(browser->textCursor().selectionStart(), first);
  auto* notFound = help->findChild<QLabel*>(QStringLiteral("Label_NotFound"));
  ASSERT_NE(notFound, nullptr);
  EXPECT_TRUE(notFound->text().isEmpty());
  help->FindField()->clear();
  PropertyDialogTest::Type(help->FindField(), QStringLiteral("qwxz"));
  EXPECT_EQ(notFound->text(), QStringLiteral("Не найдено"));
  help->close();
}

// Every match that F3 and Shift+F3 reach stands whole in the view, a line
// clear of its edges: short words in a window of the usual size, and a
// phrase that wraps over two lines in a narrow one.
TEST_F(HelpOfTheProgram, SearchShowsEveryMatchWhole) {
  Start(0);
  ASSERT_TRUE(ShowHelpWindow(form.get(), Q(kHelp)));
  auto* help = form->findChild<HelpWindow*>(QStringLiteral("Form_Help"));
  ASSERT_NE(help, nullptr);
  QTextBrowser* browser = help->Browser();
  const struct {
    int width;
    const char* text;
  } cases[] = {{920, "папк"}, {420, "Нет записи в папку данных программы"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    help->resize(c.width, 600);
    QApplication::processEvents();
    help->FindField()->setText(QString::fromUtf8(c.text));
    const int line = browser->fontMetrics().height();
    const QRect inner = browser->viewport()->rect().adjusted(0, line, 0, -line);
    for (const bool backward : {false, true}) {
      browser->moveCursor(QTextCursor::Start);
      std::set<int> seen;
      for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(help->FindNext(backward));
        QApplication::processEvents();
        const QTextCursor match = browser->textCursor();
        if (!seen.insert(match.selectionStart()).second) break;
        QTextCursor start(match), end(match);
        start.setPosition(match.selectionStart());
        end.setPosition(match.selectionEnd());
        const QRect shown = browser->cursorRect(start).united(browser->cursorRect(end));
        if (const char* keep = std::getenv("VESTRA_KEEP_SHOTS"); keep != nullptr && i == 3 && backward)
          help->grab().save(QString::fromLocal8Bit(keep) + QStringLiteral("/help-search-%1.png").arg(c.width));
        EXPECT_TRUE(inner.contains(shown)) << (backward ? "backward" : "forward") << " match at "
                                           << match.selectionStart() << ": " << shown.top() << ".."
                                           << shown.bottom() << " in 0.." << browser->viewport()->height();
      }
      EXPECT_GT(seen.size(), 1u);
    }
  }
  help->close();
}

// The help's text and tables wrap to the window at any width it takes: no
// scroll bar runs sideways, and every line of text, the tables' cells too,
// ends within the view.
TEST_F(HelpOfTheProgram, TablesWrapToTheWindow) {
  Start(0);
  ASSERT_TRUE(ShowHelpWindow(form.get(), Q(kHelp)));
  auto* help = form->findChild<HelpWindow*>(QStringLiteral("Form_Help"));
  ASSERT_NE(help, nullptr);
  QTextBrowser* browser = help->Browser();
  browser->setSource(QUrl(QStringLiteral("#messages")));
  for (const int width : {1200, 920, 800, 600, 420}) {
    SCOPED_TRACE(width);
    help->resize(width, 700);
    QApplication::processEvents();
    EXPECT_FALSE(browser->horizontalScrollBar()->isVisible())
        << "document " << browser->document()->size().width() << " in " << browser->viewport()->width();
    QTextDocument* doc = browser->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
      const QTextLayout* layout = block.layout();
      if (block.text().isEmpty() || layout == nullptr) continue;
      const QRectF at = doc->documentLayout()->blockBoundingRect(block);
      for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const double right = at.left() + line.x() + line.naturalTextWidth();
        EXPECT_LE(right, browser->viewport()->width()) << block.text().toStdString();
      }
    }
    if (const char* keep = std::getenv("VESTRA_KEEP_SHOTS"); keep != nullptr)
      help->grab().save(QString::fromLocal8Bit(keep) + QStringLiteral("/help-messages-%1.png").arg(width));
  }
  help->close();
}

}  // namespace
