// The save dialog of the report commands: the format the operator picks in
// its type list is the format saved, for each of the seven.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <vector>

#include "desktop/folderdialog.h"
#include "desktop/messagebox.h"
#include "desktop/translations.h"
#include "support/filedialogcheck.h"
#include "support/filedialogtable.h"
#include "support/tempfolder.h"

#include "common/printrequest.h"
#include "shell/window/mixturepreview.h"
#include "shell/window/propertydialog.h"
#include "shell/window/reportsavedialog.h"

namespace {

using namespace vestra;

TEST(ReportSaveDialog, EveryPickedTypeGivesItsFormat) {
  // The dialog as the save command sets it up, opened on each format: the
  // type list shows that format, and it is what the dialog gives back.
  for (int f = 0; f < kExportFormatCount; ++f) {
    SCOPED_TRACE(ReportSaveFilters()[f].toStdString());
    QFileDialog dialog(nullptr, QStringLiteral("Записать отчет как"));
    EXPECT_EQ(SetUpReportSaveDialog(dialog, f), f);
    // "Excel  табличный" is kept with one blank: it is still format 6,
    // never the dialog's first type.
    EXPECT_EQ(ReportSaveFormatOfFilter(dialog.selectedNameFilter()), f);
    EXPECT_EQ(dialog.defaultSuffix().toStdString(), std::string(ExportFormatExtension(static_cast<uint8_t>(f))));
  }
  EXPECT_EQ(ReportSaveFormatOfFilter(QStringLiteral("Все файлы (*)")), -1);
}

// A name longer than the file system takes keeps the save button: pressing
// it says "Слишком длинное имя файла" and the dialog stays for another name;
// a name of 255 characters with its extension is taken (in "/": with its
// folder it is within the save's 259 bytes).
TEST(ReportSaveDialog, TooLongNameIsSaidAndTheDialogStays) {
  LastMessageBoxes().clear();
  AnswerNextMessageBox(QMessageBox::Ok);
  bool enabled = false, stayed = false;
  std::vector<QString> boxes;
  QTimer hand;
  int step = 0;
  QObject::connect(&hand, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QPushButton* save = nullptr;
    for (auto* box : dialog->findChildren<QDialogButtonBox*>())
      if (box->button(QDialogButtonBox::Save) != nullptr) save = box->button(QDialogButtonBox::Save);
    if (name == nullptr || save == nullptr) {
      ADD_FAILURE() << "dialog parts";
      hand.stop();
      dialog->reject();
      return;
    }
    if (step++ == 0) {
      name->setText(QString(252, QLatin1Char('a')));  // 256 with ".pdf"
      enabled = save->isEnabled();
      save->click();
      for (const auto& b : LastMessageBoxes()) boxes.push_back(b.text);
      stayed = dialog->isVisible();
      name->setText(QString(251, QLatin1Char('b')));
      save->click();
      hand.stop();
    }
  });
  hand.start(50);
  const auto choice = AskReportSaveName(nullptr, QStringLiteral("/"), QString(), 1);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(boxes, (std::vector<QString>{QStringLiteral("Слишком длинное имя файла")}));
  EXPECT_TRUE(stayed);
  ASSERT_TRUE(choice.has_value());
  EXPECT_TRUE(choice->file.endsWith(QString(251, QLatin1Char('b')) + QStringLiteral(".pdf")));
}

