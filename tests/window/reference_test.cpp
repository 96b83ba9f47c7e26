// The reference-data tab: only synonyms can be edited, a paste is cut to
// what the synonyms file holds, the checks block leaving the tab and
// closing the window, and a changed set is journalled and saved.
#include <gtest/gtest.h>

#include <QAction>
#include <QCloseEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTabBar>
#include <QTableView>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "desktop/messagebox.h"
#include "engine/shellglobals.h"
#include "shell/core/journal.h"
#include "shell/core/settings.h"
#include "shell/core/synonyms.h"
#include "shell/core/windowtexts.h"
#include "shell/window/mainwindow.h"
#include "shell/window/referencegrid.h"
#include "shell/window/logindialog.h"
#include "shell/core/staff.h"
#include "support/tempfolder.h"
#include "window/boxwatch.h"

using namespace vestra;

namespace {

class ReferenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VESTRA_HOME", home.Folder().c_str(), 1);
    LastMessageBoxes().clear();
  }
  void TearDown() override {
    form.reset();
    unsetenv("VESTRA_HOME");
  }
  void Start(int method, bool protect = false) {
    auto rec = std::make_unique<SYSSTATE_ALL>();
    LoadSettingsFile(*rec, home.File(kSettingsFileName));
    rec->General.TypeCalc = static_cast<uint8_t>(method);
    for (auto& c : rec->Chrom) c.ActivePage = kTabLibData;
    rec->General.Protect = protect ? 1 : 0;
    ASSERT_TRUE(SaveSettingsFile(*rec, home.File(kSettingsFileName)));
    form = std::make_unique<FormMain>();
    form->FormCreate();
    tab = form->Reference();
    ASSERT_EQ(form->ActiveTab(), kTabLibData);
  }
  QModelIndex Cell(int row, int col) { return tab->Model()->index(row, col); }
  void SetSynonym(int row, const QString& text) { ASSERT_TRUE(tab->Model()->setData(Cell(row, 2), text, Qt::EditRole)); }
  int JournalCount(int kind) {
    int n = 0;
    const std::string root = home.Folder() + "Journals_Vestra";
    if (!std::filesystem::exists(root)) return 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      if (!e.is_regular_file()) continue;
      std::vector<TChromEvent> events;
      ReadLogFile(e.path().string(), events);
      for (const TChromEvent& ev : events) n += ev.Kind == kind;
    }
    return n;
  }
  QTabWidget* Pages() { return form->findChild<QTabWidget*>(QStringLiteral("PageControl_Main")); }

  TempFolder home;
  std::unique_ptr<FormMain> form;
  ReferenceTab* tab = nullptr;
};

}  // namespace

