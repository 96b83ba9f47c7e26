// The preview window, driven as the operator drives it: buttons found by
// object name, files handed in through the window's file seam.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPrinter>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "desktop/messagebox.h"
#include "desktop/translations.h"
#include "printer/export/export.h"
#include "printer/report/preview.h"
#include "printer/reports/printing.h"
#include "printer/reports/referencereport.h"
#include "report/support.h"
#include "support/filedialogcheck.h"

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

namespace {

// What the operator does in the next file dialog: the type chosen (empty:
// the one it opens with) and the name typed, then the dialog's own accept
// button. What the dialog showed is kept.
struct DialogStep {
  QString filter;
  QString typed;
  // Seen when the dialog opened.
  bool seen = false;
  QString folder, title, selectedFilter;
  QSize size;
  QString columnsCut;  // empty: the columns show their texts whole
};

// Drives the next modal file dialog (Qt's own, non-native) from the event
// loop that its exec() runs.
void DriveNextFileDialog(DialogStep& step, const QString& waitFor = QString()) {
  QTimer::singleShot(0, [&step, waitFor] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) {
      ADD_FAILURE() << "no file dialog: " << (modal ? modal->metaObject()->className() : "nothing");
      if (modal) modal->close();
      return;
    }
    step.seen = true;
    step.folder = dialog->directory().absolutePath();
    step.title = dialog->windowTitle();
    step.selectedFilter = dialog->selectedNameFilter();
    step.size = dialog->size();
    // Once the folder's files are listed (`waitFor` among them), its size,
    // type and date columns show their texts whole.
    if (!waitFor.isEmpty()) step.columnsCut = testsupport::FileDialogColumnsCut(*dialog, waitFor);
    if (!step.filter.isEmpty()) dialog->selectNameFilter(step.filter);
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (edit == nullptr || buttons == nullptr) {
      ADD_FAILURE() << "the dialog has no name field or buttons";
      dialog->reject();
      return;
    }
    edit->setText(step.typed);
    QPushButton* accept = nullptr;
    for (QAbstractButton* b : buttons->buttons())
      if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) accept = qobject_cast<QPushButton*>(b);
    if (accept == nullptr || !accept->isEnabled()) {
      ADD_FAILURE() << "no enabled accept button";
      dialog->reject();
      return;
    }
    QTest::mouseClick(accept, Qt::LeftButton);
  });
}

// A folder (made) with a file of each kind the dialogs' columns list, of
// 10.7 kB each.
bool WriteSampleFiles(const QString& folder) {
  if (!QDir().mkpath(folder)) return false;
  for (const char* name : {"Протокол контроля градуировки.xls", "архив.ods", "расчет.pdf", "отчет.fp3"}) {
    QFile f(folder + QLatin1Char('/') + QString::fromUtf8(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(10700, 'x')) != 10700) return false;
  }
  return true;
}

QString MimeType(const QString& file) {
  return RunTool(QStringLiteral("file"), {QStringLiteral("--brief"), QStringLiteral("--mime-type"), file}).trimmed();
}

}  // namespace

