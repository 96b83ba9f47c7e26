// The settings dialog over a real main window: the tree and controls after a
// method pick, OK's checks that store nothing on a fault, the instrument
// switch and its Cancel, file choices, the passport page, the key filters and
// what the main window shows after OK.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFileDialog>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTreeView>
#include <array>
#include <cstddef>
#include <iterator>

#include "propertydialog_fixture.h"
#include "shell/core/archiveschedule.h"
#include "shell/core/printhandover.h"
#include "common/datetime.h"
#include "common/fixedtext.h"
#include "shell/window/referencegrid.h"
#include "tools/chromsim/grdfile.h"
#include "shell/window/reportsavedialog.h"

using namespace vestra;
using namespace vestra::proptest;

namespace {

TEST_F(PropertyDialogTest, MethodPickRebuildsTreeAndControls) {
  Start(0, [](SYSSTATE_ALL& r) { r.General.DigitNoGost = 0; });
  Open();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Настройки программы"));
  EXPECT_EQ(Nodes().size(), 8u);
  auto* ideal = Find<QCheckBox>("CheckBox_IdealGasCalc");
  auto* digitCalc = Find<QCheckBox>("CheckBox_DigitCalc");
  EXPECT_FALSE(digitCalc->isEnabled());  // the standard's rounding is on
  PickMethod(9);
  EXPECT_EQ(Nodes(), (std::vector<QString>{"Общие настройки", "Расчет по МИ ФР.1.31.2013.15152", "Контроль градуировки",
                                           "Контроль точности измерений", "Контроль приемлимости измерений",
                                           "Контроль стабильности", "Защита программы"}));
  EXPECT_TRUE(ideal->isHidden());
  EXPECT_FALSE(ideal->isChecked());
  EXPECT_TRUE(digitCalc->isEnabled());  // always offered for method 9
  EXPECT_FALSE(Find<QCheckBox>("CheckBox_DigitNoGost")->isEnabled());
  EXPECT_FALSE(Find<QLineEdit>("Edit_Lab")->isHidden());
  EXPECT_EQ(dialog->ShownPage(), kPageGeneral);
  PickMethod(0);
  EXPECT_EQ(Nodes().size(), 8u);
  EXPECT_EQ(Nodes()[5], QStringLiteral("Архивы"));
  EXPECT_EQ(Nodes()[6], QStringLiteral("Паспорт качества"));
  EXPECT_FALSE(ideal->isHidden());
  EXPECT_TRUE(ideal->isEnabled());
  EXPECT_FALSE(digitCalc->isEnabled());
  EXPECT_TRUE(Find<QLineEdit>("Edit_Lab")->isHidden());
  EXPECT_EQ(Find<QCheckBox>("CheckBox_CompZUV")->text(), QStringLiteral("Таблица компонентов МИ 01.11.30"));
  PickMethod(7);
  EXPECT_EQ(Nodes()[5], QStringLiteral("Паспорт анализа"));
  PickMethod(8);
  EXPECT_FALSE(Find<QGroupBox>("GroupBox_Control2File")->isHidden());
  EXPECT_TRUE(Find<QGroupBox>("GroupBox_Temp")->isHidden());
  EXPECT_FALSE(ideal->isEnabled());
}

// The report boxes that picking method 9 (or 8, for ideal gas) clears come
// back when another method is picked in the same dialog, and OK stores them.
TEST_F(PropertyDialogTest, ReportBoxesComeBackWhenAMethodIsPickedBack) {
  const char* names[] = {"CheckBox_BeginDataCalc", "CheckBox_CompZUV", "CheckBox_CompGOST31369",
                         "CheckBox_IdealGasCalc", "CheckBox_KCalCalc"};
  struct Case {
    int opened;
    std::vector<int> picked;
  } cases[] = {{3, {9, 3}}, {3, {8, 9, 3}}, {0, {8, 0}}, {0, {9, 8, 9, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.picked));
    Start(c.opened, [](SYSSTATE_ALL& r) {
      for (SYSSTATE_CHROM& b : r.Chrom) b.BeginDataCalc = b.CompZUV = b.CompGOST31369 = b.IdealGasCalc = b.KCalCalc = 1;
    });
    Open();
    for (int m : c.picked) PickMethod(m);
    for (const char* name : names) {
      EXPECT_TRUE(Find<QCheckBox>(name)->isChecked()) << name;
      EXPECT_TRUE(Find<QCheckBox>(name)->isEnabled()) << name;
    }
    Ok();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const SYSSTATE_CHROM& b = SettingsRecord.Chrom[CurrentChrom];
    EXPECT_EQ(Val(b.BeginDataCalc) + Val(b.CompZUV) + Val(b.CompGOST31369) + Val(b.IdealGasCalc) + Val(b.KCalCalc), 5);
    dialog.reset();
    form.reset();
  }
}

// The operator's choice of report tables survives a method that does not
// offer them (9 offers none of the five boxes, 8 no ideal gas, at opening
// too): confirmed with OK, and again after a restart under that method, the
// stored choice stays; the next method that offers the boxes shows it.
TEST_F(PropertyDialogTest, ReportTableChoiceKeptUnderAMethodThatDoesNotOfferIt) {
  const char* names[] = {"CheckBox_BeginDataCalc", "CheckBox_CompZUV", "CheckBox_CompGOST31369",
                         "CheckBox_IdealGasCalc", "CheckBox_KCalCalc"};
  using Choice = std::array<int, 5>;
  const auto stored = [] {
    const SYSSTATE_CHROM& b = SettingsRecord.Chrom[CurrentChrom];
    return Choice{Val(b.BeginDataCalc), Val(b.CompZUV), Val(b.CompGOST31369), Val(b.IdealGasCalc), Val(b.KCalCalc)};
  };
  struct Case {
    int opened;
    std::vector<int> picked;
    int later;  // the method picked after the restart
  } cases[] = {{0, {9}, 3}, {3, {8}, 0}, {8, {}, 1}, {1, {9}, 6}};
  for (const Choice& choice : {Choice{1, 1, 1, 1, 1}, Choice{1, 0, 1, 1, 0}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "opened " << c.opened << ", picked " << ::testing::PrintToString(c.picked)
                                        << ", choice " << ::testing::PrintToString(choice));
      Start(c.opened, [&](SYSSTATE_ALL& r) {
        for (SYSSTATE_CHROM& b : r.Chrom) {
          b.BeginDataCalc = static_cast<uint8_t>(choice[0]);
          b.CompZUV = static_cast<uint8_t>(choice[1]);
          b.CompGOST31369 = static_cast<uint8_t>(choice[2]);
          b.IdealGasCalc = static_cast<uint8_t>(choice[3]);
          b.KCalCalc = static_cast<uint8_t>(choice[4]);
        }
      });
      Open();
      for (int m : c.picked) PickMethod(m);
      Ok();
      EXPECT_EQ(stored(), choice);
      // A restart with that method in force reads the settings file; OK again.
      dialog.reset();
      form.reset();
      WindowTest::Start();
      Open();
      Ok();
      EXPECT_EQ(stored(), choice);
      dialog.reset();
      Open();
      PickMethod(c.later);
      for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(Find<QCheckBox>(names[i])->isChecked(), choice[i] != 0) << names[i];
      dialog.reset();
      form.reset();
    }
  }
}

