#include "desktop/folderdialog.h"

#include <QFileDialog>
#include <deque>

#include "desktop/filedialogsize.h"

namespace vestra {
namespace {

std::deque<std::optional<QString>>& Answers() {
  static std::deque<std::optional<QString>> answers;
  return answers;
}

}  // namespace

std::optional<QString> ChooseFolder(QWidget* parent, const QString& prompt, const QString& preselected) {
  LastFolderPrompts().push_back({prompt, preselected});
  if (!Answers().empty()) {
    auto answer = Answers().front();
    Answers().pop_front();
    return answer;
  }
  QFileDialog dialog(parent, prompt, preselected);
  dialog.setFileMode(QFileDialog::Directory);
  // Qt's own dialog: the same look on every desktop, and read-only so that it
  // offers no new folder.
  dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
  dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));
  dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Папка:"));
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Выбрать"));
  dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
  dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Тип:"));
  FitFileDialog(dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.front();
}

void AnswerNextFolderDialog(std::optional<QString> answer) { Answers().push_back(std::move(answer)); }

std::vector<FolderPrompt>& LastFolderPrompts() {
  static std::vector<FolderPrompt> prompts;
  return prompts;
}

}  // namespace vestra