// Save and export through Qt's own file dialog as the operator uses it: the
// type chosen in the dialog is the format written, and its extension
// replaces the name's own (as the main window's save does); a name with the
// type's own extension keeps it. The dialogs open in the report folder,
// then in the folder written to last, large enough to show their columns
// whole.
TEST(PreviewWindow, FileDialogsWriteTheChosenType) {
  EnsureApp();
  testsupport::FreshFileDialogSettings(TempDir());
  const QString reports = TempDir() + QStringLiteral("/Reports_Vestra");
  ASSERT_TRUE(WriteSampleFiles(reports + QStringLiteral("/Report1")));
  PreviewOptions options;
  options.exportTo = ExportPrepared;
  options.load = LoadFp3File;
  options.folder = reports;
  PreviewWindow window(ThreePages(), options);
  window.show();

  const QByteArray fp3Magic("VSTRFP3\0", 8);
  struct Case {
    const char* button;
    const char* filter;  // nullptr: the type the dialog opens with
    const char* typed;
    const char* written;
    QByteArray starts;
    const char* mime;  // by file(1)
  } cases[] = {
      {"exportButton", nullptr, "exp1", "exp1.pdf", "%PDF-", "application/pdf"},
      {"exportButton", "Файлы PDF (*.pdf)", "Report1/exp2", "Report1/exp2.pdf", "%PDF-", "application/pdf"},
      {"exportButton", "Файлы HTML (*.html *.htm)", "exp3", "exp3.html", "<!DOCTYPE html>", "text/html"},
      {"exportButton", "Файлы RTF (*.rtf)", "exp4", "exp4.rtf", "{\\rtf1", "text/rtf"},
      {"exportButton", "Таблицы OpenDocument (*.ods)", "exp5", "exp5.ods", "PK\x03\x04",
       "application/vnd.oasis.opendocument.spreadsheet"},
      // A typed extension of another type: the chosen type is written, and
      // its extension replaces the typed one.
      {"exportButton", "Файлы PDF (*.pdf)", "exp6.htm", "exp6.pdf", "%PDF-", "application/pdf"},
      {"exportButton", "Файлы RTF (*.rtf)", "exp7.HTML", "exp7.rtf", "{\\rtf1", "text/rtf"},
      {"exportButton", "Файлы PDF (*.pdf)", "exp8.fp3", "exp8.pdf", "%PDF-", "application/pdf"},
      {"exportButton", "Файлы PDF (*.pdf)", "отчет 15.12", "отчет 15.pdf", "%PDF-", "application/pdf"},
      // The type's own extension stays as typed.
      {"exportButton", "Файлы HTML (*.html *.htm)", "exp13.HTM", "exp13.HTM", "<!DOCTYPE html>", "text/html"},
      {"exportButton", "Файлы RTF (*.rtf)", "exp14.RTF", "exp14.RTF", "{\\rtf1", "text/rtf"},
      {"exportButton", "Таблицы OpenDocument (*.ods)", "exp9.", "exp9.ods", "PK\x03\x04",
       "application/vnd.oasis.opendocument.spreadsheet"},
      {"saveButton", nullptr, "exp10", "exp10.fp3", fp3Magic, nullptr},
      {"saveButton", nullptr, "exp11.fp3", "exp11.fp3", fp3Magic, nullptr},
      {"saveButton", nullptr, "exp12.pdf", "exp12.fp3", fp3Magic, nullptr},
  };
  QString folder = reports;  // where the next dialog opens
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " " + c.typed);
    DialogStep step;
    step.filter = c.filter ? QString::fromUtf8(c.filter) : QString();
    step.typed = QString::fromUtf8(c.typed);
    vestra::LastMessageBoxes().clear();
    vestra::AnswerNextMessageBox(QMessageBox::Ok);  // a box would not hang the test
    DriveNextFileDialog(step);
    QTest::mouseClick(window.findChild<QToolButton*>(QLatin1String(c.button)), Qt::LeftButton);
    vestra::ForgetMessageBoxAnswers();
    ASSERT_TRUE(step.seen);
    EXPECT_EQ(step.folder.toStdString(), folder.toStdString()) << "the report folder, then the one used last";
    EXPECT_EQ(step.selectedFilter.toStdString(),
              std::string(std::string_view(c.button) == "saveButton" ? "Подготовленные отчеты (*.fp3)"
                                                                      : "Файлы PDF (*.pdf)"));
    for (const auto& box : vestra::LastMessageBoxes()) ADD_FAILURE() << "box: " << box.text.toStdString();
    const QString written = folder + QLatin1Char('/') + QString::fromUtf8(c.written);
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << written.toStdString();
    EXPECT_TRUE(file.read(64).startsWith(c.starts)) << written.toStdString();
    if (c.mime) {
      EXPECT_EQ(MimeType(written).toStdString(), c.mime);
    }
    if (QString::fromUtf8(c.written).endsWith(QLatin1String(".pdf"))) {
      EXPECT_TRUE(RunTool(QStringLiteral("pdfinfo"), {written}).contains(QRegularExpression("Pages:\\s+3\\b")));
    }
    if (c.starts == fp3Magic) {
      PreparedReport saved;
      QString error;
      EXPECT_TRUE(LoadFp3File(written, saved, &error)) << error.toStdString();
      EXPECT_TRUE(saved == window.Prepared());
    }
    const QString typed = folder + QLatin1Char('/') + step.typed;
    if (typed != written) {
      EXPECT_FALSE(QFile::exists(typed)) << "nothing under the name as typed";
    }
    folder = QFileInfo(written).absolutePath();
  }
  // The saved report is listed by the preview's own "Открыть" and opens.
  PreparedReport one = ThreePages();
  one.pages.resize(1);
  QString error;
  ASSERT_TRUE(WriteFileAtomically(folder + QStringLiteral("/one.fp3"), SaveFp3(one), &error));
  DialogStep open;
  open.typed = QStringLiteral("one.fp3");
  DriveNextFileDialog(open, QStringLiteral("exp10.fp3"));
  QTest::mouseClick(window.findChild<QToolButton*>(QStringLiteral("loadButton")), Qt::LeftButton);
  ASSERT_TRUE(open.seen);
  EXPECT_EQ(open.folder.toStdString(), folder.toStdString());
  EXPECT_EQ(window.Prepared().pages.size(), 1u);
}

