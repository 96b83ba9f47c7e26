#include "shell/window/windowport.h"

#include "desktop/messagebox.h"
#include "desktop/text.h"
#include "shell/window/mainwindow.h"

namespace vestra {

void WindowShellPort::ClearList(ResultList list) {
  form_.ResultModel(list).Clear();
  form_.ResultListEmptied(list);
}

void WindowShellPort::AddListItem(ResultList list, const std::string& item) { form_.ResultModel(list).Add(item); }

int WindowShellPort::ChromListCount(ChromList list) {
  return form_.ChromModel(static_cast<int>(list)).rowCount();
}

std::string WindowShellPort::ChromListCaption(ChromList list, int index) {
  return form_.ChromModel(static_cast<int>(list)).Caption(index);
}

void WindowShellPort::ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
  // An error box of a running operation tells its failure: journalled
  // before the box, which the operator may leave open.
  if (icon == MessageIcon::Error) form_.JournalOperationFailure(text);
  // It names every file that was held past its wait, one to a line.
  const std::string said = icon == MessageIcon::Error ? form_.WithHeldChroms(text, "\n") : text;
  const BoxKind kind = BoxKindOfCaption(FromCp1251(caption));
  QMessageBox::Icon qicon = QMessageBox::Information;
  if (icon == MessageIcon::Error) qicon = QMessageBox::Critical;
  else if (icon == MessageIcon::Warning) qicon = QMessageBox::Warning;
  ShowMessageBox(&form_, kind, FromCp1251(said), QMessageBox::Ok, qicon);
}

}  // namespace vestra