// A name the save refuses is said when the save button is pressed, and the
// dialog stays with the name as typed: one Windows-1251 cannot hold
// ("Неправильное имя файла"), one too long for the file system, in bytes
// ("Слишком длинное имя файла"). A name then corrected is taken.
TEST(ReportSaveDialog, RefusedNameIsSaidAndTheDialogKeepsIt) {
  TempFolder folder;
  struct Case {
    QString typed, box;
  } cases[] = {
      {QStringLiteral("日本"), QStringLiteral("Неправильное имя файла")},
      {QStringLiteral("отчет ✓"), QStringLiteral("Неправильное имя файла")},
      {QString(252, QLatin1Char('a')), QStringLiteral("Слишком длинное имя файла")},
      // 130 characters, but 256 bytes as the file system counts them.
      {QString(126, QChar(0x0436)), QStringLiteral("Слишком длинное имя файла")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    LastMessageBoxes().clear();
    AnswerNextMessageBox(QMessageBox::Ok);
    bool stayed = false;
    QString kept;
    std::vector<QString> boxes;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QPushButton* save = nullptr;
      for (auto* box : dialog->findChildren<QDialogButtonBox*>())
        if (box->button(QDialogButtonBox::Save) != nullptr) save = box->button(QDialogButtonBox::Save);
      if (name == nullptr || save == nullptr) {
        ADD_FAILURE() << "dialog parts";
        dialog->reject();
        return;
      }
      name->setText(c.typed);
      save->click();
      for (const auto& b : LastMessageBoxes()) boxes.push_back(b.text);
      stayed = dialog->isVisible();
      kept = name->text();
      if (!stayed) return;
      name->setText(QStringLiteral("отчет 1"));
      save->click();
    });
    const auto choice = AskReportSaveName(nullptr, QString::fromStdString(folder.Folder()), QString(), 1);
    EXPECT_EQ(boxes, (std::vector<QString>{c.box}));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(kept.toStdString(), c.typed.toStdString());
    ASSERT_TRUE(choice.has_value());
    EXPECT_TRUE(choice->file.endsWith(QStringLiteral("/отчет 1.pdf"))) << choice->file.toStdString();
  }
  ForgetMessageBoxAnswers();
}

// Every file dialog of the main window (the report save, the folder choice,
// the settings' file chooser with its side panel) opens in its detail view
// with its side bar whole and its type column in Russian, whatever state of
// Qt's file dialog the account's shared settings hold: here as a dialog in
// the list view with its side bar pushed to nothing leaves them.
TEST(FileDialogs, DetailViewAndWholeSideBarWhateverTheSharedSettingsSay) {
  static const bool translated = InstallQtTranslations(*QCoreApplication::instance());
  ASSERT_TRUE(translated);
  TempFolder folder;
  testsupport::ListViewLeftInSharedSettings(QString::fromStdString(folder.File("settings")));
  const QString reports = QString::fromStdString(folder.File("Reports_Vestra"));
  ASSERT_TRUE(QDir().mkpath(reports + QStringLiteral("/Report1")));
  MixturePreview panel;
  struct Case {
    const char* name;
    std::function<void()> open;
  } cases[] = {
      {"save", [&] { AskReportSaveName(nullptr, reports, QStringLiteral("отчет"), 1); }},
      {"folder", [&] { ChooseFolder(nullptr, QStringLiteral("Папка"), reports); }},
      {"chooser", [&] {
         ChooseSettingsFile(nullptr, QStringLiteral("Список градуировок"), reports, QStringLiteral("Градуировки (*.grd)"),
                            QString(), QStringLiteral("&Открыть"), &panel);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString faults = QStringLiteral("no dialog"), type, cut;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      cut = testsupport::FileDialogColumnsCut(*dialog, QStringLiteral("Report1"));
      faults = testsupport::FileDialogViewFaults(*dialog);
      type = testsupport::FileDialogTypeText(*dialog, QStringLiteral("Report1"));
      dialog->reject();
    });
    c.open();
    EXPECT_EQ(faults.toStdString(), "");
    EXPECT_EQ(cut.toStdString(), "");
    EXPECT_EQ(type.toStdString(), "Папка");
  }
}

// The settings' mixture chooser leaves nothing in the shared settings that
// changes a later dialog: the report save dialog opened after it keeps its
// detail view, its columns and its side bar whole.
TEST(FileDialogs, TheMixtureChooserChangesNoLaterDialog) {
  TempFolder folder;
  testsupport::FreshFileDialogSettings(QString::fromStdString(folder.File("settings")));
  const QString grads = QString::fromStdString(folder.File("Grads"));
  ASSERT_TRUE(QDir().mkpath(grads + QStringLiteral("/Grad1")));
  MixturePreview panel;
  QTimer::singleShot(0, [] {
    if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
  });
  EXPECT_FALSE(ChooseSettingsFile(nullptr, QStringLiteral("Список градуировок"), grads,
                                  QStringLiteral("Градуировки (*.grd)"), QString(), QStringLiteral("&Открыть"), &panel)
                   .has_value());
  QString faults = QStringLiteral("no dialog"), cut;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    cut = testsupport::FileDialogColumnsCut(*dialog, QStringLiteral("Grad1"));
    faults = testsupport::FileDialogViewFaults(*dialog);
    dialog->reject();
  });
  AskReportSaveName(nullptr, grads, QString(), 1);
  EXPECT_EQ(faults.toStdString(), "");
  EXPECT_EQ(cut.toStdString(), "");
}