TEST_F(PropertyDialogTest, ConfirmingAMethodLaysOutTheMainWindow) {
  Start(0, [](SYSSTATE_ALL& r) {
    for (SYSSTATE_CHROM& c : r.Chrom) c.PrintPasport = c.AutoPrintPasport = 1;
  });
  auto* calcPages = form->findChild<QTabWidget*>(QStringLiteral("PageControl_Calc"));
  auto* tabs = form->findChild<QTabWidget*>(QStringLiteral("PageControl_Main"));
  ASSERT_NE(calcPages, nullptr);
  ASSERT_NE(tabs, nullptr);
  EXPECT_TRUE(calcPages->isTabVisible(1));
  Open();
  PickMethod(9);
  Ok();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(CurrentMethod, 9);
  EXPECT_FALSE(calcPages->isTabVisible(1));  // no gas properties for method 9
  EXPECT_TRUE(form->windowTitle().contains(QStringLiteral("Расчет по МИ ФР.1.31.2013.15152")));
  EXPECT_EQ(tabs->tabText(kTabAccuracy), QStringLiteral("Контроль точности измерений"));
  const auto file = SettingsFile();
  ASSERT_EQ(file.size(), 49760u);
  EXPECT_EQ(file[48140], 9);  // the method byte of the general block
  EXPECT_EQ(Val(SettingsRecord.Chrom[0].PrintPasport), 0);
  const auto journal = JournalTexts();
  EXPECT_NE(std::find(journal.begin(), journal.end(), "Изменены настройки программы"), journal.end());

  dialog.reset();
  SettingsRecord.Chrom[0].PrintPasport = 1;
  Open();
  PickMethod(3);
  Ok();
  EXPECT_TRUE(calcPages->isTabVisible(1));
  EXPECT_EQ(tabs->tabText(kTabAccuracy), QStringLiteral("Контроль правильности измерений"));
  EXPECT_EQ(tabs->tabText(kTabControl), QStringLiteral("Контроль первичной градуировки"));
  EXPECT_EQ(Val(SettingsRecord.Chrom[0].PrintPasport), 0);
  EXPECT_EQ(Val(SettingsRecord.Chrom[0].AutoPrintPasport), 0);
}

// A new method confirmed refreshes the lists: the saved selections are
// forgotten and nothing is calculated; the same method confirmed calculates
// the selection again.
TEST_F(PropertyDialogTest, NewMethodRefreshesWithoutCalculating) {
  for (const char* name : {"a.chr", "b.chr"}) windowtest::MakeChrom(chroms + "/" + name);
  struct Case {
    int picked;
    std::size_t calculations;
    int selected;
  } cases[] = {{1, 0, 0}, {0, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picked);
    Start(0, [](SYSSTATE_ALL& r) {
      for (SYSSTATE_CHROM& b : r.Chrom) {
        b.SelCountCalc = 2;
        b.SelCalc[0] = 0;
        b.SelCalc[1] = 1;
      }
    });
    QTreeView* list = form->ChromView(kTabCalc);
    ASSERT_EQ(list->selectionModel()->selectedRows().size(), 2);
    Open();
    PickMethod(c.picked);
    AnswerNextMessageBox(QMessageBox::Ok);  // the calculation's box, if any
    Ok();
    LastMessageBoxes().clear();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    std::size_t calculations = 0;
    // A calculation is journalled once, done or not done (these methane-only
    // analyses may fail).
    for (const windowtest::JournalLine& l : Journal())
      calculations += l.text.rfind("Выполнен расчет", 0) == 0 || l.text.rfind("Расчет по ", 0) == 0;
    EXPECT_EQ(calculations, c.calculations);
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), c.selected);
    dialog.reset();
    form.reset();
    std::filesystem::remove_all(home.File("Journals_Vestra"));
  }
}

// Method 9 hides the property panel's labels and value fields, never the
// grid; leaving method 9 shows and fills them again.
TEST_F(PropertyDialogTest, MethodNineHidesOnlyThePropertyFields) {
  struct Case {
    int atStart, picked;
    bool fieldsShown;
  } cases[] = {{0, 9, false}, {9, 0, true}, {9, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.atStart << " -> " << c.picked);
    Start(c.atStart);
    ReferenceTab* ref = form->Reference();
    Open();
    PickMethod(c.picked);
    Ok();
    EXPECT_TRUE(ref->Grid()->isVisibleTo(ref));
    EXPECT_TRUE(ref->findChild<QWidget*>(QStringLiteral("Panel2"))->isVisibleTo(ref));
    for (const char* name : {"Text_Name", "Text_Sinonim", "Text_MolMass", "Text_In0", "Text_FlameLow25"})
      EXPECT_EQ(ref->Field(name)->isVisibleTo(ref), c.fieldsShown) << name;
    for (QLabel* label : ref->findChildren<QLabel*>()) EXPECT_EQ(label->isVisibleTo(ref), c.fieldsShown);
    if (c.fieldsShown) {
      EXPECT_EQ(ref->Field("Text_Name")->text(), QStringLiteral("Метан"));
    }
    // With VESTRA_SHOT_DIR set, the reference tab of methods 9 and 0 as
    // pictures for the documentation.
    if (const char* dir = std::getenv("VESTRA_SHOT_DIR"); dir != nullptr && c.picked != 3) {
      form->resize(1233, 720);
      form->show();
      form->findChild<QTabWidget*>(QStringLiteral("PageControl_Main"))->setCurrentIndex(kTabLibData);
      QApplication::processEvents();
      form->grab().save(QString::fromUtf8(dir) + QStringLiteral("/main-window-reference-method-%1.png").arg(c.picked));
    }
    dialog.reset();
    form.reset();
  }
}

