// The main window's other commands as the operator uses them: the report
// commands and their save dialog, the refresh, the keys, the login before
// protected commands and the library check.
#include <gtest/gtest.h>

#include <QAction>
#include <QCryptographicHash>
#include <QFile>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QShortcut>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "desktop/folderdialog.h"
#include "desktop/messagebox.h"
#include "engine/shellglobals.h"
#include "shell/core/journal.h"
#include "shell/core/printhandover.h"
#include "shell/core/settings.h"
#include "shell/core/shellstate.h"
#include "shell/core/windowtexts.h"
#include "shell/core/staff.h"
#include "shell/window/logindialog.h"
#include "shell/window/mainwindow.h"
#include "shell/window/reportsavedialog.h"
#include "shell/window/smalldialogs.h"
#include "shell/window/mixturepreview.h"
#include "shell/core/journalviewer.h"
#include <QPlainTextEdit>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <sys/wait.h>
#include "support/tempfolder.h"
#include "window/windowfixture.h"
#include "tools/chromsim/chromdesc.h"

using namespace vestra;

namespace {
// A raise request as the main window sends it; true when the viewer answered.
bool AskViewerToRaiseForTest(int chrom) { return AskJournalViewerToRaise(chrom, 1000); }
}  // namespace

namespace {

using windowtest::MakeChrom;

class CommandsTest : public windowtest::WindowTest {
 protected:
  QTreeView* Chrom(const char* name) { return form->findChild<QTreeView*>(QString::fromLatin1(name)); }
  QTabWidget* Pages() { return form->findChild<QTabWidget*>(QStringLiteral("PageControl_Main")); }
  bool SawBox(const QString& text) {
    for (const auto& b : LastMessageBoxes())
      if (b.text == text) return true;
    return false;
  }
};

}  // namespace

TEST_F(CommandsTest, SaveNamesFormatsAndLengthLimit) {
  WriteSettings(1);
  Start();
  Pages()->setCurrentIndex(kTabLibData);
  const std::string dotted = home.Folder() + "v1.2";
  std::filesystem::create_directories(dotted);
  // An older export of the same name stays until the printing program replaces it.
  WriteBytes(dotted + "/rep.pdf", {'o', 'l', 'd'});
  struct Case {
    std::string chosen;
    int format;
    std::string saved;  // empty: refused
    const char* message;
  } cases[] = {
      {dotted + "/rep.txt", 1, dotted + "/rep.pdf", nullptr},
      {dotted + "/rep", 3, dotted + "/rep.rtf", nullptr},
      {dotted + "/отчет.x.y", 6, dotted + "/отчет.x.xls", nullptr},
      {"/" + std::string(250, 'a'), 1, "/" + std::string(250, 'a') + ".pdf", nullptr},   // 255
      {"/" + std::string(254, 'a'), 1, "/" + std::string(254, 'a') + ".pdf", nullptr},   // 259
      {"/" + std::string(255, 'a'), 1, "", "Слишком длинное имя файла"},                 // 260
      {dotted + "/日本", 1, "", "Неправильное имя файла"},
  };
  std::string lastSaved;
  int journalled = 0;
  for (const auto& c : cases) {
    LastMessageBoxes().clear();
    AnswerNextReportSave(ReportSaveChoice{QString::fromStdString(c.chosen), c.format});
    AnswerNextMessageBox(QMessageBox::Ok);
    form->BSaveAsClick();
    EXPECT_EQ(CurrentChromState->SaveFormat, c.format) << c.chosen;
    const std::string now = Cp1251ToUtf8(FieldText(CurrentChromState->SaveFileName, 260));
    if (c.saved.empty()) {
      EXPECT_TRUE(SawBox(QString::fromUtf8(c.message))) << c.chosen;
      EXPECT_EQ(LastMessageBoxes().front().kind, BoxKind::RetryInput);
      EXPECT_EQ(now, lastSaved);  // nothing saved
    } else {
      EXPECT_EQ(now, c.saved);
      lastSaved = now;
      // The hand-over was tried: the printing program is missing here, and
      // the failure follows the name in the journal.
      journalled += 2;
      EXPECT_FALSE(LastMessageBoxes().empty());
    }
    const auto saves = Journal(ek_SAVE);
    ASSERT_EQ(static_cast<int>(saves.size()), journalled) << c.chosen;
    if (journalled > 0) {
      EXPECT_EQ(saves[saves.size() - 2].text, lastSaved);
      EXPECT_EQ(saves.back().text, "Не найдена программа печати - CorvanixPrintVestra");
    }
  }
  EXPECT_EQ(ReadBytes(dotted + "/rep.pdf"), (std::vector<unsigned char>{'o', 'l', 'd'}));
  // Cancel changes nothing.
  AnswerNextReportSave(std::nullopt);
  form->BSaveAsClick();
  EXPECT_EQ(Cp1251ToUtf8(FieldText(CurrentChromState->SaveFileName, 260)), lastSaved);
  EXPECT_EQ(static_cast<int>(Journal(ek_SAVE).size()), journalled);
}

