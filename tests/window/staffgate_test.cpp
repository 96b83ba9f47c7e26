// A staff file that is there but cannot be read: the window run says so at
// start, journals it, leaves the file alone and opens no protected command.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "desktop/folderdialog.h"
#include "desktop/messagebox.h"
#include "engine/shellglobals.h"
#include "shell/core/journal.h"
#include "shell/core/staff.h"
#include "shell/window/logindialog.h"
#include "window/windowfixture.h"

using namespace vestra;

namespace {

class StaffGateTest : public windowtest::WindowTest {
 protected:
  int Boxes(const QString& text) {
    int n = 0;
    for (const auto& b : LastMessageBoxes()) n += b.text == text && b.kind == BoxKind::Error;
    return n;
  }
};

const QString kReadError = QStringLiteral("Ошибка чтения файла сотрудников");

TEST_F(StaffGateTest, UnreadableStaffFileIsKeptAndEveryProtectedCommandRefused) {
  // A folder under the staff file's name opens but cannot be read as one.
  const std::string staff = home.File(kStaffFileName);
  std::filesystem::create_directory(staff);
  std::filesystem::create_directory(staff + "/keep");
  for (const int protect : {1, 0}) {
    SCOPED_TRACE(protect);
    LastMessageBoxes().clear();
    LastFolderPrompts().clear();
    WriteSettings(1, [protect](SYSSTATE_ALL& r) { r.General.Protect = static_cast<uint8_t>(protect); });
    for (int i = 0; i < 3; ++i) AnswerNextMessageBox(QMessageBox::Ok);  // at start, then one per command
    Start();
    EXPECT_TRUE(StaffListUnreadable);
    EXPECT_EQ(Boxes(kReadError), 1);
    const int asked = LoginDialogsAsked();
    AnswerNextFolderDialog(std::nullopt);
    form->BFolderClick();
    // A settings dialog opened by mistake is closed again.
    bool dialogShown = false;
    QTimer::singleShot(0, [&dialogShown] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        dialogShown = true;
        dialog->reject();
      }
    });
    form->BPropertyClick();
    EXPECT_FALSE(dialogShown);
    EXPECT_TRUE(LastFolderPrompts().empty());
    if (LastFolderPrompts().empty()) ChooseFolder(nullptr, QString(), QString());  // the unused answer
    EXPECT_EQ(LoginDialogsAsked(), asked);
    EXPECT_EQ(Boxes(kReadError), 3);
    EXPECT_FALSE(SaveStaffList());
    form.reset();
    EXPECT_TRUE(std::filesystem::is_directory(staff + "/keep"));
  }
  int journalled = 0;
  for (const auto& l : Journal(ek_READERROR)) journalled += l.text == kReadError.toStdString();
  EXPECT_EQ(journalled, 2);
  // Once the file can be read again, the run goes on as before.
  std::filesystem::remove_all(staff);
  LastMessageBoxes().clear();
  LastFolderPrompts().clear();
  Start();
  EXPECT_FALSE(StaffListUnreadable);
  EXPECT_EQ(Boxes(kReadError), 0);
  AnswerNextFolderDialog(std::nullopt);
  form->BFolderClick();
  EXPECT_EQ(LastFolderPrompts().size(), 1u);
}

}  // namespace
