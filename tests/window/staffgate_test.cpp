// A staff file that is there but cannot be read: the window run says so at
// start, journals it, leaves the file alone and opens no protected command.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "desktop/folderdialog.h"
#include "desktop/messagebox.h"
#include "engine/shellglobals.h"
#include "shell/core/journal.h"
#include "shell/core/staff.h"
#include "shell/window/logindialog.h"
#include "support/accounts.h"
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
    const windowtest::RejectNextDialog settingsDialog;
    form->BPropertyClick();
    EXPECT_FALSE(settingsDialog.shown());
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

// While it lives, the process acts as another account of the laboratory
// (its effective ids, its group as the only one, its umask); then root again.
class ActingAs {
 public:
  ActingAs(const testsupport::Account& who, mode_t mask) : mask_(::umask(mask)) {
    ok_ = ::setgroups(1, &who.gid) == 0 && ::setresgid(-1, who.gid, -1) == 0 && ::setresuid(-1, who.uid, -1) == 0;
  }
  ~ActingAs() {
    const gid_t root = 0;
    if (::setresuid(-1, 0, -1) != 0 || ::setresgid(-1, 0, -1) != 0 || ::setgroups(1, &root) != 0) std::abort();
    ::umask(mask_);
  }
  ActingAs(const ActingAs&) = delete;
  ActingAs& operator=(const ActingAs&) = delete;
  bool ok() const { return ok_; }

 private:
  mode_t mask_;
  bool ok_ = false;
};

// The laboratory's operators share a data folder of their group (2775), each
// with the umask of their login. The staff list and the protected settings
// that the first operator set up are read by the next operator's window,
// whose settings open after the login.
TEST_F(StaffGateTest, NextOperatorOfTheGroupReadsTheStaffFileAndOpensTheSettings) {
  if (!testsupport::CanActAsOthers()) GTEST_SKIP() << "acting as other accounts needs root";
  std::string folder = home.Folder();
  folder.pop_back();
  ASSERT_TRUE(testsupport::MakeLabFolder(folder));
  const std::string staff = home.File(kStaffFileName), settings = home.File(kSettingsFileName);
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE("umask 0" + std::to_string(mask / 8) + std::to_string(mask % 8));
    std::filesystem::remove(staff);
    std::filesystem::remove(settings);
    // The first operator: the staff file made with the empty list, then one
    // operator written into it and protection switched on, as the window's
    // start and its settings dialog do.
    const int made = testsupport::RunAs(testsupport::kOperatorA, mask, [&] {
      STAFF_LIST list{};
      if (!ReadStaffFile(staff, list)) return 1;
      if (AddStaffMember(list, W("Петров"), "pw") != StaffAddResult::Added || !WriteStaffFile(staff, list)) return 2;
      auto rec = std::make_unique<SYSSTATE_ALL>();
      LoadSettingsFile(*rec, settings);
      rec->General.Protect = 1;
      return SaveSettingsFile(*rec, settings) ? 0 : 3;
    });
    ASSERT_EQ(made, 0);
    // The next operator's window.
    LastMessageBoxes().clear();
    bool dialogShown = false;
    {
      ActingAs operatorB(testsupport::kOperatorB, mask);
      ASSERT_TRUE(operatorB.ok());
      // A box said by mistake is answered, never waited for.
      for (int i = 0; i < 3; ++i) AnswerNextMessageBox(QMessageBox::Ok);
      Start();
      EXPECT_FALSE(StaffListUnreadable);
      EXPECT_EQ(Boxes(kReadError), 0);
      ASSERT_EQ(StaffList.count, 1);
      EXPECT_EQ(StaffName(StaffList, 0), W("Петров"));
      const int asked = LoginDialogsAsked();
      AnswerNextLogin(LoginAnswer{0, QStringLiteral("pw")});
      const windowtest::RejectNextDialog settingsDialog;
      form->BPropertyClick();
      dialogShown = settingsDialog.shown();
      EXPECT_EQ(LoginDialogsAsked(), asked + 1);
      form.reset();
    }
    EXPECT_TRUE(dialogShown) << "the settings opened";
    for (const std::string& path : {staff, settings}) {
      struct stat st {};
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0666, mask == 077 || path == staff ? 0660u : 0664u) << path;
    }
  }
}

}  // namespace