// Qt's save dialog opens large enough for its columns (not at its own
// 636 x 412), within the screen, and widens its size, type and date columns
// to the texts of the folder shown.
TEST(PreviewWindow, FileDialogShowsItsColumnsWhole) {
  EnsureApp();
  testsupport::FreshFileDialogSettings(TempDir());
  const QString reports = TempDir() + QStringLiteral("/Reports_Vestra");
  ASSERT_TRUE(WriteSampleFiles(reports));
  PreviewOptions options;
  options.exportTo = ExportPrepared;
  options.folder = reports;
  PreviewWindow window(ThreePages(), options);
  window.show();
  DialogStep step;
  step.typed = QStringLiteral("exp1");
  DriveNextFileDialog(step, QStringLiteral("расчет.pdf"));
  QTest::mouseClick(window.findChild<QToolButton*>(QStringLiteral("exportButton")), Qt::LeftButton);
  ASSERT_TRUE(step.seen);
  EXPECT_EQ(step.title.toStdString(), "Экспорт");
  const QRect area = window.screen()->availableGeometry();
  EXPECT_GT(step.size.width(), std::min(636, area.width() - 40));
  EXPECT_GT(step.size.height(), std::min(412, area.height() - 60));
  EXPECT_LE(step.size.width(), area.width());
  EXPECT_LE(step.size.height(), area.height());
  EXPECT_EQ(step.columnsCut.toStdString(), "");
  EXPECT_TRUE(QFile::exists(reports + QStringLiteral("/exp1.pdf")));
}

// Each of the preview's file dialogs opens in its detail view with its side
// bar whole, its type column in Russian and its caption its button's word,
// whatever state of Qt's file dialog the account's shared settings hold:
// here as the settings' mixture chooser of an earlier version left them
// (the list view, the side bar pushed to nothing).
TEST(PreviewWindow, FileDialogsKeepTheirViewWhateverTheSharedSettingsSay) {
  EnsureApp();
  static const bool translated = vestra::InstallQtTranslations(*QCoreApplication::instance());
  ASSERT_TRUE(translated);
  testsupport::ListViewLeftInSharedSettings(TempDir());
  const QString reports = TempDir() + QStringLiteral("/Reports_Vestra");
  ASSERT_TRUE(WriteSampleFiles(reports + QStringLiteral("/Report1")));
  PreviewOptions options;
  options.exportTo = ExportPrepared;
  options.load = LoadFp3File;
  options.folder = reports;
  PreviewWindow window(ThreePages(), options);
  window.show();
  for (const auto& [button, caption] : {std::pair{"exportButton", "Экспорт"}, std::pair{"saveButton", "Сохранить"},
                                        std::pair{"loadButton", "Открыть"}}) {
    SCOPED_TRACE(button);
    QString faults = QStringLiteral("no dialog"), type, title;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      testsupport::FileDialogColumnsCut(*dialog, QStringLiteral("Report1"));  // once listed
      faults = testsupport::FileDialogViewFaults(*dialog);
      type = testsupport::FileDialogTypeText(*dialog, QStringLiteral("Report1"));
      title = dialog->windowTitle();
      dialog->reject();
    });
    QTest::mouseClick(window.findChild<QToolButton*>(QLatin1String(button)), Qt::LeftButton);
    EXPECT_EQ(faults.toStdString(), "");
    EXPECT_EQ(type.toStdString(), "Папка");
    EXPECT_EQ(title.toStdString(), caption);
  }
}

