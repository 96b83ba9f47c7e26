// Message boxes of the programs. The three captions of common/boxcaptions.h
// serve every box: "Ошибка" (error icon) for failures, "Предупреждение" for
// notices and questions, "Повторите ввод" for refused input.
//
// Tests answer boxes in advance: AnswerNextMessageBox queues the button that
// the next box returns without showing it, and every box shown or answered is
// recorded for LastMessageBoxes.
#pragma once

#include <QMessageBox>
#include <QString>
#include <vector>

class QWidget;

namespace vestra {

enum class BoxKind { Error, Warning, RetryInput };

QString BoxCaption(BoxKind kind);
// The kind whose caption `caption` is; Warning for any other caption.
BoxKind BoxKindOfCaption(const QString& caption);

// Shows a modal box with the caption of `kind` and returns the button pressed.
// Unless given, the icon is the error icon for Error and RetryInput, and the
// information icon for Warning (the question icon when the buttons are
// Yes/No).
QMessageBox::StandardButton ShowMessageBox(
    QWidget* parent, BoxKind kind, const QString& text,
    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
    QMessageBox::Icon icon = QMessageBox::NoIcon);

// For a program whose windows nobody can see (its display could not be
// opened): from now on every box writes `prefix` and its text to stderr
// instead of being shown, and returns the button that declines (Cancel, No,
// else Ok), as if the operator had closed it.
void SendMessageBoxesToStderr(const QString& prefix);

// Test seam.
struct ShownMessageBox {
  BoxKind kind;
  QString text;
  QMessageBox::Icon icon;
};
void AnswerNextMessageBox(QMessageBox::StandardButton answer);
// Drops the answers not yet taken, so that the next box is shown.
void ForgetMessageBoxAnswers();
std::vector<ShownMessageBox>& LastMessageBoxes();

}  // namespace vestra
