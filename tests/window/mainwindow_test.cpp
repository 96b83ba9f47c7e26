// The main window as the operator uses it: start-up on a program folder,
// listing into the tabs, selection and the calculate command, an operation
// start, the folder choice, close and restart, the result lists' drawing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QTableView>
#include <QTabWidget>
#include <QTreeView>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <pwd.h>
#include <unistd.h>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "desktop/folderdialog.h"
#include "desktop/messagebox.h"
#include "engine/shellglobals.h"
#include "printers/printers.h"
#include "shell/core/journal.h"
#include "shell/core/printhandover.h"
#include "shell/core/settings.h"
#include "shell/core/windowtexts.h"
#include "shell/window/mainwindow.h"
#include "shell/window/resultdelegate.h"
#include "shell/window/referencegrid.h"
#include "shell/window/resultlistmodel.h"
#include "shell/window/windowport.h"
#include "support/accounts.h"
#include "support/tempfolder.h"
#include "window/windowfixture.h"
#include "tools/chromsim/chromdesc.h"

using namespace vestra;

namespace {

using windowtest::MakeChrom;

class MainWindowTest : public windowtest::WindowTest {
 protected:
  QTreeView* Chrom(const char* name) { return form->findChild<QTreeView*>(QString::fromLatin1(name)); }
  QAction* Action(const char* name) { return form->findChild<QAction*>(QString::fromLatin1(name)); }