// The preview's dialogs start only in a folder that exists and that a
// report was written to, and type no name in: after an export into a
// folder that was then removed, and after an export that failed (its
// folder is not there), the next dialog opens in the request's folder with
// an empty name.
TEST(PreviewWindow, FileDialogsStartOnlyWhereAReportWasWritten) {
  EnsureApp();
  testsupport::FreshFileDialogSettings(TempDir());
  const QString reports = TempDir() + QStringLiteral("/Reports_Vestra");
  const QString usb = reports + QStringLiteral("/флешка");
  ASSERT_TRUE(QDir().mkpath(usb));
  PreviewOptions options;
  options.exportTo = ExportPrepared;
  options.folder = reports;
  PreviewWindow window(ThreePages(), options);
  window.show();
  struct Case {
    const char* typed;       // in the folder the dialog opens in
    std::function<void()> after;
    bool written;
    QString nextFolder;      // where the next dialog opens
  } cases[] = {
      {"флешка/y1", [] {}, true, usb},
      {"y2", [&] { QDir(usb).removeRecursively(); }, true, reports},
      {"нет/y3", [] {}, false, reports},
  };
  QString folder = reports;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    DialogStep step;
    step.typed = QString::fromUtf8(c.typed);
    vestra::LastMessageBoxes().clear();
    vestra::AnswerNextMessageBox(QMessageBox::Ok);
    DriveNextFileDialog(step);
    QTest::mouseClick(window.findChild<QToolButton*>(QStringLiteral("exportButton")), Qt::LeftButton);
    vestra::ForgetMessageBoxAnswers();
    ASSERT_TRUE(step.seen);
    EXPECT_EQ(step.folder.toStdString(), folder.toStdString());
    EXPECT_EQ(QFile::exists(folder + QLatin1Char('/') + step.typed + QStringLiteral(".pdf")), c.written);
    EXPECT_EQ(vestra::LastMessageBoxes().size(), c.written ? 0u : 1u);
    c.after();
    // The next dialog: where it opens, and nothing typed in.
    QString next, name = QStringLiteral("no dialog");
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      next = dialog->directory().absolutePath();
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      name = edit != nullptr ? edit->text() : QStringLiteral("no name field");
      dialog->reject();
    });
    QTest::mouseClick(window.findChild<QToolButton*>(QStringLiteral("exportButton")), Qt::LeftButton);
    EXPECT_EQ(next.toStdString(), c.nextFolder.toStdString());
    EXPECT_EQ(name.toStdString(), "");
    folder = c.nextFolder;
  }
}

// The preview's dialogs open where the last report was written, by either
// program and from any preview window (the data folder keeps it): an export
// from one preview window is where the next window's dialogs open after it
// was closed; one written by the other program meanwhile moves them too; a
// failed export moves nothing.
TEST(PreviewWindow, FileDialogsStartWhereEitherProgramLastWroteAReport) {
  EnsureApp();
  testsupport::FreshFileDialogSettings(TempDir());
  const QString data = TempDir() + QStringLiteral("/data-last/");
  const QString reports = data + QStringLiteral("Reports_Vestra");
  const QString usbA = data + QStringLiteral("usb/A"), usbB = data + QStringLiteral("usb/B");
  for (const QString& f : {reports, usbA, usbB}) ASSERT_TRUE(QDir().mkpath(f));
  PreviewOptions options;
  options.exportTo = ExportPrepared;
  options.folder = reports;
  options.dataFolder = data;
  // What the next export dialog shows: its folder; it is cancelled.
  const auto nextFolder = [](PreviewWindow& window) {
    QString next = QStringLiteral("no dialog");
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      next = dialog->directory().absolutePath();
      dialog->reject();
    });
    QTest::mouseClick(window.findChild<QToolButton*>(QStringLiteral("exportButton")), Qt::LeftButton);
    return next;
  };
  const auto exportTo = [](PreviewWindow& window, const QString& typed) {
    DialogStep step;
    step.typed = typed;
    vestra::AnswerNextMessageBox(QMessageBox::Ok);
    DriveNextFileDialog(step);
    QTest::mouseClick(window.findChild<QToolButton*>(QStringLiteral("exportButton")), Qt::LeftButton);
    vestra::ForgetMessageBoxAnswers();
    return step.seen;
  };
  {
    PreviewWindow first(ThreePages(), options);
    first.show();
    EXPECT_EQ(nextFolder(first).toStdString(), reports.toStdString());
    ASSERT_TRUE(exportTo(first, usbB + QStringLiteral("/b1")));
    ASSERT_TRUE(QFile::exists(usbB + QStringLiteral("/b1.pdf")));
  }
  PreviewWindow second(ThreePages(), options);
  second.show();
  EXPECT_EQ(nextFolder(second).toStdString(), usbB.toStdString()) << "after the first window closed";
  ASSERT_TRUE(exportTo(second, data + QStringLiteral("нет/b2")));
  EXPECT_EQ(nextFolder(second).toStdString(), usbB.toStdString()) << "after a failed export";
  // The main program's save wrote usb/A/a1.pdf and recorded it.
  {
    QFile report(usbA + QStringLiteral("/a1.pdf"));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    QFile record(data + QStringLiteral("lastreportvestra.dat"));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
    record.write(QFile::encodeName(usbA + QStringLiteral("/a1.pdf")) + "\n");
  }
  EXPECT_EQ(nextFolder(second).toStdString(), usbA.toStdString()) << "after the other program's save";
}