TEST_F(PropertyDialogTest, FaultsStoreNothing) {
  Start(1);
  const auto before = std::make_unique<SYSSTATE_ALL>(SettingsRecord);
  const auto fileBefore = SettingsFile();
  Open();
  auto* days = Find<QLineEdit>("Edit_JournalKeep");
  days->setText(QStringLiteral("1001"));
  AnswerNextMessageBox(QMessageBox::Ok);
  Ok();
  EXPECT_EQ(Boxes(), (std::vector<QString>{"Превышение максимально допустимого количества дней"}));
  EXPECT_EQ(days->text(), QStringLiteral("1000"));
  EXPECT_NE(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(std::memcmp(before.get(), &SettingsRecord, sizeof SettingsRecord), 0);

  // A bad number on another page: its page is shown, nothing changes.
  days->setText(QStringLiteral("60"));
  Find<QCheckBox>("CheckBox_GeneralBook")->setChecked(true);
  Find<QTableWidget>("ValueList_Pasport")->item(2, 1)->setText(QString());
  AnswerNextMessageBox(QMessageBox::Ok);
  Ok();
  EXPECT_EQ(Boxes(), (std::vector<QString>{"Неверное числовое значение"}));
  EXPECT_EQ(dialog->ShownPage(), kPagePasport);
  EXPECT_EQ(std::memcmp(before.get(), &SettingsRecord, sizeof SettingsRecord), 0);
  EXPECT_EQ(SettingsFile(), fileBefore);

  Find<QTableWidget>("ValueList_Pasport")->item(2, 1)->setText(QStringLiteral("0,3"));
  days->setText(QStringLiteral("1000"));
  Ok();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(Val(SettingsRecord.General.JournalKeep), 1000);
  EXPECT_EQ(Val(SettingsRecord.General.GeneralBook), 1);
  EXPECT_DOUBLE_EQ(Val(SettingsRecord.Chrom[0].PasportVolumeH2S), 0.3);
}

TEST_F(PropertyDialogTest, ArchivePeriodOnLeavingAndOnOk) {
  Start(0);
  Open();
  SelectNode(QStringLiteral("Архивы"));
  ASSERT_EQ(dialog->ShownPage(), kPageArch);
  Find<QGroupBox>("GroupBox_ArchPeriodHand")->setChecked(true);
  EXPECT_TRUE(Find<QPushButton>("ButtonWrite")->isEnabled());  // the period report is wired
  Find<QDateEdit>("DatePickerBeg")->setDate(QDate(2026, 3, 1));
  Find<QDateEdit>("DatePickerEnd")->setDate(QDate(2026, 3, 1));
  AnswerNextMessageBox(QMessageBox::Ok);
  SelectNode(QStringLiteral("Общие настройки"));
  EXPECT_EQ(Boxes(), (std::vector<QString>{"Неверно задан диапазон дат"}));
  EXPECT_EQ(dialog->ShownPage(), kPageArch);
  // 1 March to 31 May: refused by OK as well.
  Find<QDateEdit>("DatePickerEnd")->setDate(QDate(2026, 5, 31));
  AnswerNextMessageBox(QMessageBox::Ok);
  Ok();
  EXPECT_EQ(Boxes(), (std::vector<QString>{"Диапазон времени периодического архива ограничен 90 днями"}));
  Find<QDateEdit>("DatePickerEnd")->setDate(QDate(2026, 3, 1));
  Find<QComboBox>("ComboBox_Hour")->setCurrentIndex(6);
  Ok();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  const double beg = SettingsRecord.General.ArchPeriodBeg;
  EXPECT_DOUBLE_EQ(beg, static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(2026, 3, 1))) + 0.25);
  EXPECT_EQ(Val(SettingsRecord.General.ContractHour), 6);
}

TEST_F(PropertyDialogTest, PeriodArchiveButtonChecksItsDates) {
  Start(0);
  Open();
  SelectNode(QStringLiteral("Архивы"));
  auto* write = Find<QPushButton>("ButtonWrite");
  auto* beg = Find<QDateEdit>("DatePickerBeg");
  auto* end = Find<QDateEdit>("DatePickerEnd");
  LastMessageBoxes().clear();
  // The group's check box clear: the button writes nothing and says nothing.
  Find<QGroupBox>("GroupBox_ArchPeriodHand")->setChecked(false);
  beg->setDate(QDate(2026, 3, 10));
  end->setDate(QDate(2026, 3, 1));
  write->click();
  EXPECT_TRUE(Boxes().empty());
  Find<QGroupBox>("GroupBox_ArchPeriodHand")->setChecked(true);
  ASSERT_TRUE(write->isEnabled());
  // End before begin: refused, and the end date becomes the begin date.
  AnswerNextMessageBox(QMessageBox::Ok);
  write->click();
  EXPECT_EQ(Boxes(), (std::vector<QString>{"Неверно задан диапазон дат"}));
  EXPECT_EQ(end->date(), QDate(2026, 3, 10));
  // 91 days: refused.
  beg->setDate(QDate(2026, 1, 1));
  end->setDate(QDate(2026, 4, 2));
  AnswerNextMessageBox(QMessageBox::Ok);
  write->click();
  EXPECT_EQ(Boxes(), (std::vector<QString>{"Диапазон времени периодического архива ограничен 90 днями"}));
  // One day to itself, as the page opens by default: handed over (the
  // period from the hour to the same hour), without a box or a journal
  // line of its own.
  int handedOver = 0;
  bool writes = true;
  std::string handedFile;
  SetArchiveHandOverForTests([&](const INFORM_ARCHIVE& r) {
    ++handedOver;
    handedFile = Cp1251ToUtf8(FieldText(r.szNameFile));
    std::filesystem::create_directories(std::filesystem::path(handedFile).parent_path());
    if (writes) std::ofstream(handedFile) << "x";
    return true;
  });
  const auto journalBefore = JournalTexts();
  beg->setDate(QDate(2026, 3, 1));
  end->setDate(QDate(2026, 3, 1));
  AnswerNextMessageBox(QMessageBox::Ok);  // a box would fail the test, not wait
  write->click();
  ForgetMessageBoxAnswers();
  EXPECT_EQ(handedOver, 1);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(std::filesystem::exists(handedFile)) << handedFile;
  EXPECT_EQ(JournalTexts(), journalBefore) << "nothing journalled";
  // A workbook the printing program did not leave: said once.
  std::filesystem::remove(handedFile);
  writes = false;
  AnswerNextMessageBox(QMessageBox::Ok);
  write->click();
  EXPECT_EQ(handedOver, 2);
  const QString name = QString::fromStdString(std::filesystem::path(handedFile).filename().string());
  EXPECT_EQ(Boxes(), (std::vector<QString>{QStringLiteral("Ошибка записи архива ") + name}));
  // The printing program missing: its hand-over's box is the one box.
  SetArchiveHandOverForTests({});
  AnswerNextMessageBox(QMessageBox::Ok);
  AnswerNextMessageBox(QMessageBox::Ok);
  AnswerNextMessageBox(QMessageBox::Ok);
  write->click();
  ForgetMessageBoxAnswers();
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].toStdString(), Cp1251ToUtf8(PrintProgramMissingText()));
  EXPECT_EQ(JournalTexts(), journalBefore) << "nothing journalled";
}

