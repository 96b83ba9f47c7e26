// Steps of the window and its dialogs as the operator meets them: the
// settings' confirmation keeps the report commands, lists every tab of a new
// instrument and names the calculation tab in the caption; texts spelt as the
// system spells them; the small dialogs keep their places; the chromatogram
// lists' column limits; the synonym panel follows the typing; the reference
// panel's numbers; the help beside the program in a window of its own; where the folder and
// mixture dialogs open; the window on a screen smaller than its saved size.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextBrowser>
#include <QThread>
#include <QTreeView>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/folderdialog.h"
#include "desktop/messagebox.h"
#include "engine/shellglobals.h"
#include "shell/core/settings.h"
#include "shell/core/windowtexts.h"
#include "shell/window/helpwindow.h"
#include "shell/window/logindialog.h"
#include "shell/window/mainwindow.h"
#include "shell/window/propertydialog.h"
#include "shell/window/referencegrid.h"
#include "shell/window/smalldialogs.h"
#include "support/chromfixture.h"
#include "support/gasfixture.h"
#include "window/propertydialog_fixture.h"

using namespace vestra;

namespace {

using proptest::PropertyDialogTest;

class WindowSteps : public PropertyDialogTest {
 protected:
  QTabWidget* Pages() { return form->findChild<QTabWidget*>(QStringLiteral("PageControl_Main")); }
  QTreeView* Chrom(const char* name) { return form->findChild<QTreeView*>(QString::fromLatin1(name)); }
  QAction* Action(const char* name) { return form->findChild<QAction*>(QString::fromLatin1(name)); }
  // Two analyses of an associated gas that МИ 01.11.30 calculates.
  void WriteAnalyses() {
    const std::vector<testsupport::GasComp> gas = {{"Метан", "55"}, {"Этан", "20"},  {"Пропан", "15"},
                                                   {"н-Бутан", "4"}, {"2-Метилпропан", "3"}, {"Азот", "2"},
                                                   {"Диоксид углерода", "1"}};
    const std::string mix = home.File("mix.grd");
    testsupport::WriteGasMixture(mix, gas);
    for (int i = 0; i < 2; ++i) {
      testsupport::GasChrom c;
      c.gas = gas;
      c.analysed = "13.12.2026 09:1" + std::to_string(i) + ":00";
      c.gasType = 8;
      c.mix = mix;
      testsupport::WriteChromFixture(chroms + "/analysis_" + std::to_string(i + 1) + ".chr",
                                     testsupport::DescribeGasChrom(c));
    }
  }
};

}  // namespace

