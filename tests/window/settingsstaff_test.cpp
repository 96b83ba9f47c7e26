// The settings dialog's protection page (the staff list as edited, applied
// and written by OK only), the gas-mixture preview of the mixture choice
// (with the real file dialog and its side panel) and the modes of chosen
// files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFileDialog>
#include <QListView>
#include <QTimer>
#include <QToolButton>

#include "propertydialog_fixture.h"
#include "shell/core/staff.h"
#include "shell/window/mixturepreview.h"
#include "tools/chromsim/grdfile.h"

using namespace vestra;
using namespace vestra::proptest;

namespace {

class SettingsDialogTest : public PropertyDialogTest {
 protected:
  void SetUp() override {
    PropertyDialogTest::SetUp();
    StaffList = EmptyStaffList();
  }
  void TearDown() override {
    StaffList = EmptyStaffList();
    PropertyDialogTest::TearDown();
  }
  // The operator of the two edits put into the list, as the operator does it.
  void Add(const QString& name, const QString& password) {
    Find<QLineEdit>("Edit_Name")->setText(name);
    Find<QLineEdit>("Edit_Password")->setText(password);
    Find<QToolButton>("SpeedButton_Add")->click();
  }
  void Remove(int row) {
    Find<QTableWidget>("StringGrid_List")->setCurrentCell(row, 1);
    Find<QToolButton>("SpeedButton_Del")->click();
  }
  std::vector<QString> Grid() {
    std::vector<QString> out;
    auto* grid = Find<QTableWidget>("StringGrid_List");
    for (int r = 0; r < grid->rowCount(); ++r) out.push_back(grid->item(r, 0)->text() + "|" + grid->item(r, 1)->text());
    return out;
  }
  int EditedStaffCount() const { return dialog->EditedStaff().count; }
  std::string StaffPath() const { return home.File(kStaffFileName); }
  std::string MakeMix(const std::string& name, const std::string& description) {
    chromsim::MixDescription desc;
    std::string error;
    EXPECT_TRUE(chromsim::ParseMixDescription(description + "[components]\nМетан; 94,4; 0,1\nАзот; 5,6; 0,1\n", desc, error))
        << error;
    const std::vector<uint8_t> bytes = chromsim::BuildMixImage(desc);
    const std::string path = home.File(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
};

TEST_F(SettingsDialogTest, StaffPageEditsTheListAndOkWritesIt) {
  Start(0);
  ASSERT_EQ(ExeFolder, home.Folder());
  Open();
  auto* protect = Find<QCheckBox>("CheckBox_Protect");
  EXPECT_FALSE(protect->isEnabled());  // an empty list cannot be protected
  EXPECT_FALSE(protect->isChecked());
  EXPECT_EQ(Find<QTableWidget>("StringGrid_List")->rowCount(), 10);
  EXPECT_EQ(Find<QLineEdit>("Edit_Name")->maxLength(), 20);
  EXPECT_EQ(Find<QLineEdit>("Edit_Password")->maxLength(), 14);
  EXPECT_EQ(Find<QLineEdit>("Edit_Password")->echoMode(), QLineEdit::Password);

  // Refusals in their order, each in an error box; nothing added.
  for (int i = 0; i < 3; ++i) AnswerNextMessageBox(QMessageBox::Ok);
  Add("", "pw");
  Add(QStringLiteral("Иванов"), "");
  Add(QStringLiteral("Иванов"), QStringLiteral("пароль日"));  // the login could never match it
  EXPECT_EQ(Boxes(), (std::vector<QString>{"Не задана фамилия сотрудника", "Не задан пароль сотрудника",
                                           "Недопустимый символ в фамилии или пароле"}));
  EXPECT_EQ(EditedStaffCount(), 0);

  Add(QStringLiteral("Иванов"), QStringLiteral("Пароль1"));
  Add(QStringLiteral("Петров"), "p2");
  Add(QStringLiteral("Сидоров"), "p3");
  Add(QStringLiteral("Козлов"), "p4");
  Add(QStringLiteral("Петров"), "p2new");  // a listed surname: its password changes
  EXPECT_TRUE(protect->isEnabled());
  EXPECT_EQ(EditedStaffCount(), 4);
  Remove(1);  // operator 2 of 4
  EXPECT_TRUE(Find<QLineEdit>("Edit_Name")->text().isEmpty());
  EXPECT_TRUE(Find<QLineEdit>("Edit_Password")->text().isEmpty());
  const std::vector<QString> grid = Grid();
  EXPECT_EQ(grid[0], QStringLiteral(" 1| Иванов"));
  EXPECT_EQ(grid[1], QStringLiteral(" 2| Сидоров"));
  EXPECT_EQ(grid[2], QStringLiteral(" 3| Козлов"));
  EXPECT_EQ(grid[3], QStringLiteral(" 4|"));
  EXPECT_EQ(grid[9], QStringLiteral("10|"));
  if (const char* dir = std::getenv("VESTRA_SHOT_DIR")) {
    SelectNode(QStringLiteral("Защита программы"));
    dialog->show();
    QApplication::processEvents();
    dialog->grab().save(QString::fromUtf8(dir) + QStringLiteral("/settings-dialog-protection.png"));
  }
  Remove(5);  // below the last used row: nothing happens
  EXPECT_EQ(EditedStaffCount(), 3);
  EXPECT_EQ(StaffList.count, 0);  // nothing applied before OK
  protect->setChecked(true);
  Ok();
  EXPECT_EQ(Boxes(), std::vector<QString>{});
  EXPECT_EQ(Val(SettingsRecord.General.Protect), 1);
  EXPECT_EQ(StaffList.count, 3);

  // The file: mode 0600, scrambled (no name or password in the clear), read
  // back as the list.
  struct stat st {};
  ASSERT_EQ(::stat(StaffPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::vector<unsigned char> bytes = ReadBytes(StaffPath());
  ASSERT_EQ(bytes.size(), sizeof(STAFF_LIST));
  const std::string raw(bytes.begin(), bytes.end());
  for (const char* secret : {"Пароль1", "p2new", "p3", "p4"}) EXPECT_EQ(raw.find(W(secret)), std::string::npos) << secret;
  STAFF_LIST read{};
  ASSERT_TRUE(ReadStaffFile(StaffPath(), read));
  EXPECT_EQ(read.count, 3);
  EXPECT_EQ(StaffName(read, 1), W("Сидоров"));
  EXPECT_EQ(StaffPassword(read, 0), W("Пароль1"));
  EXPECT_EQ(StaffPassword(read, 2), "p4");
  // No password reaches the journal.
  for (const std::string& line : JournalTexts())
    for (const char* secret : {"Пароль1", "p2new", "p3", "p4"}) EXPECT_EQ(line.find(secret), std::string::npos) << line;

  // The next opening shows the list written; removing everyone switches the
  // protection off for good.
  dialog.reset();
  Open();
  protect = Find<QCheckBox>("CheckBox_Protect");
  EXPECT_TRUE(protect->isChecked());
  EXPECT_EQ(Grid()[2], QStringLiteral(" 3| Козлов"));
  for (int i = 0; i < 3; ++i) Remove(0);
  EXPECT_FALSE(protect->isChecked());
  EXPECT_FALSE(protect->isEnabled());
  Ok();
  EXPECT_EQ(Val(SettingsRecord.General.Protect), 0);
  ASSERT_TRUE(ReadStaffFile(StaffPath(), read));
  EXPECT_EQ(read.count, 0);
}

TEST_F(SettingsDialogTest, StaffListFullAndCancelKeepsTheOldList) {
  Start(0);
  StaffList = EmptyStaffList();
  ASSERT_EQ(AddStaffMember(StaffList, W("Иванов"), "old"), StaffAddResult::Added);
  ASSERT_TRUE(SaveStaffList());
  const std::vector<unsigned char> before = ReadBytes(StaffPath());
  Open();
  for (int i = 2; i <= 10; ++i) Add(QStringLiteral("Сотрудник %1").arg(i), "pw");
  EXPECT_EQ(EditedStaffCount(), 10);
  AnswerNextMessageBox(QMessageBox::Ok);
  Add(QStringLiteral("Иванов"), "new");  // full: even a listed surname is refused
  EXPECT_EQ(Boxes(), std::vector<QString>{"Список сотрудников уже заполнен"});
  Find<QPushButton>("Button_Cancel")->click();
  EXPECT_EQ(StaffList.count, 1);
  EXPECT_EQ(StaffPassword(StaffList, 0), "old");
  EXPECT_EQ(ReadBytes(StaffPath()), before);
}

// The staff file cannot be replaced (a folder stands in its place): OK
// journals and shows the failure, and still applies the rest.
TEST_F(SettingsDialogTest, FailedStaffWriteIsJournalledAndShown) {
  Start(0);
  Open();
  std::filesystem::remove(StaffPath());
  std::filesystem::create_directories(StaffPath() + "/blocked");
  Add(QStringLiteral("Иванов"), "secret-word");
  AnswerNextMessageBox(QMessageBox::Ok);
  Find<QCheckBox>("CheckBox_SimplePrint")->setChecked(true);
  Ok();
  ASSERT_EQ(LastMessageBoxes().size(), 1u);
  EXPECT_EQ(LastMessageBoxes()[0].kind, BoxKind::Error);
  EXPECT_EQ(Boxes(), std::vector<QString>{"Ошибка записи файла сотрудников"});
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(Val(SettingsRecord.General.SimplePrint), 1);
  EXPECT_EQ(StaffList.count, 1);  // kept in memory for this run
  const auto journal = JournalTexts();
  EXPECT_NE(std::find(journal.begin(), journal.end(), "Ошибка записи файла сотрудников"), journal.end());
  for (const std::string& line : journal) EXPECT_EQ(line.find("secret-word"), std::string::npos);
  for (const auto& e : std::filesystem::recursive_directory_iterator(home.Folder())) {
    if (!e.is_regular_file()) continue;
    const std::vector<unsigned char> b = ReadBytes(e.path().string());
    EXPECT_EQ(std::string(b.begin(), b.end()).find("secret-word"), std::string::npos) << e.path();
  }
}

// The preview of the selected mixture: level 10 shown, level 9 and another
// writer pass over (the panel keeps what it showed), unit 17 shows no unit,
// a short header shows the error box and nothing.
TEST_F(SettingsDialogTest, MixturePreviewOfTheSelectedFile) {
  Start(0);
  Open();
  MixturePreview panel;
  const std::string good = MakeMix("ГСО 1.grd", "szMixName=ГСО-ПГС 10531\nszComment=баллон 4471\nbUnit=8\n");
  dialog->MixtureSelectionChange(panel, QString::fromStdString(good));
  EXPECT_EQ(panel.NameEdit()->text(), QStringLiteral("ГСО-ПГС 10531"));
  EXPECT_EQ(panel.CountEdit()->text(), QStringLiteral("2"));
  EXPECT_EQ(panel.UnitEdit()->text(), QStringLiteral("% об."));
  EXPECT_EQ(panel.CommentEdit()->toPlainText(), QStringLiteral("баллон 4471"));
  for (const char* other : {"bVersion=9\nszMixName=Другая\n", "szSignature=Other\nszMixName=Другая\n"}) {
    dialog->MixtureSelectionChange(panel, QString::fromStdString(MakeMix("other.grd", other)));
    EXPECT_EQ(panel.NameEdit()->text(), QStringLiteral("ГСО-ПГС 10531")) << other;
  }
  dialog->MixtureSelectionChange(panel, QString::fromStdString(MakeMix("u17.GRD", "szMixName=Смесь 17\nbUnit=17\n")));
  EXPECT_EQ(panel.NameEdit()->text(), QStringLiteral("Смесь 17"));
  EXPECT_TRUE(panel.UnitEdit()->text().isEmpty());
  EXPECT_EQ(LastMessageBoxes().size(), 0u);
  AnswerNextMessageBox(QMessageBox::Ok);
  dialog->MixtureSelectionChange(panel, QString::fromStdString(MakeMix("short.grd", "szMixName=Короткая\nfile_size=595\n")));
  ASSERT_EQ(LastMessageBoxes().size(), 1u);
  EXPECT_EQ(LastMessageBoxes()[0].kind, BoxKind::Error);
  EXPECT_EQ(Boxes(), std::vector<QString>{"Ошибка открытия файла"});
  EXPECT_EQ(panel.NameEdit()->text(), QStringLiteral("Смесь 17"));
  // A folder or a missing file: nothing at all.
  dialog->MixtureSelectionChange(panel, QString::fromStdString(home.File("missing.grd")));
  EXPECT_EQ(LastMessageBoxes().size(), 0u);
}

// The real file dialog of the mixture choice: it starts in the instrument's
// mixture folder, carries the passport panel, previews what is selected,
// and its choice of a read-only file keeps the file's mode.
TEST_F(SettingsDialogTest, MixtureDialogCarriesThePreviewPanel) {
  Start(2);
  const std::string folder = home.Folder() + "Grads/Grad1";
  std::filesystem::create_directories(folder);
  const std::string mix =
      MakeMix("Grads/Grad1/ГСО 2.grd", "szMixName=ГСО-ПГС 2\nszComment=баллон 4471, до 12.2027\nbUnit=15\n");
  MakeMix("Grads/Grad1/ГСО 3.grd", "szMixName=ГСО-ПГС 3\n");
  ASSERT_EQ(::chmod(mix.c_str(), 0444), 0);
  Open();
  SelectNode(QStringLiteral("Контроль градуировки"));
  Find<QGroupBox>("GroupBox_GradFile")->setChecked(true);
  QString seenName, seenAccept;
  bool panelInside = false;
  // The file list fills in the background: select until the panel shows the
  // mixture (at most about five seconds), then confirm.
  int tries = 0;
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* fd = qobject_cast<QFileDialog*>(w);
      if (fd == nullptr || !fd->isVisible()) continue;
      auto* panel = fd->findChild<QWidget*>(QStringLiteral("Form_DirGrad"));
      panelInside = panel != nullptr;
      seenAccept = fd->labelText(QFileDialog::Accept);
      // As an operator does it: the name typed (the list selects it), then
      // the file clicked (it becomes the current one).
      if (auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); edit != nullptr && edit->text().isEmpty())
        edit->setText(QStringLiteral("ГСО 2.grd"));
      if (auto* view = fd->findChild<QListView*>(QStringLiteral("listView"))) {
        const QModelIndexList chosen = view->selectionModel()->selectedIndexes();
        if (!chosen.isEmpty()) view->setCurrentIndex(chosen.first());
      }
      if (panel != nullptr) seenName = panel->findChild<QLineEdit*>(QStringLiteral("Edit_NameGrad"))->text();
      if (const char* dir = std::getenv("VESTRA_SHOT_DIR"); dir != nullptr && !seenName.isEmpty())
        fd->grab().save(QString::fromUtf8(dir) + QStringLiteral("/settings-dialog-mixture.png"));
      if (!seenName.isEmpty() || ++tries > 100) {
        poll.stop();
        QMetaObject::invokeMethod(fd, "accept", Qt::QueuedConnection);
      }
    }
  });
  poll.start();
  dialog->findChild<QAbstractButton*>(QStringLiteral("SpeedButton_Mix"))->click();
  poll.stop();
  EXPECT_TRUE(panelInside);
  EXPECT_EQ(seenName, QStringLiteral("ГСО-ПГС 2"));
  EXPECT_EQ(seenAccept, QStringLiteral("&Открыть"));
  EXPECT_EQ(LastFileDialogRequests().at(0).folder, QString::fromStdString(folder));
  EXPECT_EQ(dialog->FilePath(kFileMix), QString::fromStdString(mix));
  EXPECT_EQ(Find<QLineEdit>("Edit_Mix")->text(), QStringLiteral("ГСО 2.grd"));
  struct stat st {};
  ASSERT_EQ(::stat(mix.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

// A refused name keeps the gas-mixture dialog open as it is: the folder the
// operator went to, the passport panel beside the list; the next name typed
// there is chosen. The dialog was opened once.
TEST_F(SettingsDialogTest, RefusedMixtureNameKeepsTheSameDialog) {
  Start(2);
  const std::string folder = home.Folder() + "Grads/Grad1";
  std::filesystem::create_directories(folder + "/Баллоны");
  MakeMix("Grads/Grad1/Баллоны/ГСО 5.grd", "szMixName=ГСО-ПГС 5\n");
  Open();
  SelectNode(QStringLiteral("Контроль градуировки"));
  Find<QGroupBox>("GroupBox_GradFile")->setChecked(true);
  const QString other = QString::fromStdString(folder + "/Баллоны");
  int step = 0;
  bool stayedOpen = false, panelShown = false;
  QString folderAfter;
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* fd = qobject_cast<QFileDialog*>(w);
      if (fd == nullptr || !fd->isVisible()) continue;
      auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(edit, nullptr);
      if (step == 0) {  // the operator goes to another folder and types a bad name
        fd->setDirectory(other);
        edit->setText(QStringLiteral("смесь<1"));
        AnswerNextMessageBox(QMessageBox::Ok);
        QMetaObject::invokeMethod(fd, "accept", Qt::DirectConnection);
        stayedOpen = fd->isVisible();
        folderAfter = fd->directory().absolutePath();
        auto* panel = fd->findChild<QWidget*>(QStringLiteral("Form_DirGrad"));
        panelShown = panel != nullptr && panel->isVisible();
        step = 1;
      } else if (step == 1) {
        edit->setText(QStringLiteral("ГСО 5.grd"));
        step = 2;
        poll.stop();
        QMetaObject::invokeMethod(fd, "accept", Qt::QueuedConnection);
      }
      return;
    }
  });
  poll.start();
  dialog->findChild<QAbstractButton*>(QStringLiteral("SpeedButton_Mix"))->click();
  poll.stop();
  EXPECT_EQ(step, 2);
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(panelShown);
  EXPECT_EQ(folderAfter, other);
  EXPECT_EQ(Boxes(), (std::vector<QString>{"Неправильное имя файла"}));
  EXPECT_EQ(LastFileDialogRequests().size(), 1u);
  EXPECT_EQ(dialog->FilePath(kFileMix), other + QStringLiteral("/ГСО 5.grd"));
}

// Chosen files keep their permissions; a mixture named with ".GRD" gets no
// second extension.
TEST_F(SettingsDialogTest, ChosenFilesKeepTheirModeAndExtension) {
  Start(2);
  std::filesystem::create_directories(home.Folder() + "Print");
  const std::string title = home.Folder() + "Print/title.rtf";
  std::ofstream(title) << "{\\rtf1 }";
  ASSERT_EQ(::chmod(title.c_str(), 0444), 0);
  const std::string mix = MakeMix("MIX.GRD", "");
  ASSERT_EQ(::chmod(mix.c_str(), 0400), 0);
  Open();
  Find<QCheckBox>("CheckBox_BegProt")->click();
  AnswerNextFileDialog(QString::fromStdString(title));
  dialog->findChild<QAbstractButton*>(QStringLiteral("SpeedButton_Beg"))->click();
  SelectNode(QStringLiteral("Контроль градуировки"));
  Find<QGroupBox>("GroupBox_GradFile")->setChecked(true);
  AnswerNextFileDialog(QString::fromStdString(mix));
  dialog->findChild<QAbstractButton*>(QStringLiteral("SpeedButton_Mix"))->click();
  EXPECT_EQ(Boxes(), std::vector<QString>{});
  Ok();
  EXPECT_EQ(Cp1251ToUtf8(SettingsRecord.General.FileBeg), title);
  EXPECT_EQ(Cp1251ToUtf8(SettingsRecord.Chrom[0].MixFile), mix);
  struct stat st {};
  ASSERT_EQ(::stat(title.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  ASSERT_EQ(::stat(mix.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0400u);
}

}  // namespace