TEST_F(PropertyDialogTest, SameStandardSampleNames) {
  Start(4);
  std::filesystem::create_directories(home.Folder() + "a");
  std::filesystem::create_directories(home.Folder() + "b");
  Open();
  SelectNode(QStringLiteral("Контроль первичной градуировки"));
  AnswerNextFileDialog(QString::fromStdString(home.Folder() + "a/gso"));
  dialog->findChild<QAbstractButton*>(QStringLiteral("SpeedButton_Mix1"))->click();
  AnswerNextFileDialog(QString::fromStdString(home.Folder() + "b/GSO.GRD"));
  dialog->findChild<QAbstractButton*>(QStringLiteral("SpeedButton_Mix2"))->click();
  EXPECT_EQ(Find<QLineEdit>("Edit_Mix1")->text(), QStringLiteral("gso.grd"));
  EXPECT_EQ(Find<QLineEdit>("Edit_Mix2")->text(), QStringLiteral("GSO.GRD"));
  // An extension in capitals is the file's own: kept as it is, no second one.
  EXPECT_EQ(dialog->FilePath(kFileMix2), QString::fromStdString(home.Folder() + "b/GSO.GRD"));
  ASSERT_EQ(LastFileDialogRequests().size(), 2u);
  // The instrument's mixture folder is missing: the dialog opens at the program folder.
  EXPECT_EQ(LastFileDialogRequests()[0].folder, QString::fromStdString(home.Folder()));
  EXPECT_EQ(LastFileDialogRequests()[0].title, QStringLiteral("Список градуировок"));
  // Different names pass the name check; the same name in two folders does not.
  Ok();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  dialog.reset();
  Open();
  SelectNode(QStringLiteral("Контроль первичной градуировки"));
  AnswerNextFileDialog(QString::fromStdString(home.Folder() + "b/gso.grd"));
  dialog->findChild<QAbstractButton*>(QStringLiteral("SpeedButton_Mix2"))->click();
  AnswerNextMessageBox(QMessageBox::Ok);
  Ok();
  EXPECT_EQ(Boxes(), (std::vector<QString>{"Заданы одинаковые поверочные газовые смеси"}));
}

TEST_F(PropertyDialogTest, MixtureChoiceJournalledAtOnceAndKeptAfterCancel) {
  Start(2);
  Open();
  SelectNode(QStringLiteral("Контроль градуировки"));
  Find<QGroupBox>("GroupBox_GradFile")->setChecked(true);
  AnswerNextMessageBox(QMessageBox::Ok);
  SelectNode(QStringLiteral("Общие настройки"));
  EXPECT_EQ(Boxes(), (std::vector<QString>{"Не задана поверочная газовая смесь"}));
  // A name with a forbidden character is refused and the dialog asked again.
  // So is a name that the record cannot hold exactly (no Windows-1251 byte).
  AnswerNextFileDialog(QString::fromStdString(home.Folder() + "bad:name.grd"));
  AnswerNextMessageBox(QMessageBox::Ok);
  AnswerNextFileDialog(QString::fromStdString(home.Folder() + "混合.grd"));
  AnswerNextMessageBox(QMessageBox::Ok);
  AnswerNextFileDialog(QString::fromStdString(home.Folder() + "Grads/Grad1/Смесь 5"));
  dialog->findChild<QAbstractButton*>(QStringLiteral("SpeedButton_Mix"))->click();
  EXPECT_EQ(Boxes(), (std::vector<QString>{"Неправильное имя файла", "Неправильное имя файла"}));
  EXPECT_EQ(Find<QLineEdit>("Edit_Mix")->text(), QStringLiteral("Смесь 5.grd"));
  EXPECT_EQ(dialog->FilePath(kFileMix), QString::fromStdString(home.Folder() + "Grads/Grad1/Смесь 5.grd"));
  Find<QPushButton>("Button_Cancel")->click();
  const auto journal = JournalTexts();
  EXPECT_NE(std::find(journal.begin(), journal.end(), "Выбрана поверочная газовая смесь - Смесь 5.grd"), journal.end());
  EXPECT_EQ(SettingsRecord.Chrom[0].MixFile[0], 0);  // Cancel stored nothing
}

TEST_F(PropertyDialogTest, TitleFileMustExist) {
  Start(0);
  std::filesystem::create_directories(home.Folder() + "Print");
  std::ofstream(home.Folder() + "Print/head.rtf") << "{\\rtf1 }";
  std::ofstream(home.Folder() + "Print/END.RTF") << "{\\rtf1 }";
  Open();
  Find<QCheckBox>("CheckBox_BegProt")->click();
  Find<QCheckBox>("CheckBox_EndProt")->click();
  // A missing file is refused after the dialog.
  AnswerNextFileDialog(QString::fromStdString(home.Folder() + "Print/missing"));
  AnswerNextMessageBox(QMessageBox::Ok);
  dialog->findChild<QAbstractButton*>(QStringLiteral("SpeedButton_Beg"))->click();
  EXPECT_EQ(Boxes(), (std::vector<QString>{"Такой файл не существует"}));
  EXPECT_TRUE(Find<QLineEdit>("Edit_FileBeg")->text().isEmpty());
  // An extension in capitals is the file's own: the file is taken as it is,
  // without a box. (A refusal would be answered and the dialog, asked
  // again, cancelled, so that it fails the test rather than wait.)
  AnswerNextFileDialog(QString::fromStdString(home.Folder() + "Print/END.RTF"));
  AnswerNextFileDialog(std::nullopt);
  AnswerNextMessageBox(QMessageBox::Ok);
  dialog->findChild<QAbstractButton*>(QStringLiteral("SpeedButton_End"))->click();
  ForgetMessageBoxAnswers();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Find<QLineEdit>("Edit_FileEnd")->text(), QStringLiteral("END"));
  // The dialog cancelled keeps the file taken.
  if (Find<QLineEdit>("Edit_FileEnd")->text() == QStringLiteral("END"))
    dialog->findChild<QAbstractButton*>(QStringLiteral("SpeedButton_End"))->click();
  EXPECT_EQ(Find<QLineEdit>("Edit_FileEnd")->text(), QStringLiteral("END"));
  AnswerNextFileDialog(QString::fromStdString(home.Folder() + "Print/head"));
  dialog->findChild<QAbstractButton*>(QStringLiteral("SpeedButton_Beg"))->click();
  EXPECT_EQ(Find<QLineEdit>("Edit_FileBeg")->text(), QStringLiteral("head"));
  EXPECT_EQ(LastFileDialogRequests()[0].folder, QString::fromStdString(home.Folder() + "Print"));
  Ok();
  EXPECT_EQ(Cp1251ToUtf8(SettingsRecord.General.FileBeg), home.Folder() + "Print/head.rtf");
  EXPECT_EQ(Val(SettingsRecord.General.BegProt), 1);
  EXPECT_EQ(Cp1251ToUtf8(SettingsRecord.General.FileEnd), home.Folder() + "Print/END.RTF");
  EXPECT_EQ(Val(SettingsRecord.General.EndProt), 1);
}