// The preview's texts spell "отчет" one way, as the main program does:
// its buttons' tips, its file types and its messages.
TEST(PreviewWindow, TextsSpellReportOneWay) {
  EnsureApp();
  Window win(ThreePages());
  QStringList texts;
  for (auto* b : win.w->findChildren<QToolButton*>()) texts << b->toolTip() << b->text();
  win.files = {QString()};
  win.Click("saveButton");
  texts << win.filters;
  QString error;
  PreparedReport loaded;
  const QString bad = TempDir() + QStringLiteral("/bad.fp3");
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("VSTRFP3");
  f.close();
  EXPECT_FALSE(LoadFp3File(bad, loaded, &error));
  texts << error;
  EXPECT_FALSE(ExportPrepared(PreparedReport{}, 1, TempDir() + QStringLiteral("/empty.pdf"), &error));
  texts << error;
  vestra::LastMessageBoxes().clear();
  vestra::AnswerNextMessageBox(QMessageBox::Ok);
  PrintSession session;  // no report chosen
  EXPECT_FALSE(PrintReports(session, nullptr));
  vestra::ForgetMessageBoxAnswers();
  for (const auto& box : vestra::LastMessageBoxes()) texts << box.text;
  for (const QString& t : texts) EXPECT_FALSE(t.contains(QStringLiteral("тчёт"), Qt::CaseInsensitive)) << t.toStdString();
  EXPECT_TRUE(texts.join(QLatin1Char(' ')).contains(QStringLiteral("отчет")));
}

// Where the printing program's preview opens its dialogs: the folder the
// main program saved its last report to while that report is there, else
// the report folder, else the data folder.
TEST(PreviewWindow, StartFolderOfTheRequest) {
  const QString data = TempDir();
  const QString reports = data + QStringLiteral("/Reports_Vestra");
  ASSERT_TRUE(QDir().mkpath(reports + QStringLiteral("/Report2")));
  QFile last(reports + "/Report2/last.pdf");
  ASSERT_TRUE(last.open(QIODevice::WriteOnly));
  last.close();
  struct Case {
    QString exportFile, reportsFolder, expected;
  } cases[] = {
      {reports + "/Report2/last.pdf", reports, reports + "/Report2"},
      // A save that wrote nothing there moves no start folder.
      {reports + "/Report2/failed.pdf", reports, reports},
      {data + "/gone/last.pdf", reports, reports},
      {QString(), reports, reports},
      {"last.pdf", reports, reports},  // a name without its folder names none
      {QString(), data + "/Reports_Gone", data},
      {QString(), QString(), QString()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PreviewStartFolder(c.exportFile, c.reportsFolder).toStdString(), c.expected.toStdString())
        << c.exportFile.toStdString() << " | " << c.reportsFolder.toStdString();
}