// The save dialog starts in the folder of the last save only while the
// report saved there is: a save that wrote nothing (here into a name that is
// a folder, which no account can write, with the printing program away) or
// whose folder was removed starts at the instrument's report folder.
TEST_F(CommandsTest, SaveStartsOnlyWhereTheLastReportWasWritten) {
  WriteSettings(1);
  Start();
  Pages()->setCurrentIndex(kTabLibData);
  const std::string reports = home.Folder() + "Reports_Vestra/Report1";
  const std::string usb = home.Folder() + "флешка";
  std::filesystem::create_directories(reports);
  std::filesystem::create_directories(usb + "/refused.pdf");  // a folder in the way of the file
  WriteBytes(usb + "/written.pdf", {'%', 'P', 'D', 'F'});
  struct Case {
    const char* what;
    std::string saved;   // the name the last save was given
    bool removeFolder;   // its folder removed after the save
    std::string starts;  // where the next dialog opens
  } cases[] = {
      {"written", usb + "/written.pdf", false, usb},
      {"refused", usb + "/refused.pdf", false, reports},
      {"folder removed", usb + "/written.pdf", true, reports},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnswerNextReportSave(ReportSaveChoice{QString::fromStdString(c.saved), 1});
    AnswerNextMessageBox(QMessageBox::Ok);  // the printing program is away
    form->BSaveAsClick();
    ASSERT_EQ(Cp1251ToUtf8(FieldText(CurrentChromState->SaveFileName, 260)), c.saved);
    if (c.removeFolder) std::filesystem::remove_all(usb);
    LastReportSaveFolders().clear();
    AnswerNextReportSave(std::nullopt);
    form->BSaveAsClick();
    ASSERT_EQ(LastReportSaveFolders().size(), 1u);
    EXPECT_EQ(LastReportSaveFolders().front().toStdString(), c.starts);
  }
  ForgetMessageBoxAnswers();
}

// The save dialog opens where a report was last written, by either program
// (the printing program records each report it writes in the data folder),
// while that report is there: a save that then failed (the printing program
// is away here) moves nothing, even when a file of its name is there from
// before; the name it was given is proposed again.
TEST_F(CommandsTest, SaveStartsWhereEitherProgramLastWroteAReport) {
  WriteSettings(1);
  Start();
  Pages()->setCurrentIndex(kTabLibData);
  const std::string reports = home.Folder() + "Reports_Vestra/Report1";
  const std::string usb = home.Folder() + "usb/A";
  const std::string old = home.Folder() + "старые";
  std::filesystem::create_directories(reports);
  std::filesystem::create_directories(usb);
  std::filesystem::create_directories(old);
  WriteBytes(old + "/m3.pdf", {'%', 'P', 'D', 'F'});
  struct Case {
    const char* what;
    std::string saved;      // this save's name: it fails
    bool removeWritten;     // the report written last removed after it
    std::string starts;     // where the next dialog opens
  } cases[] = {
      {"a failed save", home.Folder() + "ro/m2.pdf", false, usb},
      {"a failed save over an older file of its name", old + "/m3.pdf", false, usb},
      {"the report written last removed", old + "/m3.pdf", true, reports},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The printing program wrote usb/A/m1.pdf last.
    WriteBytes(usb + "/m1.pdf", {'%', 'P', 'D', 'F'});
    {
      std::ofstream record(home.File("lastreportvestra.dat"), std::ios::binary | std::ios::trunc);
      record << usb << "/m1.pdf\n";
    }
    AnswerNextReportSave(ReportSaveChoice{QString::fromStdString(c.saved), 1});
    AnswerNextMessageBox(QMessageBox::Ok);  // the printing program is away
    form->BSaveAsClick();
    ASSERT_EQ(Cp1251ToUtf8(FieldText(CurrentChromState->SaveFileName, 260)), c.saved);
    if (c.removeWritten) std::filesystem::remove(usb + "/m1.pdf");
    LastReportSaveFolders().clear();
    AnswerNextReportSave(std::nullopt);
    form->BSaveAsClick();
    ASSERT_EQ(LastReportSaveFolders().size(), 1u);
    EXPECT_EQ(LastReportSaveFolders().front().toStdString(), c.starts);
  }
  ForgetMessageBoxAnswers();
}