// The title and end files' "...", with the data folder's Print folder not
// there (removed, or never made): the real dialog opens at the data folder,
// the nearest existing one, with no name typed in (never "Print").
TEST_F(PropertyDialogTest, TitleChoosersWithThePrintFolderGoneOpenAtTheDataFolder) {
  Start(0);
  Open();
  std::filesystem::remove_all(home.Folder() + "Print");
  Find<QCheckBox>("CheckBox_BegProt")->click();
  Find<QCheckBox>("CheckBox_EndProt")->click();
  for (const char* button : {"SpeedButton_Beg", "SpeedButton_End"}) {
    SCOPED_TRACE(button);
    QString folder, typed = QStringLiteral("no dialog");
    const windowtest::OnNextModal look([&](QWidget* modal) {
      auto* files = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(files, nullptr);
      folder = files->directory().absolutePath();
      if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) typed = name->text();
      files->reject();
    });
    dialog->findChild<QAbstractButton*>(QLatin1String(button))->click();
    ASSERT_TRUE(look.ran());
    EXPECT_EQ(folder.toStdString() + "/", home.Folder());
    EXPECT_EQ(typed.toStdString(), "");
  }
}

// A title file whose extension is in capitals, chosen and then chosen again
// through the real file dialog: the dialog offers its name without the
// extension, OK takes the file on disk (the extension matched in any letter
// case) without a box, and the edit shows the name one way, right after the
// choice and when the settings are opened again.
TEST_F(PropertyDialogTest, TitleFileInCapitalsChosenAgainKeepsItsName) {
  Start(0);
  std::filesystem::create_directories(home.Folder() + "Print");
  const std::string head = home.Folder() + "Print/HEAD.RTF";
  std::ofstream(head) << "{\\rtf1 }";
  Open();
  Find<QCheckBox>("CheckBox_BegProt")->click();
  AnswerNextFileDialog(QString::fromStdString(head));
  dialog->findChild<QAbstractButton*>(QStringLiteral("SpeedButton_Beg"))->click();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Find<QLineEdit>("Edit_FileBeg")->text(), QStringLiteral("HEAD"));
  // "…" again, the real dialog: its name as it offers it, then its OK.
  QString offered;
  AnswerNextMessageBox(QMessageBox::Ok);  // a refusal would be answered, not wait
  const windowtest::OnNextModal again([&](QWidget* modal) {
    auto* files = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(files, nullptr);
    if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) offered = name->text();
    static_cast<QDialog*>(files)->accept();  // its OK
    if (files->isVisible()) files->reject();  // refused: the test fails, never waits
  });
  dialog->findChild<QAbstractButton*>(QStringLiteral("SpeedButton_Beg"))->click();
  ForgetMessageBoxAnswers();
  ASSERT_TRUE(again.ran());
  EXPECT_EQ(offered, QStringLiteral("HEAD"));
  EXPECT_EQ(Boxes(), std::vector<QString>{});
  EXPECT_EQ(dialog->FilePath(kFileBeg), QString::fromStdString(head));
  EXPECT_EQ(Find<QLineEdit>("Edit_FileBeg")->text(), QStringLiteral("HEAD"));
  // A name typed without extension finds the file too.
  AnswerNextFileDialog(QString::fromStdString(home.Folder() + "Print/HEAD"));
  AnswerNextMessageBox(QMessageBox::Ok);
  dialog->findChild<QAbstractButton*>(QStringLiteral("SpeedButton_Beg"))->click();
  ForgetMessageBoxAnswers();
  EXPECT_EQ(Boxes(), std::vector<QString>{});
  EXPECT_EQ(dialog->FilePath(kFileBeg), QString::fromStdString(head));
  Ok();
  EXPECT_EQ(Cp1251ToUtf8(SettingsRecord.General.FileBeg), head);
  // Opened again: the same name in the edit.
  dialog.reset();
  Open();
  EXPECT_EQ(Find<QLineEdit>("Edit_FileBeg")->text(), QStringLiteral("HEAD"));
}

// The gas-mixture dialog opened on a chosen mixture shows its passport at
// once, before any file is clicked.
TEST_F(PropertyDialogTest, MixtureDialogShowsThePassportOfTheChosenMixture) {
  const std::string mix = home.Folder() + "Grads/Grad1/mix.grd";
  std::filesystem::create_directories(home.Folder() + "Grads/Grad1");
  std::string error;
  ASSERT_TRUE(chromsim::MakeMixFile(VESTRA_SOURCE_DIR "/demo/mixtures/calibration-mixture.txt", mix, error)) << error;
  MixturePassport passport;
  ASSERT_EQ(ReadMixturePassport(mix, passport), MixtureHeaderRead::Passport);
  ASSERT_FALSE(passport.name.empty());
  Start(3, [&](SYSSTATE_ALL& r) {
    SetFieldText(r.Chrom[0].MixFile, W(mix));
    r.Chrom[0].MixFileOn = 1;
  });
  Open();
  QString name, count, unit;
  const windowtest::OnNextModal look([&](QWidget* modal) {
    auto* files = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(files, nullptr);
    auto* nameEdit = files->findChild<QLineEdit*>(QStringLiteral("Edit_NameGrad"));
    auto* countEdit = files->findChild<QLineEdit*>(QStringLiteral("Edit_NumComp"));
    auto* unitEdit = files->findChild<QLineEdit*>(QStringLiteral("Edit_Size"));
    if (nameEdit != nullptr && countEdit != nullptr && unitEdit != nullptr) {
      // The panel is filled once the dialog is up: the events up to then.
      for (int i = 0; i < 100 && nameEdit->text().isEmpty(); ++i) QApplication::processEvents();
      name = nameEdit->text();
      count = countEdit->text();
      unit = unitEdit->text();
    }
    if (const char* dir = std::getenv("VESTRA_SHOT_DIR"))
      files->grab().save(QString::fromUtf8(dir) + QStringLiteral("/settings-mixture-dialog.png"));
    files->reject();
  });
  dialog->findChild<QAbstractButton*>(QStringLiteral("SpeedButton_Mix"))->click();
  ASSERT_TRUE(look.ran());
  EXPECT_EQ(name.toStdString(), passport.name);
  EXPECT_EQ(count, QString::number(passport.count));
  EXPECT_EQ(unit.toStdString(), passport.unit);
}