// The confirmation of the settings: the shown tab, when nothing can be
// calculated, is emptied and offers no report; a new instrument lists all
// five tabs (the stability tab too, which method 0 does not show); the
// caption ends with the calculation tab's caption whichever tab is shown.
TEST_F(WindowSteps, SettingsOkKeepsReportsListsEveryTabAndNamesTheCalculationTab) {
  WriteAnalyses();
  Start(0);
  ASSERT_FALSE(HasFatalFailure());
  InstrumentCount = 2;
  QTreeView* calc = Chrom("ListView_ChromCalc");
  calc->selectionModel()->select(QItemSelection(calc->model()->index(0, 0), calc->model()->index(1, 0)),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  ASSERT_TRUE(Action("BCalc")->isEnabled());
  form->BCalcClick();
  ASSERT_TRUE(form->ResultShown(kTabCalc)) << "the calculation succeeds";
  EXPECT_EQ(form->ChromModel(kTabStabGrad).rowCount(), 0) << "method 0 does not list the stability tab";
  // Nothing selected: OK clears the shown results and withdraws their report.
  calc->selectionModel()->clearSelection();
  Open();
  Ok();
  EXPECT_FALSE(form->ResultShown(kTabCalc));
  EXPECT_EQ(form->ResultModel(ResultList::Comp).rowCount(), 0);
  EXPECT_FALSE(Action("BPreView")->isEnabled());
  EXPECT_FALSE(Action("BSaveAs")->isEnabled());
  // On the calibration control tab, instrument 2 chosen.
  dialog.reset();
  Pages()->setCurrentIndex(kTabGrad);
  Open();
  auto* num = Find<QComboBox>("ComboBox_NumChrom");
  num->setCurrentIndex(1);
  emit num->activated(1);
  Ok();
  EXPECT_EQ(CurrentChrom, 1);
  EXPECT_EQ(form->ActiveTab(), kTabGrad);
  for (int tab = 0; tab < kChromTabCount; ++tab)
    EXPECT_EQ(form->ChromModel(tab).rowCount(), 2) << "tab " << tab;
  EXPECT_EQ(form->windowTitle(), QString::fromStdString(MainWindowCaption(0, 1, "Расчет по МИ 01.11.30")));
  InstrumentCount = 1;
}

// Method 9 has no ideal-gas data: picking it in the dialog unchecks the box,
// and OK keeps the stored choice for the methods that offer it; opening the
// dialog with method 9 in force and confirming with nothing touched keeps
// what is stored (the box is hidden, the operator cannot see it). Method 8
// unchecks it at opening as well.
TEST_F(WindowSteps, IdealGasClearedOnlyWhenMethodNineIsPicked) {
  const auto ideal = [](SYSSTATE_ALL& r) {
    for (SYSSTATE_CHROM& c : r.Chrom) c.IdealGasCalc = 1;
  };
  Start(9, ideal);
  Open();
  EXPECT_TRUE(Find<QCheckBox>("CheckBox_IdealGasCalc")->isChecked());
  Ok();
  EXPECT_EQ(static_cast<uint8_t>(CurrentChromState->IdealGasCalc), 1);

  dialog.reset();
  form.reset();
  Start(0, ideal);
  Open();
  auto* combo = Find<QComboBox>("ComboBox_TypeCalc");
  combo->setCurrentIndex(9);
  emit combo->activated(9);
  EXPECT_FALSE(Find<QCheckBox>("CheckBox_IdealGasCalc")->isChecked());
  Ok();
  EXPECT_EQ(static_cast<uint8_t>(CurrentChromState->IdealGasCalc), 1);

  dialog.reset();
  form.reset();
  Start(8, ideal);
  Open();
  EXPECT_FALSE(Find<QCheckBox>("CheckBox_IdealGasCalc")->isChecked());
}

// Texts spelt as the system spells them, blanks included, and the refused
// input's box with the error icon.
TEST_F(WindowSteps, TextsAsTheSystemSpellsThem) {
  Start(0);
  Open();
  SelectNode(QStringLiteral("Общие настройки"));
  AnswerNextMessageBox(QMessageBox::Ok);
  auto* keep = Find<QLineEdit>("Edit_JournalKeep");
  keep->setText(QStringLiteral("1001"));
  Ok();  // "Превышение максимально допустимого количества дней"
  ASSERT_FALSE(LastMessageBoxes().empty());
  const ShownMessageBox refused = LastMessageBoxes().back();
  struct Row {
    const char* what;
    std::function<QString()> shown;
    QString want;
  };
  const Row rows[] = {
      {"staff group", [&] { return Find<QGroupBox>("GroupBox_Staff")->title(); }, QStringLiteral("Данные сотрудника ")},
      {"staff surname heading",
       [&] { return Find<QTableWidget>("StringGrid_List")->horizontalHeaderItem(1)->text(); },
       QStringLiteral("      Фамилия       ")},
      {"staff number heading",
       [&] { return Find<QTableWidget>("StringGrid_List")->horizontalHeaderItem(0)->text(); }, QStringLiteral(" N ")},
      {"reference number heading",
       [&] {
         auto* corner = form->Reference()->Grid()->findChild<QAbstractButton*>(QStringLiteral("StringGrid_DataCorner"));
         return corner != nullptr ? corner->text() : QString();
       },
       QStringLiteral("   N ")},
      {"refused input caption", [&] { return BoxCaption(refused.kind); }, QStringLiteral("Повторите ввод")},
      {"refused input icon",
       [&] { return refused.icon == QMessageBox::Critical ? QStringLiteral("error") : QStringLiteral("other"); },
       QStringLiteral("error")},
  };
  for (const Row& r : rows) EXPECT_EQ(r.shown(), r.want) << r.what;
}

// The About box, the library check and the login dialog open where they
// were closed (window slots 2, 3 and 4 of the instrument block).
TEST_F(WindowSteps, SmallDialogsKeepTheirPlaces) {
  Start(0);
  struct Row {
    int slot;
    std::function<std::unique_ptr<QDialog>()> make;
  };
  const Row rows[] = {
      {2, [] { return std::make_unique<AboutDialog>(); }},
      {3, [this] { return std::make_unique<LibraryCheckDialog>(home.Folder()); }},
      {4, [] { return std::make_unique<LoginDialog>(); }},
  };
  for (const Row& r : rows) {
    const QPoint place(100 + 10 * r.slot, 120 + 7 * r.slot);
    {
      std::unique_ptr<QDialog> d = r.make();
      d->move(place);
      d->reject();
    }
    EXPECT_EQ(CurrentChromState->FormLeft[r.slot], place.x()) << r.slot;
    EXPECT_EQ(CurrentChromState->FormTop[r.slot], place.y()) << r.slot;
    std::unique_ptr<QDialog> again = r.make();
    EXPECT_EQ(again->pos(), place) << "slot " << r.slot;
  }
}

// The chromatogram lists' columns stay between their minimum and maximum
// widths (a maximum below what a date needs in this font is raised to it).
TEST_F(WindowSteps, ChromListColumnsKeepTheirLimits) {
  Start(0);
  QHeaderView* header = Chrom("ListView_ChromCalc")->header();
  struct Row {
    int column, minimum, maximum;
  };
  const Row rows[] = {{0, 180, 400}, {1, 40, 60}, {2, 40, 60}, {3, 100, 300}, {4, 50, 500}};
  for (const Row& r : rows) {
    const int designed = header->sectionSize(r.column);
    const int maximum = std::max(r.maximum, designed);
    header->resizeSection(r.column, 2000);
    EXPECT_EQ(header->sectionSize(r.column), maximum) << r.column;
    header->resizeSection(r.column, 1);
    EXPECT_EQ(header->sectionSize(r.column), r.minimum) << r.column;
  }
  EXPECT_FALSE(header->stretchLastSection());
}

// The property panel shows the synonym as it is being typed, and its
// numbers with the system's decimal comma.
TEST_F(WindowSteps, ReferencePanelFollowsTheTypingAndWritesCommas) {
  Start(0, [](SYSSTATE_ALL& r) {
    for (SYSSTATE_CHROM& c : r.Chrom) c.ActivePage = kTabLibData;
  });
  ReferenceTab* tab = form->Reference();
  QTableView* grid = tab->Grid();
  EXPECT_EQ(tab->Field("Text_MolMass")->text(), QStringLiteral("16,043"));
  EXPECT_FALSE(tab->Field("Text_In0")->text().contains(QLatin1Char('.')));
  EXPECT_TRUE(tab->Field("Text_In0")->text().contains(QLatin1Char(',')));
  form->show();
  grid->setCurrentIndex(tab->Model()->index(0, 2));
  grid->edit(grid->currentIndex());
  auto* editor = grid->findChild<QLineEdit*>(QStringLiteral("SynonymEditor"));
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  Type(editor, QStringLiteral("CH4"));
  EXPECT_EQ(tab->Field("Text_Sinonim")->text(), QStringLiteral("CH4"));
  Type(editor, QString(QChar(8)));
  EXPECT_EQ(tab->Field("Text_Sinonim")->text(), QStringLiteral("CH"));
  form->hide();
}

// Help: the file is looked up beside the running program (the build puts it
// there) and shown in a window of the program, which needs no browser: F1
// again shows the same window. A missing file, or one that cannot be read,
// is said in a box.
TEST_F(WindowSteps, HelpFileBesideTheProgramIsShownInAWindowAndAFailureSaid) {
  Start(0);
  const auto helpWindows = [this] {
    return form->findChildren<HelpWindow*>(QStringLiteral("Form_Help"), Qt::FindDirectChildrenOnly);
  };
  // The real look-up beside the running executable, not in the data folder.
  const std::string fixtureFolder = ProgramFilesFolder;
  ProgramFilesFolder.clear();
  LoadSettings();
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string beside = exe.substr(0, exe.rfind('/') + 1) + kHelpFileName;
  std::ofstream(home.File(kHelpFileName)) << "help";  // in the data folder: not the one
  EXPECT_EQ(HelpFilePath, beside);
  ASSERT_TRUE(std::filesystem::is_regular_file(beside)) << "the build puts the help beside the program";
  Action("M2Help")->trigger();
  EXPECT_TRUE(LastMessageBoxes().empty());
  ASSERT_EQ(helpWindows().size(), 1);
  HelpWindow* help = helpWindows()[0];
  EXPECT_TRUE(help->isVisible());
  EXPECT_TRUE(help->isWindow());
  EXPECT_EQ(help->windowTitle(), QStringLiteral("Справка CorvanixVestra"));
  EXPECT_EQ(help->Browser()->source(), QUrl::fromLocalFile(QString::fromStdString(beside)));
  EXPECT_TRUE(help->Browser()->toPlainText().contains(QStringLiteral("Сообщения об ошибках и что делать")));
  help->close();
  Action("M2Help")->trigger();  // shown again, not a second window
  EXPECT_EQ(helpWindows().size(), 1);
  EXPECT_TRUE(help->isVisible());

  // A help file that cannot be read (here: empty) is said, nothing shown.
  ProgramFilesFolder = home.Folder();
  LoadSettings();
  std::ofstream(home.File(kHelpFileName), std::ios::trunc).close();
  help->close();
  AnswerNextMessageBox(QMessageBox::Ok);
  Action("M2Help")->trigger();
  ASSERT_EQ(LastMessageBoxes().size(), 1u);
  EXPECT_EQ(LastMessageBoxes()[0].text, QStringLiteral("Не удалось открыть файл справки ") + QString::fromStdString(HelpFilePath));
  EXPECT_EQ(LastMessageBoxes()[0].kind, BoxKind::Error);
  EXPECT_FALSE(help->isVisible());

  // No help file at all: said, nothing shown.
  ProgramFilesFolder = fixtureFolder + "nothing-here/";
  LoadSettings();
  LastMessageBoxes().clear();
  AnswerNextMessageBox(QMessageBox::Ok);
  Action("M2Help")->trigger();
  EXPECT_FALSE(help->isVisible());
  ASSERT_EQ(LastMessageBoxes().size(), 1u);
  EXPECT_EQ(LastMessageBoxes()[0].text, QStringLiteral("Не найден файл справки ") + QString::fromStdString(HelpFilePath));
  EXPECT_EQ(LastMessageBoxes()[0].kind, BoxKind::Error);
  ProgramFilesFolder = fixtureFolder;
}

// The folder and mixture dialogs open at the instrument's folder, or the
// nearest existing folder on the way to it (the program folder at worst),
// and create nothing.
TEST_F(WindowSteps, DialogsOpenAtTheNearestExistingFolder) {
  struct Row {
    std::vector<std::string> made;  // folders under the program folder
    std::string chromFolder, gradFolder;
  } rows[] = {
      {{}, "", ""},
      {{"Chroms", "Grads"}, "Chroms", "Grads"},
      {{"Chroms/Chrom1", "Grads/Grad1"}, "Chroms/Chrom1", "Grads/Grad1"},
  };
  WriteSettings(0, std::vector<std::string>{"", "", "", "", ""});
  ASSERT_FALSE(HasFatalFailure());
  WindowTest::Start();
  const auto trimmed = [](std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
  };
  for (const Row& r : rows) {
    for (const std::string& m : r.made) std::filesystem::create_directories(home.File(m));
    LastFolderPrompts().clear();
    AnswerNextFolderDialog(std::nullopt);
    form->BFolderClick();
    ASSERT_EQ(LastFolderPrompts().size(), 1u);
    EXPECT_EQ(trimmed(LastFolderPrompts()[0].preselected.toStdString()), trimmed(home.Folder() + r.chromFolder));
    LastFileDialogRequests().clear();
    Open();
    AnswerNextFileDialog(std::nullopt);
    Find<QAbstractButton>("SpeedButton_Control")->click();
    ASSERT_EQ(LastFileDialogRequests().size(), 1u);
    EXPECT_EQ(trimmed(LastFileDialogRequests()[0].folder.toStdString()), trimmed(home.Folder() + r.gradFolder));
    EXPECT_TRUE(LastFileDialogRequests()[0].name.isEmpty());
    dialog.reset();
  }
  EXPECT_FALSE(std::filesystem::exists(home.File("Chroms/Chrom1/Chrom1")));
}

// A saved place larger than the 1366 x 768 screen: the window is shrunk so
// that it lies within the screen's free area.
TEST_F(WindowSteps, SavedPlaceLargerThanTheScreenIsShrunkToIt) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  Start(0, [&](SYSSTATE_ALL& r) {
    for (SYSSTATE_CHROM& c : r.Chrom) {
      c.FormTop[0] = 10;
      c.FormLeft[0] = 10;
      c.FormHeight[0] = area.height() + 200;
      c.FormWidth[0] = area.width() + 300;
    }
  });
  EXPECT_LE(form->y() + form->height(), area.bottom() + 1);
  EXPECT_LE(form->x() + form->width(), area.right() + 1);
  EXPECT_GE(form->y(), area.top());
  EXPECT_GE(form->x(), area.left());
}

