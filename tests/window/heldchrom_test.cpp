// The window and a chromatogram that another program holds (its flock, as
// `flock -x file sleep ...` takes it): a look at the file (the start-up's
// and a click's selection) tries the lock once and says the file is held;
// an operation waits for it with the window alive (busy cursor, the status
// bar naming the file, the operator's keys ignored), and when the file stays
// held for the whole bound its box and journal line name the cause.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QPointer>
#include <QWindow>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "desktop/messagebox.h"
#include "engine/chromstore/chromundo.h"
#include "shell/core/journal.h"
#include "shell/core/windowtexts.h"
#include "support/helptable.h"
#include "support/lockholder.h"
#include "tools/chromsim/grdfile.h"
#include "window/windowfixture.h"

using namespace vestra;

namespace {

using helptable::ReadText;

// Watches /proc/locks while it lives: whether any read of the window made a
// request for the lock of one of the files that waited.
class LockWaitWatch {
 public:
  explicit LockWaitWatch(const std::vector<std::string>& paths) {
    for (const std::string& p : paths) {
      struct stat st {};
      if (::stat(p.c_str(), &st) == 0) inodes_.push_back(st.st_ino);
    }
    watcher_ = std::thread([this] {
      while (!stop_) {
        for (ino_t inode : inodes_)
          if (testsupport::LockRequestWaits(inode)) waited_ = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~LockWaitWatch() { Stop(); }
  bool Waited() {
    Stop();
    return waited_;
  }

 private:
  void Stop() {
    stop_ = true;
    if (watcher_.joinable()) watcher_.join();
  }
  std::vector<ino_t> inodes_;
  std::atomic<bool> stop_{false}, waited_{false};
  std::thread watcher_;
};

class HeldChromTest : public windowtest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    const char* old = std::getenv("VESTRA_CHROM_LOCK_WAIT_MS");
    if (old != nullptr) oldWait_ = old;
  }
  void TearDown() override {
    holders_.clear();
    if (oldWait_.empty()) unsetenv("VESTRA_CHROM_LOCK_WAIT_MS");
    else setenv("VESTRA_CHROM_LOCK_WAIT_MS", oldWait_.c_str(), 1);
    WindowTest::TearDown();
  }
  // The demo's two analyses in the chromatogram folder, method 3 with the
  // demo's gas mixture, the bound of a lock wait `waitMs`; `edit` changes
  // the settings further.
  void Prepare(int waitMs, const Edit& edit = {}) {
    setenv("VESTRA_CHROM_LOCK_WAIT_MS", std::to_string(waitMs).c_str(), 1);
    const std::string mix = home.File("mix.grd");
    std::string error;
    ASSERT_TRUE(chromsim::MakeMixFile(VESTRA_SOURCE_DIR "/demo/mixtures/calibration-mixture.txt", mix, error)) << error;
    for (int n = 1; n <= 2; ++n)
      testsupport::WriteChromFixture(Path(kAnalyses[static_cast<std::size_t>(n - 1)]),
                                     ReadText(VESTRA_SOURCE_DIR "/demo/sequence/analysis-" + std::to_string(n) + ".txt"));
    WriteSettings(3, [&](SYSSTATE_ALL& r) {
      for (SYSSTATE_CHROM& c : r.Chrom) {
        SetFieldText(c.MixFile, W(mix));
        c.MixFileOn = 1;
        SetFieldText(c.ControlFile, "");
      }
      if (edit) edit(r);
    });
  }
  std::string Path(const std::string& name) const { return chroms + "/" + name; }
  // Another program takes the file's exclusive lock and holds it until
  // released (or the test ends).
  void Hold(const std::string& name) {
    auto holder = std::make_unique<testsupport::LockHolder>(Path(name), [](int) {}, [](int) {});
    ASSERT_TRUE(holder->held());
    holders_[name] = std::move(holder);
  }
  void Select(const std::vector<std::string>& names) {
    QTreeView* view = form->ChromView(kTabCalc);
    ChromListModel& model = form->ChromModel(kTabCalc);
    QItemSelection selection;
    for (int r = 0; r < model.rowCount(); ++r)
      for (const std::string& n : names)
        if (model.Item(r).name == n) selection.select(model.index(r, 0), model.index(r, model.columnCount() - 1));
    view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  }
  // The journal's lines of a failed operation, whatever their kind.
  std::vector<std::string> FailedLines() const {
    std::vector<std::string> out;
    for (const windowtest::JournalLine& l : Journal())
      if (l.text.find(" не выполнен, файлы:") != std::string::npos) out.push_back(l.text);
    return out;
  }
  std::vector<std::string> Lines(int kind) const {
    std::vector<std::string> out;
    for (const windowtest::JournalLine& l : Journal(kind)) out.push_back(l.text);
    return out;
  }
  static QString Held(const std::string& name) {
    return QString::fromStdString("Хроматограмма " + name + " не прочитана: файл занят другой программой");
  }
  static std::string Waiting(const std::string& name) {
    return "Ожидание хроматограммы " + name + ": файл занят другой программой (не более 60 с)";
  }
  QString Folder() const { return QStringLiteral(" Папка: ") + QString::fromStdString(chroms); }

  const std::vector<std::string> kAnalyses = {"Анализ_1.chr", "Анализ_2.chr"};
  std::map<std::string, std::unique_ptr<testsupport::LockHolder>> holders_;
  std::string oldWait_;
};

// The window's looks at a held file (the selection of single-analysis mode
// reads each selected file's model code) try its lock once: the status bar
// says which file is held, no read waits for it, and a look that finds none
// held puts the folder back. Cases: held files saved as selected at
// start-up, a click that selects a held file. The bound is far beyond the
// test: a look that waited would never end within it.
TEST_F(HeldChromTest, LookAtAHeldFileSaysHeldWithoutWaiting) {
  const struct {
    const char* what;
    std::vector<std::string> held;
    bool savedAsSelected;
  } cases[] = {
      {"start-up, one held", {"Анализ_1.chr"}, true},
      {"start-up, both held", {"Анализ_1.chr", "Анализ_2.chr"}, true},
      {"a click", {"Анализ_2.chr"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    form.reset();
    holders_.clear();
    Prepare(600000, [&](SYSSTATE_ALL& r) {
      for (SYSSTATE_CHROM& ch : r.Chrom) {
        ch.SelCountCalc = c.savedAsSelected ? 2 : 0;
        ch.SelCalc[0] = 0;
        ch.SelCalc[1] = 1;
      }
    });
    for (const std::string& name : c.held) Hold(name);
    QString said;
    for (const std::string& name : c.held) said += (said.isEmpty() ? "" : "; ") + Held(name);
    LockWaitWatch watch({Path(kAnalyses[0]), Path(kAnalyses[1])});
    Start();
    if (!c.savedAsSelected) Select(c.held);
    EXPECT_FALSE(watch.Waited()) << "a look at a held file waited for its lock";
    EXPECT_EQ(form->StatusText(), said);
    EXPECT_FALSE(form->StatusNegative());
    // Once free, the next look reads it and the status bar shows the folder.
    holders_.clear();
    Select({kAnalyses[0]});
    EXPECT_EQ(form->StatusText(), Folder());
  }
}

// A look at a selected file beside which lies an undo record this account
// cannot play back (one not to be trusted: a symbolic link under the
// record's name) says so in the status bar, with the record's text.
TEST_F(HeldChromTest, LookAtAFileKeptByAnUndoRecordSaysTheRecord) {
  Prepare(600000);
  struct stat st {};
  ASSERT_EQ(::stat(Path(kAnalyses[1]).c_str(), &st), 0);
  const std::string record = chroms + "/" + ChromUndoName(st.st_ino);
  ASSERT_EQ(::symlink(home.File("nowhere").c_str(), record.c_str()), 0);
  Start();
  Select({kAnalyses[1]});
  const std::string status = form->StatusText().toStdString();
  EXPECT_EQ(status.rfind("Хроматограмма Анализ_2.chr не прочитана: файл отката прерванной записи " + record, 0), 0u)
      << status;
  // On the operator's 1366 x 768 screen the bar cuts the text; its tooltip
  // gives it whole.
  auto* label = form->findChild<QLabel*>(QStringLiteral("StatusBar_Folder"));
  ASSERT_NE(label, nullptr);
  form->resize(1366, 700);
  form->show();
  QApplication::processEvents();
  EXPECT_GT(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << "the text is not cut";
  EXPECT_EQ(label->toolTip(), label->text());
  ::unlink(record.c_str());
  Select({kAnalyses[0], kAnalyses[1]});
  EXPECT_EQ(form->StatusText(), Folder());
}

// F9 on a pair whose files another program holds: the operation waits for
// each with the window alive: its events handled, the busy cursor, the
// status bar naming the file waited for, a key given meanwhile ignored.
// Each file is let go once the status bar names it, and the calculation is
// done.
TEST_F(HeldChromTest, OperationWaitsForAHeldPairWithTheWindowAlive) {
  Prepare(60000);
  Start();
  Select(kAnalyses);
  for (const std::string& name : kAnalyses) Hold(name);
  QTreeView* view = form->ChromView(kTabCalc);
  const QModelIndex current = view->currentIndex();
  std::map<std::string, bool> busyCursor;
  std::string seenOther;
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    // A box would mean the operation failed: closed, so that the test ends.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      box->done(QMessageBox::Ok);
      return;
    }
    const std::string status = form->StatusText().toStdString();
    if (status.rfind("Ожидание", 0) != 0) return;
    for (const std::string& name : kAnalyses) {
      if (status != Waiting(name)) continue;
      // A file let go is still named until its wait has ended.
      if (holders_.count(name) == 0) return;
      const QCursor* cursor = QApplication::overrideCursor();
      busyCursor[name] = cursor != nullptr && cursor->shape() == Qt::BusyCursor;
      // A key that would move the selection, given while the operation waits.
      QApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
      QApplication::postEvent(view, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier));
      holders_.erase(name);
      return;
    }
    seenOther = status;
  });
  watch.start();
  form->BCalcClick();
  watch.stop();
  QApplication::processEvents();
  EXPECT_EQ(busyCursor, (std::map<std::string, bool>{{kAnalyses[0], true}, {kAnalyses[1], true}}))
      << "the status bar did not name each held file while the operation waited";
  EXPECT_EQ(seenOther, "");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(LastMessageBoxes().empty()) << LastMessageBoxes()[0].text.toStdString();
  EXPECT_EQ(Lines(ek_DONE).size(), 1u);
  EXPECT_TRUE(Lines(ek_READERROR).empty());
  EXPECT_TRUE(form->ResultShown(kTabCalc));
  EXPECT_EQ(form->StatusText(), Folder());
  EXPECT_EQ(view->currentIndex(), current) << "a key given while the operation waited was taken";
  EXPECT_EQ(view->selectionModel()->selectedRows().size(), 2);
}

// F9 on a pair of which files stay held past the bound: the operation is
// one run for its waits: the first held file costs it the bound, a later
// one the short wait, and a file found held is not waited for again (the
// engine reads each file twice). The box names every held file with the
// time it was waited for, one to a line; the status bar and the journal
// line name them too. Where the read that failed the operation gave its
// file up at once (the second analysis, read again after the first pass
// waited for it), it says that the wait was an earlier one. The bound is
// long enough beside the short wait that a second wait of the bound shows
// in the time.
TEST_F(HeldChromTest, PairHeldPastTheBoundIsSaidWithItsCause) {
  constexpr int kBoundMs = 4000;
  constexpr int kShortMs = 2000;
  const std::string busy = ": файл занят другой программой и не освободился за ";
  const std::string earlier = " ранее в этой операции; повторно не ожидался";
  const struct {
    std::vector<std::string> held;
    std::vector<std::string> named;  // as the box says them
    int waitMs;                      // what the operation waits for
  } cases[] = {
      {{"Анализ_1.chr", "Анализ_2.chr"},
       {"Анализ_1.chr" + busy + "4 с", "Анализ_2.chr" + busy + "2 с"},
       kBoundMs + kShortMs},
      {{"Анализ_1.chr"}, {"Анализ_1.chr" + busy + "4 с"}, kBoundMs},
      {{"Анализ_2.chr"}, {"Анализ_2.chr" + busy + "4 с" + earlier}, kBoundMs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named.front() + " of " + std::to_string(c.held.size()));
    form.reset();
    holders_.clear();
    std::filesystem::remove_all(home.Folder() + "Journals_Vestra");
    LastMessageBoxes().clear();
    Prepare(kBoundMs);
    Start();
    Select(kAnalyses);
    for (const std::string& name : c.held) Hold(name);
    AnswerNextMessageBox(QMessageBox::Ok);
    const auto start = std::chrono::steady_clock::now();
    form->BCalcClick();
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, c.waitMs - 100);
    EXPECT_LT(waited, c.waitMs + 1500) << "a held file was waited for more than once, or later files the whole bound";
    std::string box, line;
    for (const std::string& n : c.named) {
      box += (box.empty() ? "" : "\n") + ("Ошибка чтения файла хроматограммы " + n);
      line += (line.empty() ? "" : "; ") + ("Ошибка чтения файла хроматограммы " + n);
    }
    ASSERT_EQ(LastMessageBoxes().size(), 1u);
    EXPECT_EQ(LastMessageBoxes()[0].text.toStdString(), box);
    EXPECT_EQ(FailedLines(),
              std::vector<std::string>{"Расчет по М-МВИ-268-13 не выполнен, файлы: Анализ_1.chr, Анализ_2.chr. " + line});
    EXPECT_EQ(form->StatusText().toStdString(), line);
    EXPECT_EQ(Lines(ek_DONE), FailedLines());
    EXPECT_TRUE(Lines(ek_READERROR).empty());
  }
}

// The first calibration control of ten files that another program holds,
// all of them: one bound for the first, the short wait for each of the nine
// others, never ten bounds; the box and the journal name all ten.
TEST_F(HeldChromTest, TenHeldFilesOfAControlCostOneBound) {
  constexpr int kBoundMs = 4000;
  constexpr int kShortMs = 2000;
  setenv("VESTRA_CHROM_LOCK_WAIT_MS", std::to_string(kBoundMs).c_str(), 1);
  std::string chrom = ReadText(VESTRA_SOURCE_DIR "/demo/controls/low.txt");
  const std::size_t flag = chrom.find("bFirstGrad=0");
  ASSERT_NE(flag, std::string::npos);
  chrom.replace(flag, 12, "bFirstGrad=1");
  std::vector<std::string> names;
  for (int n = 1; n <= 10; ++n) {
    names.push_back("Град_" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".chr");
    testsupport::WriteChromFixture(Path(names.back()), chrom);
  }
  WriteSettings(4);
  Start();
  auto* pages = form->findChild<QTabWidget*>(QStringLiteral("PageControl_Main"));
  ASSERT_NE(pages, nullptr);
  pages->setCurrentIndex(kTabControl);
  QTreeView* view = form->ChromView(kTabControl);
  ASSERT_EQ(view->model()->rowCount(), 10);
  view->selectionModel()->select(QItemSelection(view->model()->index(0, 0), view->model()->index(9, 0)),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  for (const std::string& name : names) Hold(name);
  AnswerNextMessageBox(QMessageBox::Ok);
  const auto start = std::chrono::steady_clock::now();
  form->BCalcClick();
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(waited, kBoundMs + 9 * kShortMs - 100);
  EXPECT_LT(waited, kBoundMs + 9 * kShortMs + 3000) << "ten bounds would be " << 10 * kBoundMs << " ms";
  ASSERT_EQ(LastMessageBoxes().size(), 1u);
  const std::string box = LastMessageBoxes()[0].text.toStdString();
  const std::vector<std::string> failed = FailedLines();
  ASSERT_EQ(failed.size(), 1u);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string said = "Ошибка чтения файла хроматограммы " + names[i] +
                             ": файл занят другой программой и не освободился за " + (i == 0 ? "4" : "2") + " с";
    EXPECT_NE(box.find(said), std::string::npos) << box;
    EXPECT_NE(failed[0].find(said), std::string::npos) << failed[0];
  }
  EXPECT_EQ(failed[0].rfind("Контроль первичной градуировки не выполнен, файлы: Град_01.chr, ", 0), 0u) << failed[0];
}

// The settings' OK starts the calculation while a file of the pair is held:
// as long as the operation waits, the dialog, still up, shows it too: the
// busy cursor, and its buttons are not live (disabled, so that they do not
// look as if a click would do something); they are live again afterwards.
TEST_F(HeldChromTest, DialogUpWhileTheOperationWaitsShowsTheWait) {
  Prepare(1500);
  Start();
  Select(kAnalyses);
  Hold(kAnalyses[1]);
  std::map<std::string, bool> liveWhileWaiting;
  bool busyCursor = false, seenWaiting = false;
  std::vector<std::string> liveAfter;
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* dialog = dynamic_cast<FormProperty*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    if (form->StatusText().startsWith(QStringLiteral("Ожидание"))) {
      seenWaiting = true;
      const QCursor* cursor = QApplication::overrideCursor();
      busyCursor = cursor != nullptr && cursor->shape() == Qt::BusyCursor;
      for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->isVisible()) liveWhileWaiting[b->text().toStdString()] = b->isEnabled();
    }
  });
  watch.start();
  const windowtest::OnNextModal confirm([&](QWidget* modal) {
    auto* ok = modal->findChild<QPushButton*>(QStringLiteral("Button_OK"));
    ASSERT_NE(ok, nullptr);
    AnswerNextMessageBox(QMessageBox::Ok);
    ok->click();
    // The operation has ended; the dialog is still up until its OK ends.
    for (const char* name : {"Button_OK", "Button_Cancel"})
      if (auto* b = modal->findChild<QPushButton*>(QString::fromLatin1(name)); b != nullptr && b->isEnabled())
        liveAfter.push_back(name);
  });
  form->BPropertyClick();
  watch.stop();
  ASSERT_TRUE(confirm.ran());
  ASSERT_TRUE(seenWaiting) << "the operation did not wait while the dialog was up";
  EXPECT_TRUE(busyCursor);
  ASSERT_FALSE(liveWhileWaiting.empty());
  for (const auto& [text, live] : liveWhileWaiting) EXPECT_FALSE(live) << text << " looked live while the operation waited";
  EXPECT_EQ(liveAfter, (std::vector<std::string>{"Button_OK", "Button_Cancel"}));
  ASSERT_EQ(LastMessageBoxes().size(), 1u);
  EXPECT_EQ(LastMessageBoxes()[0].text.toStdString(),
            "Ошибка чтения файла хроматограммы Анализ_2.chr: файл занят другой программой и не освободился за 2 с "
            "ранее в этой операции; повторно не ожидался");
}