// Leaving the archive page refused by a click on another page's node: the
// list goes on showing the archive page's node as the one chosen, as the
// page shown is the archive page.
TEST_F(PropertyDialogTest, RefusedPageChangeLeavesTheListOnTheShownPage) {
  Start(0, [](SYSSTATE_ALL& r) { r.General.ArchPeriod = 1; });
  Open();
  dialog->show();
  SelectNode(QStringLiteral("Архивы"));
  ASSERT_EQ(dialog->ShownPage(), kPageArch);
  Find<QDateEdit>("DatePickerBeg")->setDate(QDate(2026, 3, 1));
  Find<QDateEdit>("DatePickerEnd")->setDate(QDate(2026, 3, 1));
  auto* tree = Find<QTreeWidget>("TreeView_Property");
  QTreeWidgetItem* general = tree->topLevelItem(0);
  ASSERT_EQ(general->text(0), QStringLiteral("Общие настройки"));
  const QPoint at = tree->visualItemRect(general).center();
  AnswerNextMessageBox(QMessageBox::Ok);
  QMouseEvent press(QEvent::MouseButtonPress, at, tree->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, tree->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &release);
  QApplication::processEvents();
  ForgetMessageBoxAnswers();
  EXPECT_EQ(Boxes(), (std::vector<QString>{"Неверно задан диапазон дат"}));
  EXPECT_EQ(dialog->ShownPage(), kPageArch);
  ASSERT_NE(tree->currentItem(), nullptr);
  EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("Архивы"));
  std::vector<QString> highlighted;
  for (QTreeWidgetItem* item : tree->selectedItems()) highlighted.push_back(item->text(0));
  EXPECT_EQ(highlighted, std::vector<QString>{QStringLiteral("Архивы")});
  if (const char* dir = std::getenv("VESTRA_SHOT_DIR"))
    dialog->grab().save(QString::fromUtf8(dir) + QStringLiteral("/settings-dialog-refused-page.png"));
}

TEST_F(PropertyDialogTest, InstrumentSwitchAndCancel) {
  Start(0, [](SYSSTATE_ALL& r) {
    std::strcpy(r.Chrom[0].MemoCalc, "first");
    std::strcpy(r.Chrom[1].MemoCalc, "second");
  });
  InstrumentCount = 2;
  Open();
  auto* memo = Find<QPlainTextEdit>("Memo_Calc");
  auto* num = Find<QComboBox>("ComboBox_NumChrom");
  ASSERT_EQ(num->count(), 2);
  EXPECT_EQ(num->itemText(1), QStringLiteral(" 2"));
  memo->setPlainText(QStringLiteral("changed"));
  num->setCurrentIndex(1);
  emit num->activated(1);
  EXPECT_EQ(CurrentChrom, 1);
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("second"));
  EXPECT_STREQ(SettingsRecord.Chrom[0].MemoCalc, "changed");  // the page left was stored
  Find<QPushButton>("Button_Cancel")->click();
  EXPECT_EQ(CurrentChrom, 0);
  EXPECT_EQ(CurrentChromState, &SettingsRecord.Chrom[0]);
  EXPECT_STREQ(SettingsRecord.Chrom[0].MemoCalc, "first");

  // There and back: both pages were stored into their blocks, and Cancel
  // puts every block back as it was at opening.
  dialog.reset();
  Open();
  memo = Find<QPlainTextEdit>("Memo_Calc");
  num = Find<QComboBox>("ComboBox_NumChrom");
  for (int to : {1, 0}) {
    memo->setPlainText(QStringLiteral("changed %1").arg(1 - to));
    num->setCurrentIndex(to);
    emit num->activated(to);
  }
  EXPECT_STREQ(SettingsRecord.Chrom[1].MemoCalc, "changed 1");
  Find<QPushButton>("Button_Cancel")->click();
  EXPECT_EQ(CurrentChrom, 0);
  EXPECT_STREQ(SettingsRecord.Chrom[0].MemoCalc, "first");
  EXPECT_STREQ(SettingsRecord.Chrom[1].MemoCalc, "second");

  // OK after a switch: the window follows instrument 2.
  dialog.reset();
  Open();
  num = Find<QComboBox>("ComboBox_NumChrom");
  num->setCurrentIndex(1);
  emit num->activated(1);
  Ok();
  EXPECT_EQ(CurrentChrom, 1);
  EXPECT_TRUE(form->windowTitle().contains(QStringLiteral(", прибор № 2 - ")));
  InstrumentCount = 1;
}

