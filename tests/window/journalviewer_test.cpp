// The journal viewer's window: an event text longer than its column reads
// whole (it wraps within the column, its row grows), and a raise request
// (what Ctrl+J in the main window sends to an open viewer) reads the journal
// again before the window comes to the front. The viewer opens with the
// newest event in view, Esc closes it, and it says nothing on the error
// output in normal use. A data folder that is away (missing, not a folder,
// the mount point of a disk not mounted) is said in the other programs'
// words, not shown as an empty journal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QHeaderView>
#include <QListWidget>
#include <QTextLayout>
#include <QTreeWidget>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "common/cp1251.h"
#include "desktop/messagebox.h"
#include "engine/shellglobals.h"
#include "shell/core/journal.h"
#include "shell/core/journalviewer.h"
#include "shell/core/shellstate.h"
#include "shell/journalviewer/journalwindow.h"
#include "support/tempfolder.h"
#include "support/stderrcapture.h"
#include "support/tornjournal.h"

namespace vestra {
namespace {

// A program folder of its own whose journal the test writes with the
// program's own writer, and a private runtime folder for the viewer's socket
// (so that no other viewer of the machine answers).
class JournalViewerWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    savedExe_ = ExeFolder;
    ExeFolder = home_.Folder();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    savedRuntime_ = runtime != nullptr ? std::optional<std::string>(runtime) : std::nullopt;
    setenv("XDG_RUNTIME_DIR", runtime_.Folder().c_str(), 1);
    ChromLog = TChromLogMaker{};
    ChromLog.VestraMode = true;
    ResetEventSlots();
    GeneralState = &general_;
    CurrentChrom = 0;
  }
  void TearDown() override {
    ExeFolder = savedExe_;
    if (savedRuntime_) setenv("XDG_RUNTIME_DIR", savedRuntime_->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    GeneralState = nullptr;
  }
  static void Log(const std::string& text) { LogEvent(0, ek_DONE, Utf8ToCp1251(text)); }
  std::string DayFolder() const { return home_.Folder() + "Journals_Vestra/Journal1/"; }
  static QString TextOfRow(const JournalWindow& w, int row) {
    const QTreeWidgetItem* item = w.Events()->topLevelItem(row);
    return item != nullptr ? item->text(2) : QString();
  }

  TempFolder home_, runtime_;
  std::string savedExe_;
  std::optional<std::string> savedRuntime_;
  SYSSTATE_GENERAL general_{};
};

// The height a text takes laid out in `width`, broken between words where
// it can and inside a word longer than the line.
int WrappedHeight(const QString& text, const QFont& font, int width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  qreal height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    height += line.height();
  }
  layout.endLayout();
  return static_cast<int>(height);
}

TEST_F(JournalViewerWindow, LongTextWrapsWithinItsColumnAndReadsWhole) {
  const std::string words =
      "Ошибка чтения файла настроек /var/lib/corvanix-vestra/statevestra.dat: файл короче записи настроек; "
      "расчет не выполнен, хроматограммы не изменены, файл оставлен как есть для администратора лаборатории";
  const std::string oneWord(160, 'W');  // a name without a blank, longer than the column
  Log("Выполнен расчет");
  Log(words + " " + oneWord);
  JournalWindow w(0, home_.Folder());
  w.show();
  QApplication::processEvents();
  QTreeWidget* events = w.Events();
  ASSERT_EQ(events->topLevelItemCount(), 2);
  const QString text = QString::fromStdString(words + " " + oneWord);
  EXPECT_EQ(TextOfRow(w, 1), text);
  const int column = events->header()->sectionSize(2);
  ASSERT_GT(column, 100);
  const QFontMetrics metrics(events->font());
  ASSERT_GT(metrics.horizontalAdvance(text), 2 * column) << "the text is longer than its column";
  const QRect shortRow = events->visualItemRect(events->topLevelItem(0));
  const QRect longRow = events->visualItemRect(events->topLevelItem(1));
  // The long row holds every line of its text laid out in the column.
  EXPECT_GE(longRow.height(), WrappedHeight(text, events->font(), column));
  EXPECT_GE(longRow.height(), 3 * shortRow.height());
  // VESTRA_KEEP_SHOTS=<folder> keeps a picture of the window.
  if (const char* keep = std::getenv("VESTRA_KEEP_SHOTS"))
    w.grab().save(QString::fromLocal8Bit(keep) + QStringLiteral("/journal-viewer-long-line.png"));
  // A narrower column: more lines, a taller row.
  events->header()->setStretchLastSection(false);
  events->header()->resizeSection(2, column / 2);
  QApplication::processEvents();
  const QRect narrow = events->visualItemRect(events->topLevelItem(1));
  EXPECT_GT(narrow.height(), longRow.height());
  EXPECT_GE(narrow.height(), WrappedHeight(text, events->font(), column / 2));
  EXPECT_EQ(events->visualItemRect(events->topLevelItem(0)).height(), shortRow.height())
      << "a text that fits keeps its row as high as before";
}

