// The preview window, driven as the operator drives it: buttons found by
// object name, files handed in through the window's file seam.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "desktop/messagebox.h"
#include "printer/export/export.h"
#include "printer/report/preview.h"
#include "printer/reports/referencereport.h"
#include "report/support.h"

using namespace vestra::report;
using namespace vestra::test;

namespace {

PreparedReport ThreePages() {
  Report r(Doc(R"([{"type":"band","height":20,"objects":[{"name":"A","width":300,"height":20,"text":"первая"}]},
      {"type":"band","height":20,"startNewPage":true,"objects":[{"name":"B","width":300,"height":20,"text":"вторая Метан"}]},
      {"type":"band","height":20,"startNewPage":true,"objects":[{"name":"C","width":300,"height":20,"text":"третья метан"}]}])"));
  return r.Prepare();
}

struct Window {
  QStringList files;  // names the file seam hands out, in order
  QStringList filters;
  PreviewOptions options;
  std::unique_ptr<PreviewWindow> w;

  explicit Window(PreparedReport r, bool canPrint = true) {
    options.canPrint = canPrint;
    options.exportTo = ExportPrepared;
    options.load = LoadFp3File;
    options.chooseFile = [this](QWidget*, bool, const QString& filter) {
      filters << filter;
      return files.isEmpty() ? QString() : files.takeFirst();
    };
    w = std::make_unique<PreviewWindow>(std::move(r), options);
    w->show();
  }
  template <class T = QToolButton>
  T* Find(const char* name) { return w->findChild<T*>(QLatin1String(name)); }
  void Click(const char* name) {
    auto* b = Find(name);
    ASSERT_TRUE(b) << name;
    QTest::mouseClick(b, Qt::LeftButton);
  }
};

}  // namespace

TEST(PreviewWindow, ButtonsAndPageNavigation) {
  Window win(ThreePages());
  for (const char* name : {"printButton", "saveButton", "loadButton", "exportButton", "zoomIn", "zoomOut", "findNext",
                           "firstPage", "prevPage", "nextPage", "lastPage"})
    EXPECT_TRUE(win.Find(name)) << name;
  EXPECT_EQ(win.w->Zoom(), 1.0);
  EXPECT_EQ(win.w->CurrentPage(), 0);
  struct Step {
    const char* button;
    int page;
  } steps[] = {{"nextPage", 1}, {"nextPage", 2}, {"nextPage", 2}, {"prevPage", 1},
               {"firstPage", 0}, {"prevPage", 0}, {"lastPage", 2}};
  for (const Step& s : steps) {
    win.Click(s.button);
    EXPECT_EQ(win.w->CurrentPage(), s.page) << s.button;
    EXPECT_EQ(win.Find<QSpinBox>("pageSpin")->value(), s.page + 1);
  }
  win.Find<QSpinBox>("pageSpin")->setValue(2);
  EXPECT_EQ(win.w->CurrentPage(), 1);
  // Without a printer there is no print button.
  Window noPrinter(ThreePages(), false);
  EXPECT_FALSE(noPrinter.Find("printButton"));
}

TEST(PreviewWindow, ZoomChangesThePageSize) {
  Window win(ThreePages());
  QWidget* view = win.w->findChild<QWidget*>("pageView");
  ASSERT_TRUE(view);
  const int width = view->width();
  win.Click("zoomIn");
  EXPECT_DOUBLE_EQ(win.w->Zoom(), 1.25);
  EXPECT_NEAR(view->width(), width * 1.25, 2);
  for (int i = 0; i < 20; ++i) win.Click("zoomOut");
  EXPECT_DOUBLE_EQ(win.w->Zoom(), 0.25) << "bounded";
  auto* box = win.Find<QComboBox>("zoomBox");
  box->setCurrentIndex(4);
  emit box->activated(4);
  EXPECT_DOUBLE_EQ(win.w->Zoom(), 2.0);
}

// The zoom box shows the zoom that the buttons and Ctrl++ / Ctrl+- reach.
TEST(PreviewWindow, ZoomBoxFollowsButtonsAndKeys) {
  Window win(ThreePages());
  auto* box = win.Find<QComboBox>("zoomBox");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->currentText(), "100%");
  win.w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(win.w.get())) << "keys reach the active window";
  struct Step {
    const char* button;  // nullptr: the key
    QKeySequence key;
    const char* shown;
  } steps[] = {{"zoomIn", {}, "125%"},
               {nullptr, QKeySequence(Qt::CTRL | Qt::Key_Plus), "156%"},
               {nullptr, QKeySequence(Qt::CTRL | Qt::Key_Minus), "125%"},
               {"zoomOut", {}, "100%"},
               {nullptr, QKeySequence(Qt::CTRL | Qt::Key_Minus), "80%"}};
  for (const Step& s : steps) {
    if (s.button) {
      win.Click(s.button);
    } else {
      QTest::keySequence(win.w.get(), s.key);
    }
    EXPECT_EQ(box->currentText().toStdString(), s.shown) << (s.button ? s.button : s.key.toString().toStdString());
  }
  EXPECT_EQ(box->count(), 6) << "the five steps and the zoom reached";
  EXPECT_DOUBLE_EQ(win.w->Zoom(), 0.8);
}