// The first start (nothing saved) opens within the screen's free area.
TEST_F(WindowSteps, FirstStartOpensWithinTheScreen) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  Start(0, [](SYSSTATE_ALL& r) {
    for (SYSSTATE_CHROM& c : r.Chrom) c.FormTop[0] = c.FormLeft[0] = c.FormHeight[0] = c.FormWidth[0] = 0;
  });
  EXPECT_LE(form->y() + form->height(), area.bottom() + 1);
  EXPECT_LE(form->x() + form->width(), area.right() + 1);
}

namespace {

// Handles the window's events for a moment, so that layouts and posted
// steps run as they do in the program.
void Settle() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    QThread::msleep(20);
  }
}

// The result pages of every chromatogram tab keep the height the operator
// saw, whichever tab the window was closed on: closed on the reference tab,
// a tab shown earlier keeps the height it was shown with, a tab never shown
// keeps its saved height, and the next start shows them so.
TEST_F(WindowSteps, ResultPanelsKeepTheirHeightsWhenClosedOnTheReferenceTab) {
  static const char* const kPages[5] = {"PageControl_Calc", "PageControl_Grad", "PageControl_DataAccuracy",
                                        "PageControl_DataControl", "PageControl_StabGrad"};
  const auto heights = [](SYSSTATE_CHROM& c) {
    c.PanelCalc = 150;
    c.PanelGrad = 160;
    c.PanelAccuracy = 170;
    c.PanelControl = 180;
    c.PanelStabGrad = 190;
  };
  Start(0, [&](SYSSTATE_ALL& r) {
    for (SYSSTATE_CHROM& c : r.Chrom) {
      heights(c);
      c.ActivePage = kTabCalc;
    }
  });
  form->show();
  Settle();
  const int want[5] = {150, 160, 170, 180, 190};
  for (int tab : {kTabCalc, kTabAccuracy}) {
    Pages()->setCurrentIndex(tab);
    Settle();
    EXPECT_EQ(form->findChild<QTabWidget*>(QString::fromLatin1(kPages[tab]))->height(), want[tab]) << tab;
  }
  Pages()->setCurrentIndex(kTabLibData);
  Settle();
  ASSERT_TRUE(form->close());
  form.reset();
  auto rec = std::make_unique<SYSSTATE_ALL>();
  LoadSettingsFile(*rec, home.File(kSettingsFileName));
  const SYSSTATE_CHROM& saved = rec->Chrom[CurrentChrom];
  const int32_t stored[5] = {saved.PanelCalc, saved.PanelGrad, saved.PanelAccuracy, saved.PanelControl,
                             saved.PanelStabGrad};
  for (int tab = 0; tab < kChromTabCount; ++tab) EXPECT_EQ(stored[tab], want[tab]) << tab;

  // The next start, on the reference tab: every tab shows its height.
  windowtest::WindowTest::Start();
  form->show();
  Settle();
  for (int tab = 0; tab < kChromTabCount; ++tab) {
    Pages()->setCurrentIndex(tab);
    Settle();
    EXPECT_EQ(form->findChild<QTabWidget*>(QString::fromLatin1(kPages[tab]))->height(), want[tab]) << tab;
  }
}