// The report save dialog and the folder dialog open larger than Qt's own
// 636 x 412 and within the screen, with their size, type and date columns
// as wide as the folder's texts ("10,45 KiB", the type of an Excel book).
TEST(ReportSaveDialog, SaveAndFolderDialogsShowTheirColumnsWhole) {
  TempFolder folder;
  testsupport::FreshFileDialogSettings(QString::fromStdString(folder.File("settings")));
  const QString reports = QString::fromStdString(folder.File("Reports_Vestra"));
  ASSERT_TRUE(QDir().mkpath(reports + QStringLiteral("/Report1")));
  QFile book(reports + QStringLiteral("/Протокол контроля градуировки.xls"));
  ASSERT_TRUE(book.open(QIODevice::WriteOnly));
  book.write(QByteArray(10700, 'x'));
  book.close();
  struct Case {
    const char* name;
    std::function<void()> open;
    QString listed;
  } cases[] = {
      {"save", [&] { AskReportSaveName(nullptr, reports, QStringLiteral("отчет"), 4); }, QFileInfo(book).fileName()},
      {"folder", [&] { ChooseFolder(nullptr, QStringLiteral("Папка"), reports); }, QStringLiteral("Report1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QSize size;
    QString cut = QStringLiteral("no dialog");
    QRect area;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      size = dialog->size();
      area = dialog->screen()->availableGeometry();
      cut = testsupport::FileDialogColumnsCut(*dialog, c.listed);
      dialog->reject();
    });
    c.open();
    EXPECT_EQ(cut.toStdString(), "");
    EXPECT_GT(size.width(), std::min(636, area.width() - 40));
    EXPECT_GT(size.height(), std::min(412, area.height() - 60));
    EXPECT_LE(size.width(), area.width());
    EXPECT_LE(size.height(), area.height());
  }
}

}  // namespace

namespace {

using namespace vestra;

// Every file dialog of the main program by the one table: the report save
// ("Записать отчет как", opened on Excel), the settings' file choosers (the
// RTF list and the mixture list with its side panel) and the folder
// chooser. Each is opened wanting a folder that was removed, after a
// list-view dialog left the shared settings.
TEST(FileDialogs, EveryDialogOfTheMainProgramByTheTable) {
  static const bool translated = InstallQtTranslations(*QCoreApplication::instance());
  ASSERT_TRUE(translated);
  MixturePreview panel;
  const std::vector<testsupport::FileDialogRow> rows = {
      {"report save", QStringLiteral("SaveDialog_Report"), true, QStringLiteral("xls"),
       [](const QString& folder) {
         const auto choice = AskReportSaveName(nullptr, folder, QString(), 4);
         return choice ? choice->file : QString();
       }},
      {"RTF chooser", QStringLiteral("OpenDialog"), false, QString(),
       [](const QString& folder) {
         return ChooseSettingsFile(nullptr, QStringLiteral("Список файлов"), folder, QStringLiteral("Файлы (*.rtf)"),
                                   QString(), QStringLiteral("OK"))
             .value_or(QString());
       }},
      {"mixture chooser", QStringLiteral("OpenDialog"), false, QString(),
       [&panel](const QString& folder) {
         return ChooseSettingsFile(nullptr, QStringLiteral("Список градуировок"), folder,
                                   QStringLiteral("Градуировки (*.grd)"), QString(), QStringLiteral("&Открыть"), &panel)
             .value_or(QString());
       }},
      {"folder chooser", QStringLiteral("FolderDialog"), false, QString(),
       [](const QString& folder) { return ChooseFolder(nullptr, QStringLiteral("Папка"), folder).value_or(QString()); }},
  };
  testsupport::CheckFileDialogTable(rows, {"shell/", "desktop/"});
}

}  // namespace