  void Select(QTreeView* view, const std::vector<int>& rows) {
    view->selectionModel()->clearSelection();
    for (int r : rows)
      view->selectionModel()->select(view->model()->index(r, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
};

}  // namespace

TEST_F(MainWindowTest, CalculateCommandFollowsTheSelection) {
  for (int i = 0; i < 4; ++i) MakeChrom(chroms + "/a" + std::to_string(i) + ".chr", i == 2 ? "bModel=13" : "bModel=3");
  struct Case {
    int method;
    std::vector<int> rows;
    bool enabled;
    uint8_t single;
  } cases[] = {
      {2, {0}, false, 0},       {2, {0, 1}, true, 0},   {2, {0, 1, 3}, true, 0}, {2, {0, 1, 2, 3}, false, 0},
      {3, {0}, false, 0},       {3, {2}, true, 1},      {3, {2, 0}, false, 1},    {3, {0, 1}, true, 0},
      {3, {0, 1, 2}, false, 0}, {5, {3}, true, 1},      {9, {0, 1}, false, 0},
  };
  for (const auto& c : cases) {
    WriteSettings(c.method);
    Start();
    QTreeView* list = Chrom("ListView_ChromCalc");
    ASSERT_EQ(list->model()->rowCount(), 4);
    Select(list, c.rows);
    EXPECT_EQ(Action("BCalc")->isEnabled(), c.enabled) << "method " << c.method << " rows " << c.rows.size();
    EXPECT_EQ(Action("MCalc")->isEnabled(), c.enabled);
    EXPECT_EQ(SingleAnalysisMode, c.single) << "method " << c.method;
    form.reset();
  }
}

TEST_F(MainWindowTest, ModelThirteenDeselectedNeedsTwoAgain) {
  for (int i = 0; i < 3; ++i) MakeChrom(chroms + "/a" + std::to_string(i) + ".chr", i == 1 ? "bModel=13" : "");
  WriteSettings(3);
  Start();
  QTreeView* list = Chrom("ListView_ChromCalc");
  auto* sel = list->selectionModel();
  const auto row = [&](int r) { return list->model()->index(r, 0); };
  sel->select(row(1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_TRUE(Action("BCalc")->isEnabled());
  sel->select(row(0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(SingleAnalysisMode, 1);
  EXPECT_FALSE(Action("BCalc")->isEnabled());  // single-analysis mode takes one, two are selected
  sel->select(row(1), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  EXPECT_EQ(SingleAnalysisMode, 0);
  EXPECT_FALSE(Action("BCalc")->isEnabled());  // one ordinary item: two needed again
  sel->select(row(2), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_TRUE(Action("BCalc")->isEnabled());
}

namespace {

// A port that starts the calculate command again from inside the driver, as
// a message handled during an operation would.
class ReentryPort final : public ShellPort {
 public:
  ReentryPort(FormMain& form) : form_(form), inner_(form) {}
  void ClearList(ResultList l) override { inner_.ClearList(l); }
  void AddListItem(ResultList l, const std::string& i) override { inner_.AddListItem(l, i); }
  int ChromListCount(ChromList l) override {
    if (!reentered) {
      reentered = true;
      busyInside = form_.OperationBusy();
      form_.BCalcClick();
    }
    return inner_.ChromListCount(l);
  }
  std::string ChromListCaption(ChromList l, int i) override { return inner_.ChromListCaption(l, i); }
  void ShowMessage(const std::string& t, const std::string& c, MessageIcon i) override {
    messages.push_back(t);
    (void)c;
    (void)i;
  }
  bool reentered = false;
  bool busyInside = false;
  std::vector<std::string> messages;

 private:
  FormMain& form_;
  WindowShellPort inner_;
};

}  // namespace

TEST_F(MainWindowTest, TwelveSelectedTenJournalledAndHandedOnSecondStartIgnored) {
  for (int i = 0; i < 12; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "c%02d.chr", i);
    MakeChrom(chroms + "/" + name, "");
  }
  WriteSettings(0);
  Start();
  QTreeView* list = Chrom("ListView_ChromCalc");
  ASSERT_EQ(list->model()->rowCount(), 12);
  std::vector<int> all(12);
  for (int i = 0; i < 12; ++i) all[static_cast<std::size_t>(i)] = i;
  Select(list, all);
  EXPECT_FALSE(Action("BCalc")->isEnabled());

  ReentryPort port(*form);
  SetShellPort(&port);
  form->BCalcClick();
  EXPECT_TRUE(port.reentered);
  EXPECT_TRUE(port.busyInside);
  EXPECT_FALSE(form->OperationBusy());

  // The hand-over: ten indexes in list order.
  EXPECT_EQ(CurrentChromState->SelCountCalc, 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(CurrentChromState->SelCalc[i], i);
  // The operation's line once, under its own kind (the start inside the
  // driver was ignored): the driver failed, so it reads not done, with the
  // driver's box text.
  EXPECT_TRUE(Journal(ek_READERROR).empty());
  const auto failed = Journal(ek_DONE);
  ASSERT_EQ(failed.size(), 1u);
  ASSERT_FALSE(port.messages.empty());
  std::string want = "Расчет по МИ 01.11.30 не выполнен, файлы:";
  for (int i = 0; i < 10; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "c%02d.chr", i);
    want += std::string(i ? "," : "") + " " + name;
  }
  EXPECT_EQ(failed[0].text, want + ". " + Cp1251ToUtf8(port.messages.back()));
  // The driver failed on these files: no result shown, its reason was shown.
  EXPECT_FALSE(form->ResultShown(0));
  EXPECT_FALSE(port.messages.empty());
  SetShellPort(nullptr);
}

TEST_F(MainWindowTest, MissingFolderSkippedAtStartReportedAfter) {
  MakeChrom(chroms + "/a.chr", "");
  WriteSettings(0, {chroms, home.Folder() + "missing"});
  Start();
  EXPECT_TRUE(LastMessageBoxes().empty());
  EXPECT_EQ(Chrom("ListView_ChromGrad")->model()->rowCount(), 0);
  auto* tabs = form->findChild<QTabWidget*>(QStringLiteral("PageControl_Main"));
  AnswerNextMessageBox(QMessageBox::Ok);
  tabs->setCurrentIndex(1);
  ASSERT_EQ(LastMessageBoxes().size(), 1u);
  EXPECT_EQ(LastMessageBoxes()[0].kind, BoxKind::Error);
  EXPECT_EQ(LastMessageBoxes()[0].text,
            QString::fromStdString("Неверный путь, такая папка не существует - " + home.Folder() + "missing"));
  EXPECT_FALSE(Action("BCalc")->isEnabled());
  tabs->setCurrentIndex(0);
  EXPECT_EQ(form->StatusText(), QString::fromStdString(" Папка: " + chroms));
}

// A settings file that is there but gives no record (cut by a byte, a FIFO):
// the window says so in a box, keeps the file aside under a dated name,
// writes the settings in force into a new file and journals it.
TEST_F(MainWindowTest, DamagedSettingsFileIsKeptAsideAndSaidAtStart) {
  SetClockForTests([] { return EncodeDateTimeOrZero({2026, 12, 13, 9, 5, 3, 0}); });
  const std::string path = home.File(kSettingsFileName);
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "FIFO" : "cut by a byte");
    form.reset();
    std::filesystem::remove_all(home.Folder() + "Journals_Vestra");
    for (const auto& e : std::filesystem::directory_iterator(home.Folder()))
      if (e.path().filename().string().rfind("statevestra.dat", 0) == 0) std::filesystem::remove(e.path());
    WriteSettings(4);
    std::vector<unsigned char> bytes = ReadBytes(path);
    bytes.pop_back();
    if (fifo) {
      std::filesystem::remove(path);
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else {
      WriteBytes(path, bytes);
    }
    LastMessageBoxes().clear();
    AnswerNextMessageBox(QMessageBox::Ok);
    Start();
    const std::string kept = path + ".damaged-20261213-090503";
    const std::string text = "Ошибка чтения файла настроек " + path + ": " +
                             (fifo ? "это не обычный файл" : "размер файла 49759 байт вместо 49760") +
                             ". Файл сохранен как statevestra.dat.damaged-20261213-090503, непрочитанные "
                             "настройки программы заданы по умолчанию";
    ASSERT_EQ(LastMessageBoxes().size(), 1u);
    EXPECT_EQ(LastMessageBoxes()[0].kind, BoxKind::Error);
    EXPECT_EQ(LastMessageBoxes()[0].text.toStdString(), text);
    struct stat st {};
    ASSERT_EQ(::lstat(kept.c_str(), &st), 0);
    if (fifo) {
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
    } else {
      EXPECT_EQ(ReadBytes(kept), bytes) << "the damaged file as it was";
    }
    EXPECT_EQ(ReadBytes(path).size(), sizeof(SYSSTATE_ALL)) << "a new settings file";
    // The method of a file cut at its end is still the one it held.
    EXPECT_EQ(CurrentMethod, fifo ? 0 : 4);
    bool journalled = false;
    for (const auto& l : Journal(ek_SETTINGSRESET)) journalled |= l.text == text;
    EXPECT_TRUE(journalled);
  }
  SetClockForTests({});
}

// Values of the settings file out of their range (a method above 9, a
// contract hour of 99): the window sets them to their defaults, says so in a
// box and journals which values were reset, from what to what.
TEST_F(MainWindowTest, ValuesOutOfRangeAreResetNamedAndSaidAtStart) {
  WriteSettings(12, [](SYSSTATE_ALL& rec) { rec.General.ContractHour = 99; });
  LastMessageBoxes().clear();
  AnswerNextMessageBox(QMessageBox::Ok);
  Start();
  const std::string text =
      "Значения настроек вне допустимого диапазона заданы по умолчанию: TypeCalc 12 -> 0, ContractHour 99 -> 10";
  ASSERT_EQ(LastMessageBoxes().size(), 1u);
  EXPECT_EQ(LastMessageBoxes()[0].kind, BoxKind::Warning);
  EXPECT_EQ(LastMessageBoxes()[0].text.toStdString(), text);
  EXPECT_EQ(CurrentMethod, 0);
  std::vector<std::string> lines;
  for (const auto& l : Journal(ek_SETTINGSRESET)) lines.push_back(l.text);
  EXPECT_EQ(lines, std::vector<std::string>{text}) << "named, and no word of a changed structure";
}

// A settings file that is a symbolic link leading to no file: the window
// says so and leaves the link as it is; no file is written in its place,
// not at the start and not at the close.
TEST_F(MainWindowTest, SettingsLinkThatLeadsNowhereIsLeftAndSaid) {
  const std::string path = home.File(kSettingsFileName);
  std::filesystem::remove(path);
  std::filesystem::create_symlink("/nonexistent/statevestra.dat", path);
  LastMessageBoxes().clear();
  AnswerNextMessageBox(QMessageBox::Ok);
  Start();
  const std::string text = "Ошибка чтения файла настроек " + path +
                           ": символическая ссылка на несуществующий файл /nonexistent/statevestra.dat. Ссылка "
                           "оставлена как есть: до выхода из программы действуют настройки по умолчанию, в файл "
                           "настроек они не записываются";
  ASSERT_EQ(LastMessageBoxes().size(), 1u);
  EXPECT_EQ(LastMessageBoxes()[0].kind, BoxKind::Error);
  EXPECT_EQ(LastMessageBoxes()[0].text.toStdString(), text);
  bool journalled = false;
  for (const auto& l : Journal(ek_SETTINGSRESET)) journalled |= l.text == text;
  EXPECT_TRUE(journalled);
  // The close cannot save them either, and says so as for any failed save.
  LastMessageBoxes().clear();
  AnswerNextMessageBox(QMessageBox::Yes);
  EXPECT_TRUE(form->close());
  ASSERT_EQ(LastMessageBoxes().size(), 1u);
  EXPECT_EQ(LastMessageBoxes()[0].text, QStringLiteral("Ошибка записи файла настроек - выйти из программы?"));
  form.reset();
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_EQ(std::filesystem::read_symlink(path), "/nonexistent/statevestra.dat");
  for (const auto& e : std::filesystem::directory_iterator(home.Folder()))
    EXPECT_NE(e.path().filename().string().rfind("statevestra.dat.", 0), 0u) << e.path();
}

// Two names of one chromatogram (a hard link, a symbolic link) never make a
// pair: the calculate command refuses them with a box and starts nothing.
TEST_F(MainWindowTest, TwoNamesOfOneFileAreRefused) {
  MakeChrom(chroms + "/a.chr", "");
  MakeChrom(chroms + "/b.chr", "");
  ASSERT_EQ(::link((chroms + "/a.chr").c_str(), (chroms + "/a-hard.chr").c_str()), 0);
  ASSERT_EQ(::symlink((chroms + "/b.chr").c_str(), (chroms + "/b-soft.chr").c_str()), 0);
  WriteSettings(0);
  Start();
  QTreeView* list = Chrom("ListView_ChromCalc");
  std::vector<std::string> names;
  for (int r = 0; r < list->model()->rowCount(); ++r)
    names.push_back(list->model()->index(r, 0).data().toString().trimmed().toStdString());
  const auto row = [&](const std::string& n) {
    return static_cast<int>(std::find(names.begin(), names.end(), n) - names.begin());
  };
  ASSERT_LT(row("a-hard.chr"), static_cast<int>(names.size())) << "a hard link is listed as a chromatogram";
  const struct {
    std::string first, second;
    bool refused;
  } cases[] = {{"a.chr", "a-hard.chr", true}, {"b-soft.chr", "b.chr", true}, {"a.chr", "b.chr", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first + " " + c.second);
    const int r1 = row(c.first), r2 = row(c.second);
    if (r1 >= static_cast<int>(names.size()) || r2 >= static_cast<int>(names.size())) {
      ADD_FAILURE() << "not listed";
      continue;
    }
    std::filesystem::remove_all(home.Folder() + "Journals_Vestra");
    Select(list, {r1, r2});
    ASSERT_TRUE(Action("BCalc")->isEnabled());
    LastMessageBoxes().clear();
    // One box either way: the refusal, or the failure of these methane-only
    // analyses (an answer left over would answer a later test's box).
    AnswerNextMessageBox(QMessageBox::Ok);
    form->BCalcClick();
    const std::string box = "Хроматограммы " + (r1 < r2 ? c.first : c.second) + " и " +
                            (r1 < r2 ? c.second : c.first) +
                            " - один и тот же файл, для расчета выберите разные хроматограммы";
    bool shown = false;
    for (const auto& m : LastMessageBoxes()) shown |= m.text.toStdString() == box && m.kind == BoxKind::RetryInput;
    EXPECT_EQ(shown, c.refused);
    EXPECT_EQ(Journal(ek_DONE).empty() && Journal(ek_READERROR).empty(), c.refused)
        << "a refused selection starts no operation";
  }
}

TEST_F(MainWindowTest, OldVersionsReportedAtStart) {
  MakeChrom(chroms + "/old.chr", "bVersion=13");
  MakeChrom(chroms + "/new.chr", "bVersion=15");
  WriteSettings(0);
  AnswerNextMessageBox(QMessageBox::Ok);
  Start();
  ASSERT_EQ(LastMessageBoxes().size(), 1u);
  EXPECT_EQ(LastMessageBoxes()[0].text,
            QStringLiteral("Выведены хроматограммы старых версий - необходимо их переобработать"));
  EXPECT_EQ(Chrom("ListView_ChromCalc")->model()->rowCount(), 1);
}

TEST_F(MainWindowTest, FolderChoice) {
  const std::string other = home.Folder() + "Другая папка";
  std::filesystem::create_directories(other);
  MakeChrom(other + "/x.chr", "");
  MakeChrom(other + "/y.chr", "");
  MakeChrom(chroms + "/a.chr", "");
  WriteSettings(2, {}, [](SYSSTATE_ALL& r) { r.General.GeneralBook = 1; });
  Start();
  QTreeView* accuracy = Chrom("ListView_Accuracy");
  QTreeView* calc = Chrom("ListView_ChromCalc");
  ASSERT_EQ(accuracy->model()->rowCount(), 0);  // method 2 does not list it
  Select(calc, {0});

  // Cancel, an empty folder, a folder that a record cannot hold: nothing changes.
  AnswerNextFolderDialog(std::nullopt);
  form->BFolderClick();
  AnswerNextFolderDialog(QString());
  AnswerNextMessageBox(QMessageBox::Ok);
  form->BFolderClick();
  AnswerNextFolderDialog(QString::fromStdString(home.Folder() + std::string(300, 'a')));
  AnswerNextMessageBox(QMessageBox::Ok);
  form->BFolderClick();
  AnswerNextFolderDialog(QStringLiteral("/tmp/分析"));
  AnswerNextMessageBox(QMessageBox::Ok);
  form->BFolderClick();
  ASSERT_EQ(LastMessageBoxes().size(), 3u);
  EXPECT_EQ(LastMessageBoxes()[0].text, QStringLiteral("Не выбрана папка для поиска хроматограмм"));
  EXPECT_EQ(LastMessageBoxes()[0].kind, BoxKind::Warning);
  for (int i : {1, 2}) {
    EXPECT_EQ(LastMessageBoxes()[static_cast<std::size_t>(i)].text, QStringLiteral("Недопустимое имя папки"));
    EXPECT_EQ(LastMessageBoxes()[static_cast<std::size_t>(i)].kind, BoxKind::RetryInput);
  }
  EXPECT_EQ(Cp1251ToUtf8(CurrentChromState->FolderCalc), chroms);
  ASSERT_EQ(LastFolderPrompts().size(), 4u);
  EXPECT_EQ(LastFolderPrompts()[0].prompt, QStringLiteral("Выберите папку c хроматограммами для всех расчетов"));
  EXPECT_EQ(LastFolderPrompts()[0].preselected, QString::fromStdString(chroms));

  // A folder chosen with GeneralBook on and method 2: every folder field
  // takes it, the quality control tab is not listed.
  AnswerNextFolderDialog(QString::fromStdString(other));
  form->BFolderClick();
  EXPECT_EQ(calc->model()->rowCount(), 2);
  EXPECT_TRUE(calc->selectionModel()->selectedRows().isEmpty());  // the old selection is gone
  EXPECT_EQ(accuracy->model()->rowCount(), 0);
  EXPECT_EQ(Cp1251ToUtf8(CurrentChromState->FolderAccuracy), other);
  EXPECT_EQ(Cp1251ToUtf8(CurrentChromState->FolderStabGrad), other);
  EXPECT_EQ(CurrentChromState->SelCountCalc, 0);
  EXPECT_EQ(form->StatusText(), QString::fromStdString(" Папка: " + other));
  bool journalled = false;
  for (const auto& l : Journal())
    journalled = journalled ||
                 (l.kind == ek_FOLDER && l.text == "Выбрана папка c хроматограммами для всех расчетов - " + other);
  EXPECT_TRUE(journalled);
}

TEST_F(MainWindowTest, CloseSavesSelectionTabAndPlaceRestartRestoresThem) {
  for (const char* n : {"a.chr", "b.chr", "c.chr"}) MakeChrom(chroms + "/" + n, "");
  MakeChrom(chroms + "/g.chr", "bGrad=1");
  WriteSettings(0);
  Start();
  Select(Chrom("ListView_ChromCalc"), {0, 2});
  form->findChild<QTabWidget*>(QStringLiteral("PageControl_Main"))->setCurrentIndex(1);
  form->move(123, 77);
  form->resize(1000, 650);
  EXPECT_TRUE(form->close());
  form.reset();

  auto rec = std::make_unique<SYSSTATE_ALL>();
  LoadSettingsFile(*rec, home.File(kSettingsFileName));
  const SYSSTATE_CHROM& saved = rec->Chrom[CurrentChrom];
  EXPECT_EQ(saved.SelCountCalc, 2);
  EXPECT_EQ(saved.SelCalc[1], 2);
  EXPECT_EQ(saved.ActivePage, 1);
  EXPECT_EQ(saved.FormLeft[0], 123);
  EXPECT_EQ(saved.FormTop[0], 77);
  EXPECT_EQ(saved.FormWidth[0], 1000);
  EXPECT_EQ(saved.FormHeight[0], 650);
  bool exitJournalled = false;
  for (const auto& l : Journal()) exitJournalled = exitJournalled || l.kind == ek_EXIT;
  EXPECT_TRUE(exitJournalled);

  Start();
  QTreeView* calc = Chrom("ListView_ChromCalc");
  std::vector<int> rows;
  for (const QModelIndex& i : calc->selectionModel()->selectedRows()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<int>{0, 2}));
  EXPECT_EQ(form->ActiveTab(), 1);
  EXPECT_EQ(form->pos(), QPoint(123, 77));
  // The saved size, cut to the screen (never below the window's minimum).
  const QSize screen = QGuiApplication::primaryScreen()->size();
  EXPECT_EQ(form->size(), QSize(std::max(836, std::min(1000, screen.width())), std::min(650, screen.height())));
}

TEST_F(MainWindowTest, ConfigurationObjectLivesWhileTheWindowRuns) {
  // The printing program finds the main program's configuration object by
  // the process id; it exists from start-up to the close.
  const std::string object = "/dev/shm/CorvanixConfigFile" + std::to_string(getpid());
  WriteSettings(0);
  Start();
  ASSERT_NE(MainMemoryWorker(), nullptr);
  struct stat st {};
  ASSERT_EQ(stat(object.c_str(), &st), 0) << object;
  EXPECT_EQ(st.st_size, 380);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(form->close());
  form.reset();
  EXPECT_EQ(MainMemoryWorker(), nullptr);
  EXPECT_NE(stat(object.c_str(), &st), 0) << "left behind: " << object;
}

TEST_F(MainWindowTest, SettingsWriteFailureAsksBeforeClosing) {
  WriteSettings(0);
  Start();
  std::filesystem::remove(home.File(kSettingsFileName));  // the save needs the file
  AnswerNextMessageBox(QMessageBox::No);
  EXPECT_FALSE(form->close());
  ASSERT_EQ(LastMessageBoxes().size(), 1u);
  EXPECT_EQ(LastMessageBoxes()[0].text, QStringLiteral("Ошибка записи файла настроек - выйти из программы?"));
  AnswerNextMessageBox(QMessageBox::Yes);
  EXPECT_TRUE(form->close());
}

TEST_F(MainWindowTest, TabsAndColumnsFollowTheMethod) {
  struct Case {
    int method;
    bool accuracy, control, paramGas;
    const char* calcCaption;
    std::vector<bool> compHidden;
  } cases[] = {
      {0, true, true, true, "Расчет по МИ 01.11.30", {false, false, false, false, false}},
      {2, false, true, true, "Расчет по Р Газпром 5.9-2010", {false, false, false, false, false}},
      {5, true, true, true, "Расчет по МИ 268-16", {false, false, false, true, true}},
      {7, true, false, true, "Расчет по МИ ФР.1.31.2013.14306", {false, false, false, false, false}},
      {9, true, true, false, "Расчет по МИ ФР.1.31.2013.15152", {false, false, false, true, true}},
  };
  for (const auto& c : cases) {
    WriteSettings(c.method);
    Start();
    auto* tabs = form->findChild<QTabWidget*>(QStringLiteral("PageControl_Main"));
    EXPECT_EQ(tabs->isTabVisible(2), c.accuracy);
    EXPECT_EQ(tabs->isTabVisible(3), c.control);
    EXPECT_EQ(form->findChild<QTabWidget*>(QStringLiteral("PageControl_Calc"))->isTabVisible(1), c.paramGas);
    EXPECT_EQ(tabs->tabText(0), QString::fromUtf8(c.calcCaption));
    EXPECT_TRUE(form->windowTitle().endsWith(QString::fromUtf8(c.calcCaption)));
    QTreeView* comp = form->findChild<QTreeView*>(QStringLiteral("LMDListBox_Comp"));
    for (int col = 0; col < 5; ++col)
      EXPECT_EQ(comp->isColumnHidden(col), c.compHidden[static_cast<std::size_t>(col)]) << c.method << "/" << col;
    // Every line of every shown caption of every result list fits its column,
    // and the header has room for two lines.
    for (const char* name : {"LMDListBox_Comp", "LMDListBox_ParamGas", "LMDListBox_Grad", "LMDListBox_Accuracy",
                             "LMDListBox_Control", "LMDListBox_StabGrad"}) {
      QTreeView* view = form->findChild<QTreeView*>(QString::fromLatin1(name));
      ASSERT_NE(view, nullptr) << name;
      QHeaderView* header = view->header();
      const QFontMetrics fm(header->font());
      const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
      EXPECT_GE(header->minimumHeight(), 2 * fm.lineSpacing()) << name;
      for (int col = 0; col < view->model()->columnCount(); ++col) {
        if (view->isColumnHidden(col)) continue;
        for (const QString& line : view->model()->headerData(col, Qt::Horizontal).toString().split('\n'))
          EXPECT_GE(header->sectionSize(col), fm.horizontalAdvance(line) + margin)
              << c.method << " " << name << "/" << col << " \"" << line.toStdString() << "\"";
      }
    }
    form.reset();
  }
}

// The result lists' widths are counted in the width of "н" in the reference
// grid's font (not the list's own); method 2's calibration columns 5 and 6
// are 22 and 17 of them; the composition list's columns 3 and 4 cannot be
// dragged narrower than 50 pixels, the others can.
TEST_F(MainWindowTest, ResultColumnsCountInTheGridsLetterAndKeepTheirMinimums) {
  WriteSettings(2);
  Start();
  QFont big = form->Reference()->Grid()->font();
  big.setPixelSize(40);
  form->Reference()->Grid()->setFont(big);
  form->ApplySettingsLayout(false, false, kTabCalc);
  const int unit = QFontMetrics(big).horizontalAdvance(QStringLiteral("н"));
  ASSERT_GT(unit, 2 * QFontMetrics(form->ResultView(ResultList::Grad)->font()).horizontalAdvance(QStringLiteral("н")));
  QHeaderView* grad = form->ResultView(ResultList::Grad)->header();
  const int gradUnits[7] = {22, 15, 15, 15, 19, 22, 17};
  for (int c = 0; c < 7; ++c) EXPECT_EQ(grad->sectionSize(c), gradUnits[c] * unit) << c;
  QHeaderView* comp = form->ResultView(ResultList::Comp)->header();
  EXPECT_EQ(comp->sectionSize(1), 18 * unit);
  for (int c = 1; c <= 4; ++c) {
    comp->resizeSection(c, 10);
    EXPECT_EQ(comp->sectionSize(c), c >= 3 ? 50 : 10) << c;
  }
}

// A data folder shared by the laboratory's group (2775): an operator of the
// group starts the window; an account outside it is told at start what the
// automatic run says and which group it has to join (by name, with the
// command that adds it, where the system names the group and the account),
// and nothing is read or written there.
TEST_F(MainWindowTest, AccountThatCannotWriteTheDataFolderIsToldAtStart) {
  using namespace testsupport;
  if (!CanActAsOthers()) GTEST_SKIP() << "needs root to act as other accounts";
  const std::string lab = home.File("lab");
  ASSERT_TRUE(MakeLabFolder(lab));
  setenv("VESTRA_HOME", lab.c_str(), 1);
  const std::string refused = "Нет записи в папку данных программы " + lab + "/";
  // 0: started without a box; 1: started with a box; 2: refused with the
  // expected text; 3: refused otherwise.
  const auto start = [&](const Account& who, const std::string& expected) {
    return RunAs(who, 002, [&] {
      try {
        FormMain window;
        window.FormCreate();
        return LastMessageBoxes().empty() ? 0 : 1;
      } catch (const DataFolderRefused& e) {
        return e.what() == expected ? 2 : 3;
      }
    });
  };
  EXPECT_EQ(start(kOutsider, refused + ": запись в нее разрешена группе с номером " + std::to_string(kLabGroup) +
                                 ", в которую эта учетная запись не входит. Сообщите администратору"),
            2);
  EXPECT_TRUE(std::filesystem::is_empty(lab));
  // A group and an account that the system names: "users" and "nobody".
  const struct group* users = getgrnam("users");
  const struct passwd* nobody = getpwnam("nobody");
  if (users != nullptr && nobody != nullptr) {
    const Account account{nobody->pw_uid, nobody->pw_gid};
    ASSERT_EQ(chown(lab.c_str(), 0, users->gr_gid), 0);
    EXPECT_EQ(start(account, refused + ": запись в нее разрешена группе users, в которую эта учетная запись не "
                                       "входит. Администратор добавляет учетную запись в группу командой "
                                       "\"adduser nobody users\"; после этого нужно заново войти в систему"),
              2);
    ASSERT_EQ(chown(lab.c_str(), 0, kLabGroup), 0);
    ASSERT_EQ(chmod(lab.c_str(), 02775), 0);
  }
  EXPECT_EQ(start(kOperatorA, ""), 0);
  EXPECT_TRUE(std::filesystem::is_directory(lab + "/Journals_Vestra"));
}

// A data folder that /etc/fstab names as a disk's mount point, with no disk
// mounted on it: the empty folder beneath is refused at start for every
// account, the group's members too, with the automatic run's text and no
// word of the group, and nothing is written there. Each start runs in a
// mount namespace whose /etc/fstab names the folder.
TEST_F(MainWindowTest, DataFolderOfADiskNotMountedIsRefusedAtStart) {
  using namespace testsupport;
  if (!CanActAsOthers()) GTEST_SKIP() << "needs root to act as other accounts";
  if (std::system("unshare -m --propagation private true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no mount namespace (unshare -m)";
  const std::string lab = home.File("lab");
  ASSERT_TRUE(MakeLabFolder(lab));
  const std::string fstab = home.File("fstab");
  std::ofstream(fstab) << "UUID=0f1e2d3c " << lab << " ext4 defaults 0 2\n";
  setenv("VESTRA_HOME", lab.c_str(), 1);
  const std::string refused = "Диск папки данных программы " + lab + "/ не смонтирован";
  // 2: refused with the expected text; 3: refused otherwise; 0 or 1:
  // started (1 with a box); 124: no namespace with that fstab.
  const auto start = [&](const Account& who) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount(fstab.c_str(), "/etc/fstab", nullptr, MS_BIND, nullptr) != 0)
        _exit(124);
      if (!BecomeAccount(who, 002)) _exit(125);
      try {
        FormMain window;
        window.FormCreate();
        _exit(LastMessageBoxes().empty() ? 0 : 1);
      } catch (const DataFolderRefused& e) {
        _exit(e.what() == refused ? 2 : 3);
      }
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(start(kOutsider), 2);
  EXPECT_EQ(start(kOperatorA), 2);
  EXPECT_EQ(start(kRoot), 2);
  EXPECT_TRUE(std::filesystem::is_empty(lab));
}

// A data folder the account writes, with a settings file of another account
// that it can read but not write: said at start, not only at exit when what
// was changed since is lost. Its own file is written without a word.
TEST_F(MainWindowTest, SettingsFileThisAccountCannotWriteIsToldAtStart) {
  using namespace testsupport;
  if (!CanActAsOthers()) GTEST_SKIP() << "needs root to act as other accounts";
  const std::string lab = home.File("lab");
  ASSERT_TRUE(MakeLabFolder(lab));
  setenv("VESTRA_HOME", lab.c_str(), 1);
  const std::string settings = lab + "/" + kSettingsFileName;
  const std::string expected = "Нет записи в файл настроек " + settings +
                               " (владелец файла - root): изменения настроек не будут сохранены. Сообщите "
                               "администратору: файл должен быть доступен этой учетной записи на запись";
  // The boxes at start, joined by "|".
  const auto boxes = [&](const Account& who) {
    int pipefd[2];
    EXPECT_EQ(pipe(pipefd), 0);
    RunAs(who, 002, [&] {
      AnswerNextMessageBox(QMessageBox::Ok);
      FormMain window;
      window.FormCreate();
      std::string all;
      for (const ShownMessageBox& b : LastMessageBoxes()) all += (all.empty() ? "" : "|") + b.text.toStdString();
      return write(pipefd[1], all.data(), all.size()) == static_cast<ssize_t>(all.size()) ? 0 : 1;
    });
    close(pipefd[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    close(pipefd[0]);
    return out;
  };
  auto rec = std::make_unique<SYSSTATE_ALL>();
  LoadSettingsFile(*rec, settings);
  ASSERT_EQ(chmod(settings.c_str(), 0644), 0);
  EXPECT_EQ(boxes(kOperatorA), expected);
  ASSERT_EQ(chown(settings.c_str(), kOperatorA.uid, kLabGroup), 0);
  EXPECT_EQ(boxes(kOperatorA), "");
}

// The data system's folder as it makes it under the umask 022 (2755, its
// own account) with files the group may write: an operator of the group sees
// them listed, and F9 names the folder, where the write-back's undo record
// cannot be made, rather than the file.
TEST_F(MainWindowTest, FolderTheGroupCannotWriteIsNamedOnCalculate) {
  using namespace testsupport;
  if (!CanActAsOthers()) GTEST_SKIP() << "needs root to act as other accounts";
  ASSERT_TRUE(MakeLabFolder(home.Folder()));
  MakeChrom(chroms + "/a.chr", "");
  MakeChrom(chroms + "/b.chr", "");
  WriteSettings(0);
  for (const char* name : {"/a.chr", "/b.chr"}) {
    const std::string f = chroms + name;
    ASSERT_EQ(::chown(f.c_str(), kOperatorA.uid, kOperatorA.gid), 0);
    ASSERT_EQ(::chmod(f.c_str(), 0664), 0);
  }
  ASSERT_EQ(::chown(chroms.c_str(), kOperatorA.uid, kOperatorA.gid), 0);
  ASSERT_EQ(::chmod(chroms.c_str(), 02755), 0);
  const std::string box = "Нет доступа на запись к папке хроматограмм " + chroms;
  // 0: the box named the folder; 1: not both files listed; 2: no such box.
  const int said = RunAs(kOperatorB, 022, [&] {
    Start();
    QTreeView* list = Chrom("ListView_ChromCalc");
    if (list->model()->rowCount() != 2) return 1;
    Select(list, {0, 1});
    LastMessageBoxes().clear();
    AnswerNextMessageBox(QMessageBox::Ok);
    form->BCalcClick();
    for (const auto& m : LastMessageBoxes())
      if (m.text.toStdString() == box) return 0;
    return 2;
  });
  EXPECT_EQ(said, 0);
}

namespace {
std::vector<SystemPrinter> NoPrinter() { return {}; }
std::vector<SystemPrinter> OnePrinter() { return {{"lab", true, "iso_a4_210x297mm", 3, "one-sided", 1}}; }
}  // namespace

TEST_F(MainWindowTest, CommandsOfTheReferenceTabAndWithoutPrinter) {
  MakeChrom(chroms + "/a.chr", "");
  WriteSettings(0);
  // The printing system decides whether printing and its set-up are offered.
  const struct {
    SystemPrinterSource printers;
    bool printer;
  } cases[] = {{&NoPrinter, false}, {&OnePrinter, true}};
  for (const auto& c : cases) {
    SetSystemPrinterSource(c.printers);
    Start();
    // A chromatogram tab without a result: no report commands.
    for (const char* name : {"BPreView", "M2FilePreView", "BSaveAs", "M2FileSaveAs", "BPrint", "M2FilePrint"})
      EXPECT_FALSE(Action(name)->isEnabled()) << name;
    EXPECT_EQ(Action("M2FileSetPrint")->isEnabled(), false);
    EXPECT_TRUE(Action("BFolder")->isEnabled());
    auto* tabs = form->findChild<QTabWidget*>(QStringLiteral("PageControl_Main"));
    tabs->setCurrentIndex(5);
    EXPECT_FALSE(Action("BFolder")->isEnabled());
    EXPECT_FALSE(Action("M2FileFolder")->isEnabled());
    EXPECT_FALSE(Action("BCalc")->isEnabled());
    EXPECT_EQ(form->StatusText(), QString());
    EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral(" - Справочные данные")));
    // Preview and save need no printer; printing and its set-up do.
    for (const char* name : {"BPreView", "M2FilePreView", "BSaveAs", "M2FileSaveAs"})
      EXPECT_TRUE(Action(name)->isEnabled()) << name;
    for (const char* name : {"BPrint", "M2FilePrint", "M2FileSetPrint"})
      EXPECT_EQ(Action(name)->isEnabled(), c.printer) << name << " printer " << c.printer;
    tabs->setCurrentIndex(0);
    EXPECT_TRUE(Action("BFolder")->isEnabled());
    EXPECT_FALSE(Action("BPreView")->isEnabled());
    form.reset();
  }
  SetSystemPrinterSource(nullptr);
}

TEST(ResultDrawing, FlaggedCellRedItalicAlsoWhenSelected) {
  ResultListModel model(ResultList::Comp);
  model.SetMethod(0);
  model.Add(W(" Метан; 93,1; \xC2\xB1" "0,4; 0,021; 9,8"));
  model.Add(W(" Этан; 3,1; \xC2\xB1" "0,3; 0,64; 9,8"));
  std::memset(ResultFlags, 0, sizeof ResultFlags);
  ResultFlags[bFlagCompConc][0] = 1;
  EXPECT_EQ(model.data(model.index(0, 2), Qt::DisplayRole).toString(), QString::fromUtf8(" ±0,4"));

  ResultDelegate delegate;
  const auto render = [&](int row, int col, bool selected, QColor& dominant) {
    QImage image(160, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QStyleOptionViewItem opt;
    opt.rect = QRect(0, 0, 160, 20);
    opt.font = QFont(QStringLiteral("Liberation Sans"), 11);
    opt.palette = QApplication::palette();
    opt.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    delegate.paint(&p, opt, model.index(row, col));
    p.end();
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++red;
      }
    dominant = image.pixelColor(150, 2);
    return red;
  };
  QColor background;
  EXPECT_GT(render(0, 1, true, background), 5);   // flagged, selected: red text
  EXPECT_EQ(background, QApplication::palette().color(QPalette::Highlight));
  EXPECT_GT(render(0, 1, false, background), 5);  // flagged, not selected
  EXPECT_EQ(render(0, 0, true, background), 0);   // the name is not marked
  EXPECT_EQ(render(1, 1, true, background), 0);   // the next item's flag is clear
  model.Add("");
  EXPECT_EQ(render(2, 0, false, background), 0);  // an empty item draws its background only
  std::memset(ResultFlags, 0, sizeof ResultFlags);
}

TEST(ResultDrawing, ItemTextSplitsIntoColumns) {
  EXPECT_EQ(SplitResultItem(" a; b; c", 3), (std::vector<std::string>{" a", " b", " c"}));
  EXPECT_EQ(SplitResultItem(" a; b; c; d", 3), (std::vector<std::string>{" a", " b", " c"}));
  EXPECT_EQ(SplitResultItem(" a", 3), (std::vector<std::string>{" a", "", ""}));
  EXPECT_EQ(SplitResultItem("", 2), (std::vector<std::string>{"", ""}));
}

TEST(ExceptionInHandler, ShownAndTheApplicationGoesOn) {
  class Thrower : public QObject {
   public:
    bool event(QEvent* e) override {
      if (e->type() == QEvent::User) throw std::runtime_error("Сбой обработчика");
      return QObject::event(e);
    }
  } thrower;
  LastMessageBoxes().clear();
  AnswerNextMessageBox(QMessageBox::Ok);
  QEvent ev(QEvent::User);
  QApplication::sendEvent(&thrower, &ev);
  ASSERT_EQ(LastMessageBoxes().size(), 1u);
  EXPECT_EQ(LastMessageBoxes()[0].kind, BoxKind::Error);
  EXPECT_EQ(LastMessageBoxes()[0].text, QStringLiteral("Сбой обработчика"));
}