// A save waits for the printing program: one that could not write the file
// (it said so in its own box) is journalled as a failure with no second box;
// one that crashed is said in a box and journalled; a written one stands
// alone in the journal.
TEST_F(CommandsTest, SaveOutcomeJournalled) {
#ifdef VESTRA_FAKE_PRINT_PROGRAM
  std::filesystem::create_symlink(VESTRA_FAKE_PRINT_PROGRAM, home.File("CorvanixPrintVestra"));
  TempFolder dump;
  ::setenv("VESTRA_FAKE_DUMP", dump.Folder().c_str(), 1);
  WriteSettings(1);
  Start();
  Pages()->setCurrentIndex(kTabLibData);
  const std::string file = home.Folder() + "rep.pdf";
  struct Case {
    const char* mode;
    std::vector<std::string> journal;
    std::vector<QString> boxes;
  } cases[] = {
      {"fail", {file, "Ошибка записи файла " + file}, {}},
      {"crash", {file, "Программа печати завершилась аварийно (сигнал 6)"}, {"Программа печати завершилась аварийно (сигнал 6)"}},
      {"ack", {file}, {}},
  };
  std::size_t before = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ::setenv("VESTRA_FAKE_PRINT", c.mode, 1);
    LastMessageBoxes().clear();
    AnswerNextReportSave(ReportSaveChoice{QString::fromStdString(file), 1});
    AnswerNextMessageBox(QMessageBox::Ok);
    form->BSaveAsClick();
    std::vector<std::string> journal;
    const auto saves = Journal(ek_SAVE);
    for (std::size_t i = before; i < saves.size(); ++i) journal.push_back(saves[i].text);
    before = saves.size();
    EXPECT_EQ(journal, c.journal);
    std::vector<QString> boxes;
    for (const auto& b : LastMessageBoxes()) boxes.push_back(b.text);
    EXPECT_EQ(boxes, c.boxes);
    // The printing program has ended: the next save is not refused as busy.
    TMemoryWorker* w = MainMemoryWorker();
    ASSERT_NE(w, nullptr);
    w->ReadConfig();
    EXPECT_EQ(w->Config.ProtocolReady, 0);
  }
  ::unsetenv("VESTRA_FAKE_DUMP");
  ::unsetenv("VESTRA_FAKE_PRINT");
#else
  GTEST_SKIP() << "the fake printing program is not built";
#endif
}

TEST_F(CommandsTest, PrintJournalledExceptReferenceDataPreviewNever) {
  WriteSettings(3, [](SYSSTATE_ALL& r) { r.Chrom[0].PrintPasport = 1; });
  Start();
  struct Case {
    int tab;
    TReportKind kind;
    bool journalled;
  } cases[] = {{kTabLibData, TReportKind::rk_LIBRARY, false},
               {kTabCalc, TReportKind::rk_CALC_PASPORT, true},
               {kTabControl, TReportKind::rk_FIRSTGRAD, true}};
  std::size_t printed = 0;
  for (const auto& c : cases) {
    Pages()->setCurrentIndex(c.tab);
    if (Pages()->currentIndex() != c.tab) continue;  // a tab the method hides
    EXPECT_EQ(form->ActiveReportKind(), c.kind);
    AnswerNextMessageBox(QMessageBox::Ok);  // the printing program is missing here
    form->BPreViewClick();
    EXPECT_EQ(Journal(ek_PRINT).size(), printed);
    AnswerNextMessageBox(QMessageBox::Ok);
    form->BPrintClick();
    if (c.journalled) ++printed;
    ASSERT_EQ(Journal(ek_PRINT).size(), printed) << c.tab;
    if (c.journalled) {
      EXPECT_EQ(Journal(ek_PRINT).back().text, "Печать отчета");
    }
  }
  EXPECT_EQ(printed, 2u);
}