// On the operator's 1366x768 screen the chromatogram list's columns share
// the list's free width: a long sample name is shown whole, the columns
// never beyond their maxima, never wider together than the list.
TEST_F(WindowSteps, ChromListColumnsShareTheFreeWidth) {
  const QString sample = QStringLiteral("Газ природный, магистральный газопровод, нитка 2");
  testsupport::WriteChromFixture(chroms + "/a.chr",
                                 "bVersion=14\nszSignature=Corvanix V 1.0\ndtAnalysis=13.12.2026 09:30:00\nszSample=" +
                                     sample.toStdString() + "\nszPlace=ГРС\n\n[components]\nМетан; 94,5; 1000; 100; 0\n");
  Start(0);
  QTreeView* view = Chrom("ListView_ChromCalc");
  QHeaderView* header = view->header();
  // A maximum below what a date needs in this font is raised to it.
  int maxima[5] = {400, 60, 60, 300, 500};
  for (int c = 0; c < 5; ++c) maxima[c] = std::max(maxima[c], header->sectionSize(c));
  form->show();
  Settle();
  int total = 0;
  for (int c = 0; c < 5; ++c) {
    EXPECT_LE(header->sectionSize(c), maxima[c]) << c;
    total += header->sectionSize(c);
  }
  EXPECT_LE(total, view->viewport()->width());
  EXPECT_GE(total, std::min(view->viewport()->width() - 40, 1320));
  EXPECT_GE(header->sectionSize(4), view->fontMetrics().horizontalAdvance(sample) + 12);
  if (const char* dir = std::getenv("VESTRA_SHOT_DIR")) form->grab().save(QString::fromUtf8(dir) + "/chrom-list.png");
}

}  // namespace