// The settings' OK starts the calculation while a file of the pair is held,
// and the operator closes the dialog by its title bar's button (the window
// manager's close request) while the operation waits, where Escape and its
// buttons do nothing: the dialog stays, as the main window stays then, and
// the status bar goes on saying what the operation waits for. Once the
// wait is over, OK ends as it would have: the dialog closes, applied.
TEST_F(HeldChromTest, DialogIsNotClosedByItsTitleBarWhileTheOperationWaits) {
  Prepare(1500);
  Start();
  Select(kAnalyses);
  Hold(kAnalyses[1]);
  bool tried = false, shownAfter = false, accepted = false;
  QString statusAfter;
  QPointer<FormProperty> seen;
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* dialog = dynamic_cast<FormProperty*>(QApplication::activeModalWidget());
    if (dialog == nullptr || tried || !form->StatusText().startsWith(QStringLiteral("Ожидание"))) return;
    tried = true;
    seen = dialog;
    // What the window manager's close request comes to: the platform
    // window's close, delivered as a spontaneous close event.
    ASSERT_NE(dialog->windowHandle(), nullptr);
    dialog->windowHandle()->close();
    shownAfter = dialog->isVisible();
    statusAfter = form->StatusText();
  });
  watch.start();
  const windowtest::OnNextModal confirm([&](QWidget* modal) {
    auto* ok = modal->findChild<QPushButton*>(QStringLiteral("Button_OK"));
    ASSERT_NE(ok, nullptr);
    AnswerNextMessageBox(QMessageBox::Ok);
    ok->click();
    if (auto* dialog = qobject_cast<QDialog*>(modal)) accepted = dialog->result() == QDialog::Accepted;
  });
  form->BPropertyClick();
  watch.stop();
  ASSERT_TRUE(confirm.ran());
  ASSERT_TRUE(tried) << "the operation did not wait while the dialog was up";
  EXPECT_TRUE(shownAfter) << "the dialog was closed while the operation waited";
  EXPECT_EQ(statusAfter.toStdString(),
            "Ожидание хроматограммы Анализ_2.chr: файл занят другой программой (не более 2 с)");
  EXPECT_TRUE(accepted) << "OK did not end as it would have";
  EXPECT_TRUE(seen.isNull() || !seen->isVisible());
}

}  // namespace
