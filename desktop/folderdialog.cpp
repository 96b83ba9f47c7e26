/*
 * Shows the programs' folder chooser through AskFile unless a test queued an answer. ChooseFolder
 * records each prompt with its preselected folder, then returns the oldest queued answer if there
 * is one. Only otherwise does it build a folder-mode FileDialogSpec with Russian labels.
 */
#include "desktop/folderdialog.h"

#include <deque>

#include "desktop/filedialog.h"

namespace vestra {
namespace {

// A function-local static, so the queue exists on first use; answers are taken from the front, in
// the order AnswerNextFolderDialog pushed them.
std::deque<std::optional<QString>>& Answers() {
  static std::deque<std::optional<QString>> answers;
  return answers;
}

}  // namespace

std::optional<QString> ChooseFolder(QWidget* parent, const QString& prompt, const QString& preselected) {
  // Recorded before the queue is checked, so a prompt answered from the queue is listed as well.
  LastFolderPrompts().push_back({prompt, preselected});
  if (!Answers().empty()) {
    auto answer = Answers().front();
    Answers().pop_front();
    return answer;
  }
  FileDialogSpec spec;
  spec.id = QStringLiteral("FolderDialog");
  spec.caption = prompt;
  spec.mode = FileDialogMode::Folder;
  spec.folder = preselected;
  spec.readOnly = true;  // no button for new folders
  spec.lookInText = QStringLiteral("Папка:");
  spec.fileNameText = QStringLiteral("Папка:");
  spec.acceptText = QStringLiteral("Выбрать");
  spec.rejectText = QStringLiteral("Отмена");
  spec.fileTypeText = QStringLiteral("Тип:");
  const std::optional<FileDialogAnswer> chosen = AskFile(parent, spec);
  // A cancelled dialog gives nullopt; an accepted one gives its file text, which may be empty.
  if (!chosen) return std::nullopt;
  return chosen->file;
}

void AnswerNextFolderDialog(std::optional<QString> answer) { Answers().push_back(std::move(answer)); }

std::vector<FolderPrompt>& LastFolderPrompts() {
  static std::vector<FolderPrompt> prompts;
  return prompts;
}

}  // namespace vestra
