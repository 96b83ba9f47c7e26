// The login of an operator before a protected command (the choice of a
// chromatogram folder, the settings dialog, an edit of the reference grid).
#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace vestra {

// The login dialog "Защита программы": a surname chosen from the staff
// list, the password and whether the password is masked.
class LoginDialog final : public QDialog {
 public:
  explicit LoginDialog(QWidget* parent = nullptr);
  // What OK does: stores the mask choice, checks the password and journals
  // a login.
  void Accept();
  void done(int result) override;

  QComboBox* NameBox() const { return name_; }
  QLineEdit* PasswordEdit() const { return password_; }
  QCheckBox* HideBox() const { return hide_; }

 private:
  void ApplyHide(bool hide);

  QComboBox* name_ = nullptr;
  QLineEdit* password_ = nullptr;
  QCheckBox* hide_ = nullptr;
};

// True when the protected command may go on: no login is needed, or the
// login dialog ended with an operator logged in. Program protection must be
// on and the staff list not empty for the dialog to be shown. While the
// staff file cannot be read the command is refused with an error box.
bool LoginGate(QWidget* parent);

// Test seam: the next login dialog is answered without being shown, with
// the entry `index` and the password (nullopt = Cancel).
struct LoginAnswer {
  int index = 0;
  QString password;
};
void AnswerNextLogin(std::optional<LoginAnswer> answer);
// Number of login dialogs asked for since the start of the process.
int LoginDialogsAsked();

}  // namespace vestra