TEST_F(CommandsTest, F9TakenButIdleWhileCalculationDisabledRefreshClearsSelections) {
  for (int i = 0; i < 3; ++i) MakeChrom(chroms + "/a" + std::to_string(i) + ".chr");
  WriteSettings(1);
  Start();
  QTreeView* list = Chrom("ListView_ChromCalc");
  ASSERT_EQ(list->model()->rowCount(), 3);
  auto* f9 = form->findChild<QShortcut*>(QStringLiteral("ShortCut_F9"));
  ASSERT_NE(f9, nullptr);
  EXPECT_EQ(f9->key(), QKeySequence(Qt::Key_F9));
  EXPECT_TRUE(form->findChild<QAction*>(QStringLiteral("BCalc"))->shortcut().isEmpty());
  list->selectionModel()->clearSelection();
  ASSERT_FALSE(form->findChild<QAction*>(QStringLiteral("BCalc"))->isEnabled());
  emit f9->activated();
  EXPECT_TRUE(Journal(ek_DONE).empty());

  // Every tab's saved selection is cleared and listed again with nothing selected.
  list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  CurrentChromState->SelCountCalc = 2;
  CurrentChromState->SelCountGrad = 1;
  CurrentChromState->SelCountStabGrad = 1;
  form->BReviewClick();
  EXPECT_EQ(CurrentChromState->SelCountCalc, 0);
  EXPECT_EQ(CurrentChromState->SelCountGrad, 0);
  EXPECT_EQ(CurrentChromState->SelCountStabGrad, 0);
  EXPECT_EQ(list->model()->rowCount(), 3);
  for (int t = 0; t < kChromTabCount; ++t)
    EXPECT_TRUE(form->ChromView(t)->selectionModel()->selectedRows().isEmpty()) << t;
  for (const auto& [name, key] : {std::pair{"ShortCut_AltEnter", QKeySequence(Qt::ALT | Qt::Key_Return)},
                                  std::pair{"ShortCut_CtrlJ", QKeySequence(Qt::CTRL | Qt::Key_J)}}) {
    auto* s = form->findChild<QShortcut*>(QString::fromLatin1(name));
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->key(), key) << name;
  }
  // Menu shortcuts.
  const struct {
    const char* action;
    QKeySequence key;
  } keys[] = {{"M2FileFolder", QKeySequence(Qt::CTRL | Qt::Key_O)}, {"M2FileSaveAs", QKeySequence(Qt::CTRL | Qt::Key_S)},
              {"M2FileReView", QKeySequence(Qt::CTRL | Qt::Key_V)}, {"M2FilePreView", QKeySequence(Qt::CTRL | Qt::Key_R)},
              {"M2FilePrint", QKeySequence(Qt::CTRL | Qt::Key_P)},  {"M2Help", QKeySequence(Qt::Key_F1)}};
  for (const auto& k : keys)
    EXPECT_EQ(form->findChild<QAction*>(QString::fromLatin1(k.action))->shortcut(), k.key) << k.action;
}