// The viewer shows the whole lines of a day file and passes over the others
// (cut short, continued by another line, empty, not ended by CR LF).
TEST_F(JournalViewerWindow, ShowsOnlyWholeLines) {
  const std::string day = home_.File("day.g_log");
  for (const testsupport::JournalReadCase& c : testsupport::JournalReadCases()) {
    SCOPED_TRACE(c.what);
    WriteBytes(day, std::vector<unsigned char>(c.content.begin(), c.content.end()));
    std::vector<std::string> texts;
    for (const JournalRow& row : ReadJournalDay(day)) texts.push_back(row.text.toStdString());
    EXPECT_EQ(texts, c.texts);
  }
}

// Sends a raise request as the main window does, while this thread serves
// the viewer's socket; true when the viewer answered.
bool RaiseWhileServing() {
  std::atomic<bool> done{false};
  bool answered = false;
  std::thread asker([&] {
    answered = AskJournalViewerToRaise(0, 3000);
    done = true;
  });
  while (!done) QApplication::processEvents(QEventLoop::AllEvents, 20);
  asker.join();
  QApplication::processEvents();
  return answered;
}

TEST_F(JournalViewerWindow, RaiseRequestReadsTheJournalAgain) {
  Log("Первая запись");
  Log("Вторая запись");
  JournalWindow w(0, home_.Folder());
  ASSERT_TRUE(w.Listen());
  w.show();
  QApplication::processEvents();
  ASSERT_EQ(w.Events()->topLevelItemCount(), 2);

  // Lines written after the viewer opened are shown after the request,
  // the newest of them in view.
  Log("Третья запись");
  Log("Четвертая запись");
  ASSERT_TRUE(RaiseWhileServing());
  EXPECT_EQ(w.RaiseRequests(), 1);
  ASSERT_EQ(w.Events()->topLevelItemCount(), 4);
  EXPECT_EQ(TextOfRow(w, 3), QStringLiteral("Четвертая запись"));
  const QRect last = w.Events()->visualItemRect(w.Events()->topLevelItem(3));
  EXPECT_TRUE(w.Events()->viewport()->rect().contains(last)) << "the newest line is in view";

  // A day begun since then (a later file) becomes the shown day.
  const std::string today = JournalDays(DayFolder()).at(0).file;
  const QString todayShown = w.Days()->item(0)->text();
  std::filesystem::copy_file(DayFolder() + today, DayFolder() + "1-1-2999.g_log");
  ASSERT_TRUE(RaiseWhileServing());
  EXPECT_EQ(w.Days()->count(), 2);
  EXPECT_EQ(w.Days()->currentRow(), 0);
  EXPECT_EQ(w.Days()->item(0)->text(), QStringLiteral("01.01.2999"));

  // An older day the operator is reading stays shown, read again.
  w.Days()->setCurrentRow(1);
  Log("Пятая запись");
  ASSERT_TRUE(RaiseWhileServing());
  EXPECT_EQ(w.Days()->currentRow(), 1);
  EXPECT_EQ(w.Days()->item(1)->text(), todayShown);
  ASSERT_EQ(w.Events()->topLevelItemCount(), 5);
  EXPECT_EQ(TextOfRow(w, 4), QStringLiteral("Пятая запись"));
}