// A window started for an instrument beyond the number of instruments (one
// by default; "/N=2" or the data system's block) serves that instrument:
// its caption, its folders, its journal and its settings dialog, which lists
// it after the counted instruments, shows its settings and keeps it on OK.
// At start it makes the folders of the counted instruments only; the report
// save dialog then opens at the nearest report folder there is.
// Switching to a counted instrument works as usual, and the list then holds
// only the counted instruments.
TEST_F(PropertyDialogTest, WindowBeyondTheCountServesItsInstrument) {
  struct Restore {
    ~Restore() {
      CurrentChrom = 0;
      InstrumentCount = 1;
    }
  } restore;
  CurrentChrom = 2;
  Start(0, [](SYSSTATE_ALL& r) {
    std::strcpy(r.Chrom[0].MemoGrad, "first");
    std::strcpy(r.Chrom[2].MemoGrad, "third");
  });
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(InstrumentCount, 1);
  EXPECT_TRUE(form->windowTitle().contains(QStringLiteral(", прибор № 3 - "))) << form->windowTitle().toStdString();
  for (const char* f : {"Reports_Vestra/Report1", "Journals_Vestra/Journal1", "Archives_Vestra/Archive1"})
    EXPECT_TRUE(std::filesystem::is_directory(home.File(f))) << f;
  for (const char* f : {"Reports_Vestra/Report3", "Archives_Vestra/Archive3"})
    EXPECT_FALSE(std::filesystem::exists(home.File(f))) << f;
  LastReportSaveFolders().clear();
  AnswerNextReportSave(std::nullopt);
  form->BSaveAsClick();
  ASSERT_EQ(LastReportSaveFolders().size(), 1u);
  EXPECT_EQ(LastReportSaveFolders()[0].toStdString(), home.File("Reports_Vestra"));
  EXPECT_FALSE(std::filesystem::exists(home.File("Reports_Vestra/Report3")));

  Open();
  auto* num = Find<QComboBox>("ComboBox_NumChrom");
  ASSERT_EQ(num->count(), 2);
  EXPECT_EQ(num->itemText(0), QStringLiteral(" 1"));
  EXPECT_EQ(num->itemText(1), QStringLiteral(" 3"));
  EXPECT_EQ(num->currentText(), QStringLiteral(" 3"));
  auto* memo = Find<QPlainTextEdit>("Memo_Grad");
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("third"));
  memo->setPlainText(QStringLiteral("third changed"));
  Ok();
  EXPECT_EQ(CurrentChrom, 2);
  EXPECT_EQ(CurrentChromState, &SettingsRecord.Chrom[2]);
  EXPECT_STREQ(SettingsRecord.Chrom[2].MemoGrad, "third changed");
  EXPECT_STREQ(SettingsRecord.Chrom[0].MemoGrad, "first");
  EXPECT_TRUE(form->windowTitle().contains(QStringLiteral(", прибор № 3 - ")));
  std::vector<std::string> changes;
  for (const TChromEvent& ev : testsupport::ReadJournalFolder(home.File("Journals_Vestra/Journal3")))
    if (ev.Kind == ek_SETTINGS) changes.push_back(ev.Text);
  EXPECT_EQ(changes, std::vector<std::string>{"Изменены настройки программы"});

  // Instrument 1 picked, then Cancel: the window's instrument again.
  dialog.reset();
  Open();
  num = Find<QComboBox>("ComboBox_NumChrom");
  num->setCurrentIndex(0);
  emit num->activated(0);
  EXPECT_EQ(CurrentChrom, 0);
  EXPECT_EQ(Find<QPlainTextEdit>("Memo_Grad")->toPlainText(), QStringLiteral("first"));
  Find<QPushButton>("Button_Cancel")->click();
  EXPECT_EQ(CurrentChrom, 2);
  EXPECT_EQ(CurrentChromState, &SettingsRecord.Chrom[2]);

  // Instrument 1 picked, then OK: the window follows it, and the list now
  // offers the counted instrument only.
  dialog.reset();
  Open();
  num = Find<QComboBox>("ComboBox_NumChrom");
  num->setCurrentIndex(0);
  emit num->activated(0);
  Ok();
  EXPECT_EQ(CurrentChrom, 0);
  EXPECT_TRUE(form->windowTitle().contains(QStringLiteral(", прибор № 1 - ")));
  dialog.reset();
  Open();
  num = Find<QComboBox>("ComboBox_NumChrom");
  ASSERT_EQ(num->count(), 1);
  EXPECT_EQ(num->currentText(), QStringLiteral(" 1"));
}

TEST_F(PropertyDialogTest, PasportPage) {
  Start(1);
  Open();
  auto* list = Find<QTableWidget>("ValueList_Pasport");
  const QString shown[4] = {"2", "21,2", "0,2", "101"};
  for (int r = 0; r < 4; ++r) EXPECT_EQ(list->item(r, 1)->text(), shown[r]) << r;
  auto* type = Find<QComboBox>("ComboBox_TypePasport");
  type->setCurrentIndex(5);
  auto* list76 = Find<QTableWidget>("ValueList_Pasport76");
  EXPECT_FALSE(list76->isHidden());
  EXPECT_TRUE(list->isHidden());
  list76->item(0, 1)->setText(QStringLiteral("18,5"));
  list76->item(1, 1)->setText(QStringLiteral("99,1"));
  Ok();
  EXPECT_EQ(Val(SettingsRecord.Chrom[0].TypePasport), 5);
  EXPECT_DOUBLE_EQ(Val(SettingsRecord.Chrom[0].PasportLabTemp), 18.5);
  EXPECT_DOUBLE_EQ(Val(SettingsRecord.Chrom[0].PasportAtmPressure), 99.1);
  EXPECT_DOUBLE_EQ(Val(SettingsRecord.Chrom[0].PasportPressure), 2.0);

  dialog.reset();
  form.reset();
  Start(7, [](SYSSTATE_ALL& r) { r.Chrom[0].TypePasport = 4; });
  Open();
  type = Find<QComboBox>("ComboBox_TypePasport");
  EXPECT_EQ(type->count(), 3);
  EXPECT_EQ(type->currentText(), QStringLiteral("Паспорт 1"));
  EXPECT_TRUE(Find<QTableWidget>("ValueList_Pasport")->isHidden());
  Ok();
  EXPECT_EQ(Val(SettingsRecord.Chrom[0].TypePasport), 0);
}

// "Хранить журнал, дни" read the same at the dialog's OK as at a run's
// start: 0 keeps every day file, any other count removes what is older.
TEST_F(PropertyDialogTest, DaysKeptAtOkDeleteAsTheRunDoes) {
  SetClockForTests([] { return EncodeDateTimeOrZero({2026, 12, 13, 12, 0, 0, 0}); });
  struct ClockBack {
    ~ClockBack() { SetClockForTests({}); }
  } clockBack;
  Start(0, [](SYSSTATE_ALL& r) { r.General.JournalKeep = 60; });
  const std::string folder = home.File("Journals_Vestra/Journal3");
  std::filesystem::create_directories(folder);
  for (int back = 1; back <= 90; ++back) {
    const DateTimeParts p = DecodeDateTime(Now() - back);
    std::ofstream(folder + "/" + std::to_string(p.day) + "-" + std::to_string(p.month) + "-" +
                  std::to_string(p.year) + ".g_log")
        << "x\r\n";
  }
  const auto dayFiles = [&] {
    return std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
  };
  const struct {
    const char* days;
    long kept;
  } cases[] = {{"0", 90}, {"30", 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    Open();
    Find<QLineEdit>("Edit_JournalKeep")->setText(QString::fromLatin1(c.days));
    Ok();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dayFiles(), c.kept);
  }
}

TEST_F(PropertyDialogTest, KeyFilters) {
  Start(9);
  Open();
  auto* lab = Find<QLineEdit>("Edit_Lab");
  lab->clear();
  Type(lab, QStringLiteral(".1.5x"));
  EXPECT_EQ(lab->text(), QStringLiteral("1,5"));  // never first, once, "." becomes ","
  auto* days = Find<QLineEdit>("Edit_JournalKeep");
  days->selectAll();
  Type(days, QStringLiteral("4,5a"));
  EXPECT_EQ(days->text(), QStringLiteral("45"));
  days->selectAll();
  Type(days, QString(QChar(8)));
  EXPECT_EQ(days->text(), QStringLiteral("0"));  // an emptied count reads 0
}

