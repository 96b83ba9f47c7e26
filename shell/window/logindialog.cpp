/*
 * Asks for an operator's password before a protected command and keeps the outcome in the shared
 * staff and operator globals. LoginGate refuses outright while the staff file is unreadable and
 * returns at once when LoginNeeded says no login is due. Otherwise it takes a queued test answer
 * or runs the modal LoginDialog; both paths end in ConfirmLogin. The gate's result is whether
 * CurrentOperator is non-negative afterwards.
 */
#include "shell/window/logindialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <deque>

#include "common/cp1251.h"
#include "common/sysstate.h"
#include "desktop/messagebox.h"
#include "engine/shellglobals.h"
#include "shell/core/journal.h"
#include "shell/core/shellstate.h"
#include "shell/core/staff.h"
#include "shell/window/dialogplace.h"

namespace vestra {
namespace {

// Each queued entry answers one gate call, front first; an empty optional stands for Cancel.
std::deque<std::optional<LoginAnswer>>& Answers() {
  static std::deque<std::optional<LoginAnswer>> answers;
  return answers;
}
// Counts the gate calls that reached the asking step, whether they were answered from the queue or
// by the dialog.
int asked = 0;

QString FromCp(const std::string& cp1251) { return QString::fromStdString(Cp1251ToUtf8(cp1251)); }

// OK of the dialog: the mask flag, then the password of the chosen entry.
void ConfirmLogin(int index, const QString& password, bool hide) {
  // The mask choice is stored even when the list is empty or the check below fails.
  StaffList.hideInput = hide ? 1 : 0;
  // With no staff entries the attempt is only journalled, and CurrentOperator keeps its value.
  if (StaffList.count == 0) {
    LogEvent(CurrentChrom, ek_OPERATOR, EmptyStaffLoginText());
    return;
  }
  std::string cp1251;
  // A password that does not convert strictly to CP1251 is treated as empty, which sets the
  // operator to -1 without a check.
  if (!Utf8ToCp1251Strict(password.toStdString(), cp1251)) cp1251.clear();
  CurrentOperator = cp1251.empty() ? -1 : CheckStaffPassword(StaffList, index, cp1251);
  // Only a non-negative result counts as a login and is journalled.
  if (CurrentOperator >= 0) LogEvent(CurrentChrom, ek_OPERATOR, OperatorLoginText(StaffList, CurrentOperator));
}

}  // namespace

LoginDialog::LoginDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_PasswordFirst"));
  setWindowTitle(QStringLiteral("Защита программы"));
  auto* group = new QGroupBox(QStringLiteral(" Введите пароль "));
  auto* form = new QFormLayout(group);
  name_ = new QComboBox;
  name_->setObjectName(QStringLiteral("ComboBox_Name"));
  name_->setEditable(false);
  for (int i = 0; i < StaffList.count; ++i) name_->addItem(FromCp(StaffName(StaffList, i)));
  name_->setCurrentIndex(CurrentOperator >= 0 && CurrentOperator < StaffList.count ? CurrentOperator : 0);
  password_ = new QLineEdit;
  password_->setObjectName(QStringLiteral("Edit_Password"));
  password_->setMaxLength(static_cast<int>(kStaffPasswordSize - 1));
  password_->setMinimumWidth(220);
  hide_ = new QCheckBox(QStringLiteral("Не показывать ввод"));
  hide_->setObjectName(QStringLiteral("CheckBox_NoOut"));
  form->addRow(QStringLiteral("Фамилия"), name_);
  form->addRow(QStringLiteral("Пароль"), password_);
  form->addRow(QString(), hide_);
  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("ButtonOK"));
  ok->setDefault(true);
  buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("ButtonCancel"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { Accept(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(hide_, &QCheckBox::toggled, this, [this](bool on) { ApplyHide(on); });
  // ApplyHide is also called directly because setChecked emits toggled only on a change: with
  // hideInput 0 no signal fires.
  hide_->setChecked(StaffList.hideInput != 0);
  ApplyHide(StaffList.hideInput != 0);
  password_->setFocus();
  RestoreDialogPlace(*this, kLoginSlot);
}

void LoginDialog::done(int result) {
  // Accept and reject both pass through done, so the place is saved however the dialog closes.
  SaveDialogPlace(*this, kLoginSlot);
  QDialog::done(result);
}

void LoginDialog::ApplyHide(bool hide) { password_->setEchoMode(hide ? QLineEdit::Password : QLineEdit::Normal); }

void LoginDialog::Accept() {
  // The dialog closes as accepted whatever the check gives, so the gate judges by CurrentOperator,
  // not by the dialog's result.
  ConfirmLogin(name_->currentIndex(), password_->text(), hide_->isChecked());
  accept();
}

bool LoginGate(QWidget* parent) {
  // A staff file that exists but cannot be read leaves the list unknown:
  // nothing protected opens without a check.
  if (StaffListUnreadable) {
    ShowMessageBox(parent, BoxKind::Error, QString::fromStdString(StaffReadErrorText()), QMessageBox::Ok,
                   QMessageBox::Critical);
    return false;
  }
  const bool protect = GeneralState != nullptr && GeneralState->Protect != 0;
  if (!LoginNeeded(protect, StaffList, CurrentOperator)) return true;
  ++asked;
  if (!Answers().empty()) {
    const std::optional<LoginAnswer> answer = Answers().front();
    Answers().pop_front();
    // A queued nullopt uses up the call like Cancel. A queued answer keeps the stored mask flag.
    if (answer) ConfirmLogin(answer->index, answer->password, StaffList.hideInput != 0);
  } else {
    LoginDialog dialog(parent);
    dialog.exec();
  }
  return CurrentOperator >= 0;
}

void AnswerNextLogin(std::optional<LoginAnswer> answer) { Answers().push_back(std::move(answer)); }

int LoginDialogsAsked() { return asked; }

}  // namespace vestra