// A day of many events, a few of them long enough to wrap over several
// lines: the window opens with the last event whole in view, a raise
// request writes nothing to the error output, and Esc closes the window.
TEST_F(JournalViewerWindow, OpensWithTheNewestEventInViewQuietlyAndEscCloses) {
  for (int i = 1; i <= 60; ++i) {
    std::string text = "Запись " + std::to_string(i);
    if (i % 7 == 0 || i > 56)
      for (int k = 0; k < 12; ++k) text += " Ошибка записи файла настроек: нет места на диске";
    Log(text);
  }
  JournalWindow w(0, home_.Folder());
  ASSERT_TRUE(w.Listen());
  w.show();
  w.activateWindow();
  QApplication::setActiveWindow(&w);
  QApplication::processEvents();
  QTreeWidget* events = w.Events();
  ASSERT_EQ(events->topLevelItemCount(), 60);
  const QRect last = events->visualItemRect(events->topLevelItem(59));
  ASSERT_GT(last.height(), 2 * events->visualItemRect(events->topLevelItem(0)).height()) << "the last row wraps";
  EXPECT_TRUE(events->viewport()->rect().contains(last))
      << "last row " << last.top() << ".." << last.bottom() << ", view 0.." << events->viewport()->height();
  if (const char* keep = std::getenv("VESTRA_KEEP_SHOTS"))
    w.grab().save(QString::fromLocal8Bit(keep) + QStringLiteral("/journal-viewer-newest.png"));

  {
    // What the viewer itself writes; the test platform's own notes (it
    // cannot raise a window) go elsewhere.
    const QtMessageHandler platform = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    testsupport::StderrCapture quiet;
    ASSERT_TRUE(RaiseWhileServing());
    EXPECT_EQ(w.RaiseRequests(), 1);
    EXPECT_EQ(quiet.Text(), "");
    qInstallMessageHandler(platform);
  }

  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(events, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(events, &release);
  QApplication::processEvents();
  EXPECT_FALSE(w.isVisible());
}

// The box the viewer shows for `programFolder` ("" when it shows the
// journal), answered in advance.
std::string AwayBox(const std::string& programFolder) {
  LastMessageBoxes().clear();
  AnswerNextMessageBox(QMessageBox::Ok);
  const bool away = SaidDataFolderAway(programFolder);
  ForgetMessageBoxAnswers();
  if (!away) return LastMessageBoxes().empty() ? "" : "a box, but the journal shown";
  if (LastMessageBoxes().size() != 1) return "no box, or more than one";
  const ShownMessageBox& box = LastMessageBoxes()[0];
  return (box.kind == BoxKind::Error ? "" : "not an error box: ") + box.text.toStdString();
}

TEST_F(JournalViewerWindow, DataFolderAwayIsSaidAsTheOtherProgramsSayIt) {
  Log("Запись");
  const std::string lab = home_.Folder();
  EXPECT_EQ(AwayBox(lab), "");
  const std::string missing = home_.File("нет") + "/";
  EXPECT_EQ(AwayBox(missing), "Нет папки данных программы " + missing);
  const std::string file = home_.File("файл");
  std::ofstream(file) << "x";
  EXPECT_EQ(AwayBox(file + "/"), "Папка данных программы " + file + "/ не является папкой");

  // The data folder as the mount point that /etc/fstab names, with no disk
  // mounted on it: the folder beneath is no journal of the laboratory's.
  // Looked at in a mount namespace whose /etc/fstab names it.
  const std::string disk = home_.File("disk");
  std::filesystem::create_directory(disk);
  const std::string fstab = home_.File("fstab");
  std::ofstream(fstab) << "UUID=0f1e2d3c " << disk << " ext4 defaults 0 2\n";
  // 0: the expected box; 1: another outcome; 124: no such namespace here.
  const std::string expected = "Диск папки данных программы " + disk + "/ не смонтирован";
  const pid_t pid = fork();
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(fstab.c_str(), "/etc/fstab", nullptr, MS_BIND, nullptr) != 0)
      _exit(124);
    _exit(AwayBox(disk + "/") == expected && AwayBox(lab).empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 124) GTEST_SKIP() << "no mount namespace with a file system table of its own";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the box for " << disk << " with no disk mounted";
  // The same folder outside that namespace, which names no such disk.
  EXPECT_EQ(AwayBox(disk + "/"), "");
}

}  // namespace
}  // namespace vestra