TEST_F(PropertyDialogTest, OpensOnTheWindowsTabAndReturnsToIt) {
  Start(2);
  auto* tabs = form->findChild<QTabWidget*>(QStringLiteral("PageControl_Main"));
  tabs->setCurrentIndex(kTabControl);
  Open();
  EXPECT_EQ(dialog->ShownPage(), kPageControl);
  EXPECT_EQ(Find<QTreeWidget>("TreeView_Property")->currentItem()->text(0),
            QStringLiteral("Контроль приемлимости измерений"));
  SelectNode(QStringLiteral("Общие настройки"));
  Ok();
  EXPECT_EQ(tabs->currentIndex(), kTabControl);
}

TEST_F(PropertyDialogTest, FailedSaveIsJournalledAndShown) {
  Start(0);
  Open();
  std::filesystem::remove(home.File(kSettingsFileName));  // the save needs the file
  AnswerNextMessageBox(QMessageBox::Ok);
  Find<QCheckBox>("CheckBox_SimplePrint")->setChecked(true);
  Ok();
  EXPECT_EQ(Boxes(), (std::vector<QString>{"Ошибка записи файла настроек"}));
  EXPECT_EQ(LastMessageBoxes().size(), 0u);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);  // applied in memory all the same
  EXPECT_EQ(Val(SettingsRecord.General.SimplePrint), 1);
  const auto journal = JournalTexts();
  EXPECT_NE(std::find(journal.begin(), journal.end(), "Ошибка записи файла настроек"), journal.end());
  EXPECT_NE(std::find(journal.begin(), journal.end(), "Изменены настройки программы"), journal.end());
}

}  // namespace

namespace {

// Every page shown in turn: no text of a visible check box or label is cut
// (each gets at least its size hint's width). With VESTRA_SHOT_DIR set, each
// page is also saved as a picture for the documentation.
TEST_F(PropertyDialogTest, PagesShowTheirTextsWhole) {
  for (int method : {0, 8, 9}) {
    Start(method, [](SYSSTATE_ALL& r) { std::strcpy(r.Chrom[0].StabMixFile, "/lab/Grads/Grad1/gso.grd"); });
    Open();
    dialog->show();
    QApplication::processEvents();
    auto* tree = Find<QTreeWidget>("TreeView_Property");
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      tree->setCurrentItem(tree->topLevelItem(i));
      QApplication::processEvents();
      for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (!w->isVisible() || (qobject_cast<QLabel*>(w) == nullptr && qobject_cast<QAbstractButton*>(w) == nullptr))
          continue;
        EXPECT_GE(w->width(), w->minimumSizeHint().width())
            << "method " << method << " page " << i << " " << w->objectName().toStdString();
      }
      if (const char* dir = std::getenv("VESTRA_SHOT_DIR"))
        dialog->grab().save(QString::fromUtf8(dir) + QStringLiteral("/settings-%1-%2.png").arg(method).arg(i));
    }
    dialog.reset();
    form.reset();
  }
}

}  // namespace

namespace {

// Every comment box keeps what was typed where it was typed: keys past the
// limit (the settings field's size in Windows-1251 bytes) are refused at the
// cursor, a paste is cut to what fits, the text after the cursor stays, and
// the settings file holds exactly the text shown.
TEST_F(PropertyDialogTest, CommentBoxesRefuseWhatDoesNotFitWhereItIsTyped) {
  struct MemoCase {
    const char* name;
    int limit;
    std::size_t offset;  // in the settings file
  };
  const MemoCase cases[] = {
      {"Memo_Calc", 500, offsetof(SYSSTATE_ALL, Chrom) + offsetof(SYSSTATE_CHROM, MemoCalc)},
      {"Memo_Grad", 500, offsetof(SYSSTATE_ALL, Chrom) + offsetof(SYSSTATE_CHROM, MemoGrad)},
      {"Memo_Accuracy", 500, offsetof(SYSSTATE_ALL, Chrom) + offsetof(SYSSTATE_CHROM, MemoAccuracy)},
      {"Memo_Control", 500, offsetof(SYSSTATE_ALL, Chrom) + offsetof(SYSSTATE_CHROM, MemoControl)},
      {"Memo_FirstGrad", 500, offsetof(SYSSTATE_ALL, Chrom) + offsetof(SYSSTATE_CHROM, MemoStabGrad)},
      {"Memo_Title", 160, offsetof(SYSSTATE_ALL, General) + offsetof(SYSSTATE_GENERAL, PasportTitle)},
      {"Memo_Address", 400, offsetof(SYSSTATE_ALL, General) + offsetof(SYSSTATE_GENERAL, PasportAddress)},
  };
  Start(1);
  Open();
  std::vector<QString> expected;
  for (const MemoCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* memo = Find<QPlainTextEdit>(c.name);
    ASSERT_NE(memo, nullptr);
    // Cyrillic text: one byte a letter in the settings file.
    const QString head(10, QChar(0x0436)), tail(c.limit - 13, QChar(0x0444));
    memo->setPlainText(head + tail);
    QTextCursor cursor = memo->textCursor();
    cursor.setPosition(10);
    memo->setTextCursor(cursor);
    Type(memo, QStringLiteral("abcde"));  // in the middle: three fit
    EXPECT_EQ(memo->toPlainText(), head + QStringLiteral("abc") + tail);
    EXPECT_EQ(memo->textCursor().position(), 13);
    cursor.movePosition(QTextCursor::End);
    memo->setTextCursor(cursor);
    Type(memo, QStringLiteral("xy"));  // at the end: none fits
    EXPECT_EQ(memo->toPlainText(), head + QStringLiteral("abc") + tail);
    // Four letters taken out at the end, then a paste of seven after the
    // second letter: the first four are kept there.
    Type(memo, QString(4, QChar(8)));
    cursor.setPosition(2);
    memo->setTextCursor(cursor);
    QApplication::clipboard()->setText(QStringLiteral("1234567"));
    memo->paste();
    const QString text = head.left(2) + QStringLiteral("1234") + head.mid(2) + QStringLiteral("abc") + tail.chopped(4);
    EXPECT_EQ(memo->toPlainText(), text);
    EXPECT_EQ(memo->textCursor().position(), 6);
    expected.push_back(text);
  }
  Ok();
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  const auto file = SettingsFile();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const std::string want = Utf8ToCp1251(expected[i].toStdString());
    ASSERT_EQ(want.size(), static_cast<std::size_t>(cases[i].limit));
    ASSERT_GT(file.size(), cases[i].offset + want.size());
    EXPECT_EQ(std::string(file.begin() + static_cast<std::ptrdiff_t>(cases[i].offset),
                          file.begin() + static_cast<std::ptrdiff_t>(cases[i].offset + want.size())),
              want);
    EXPECT_EQ(file[cases[i].offset + want.size()], 0);
  }
}

}  // namespace