// The window opens within the screen's available area, never at a fixed
// size larger than the screen.
TEST(PreviewWindow, OpensWithinTheScreen) {
  Window win(ThreePages());
  QScreen* screen = win.w->screen();
  ASSERT_TRUE(screen);
  const QRect area = screen->availableGeometry();
  EXPECT_LE(win.w->frameGeometry().width(), area.width());
  EXPECT_LE(win.w->frameGeometry().height(), area.height());
  EXPECT_TRUE(area.contains(win.w->frameGeometry())) << "at " << win.w->frameGeometry().x() << ","
                                                      << win.w->frameGeometry().y();
}

TEST(PreviewWindow, FindGoesThroughPagesCaseInsensitively) {
  Window win(ThreePages());
  auto* edit = win.Find<QLineEdit>("findEdit");
  edit->setText("МЕТАН");
  win.Click("findNext");
  EXPECT_EQ(win.w->CurrentPage(), 1);
  win.Click("findNext");
  EXPECT_EQ(win.w->CurrentPage(), 2);
  win.Click("findNext");
  EXPECT_EQ(win.w->CurrentPage(), 1) << "wraps to the first match";
  vestra::LastMessageBoxes().clear();
  vestra::AnswerNextMessageBox(QMessageBox::Ok);
  edit->setText("пропан");
  win.Click("findNext");
  ASSERT_EQ(vestra::LastMessageBoxes().size(), 1u);
  EXPECT_EQ(vestra::LastMessageBoxes()[0].text, "Текст «пропан» не найден");
}

TEST(PreviewWindow, SaveLoadAndExport) {
  const QString dir = TempDir();
  Window win(ThreePages());
  win.files = {dir + "/saved.fp3"};
  win.Click("saveButton");
  PreparedReport saved;
  QString error;
  ASSERT_TRUE(LoadFp3File(dir + "/saved.fp3", saved, &error)) << error.toStdString();
  EXPECT_TRUE(saved == win.w->Prepared());
  // Loading another prepared report replaces the pages.
  PreparedReport one = ThreePages();
  one.pages.resize(1);
  ASSERT_TRUE(WriteFileAtomically(dir + "/one.fp3", SaveFp3(one), &error));
  win.w->GoToPage(2);
  win.files = {dir + "/one.fp3"};
  win.Click("loadButton");
  EXPECT_EQ(win.w->Prepared().pages.size(), 1u);
  EXPECT_EQ(win.w->CurrentPage(), 0);
  // A damaged file is refused with a box and the pages stay.
  QFile bad(dir + "/bad.fp3");
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write(SaveFp3(ThreePages()).left(100));
  bad.close();
  vestra::LastMessageBoxes().clear();
  vestra::AnswerNextMessageBox(QMessageBox::Ok);
  win.files = {bad.fileName()};
  win.Click("loadButton");
  ASSERT_EQ(vestra::LastMessageBoxes().size(), 1u);
  EXPECT_EQ(vestra::LastMessageBoxes()[0].kind, vestra::BoxKind::Error);
  EXPECT_TRUE(vestra::LastMessageBoxes()[0].text.contains("повреждён"));
  EXPECT_EQ(win.w->Prepared().pages.size(), 1u);
  // Export by the chosen file's extension.
  for (const char* name : {"out.pdf", "out.html", "out.rtf", "out.ods"}) {
    win.files = {dir + "/" + name};
    win.Click("exportButton");
    EXPECT_TRUE(QFile::exists(dir + "/" + name)) << name;
  }
  EXPECT_TRUE(win.filters.last().contains("*.pdf"));
  // Cancelled dialogs write nothing.
  win.files.clear();
  win.Click("saveButton");
  win.Click("exportButton");
}

TEST(PreviewWindow, PrintsThroughThePrintDialog) {
  const QString dir = TempDir();
  EnsureApp();
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir + "/printed.pdf");
  Window win(ThreePages());
  int dialogs = 0;
  win.w.reset();
  win.options.printer = &printer;
  win.options.printDialog = [&](QWidget*, QPrinter& p) {
    ++dialogs;
    EXPECT_EQ(&p, &printer);
    return dialogs > 1;  // the first one is cancelled
  };
  win.w = std::make_unique<PreviewWindow>(ThreePages(), win.options);
  win.Click("printButton");
  EXPECT_FALSE(QFile::exists(dir + "/printed.pdf"));
  win.Click("printButton");
  EXPECT_EQ(dialogs, 2);
  const QString text = RunTool("pdftotext", {dir + "/printed.pdf", "-"});
  EXPECT_TRUE(text.contains("первая"));
  EXPECT_TRUE(text.contains("третья метан"));
}

TEST(PreviewWindow, PrintReportsShowsItModallyForAShownRequest) {
  EnsureApp();
  QString error;
  auto report = LoadCompPropertyReport(&error);
  ASSERT_TRUE(report);
  PropertyReportInput in;
  in.countComp = 2;
  in.method = 9;
  PrintSession s;
  s.workReport = report.get();
  s.options.preview = true;
  s.options.printerIndex = -2;
  PropertyReport fill(*report, s, in);
  fill.FillPropertyReport();
  bool seen = false, printButton = true;
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<PreviewWindow*>(QApplication::activeModalWidget());
    seen = w != nullptr;
    if (w) {
      printButton = w->findChild<QToolButton*>("printButton") != nullptr;
      w->close();
    }
  });
  EXPECT_TRUE(PrintReports(s));
  EXPECT_TRUE(seen);
  EXPECT_FALSE(printButton);
  // A hidden request never shows it.
  s.options.hidden = true;
  seen = false;
  QTimer::singleShot(0, [&] { seen = QApplication::activeModalWidget() != nullptr; });
  EXPECT_TRUE(PrintReports(s));
  QApplication::processEvents();
  EXPECT_FALSE(seen);
}