TEST_F(CommandsTest, LoginBeforeFolderChoiceWrongThenRight) {
  STAFF_LIST staff = EmptyStaffList();
  AddStaffMember(staff, W("Иванов"), "one");
  AddStaffMember(staff, W("Петров"), "two");
  ASSERT_TRUE(WriteStaffFile(home.File(kStaffFileName), staff));
  WriteSettings(1, [](SYSSTATE_ALL& r) { r.General.Protect = 1; });
  Start();
  EXPECT_EQ(CurrentOperator, -1);
  const int asked = LoginDialogsAsked();
  AnswerNextLogin(LoginAnswer{0, QStringLiteral("two")});
  form->BFolderClick();
  EXPECT_EQ(LoginDialogsAsked(), asked + 1);
  EXPECT_TRUE(LastFolderPrompts().empty());
  EXPECT_TRUE(Journal(ek_OPERATOR).empty());
  AnswerNextLogin(std::nullopt);  // cancel
  form->BPropertyClick();
  EXPECT_EQ(CurrentOperator, -1);
  AnswerNextLogin(LoginAnswer{1, QStringLiteral("two")});
  AnswerNextFolderDialog(std::nullopt);
  form->BFolderClick();
  EXPECT_EQ(CurrentOperator, 1);
  EXPECT_EQ(LastFolderPrompts().size(), 1u);
  const auto lines = Journal(ek_OPERATOR);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "Оператор - Петров, допуск - инженер");
  for (const auto& l : Journal(ek_OPERATOR)) EXPECT_EQ(l.text.find("two"), std::string::npos);
  // Logged in: no further login in this run.
  AnswerNextFolderDialog(std::nullopt);
  form->BFolderClick();
  // The settings dialog opens without a further login; it is cancelled.
  const windowtest::RejectNextDialog settingsDialog;
  form->BPropertyClick();
  EXPECT_TRUE(settingsDialog.shown());
  EXPECT_EQ(LoginDialogsAsked(), asked + 3);
}

TEST_F(CommandsTest, ProtectionWithEmptyListAsksNobodyAndLoginDialogMasks) {
  WriteSettings(1, [](SYSSTATE_ALL& r) { r.General.Protect = 1; });
  Start();
  const int asked = LoginDialogsAsked();
  AnswerNextFolderDialog(std::nullopt);
  form->BFolderClick();
  EXPECT_EQ(LoginDialogsAsked(), asked);
  EXPECT_EQ(LastFolderPrompts().size(), 1u);
  // A new staff file masks the password; the dialog follows its check box.
  AddStaffMember(StaffList, W("Иванов"), "one");
  LoginDialog dialog(form.get());
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Защита программы"));
  EXPECT_EQ(dialog.NameBox()->count(), 1);
  EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
  dialog.HideBox()->setChecked(false);
  EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(dialog.PasswordEdit()->maxLength(), 14);
  dialog.PasswordEdit()->setText(QStringLiteral("one"));
  dialog.Accept();
  EXPECT_EQ(CurrentOperator, 0);
  EXPECT_EQ(StaffList.hideInput, 0);
}

TEST(LibraryCheck, EmptyFileHashAndMissingLibraryFailOnlyItsRow) {
  TempFolder dir;
  const auto files = LibraryFileList();
  ASSERT_EQ(files.size(), 10u);
  EXPECT_EQ(files[5], "libVestraCalc268_16.so");
  // Every library present except the fourth; the first is empty, the second spans blocks.
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i == 3) continue;
    std::vector<unsigned char> bytes;
    if (i == 1) bytes.assign(2500, 'a');
    WriteBytes(dir.File(files[i]), bytes);
  }
  LibraryCheckDialog check(dir.Folder());
  QTreeWidget* list = check.List();
  ASSERT_EQ(list->topLevelItemCount(), 10);
  EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral(" libVestraCalc30.so"));
  EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
  // md5 of 2500 'a' characters (python3 hashlib).
  EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("02cc5d5de2e53b5ed3f09a965bd77700"));
  EXPECT_EQ(list->topLevelItem(3)->text(1), QStringLiteral("Ошибка открытия файла"));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(list->topLevelItem(i)->data(0, Qt::UserRole).toBool(), i != 3) << i;
    if (i != 3) {
      EXPECT_EQ(list->topLevelItem(i)->text(1).size(), 32) << i;
    }
  }
  EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// The library check from the menu, with a program folder (VESTRA_HOME) that
// holds data only: the ten libraries are read beside the running program.
TEST_F(CommandsTest, LibraryCheckReadsTheLibrariesBesideTheProgram) {
  ProgramFilesFolder.clear();
  WriteSettings(1);
  Start();
  std::vector<std::pair<QString, QString>> rows;
  const windowtest::OnNextModal readRows([&rows](QWidget* modal) {
    if (auto* check = dynamic_cast<LibraryCheckDialog*>(modal)) {
      for (int i = 0; i < check->List()->topLevelItemCount(); ++i)
        rows.emplace_back(check->List()->topLevelItem(i)->text(0), check->List()->topLevelItem(i)->text(1));
      check->accept();
    }
  });
  form->MTestClick();
  const auto files = LibraryFileList();
  ASSERT_EQ(rows.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    QFile lib(QString::fromStdString(std::string(VESTRA_BINARY_DIR) + "/bin/" + files[i]));
    ASSERT_TRUE(lib.open(QIODevice::ReadOnly)) << files[i];
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(lib.readAll(), QCryptographicHash::Md5).toHex());
    EXPECT_EQ(rows[i].second, md5) << files[i];
  }
}

