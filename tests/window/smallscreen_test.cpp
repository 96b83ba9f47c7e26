// The main window's file dialogs on a 1024 x 600 screen (this binary's
// tests named SmallScreen* run on such an offscreen screen): every column
// of the detail view whole within the view, no horizontal scroll bar, and
// the name column as wide as a report name the programs make.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QScreen>
#include <QTimer>
#include <functional>

#include "desktop/folderdialog.h"
#include "desktop/translations.h"
#include "shell/window/mixturepreview.h"
#include "shell/window/propertydialog.h"
#include "shell/window/reportsavedialog.h"
#include "support/filedialogcheck.h"
#include "support/tempfolder.h"

namespace {

using namespace vestra;

// A calibration control's protocol as the save names it, 44 characters.
const QString kReportName = QStringLiteral("Протокол контроля градуировки 2026-12-16.pdf");

// Each dialog lists its folder's files of every kind: the report, an
// OpenDocument sheet (the longest type text), a mixture and a folder.
TEST(SmallScreenFileDialogs, ColumnsAndAReportNameWhole) {
  ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1024, 600))
      << "run on the 1024 x 600 offscreen screen";
  static const bool translated = InstallQtTranslations(*QCoreApplication::instance());
  ASSERT_TRUE(translated);
  TempFolder folder;
  testsupport::FreshFileDialogSettings(QString::fromStdString(folder.File("settings")));
  const QString reports = QString::fromStdString(folder.File("Reports_Vestra"));
  ASSERT_TRUE(QDir().mkpath(reports + QStringLiteral("/Report1")));
  for (const QString& name : {kReportName, QStringLiteral("Протокол 2026-12-16.ods"), QStringLiteral("Смесь 1.grd")}) {
    QFile file(reports + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1048000, 'x'));
  }
  MixturePreview panel;
  struct Case {
    const char* name;
    std::function<void()> open;
    QString listed;
    QWidget* panel;
  } cases[] = {
      {"save", [&] { AskReportSaveName(nullptr, reports, QStringLiteral("отчет"), 1); }, kReportName, nullptr},
      {"folder", [&] { ChooseFolder(nullptr, QStringLiteral("Папка"), reports); }, QStringLiteral("Report1"), nullptr},
      {"chooser with its panel", [&] {
         ChooseSettingsFile(nullptr, QStringLiteral("Список градуировок"), reports, QStringLiteral("Все (*)"),
                            QString(), QStringLiteral("&Открыть"), &panel);
       }, kReportName, &panel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString cut = QStringLiteral("no dialog"), whole = QStringLiteral("no dialog");
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      cut = testsupport::FileDialogColumnsCut(*dialog, c.listed);
      whole = testsupport::FileDialogNotWhole(*dialog, c.listed, c.panel);
      if (const char* shots = std::getenv("VESTRA_DIALOG_SHOTS"))
        dialog->grab().save(QString::fromLocal8Bit(shots) + QLatin1Char('/') + QString::fromUtf8(c.name) +
                            QStringLiteral(".png"));
      dialog->reject();
    });
    c.open();
    EXPECT_EQ(cut.toStdString(), "");
    EXPECT_EQ(whole.toStdString(), "");
  }
}

}  // namespace