TEST_F(ReferenceTest, GridShowsTheTableOnlySynonymsEditablePanelFollows) {
  Start(1);
  ASSERT_EQ(tab->Model()->rowCount(), 62);
  EXPECT_EQ(tab->Model()->data(Cell(0, 0), Qt::DisplayRole).toString(), QStringLiteral("Метан"));
  EXPECT_EQ(tab->Model()->data(Cell(51, 0), Qt::DisplayRole).toString(), QStringLiteral("Азот"));
  EXPECT_EQ(tab->Model()->headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("1"));
  for (int col : {0, 1}) {
    EXPECT_FALSE(tab->Model()->flags(Cell(3, col)) & Qt::ItemIsEditable) << col;
    EXPECT_FALSE(tab->Model()->setData(Cell(3, col), QStringLiteral("x"), Qt::EditRole));
  }
  EXPECT_TRUE(tab->Model()->flags(Cell(3, 2)) & Qt::ItemIsEditable);
  EXPECT_EQ(tab->Field("Text_Name")->text(), QStringLiteral("Метан"));
  tab->Grid()->setCurrentIndex(Cell(1, 2));
  EXPECT_EQ(tab->Field("Text_Name")->text(), QStringLiteral("Этан"));
  EXPECT_FALSE(tab->Field("Text_MolMass")->text().isEmpty());
  EXPECT_EQ(tab->Model()->Highlighted(), 1);
  EXPECT_EQ(tab->Model()->data(Cell(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(192, 220, 192));
  // Editing the synonym of the shown row shows it in the panel.
  SetSynonym(1, QStringLiteral("C2"));
  EXPECT_EQ(tab->Field("Text_Sinonim")->text(), QStringLiteral("C2"));
}

TEST_F(ReferenceTest, PasteCutToTwentyFourAndLineBreaksBlanked) {
  Start(1);
  SetSynonym(4, QString(30, QChar(u'ж')));
  EXPECT_EQ(tab->Model()->Synonyms()[4], std::string(24, '\xE6'));
  SetSynonym(5, QStringLiteral("a\tb\r\nc"));
  EXPECT_EQ(tab->Model()->Synonyms()[5], "a b  c");
  Pages()->setCurrentIndex(kTabCalc);
  ASSERT_EQ(form->ActiveTab(), kTabCalc);
  // The file keeps its 62 lines.
  std::ifstream in(home.File(kSynonymFileName), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 62u);
  EXPECT_EQ(SynonymList[4].size(), 24u);
}

TEST_F(ReferenceTest, CommitJournalsOnlyChangesAndDuplicatesKeepTheTab) {
  Start(1);
  const int before = JournalCount(ek_SYNONYMS);
  Pages()->setCurrentIndex(kTabCalc);  // nothing changed
  EXPECT_EQ(JournalCount(ek_SYNONYMS), before);
  Pages()->setCurrentIndex(kTabLibData);
  // A later name as synonym: a duplicate; the tab stays and the message names it.
  SetSynonym(0, QStringLiteral("Этан"));
  AnswerNextMessageBox(QMessageBox::Ok);
  Pages()->setCurrentIndex(kTabCalc);
  EXPECT_EQ(form->ActiveTab(), kTabLibData);
  ASSERT_FALSE(LastMessageBoxes().empty());
  EXPECT_EQ(LastMessageBoxes().back().text,
            QStringLiteral("В справочных данных обнаружены одинаковые имена компонентов: Этан"));
  EXPECT_EQ(LastMessageBoxes().back().kind, BoxKind::Error);
  // The close is refused as well.
  AnswerNextMessageBox(QMessageBox::Ok);
  EXPECT_FALSE(form->close());
  // An earlier name is no duplicate.
  SetSynonym(0, QStringLiteral("Метан"));
  SetSynonym(1, QStringLiteral("Метан2"));
  SetSynonym(2, QStringLiteral("Этан"));
  Pages()->setCurrentIndex(kTabCalc);
  EXPECT_EQ(form->ActiveTab(), kTabCalc);
  EXPECT_EQ(JournalCount(ek_SYNONYMS), before + 1);
  EXPECT_EQ(SynonymList[2], W("Этан"));
  // Two empty synonyms: the duplicate check speaks first.
  Pages()->setCurrentIndex(kTabLibData);
  SetSynonym(4, QString());
  SetSynonym(61, QString());
  AnswerNextMessageBox(QMessageBox::Ok);
  Pages()->setCurrentIndex(kTabCalc);
  EXPECT_EQ(form->ActiveTab(), kTabLibData);
  EXPECT_TRUE(LastMessageBoxes().back().text.startsWith(QStringLiteral("В справочных данных")));
  SetSynonym(4, QStringLiteral("x"));
  AnswerNextMessageBox(QMessageBox::Ok);
  Pages()->setCurrentIndex(kTabCalc);
  EXPECT_EQ(LastMessageBoxes().back().text, QStringLiteral("Не заданы синонимы компонентов: C8+"));
  SetSynonym(61, QStringLiteral("y"));
  EXPECT_TRUE(form->close());
}

// A refused leave of the reference tab (a duplicate name, clicked away on
// the tab bar): the box stands over the reference tab, which the caption
// names and the refusal is about, never over the tab asked for; a leave
// that succeeds then shows the tab asked for with its caption.
TEST_F(ReferenceTest, RefusedLeaveShowsTheReferenceTabUnderItsBox) {
  Start(1);
  form->show();
  const QString referenceCaption = form->windowTitle();
  SetSynonym(0, QStringLiteral("Этан"));
  struct AtBox {
    int index = -1;
    bool referenceVisible = false, calcVisible = true;
    QString caption;
  };
  std::optional<AtBox> atBox;
  windowtest::WithBoxShown([&] { Pages()->tabBar()->setCurrentIndex(kTabCalc); }, [&] {
    atBox = AtBox{Pages()->currentIndex(), Pages()->widget(kTabLibData)->isVisible(),
                  Pages()->widget(kTabCalc)->isVisible(), form->windowTitle()};
    // VESTRA_KEEP_SHOTS=<folder> keeps a picture of the window under the box.
    if (const char* keep = std::getenv("VESTRA_KEEP_SHOTS"))
      form->grab().save(QString::fromLocal8Bit(keep) + QStringLiteral("/refused-leave-of-the-reference-tab.png"));
  });
  ASSERT_TRUE(atBox.has_value()) << "no box";
  EXPECT_EQ(atBox->index, kTabLibData);
  EXPECT_TRUE(atBox->referenceVisible);
  EXPECT_FALSE(atBox->calcVisible);
  EXPECT_EQ(atBox->caption, referenceCaption);
  EXPECT_EQ(form->ActiveTab(), kTabLibData);
  EXPECT_EQ(form->windowTitle(), referenceCaption);
  // Mended, the leave goes to the tab asked for.
  SetSynonym(0, QStringLiteral("Метан"));
  Pages()->tabBar()->setCurrentIndex(kTabCalc);
  EXPECT_EQ(form->ActiveTab(), kTabCalc);
  EXPECT_TRUE(Pages()->widget(kTabCalc)->isVisible());
  EXPECT_NE(form->windowTitle(), referenceCaption);
  EXPECT_EQ(Pages()->tabBar()->currentIndex(), kTabCalc);
}

// A synonym still being typed is kept whichever way the window is closed:
// the title bar's close button (a close event) or Файл, "Выход".
TEST_F(ReferenceTest, SynonymBeingTypedKeptOnEveryClose) {
  const struct {
    const char* way;
    std::function<void(FormMain&)> close;
  } ways[] = {
      {"title bar", [](FormMain& f) { f.close(); }},
      {"menu", [](FormMain& f) { f.findChild<QAction*>(QStringLiteral("M2FileExit"))->trigger(); }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    Start(0);
    form->show();
    tab->Grid()->setCurrentIndex(Cell(1, 2));
    tab->Grid()->edit(Cell(1, 2));
    auto* editor = tab->Grid()->findChild<QLineEdit*>(QStringLiteral("SynonymEditor"));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Этан-2"));
    w.close(*form);
    EXPECT_FALSE(form->isVisible());
    std::ifstream in(home.File(kSynonymFileName), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find('\r')));
    ASSERT_EQ(lines.size(), 62u);
    EXPECT_EQ(Cp1251ToUtf8(lines[1]), "Этан-2");
    form.reset();
    std::filesystem::remove(home.File(kSynonymFileName));
  }
}

TEST_F(ReferenceTest, MethodNineShowsNoProperties) {
  Start(9);
  tab->Grid()->setCurrentIndex(Cell(3, 2));
  EXPECT_TRUE(tab->Field("Text_Name")->text().isEmpty());
}

TEST_F(ReferenceTest, EditingASynonymAsksForTheLoginWhenProtected) {
  STAFF_LIST staff = EmptyStaffList();
  AddStaffMember(staff, W("Иванов"), "one");
  ASSERT_TRUE(WriteStaffFile(home.File(kStaffFileName), staff));
  Start(1, true);
  QAbstractItemDelegate* delegate = tab->Grid()->itemDelegate();
  QStyleOptionViewItem option;
  AnswerNextLogin(std::nullopt);  // cancelled: no editor
  EXPECT_EQ(delegate->createEditor(tab->Grid()->viewport(), option, Cell(0, 2)), nullptr);
  AnswerNextLogin(LoginAnswer{0, QStringLiteral("one")});
  QWidget* editor = delegate->createEditor(tab->Grid()->viewport(), option, Cell(0, 2));
  ASSERT_NE(editor, nullptr);
  auto* edit = qobject_cast<QLineEdit*>(editor);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->maxLength(), 24);
  // Name and formula never get an editor.
  EXPECT_EQ(delegate->createEditor(tab->Grid()->viewport(), option, Cell(0, 0)), nullptr);
  delete editor;
}