TEST(MixturePreviewPanel, ShowsThePassportReadOnlyAndCutsLongTexts) {
  MixturePreview panel;
  panel.SetPassport(QString(80, QChar(u'г')), 12, QStringLiteral("% мол."), QString(600, QChar(u'к')));
  EXPECT_EQ(panel.NameEdit()->text().size(), 70);
  EXPECT_EQ(panel.CountEdit()->text(), QStringLiteral("12"));
  EXPECT_EQ(panel.UnitEdit()->text(), QStringLiteral("% мол."));
  EXPECT_EQ(panel.CommentEdit()->toPlainText().size(), 500);
  for (QLineEdit* e : {panel.NameEdit(), panel.CountEdit(), panel.UnitEdit()}) EXPECT_TRUE(e->isReadOnly());
  EXPECT_TRUE(panel.CommentEdit()->isReadOnly());
  panel.Clear();
  EXPECT_TRUE(panel.NameEdit()->text().isEmpty());
  EXPECT_TRUE(panel.CommentEdit()->toPlainText().isEmpty());
}

TEST(JournalViewerArguments, InstrumentAndTitle) {
  const char* ok[] = {"v", "3", "/M"};
  const char* bare[] = {"v", "0"};
  const char* bad1[] = {"v", "8", "/M"};
  const char* bad2[] = {"v", "x", "/M"};
  const char* bad3[] = {"v", "1", "/X"};
  EXPECT_EQ(JournalViewerInstrument(3, ok), 3);
  EXPECT_EQ(JournalViewerInstrument(2, bare), 0);
  EXPECT_EQ(JournalViewerInstrument(3, bad1), -1);
  EXPECT_EQ(JournalViewerInstrument(3, bad2), -1);
  EXPECT_EQ(JournalViewerInstrument(3, bad3), -1);
  EXPECT_EQ(JournalViewerTitle(0), "Журнал CorvanixVestra - прибор 1");
}

TEST_F(CommandsTest, JournalCommandStartsRaisesAndReplacesTheViewer) {
  const std::string viewer = std::string(VESTRA_BINARY_DIR) + "/bin/CorvanixJournalGas";
  if (!std::filesystem::exists(viewer)) GTEST_SKIP() << "no viewer program built";
  std::filesystem::create_symlink(viewer, home.File("CorvanixJournalGas"));
  WriteSettings(1);
  Start();
  const int chrom = CurrentChrom;
  form->MJournalClick();
  ASSERT_TRUE(form->JournalViewerRunning());
  const qint64 first = form->JournalViewer()->processId();
  // The viewer answers raise requests once it listens.
  bool answered = false;
  for (int i = 0; i < 50 && !answered; ++i) {
    answered = AskViewerToRaiseForTest(chrom);
    if (!answered) QThread::msleep(100);
  }
  ASSERT_TRUE(answered);
  form->MJournalClick();  // same instrument: raised, not started again
  EXPECT_EQ(form->JournalViewer()->processId(), first);
  EXPECT_TRUE(form->JournalViewerRunning());
  CurrentChrom = (chrom + 1) % 8;  // another instrument: the old viewer ends, a new one starts
  QProcess* old = form->JournalViewer();
  (void)old;
  form->MJournalClick();
  ASSERT_TRUE(form->JournalViewerRunning());
  EXPECT_NE(form->JournalViewer()->processId(), first);
  EXPECT_NE(::kill(static_cast<pid_t>(first), 0), 0);
  const qint64 second = form->JournalViewer()->processId();
  CurrentChrom = chrom;
  form->close();  // the close ends the viewer it started
  EXPECT_NE(::kill(static_cast<pid_t>(second), 0), 0);
}
