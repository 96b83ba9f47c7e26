// The folder chooser of the programs: a prompt text and a pre-selected
// folder, no button for new folders.
//
// Tests hand the next answer in advance: AnswerNextFolderDialog queues a
// folder (or a cancel) that the next ChooseFolder returns without showing a
// dialog; every prompt shown or answered is recorded for LastFolderPrompts.
#pragma once

#include <QString>
#include <optional>
#include <vector>

class QWidget;

namespace vestra {

// The chosen folder, or nothing when the dialog was cancelled. The returned
// folder may be empty (confirmed without a choice).
std::optional<QString> ChooseFolder(QWidget* parent, const QString& prompt, const QString& preselected);

// Test seam: the next answer (nullopt = cancel).
void AnswerNextFolderDialog(std::optional<QString> answer);
struct FolderPrompt {
  QString prompt;
  QString preselected;
};
std::vector<FolderPrompt>& LastFolderPrompts();

}  // namespace vestra
