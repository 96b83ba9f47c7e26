/*
 * Shows the programs' message boxes, or answers them without a window. ShowMessageBox records
 * every box in LastMessageBoxes, then tries three answers in order: a button queued by
 * AnswerNextMessageBox, the declining button after writing the text to stderr once
 * SendMessageBoxesToStderr set a prefix, and finally a modal QMessageBox with Russian button
 * texts. Captions come from common/boxcaptions.h, and BoxKindOfCaption maps a caption back to its
 * kind.
 */
#include "desktop/messagebox.h"

#include <QAbstractButton>
#include <cstdio>
#include <deque>
#include <optional>
#include <string_view>

#include "common/boxcaptions.h"

namespace vestra {
namespace {

// Set when boxes go to stderr: the prefix of their lines.
std::optional<QString>& StderrPrefix() {
  static std::optional<QString> prefix;
  return prefix;
}

// Cancel is tried before No, and Ok is the answer when neither is among the buttons; for example,
// Yes|No gives No and Ok|Cancel gives Cancel.
QMessageBox::StandardButton DecliningButton(QMessageBox::StandardButtons buttons) {
  for (QMessageBox::StandardButton b : {QMessageBox::Cancel, QMessageBox::No})
    if (buttons.testFlag(b)) return b;
  return QMessageBox::Ok;
}

std::deque<QMessageBox::StandardButton>& Answers() {
  static std::deque<QMessageBox::StandardButton> answers;
  return answers;
}

QMessageBox::Icon DefaultIcon(BoxKind kind, QMessageBox::StandardButtons buttons) {
  switch (kind) {
    case BoxKind::Error: return QMessageBox::Critical;
    case BoxKind::RetryInput: return QMessageBox::Critical;
    case BoxKind::Warning:
      return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Question
                                                : QMessageBox::Information;
  }
  // Reached only for a value outside the enum's three kinds, as each case returns.
  return QMessageBox::Information;
}

QString Utf8Text(std::string_view utf8) {
  // The length is passed explicitly, so the caption text needs no terminating zero.
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

QString BoxCaption(BoxKind kind) {
  switch (kind) {
    case BoxKind::Error: return Utf8Text(kCaptionError);
    case BoxKind::Warning: return Utf8Text(kCaptionWarning);
    case BoxKind::RetryInput: return Utf8Text(kCaptionRetryInput);
  }
  return {};
}

BoxKind BoxKindOfCaption(const QString& caption) {
  // Only Error and RetryInput are compared; every other caption, Warning's own included, falls
  // through to Warning.
  for (BoxKind kind : {BoxKind::Error, BoxKind::RetryInput}) {
    if (caption == BoxCaption(kind)) return kind;
  }
  return BoxKind::Warning;
}

QMessageBox::StandardButton ShowMessageBox(QWidget* parent, BoxKind kind, const QString& text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::Icon icon) {
  // The icon is settled before recording, so LastMessageBoxes holds the icon a shown box would
  // have had.
  if (icon == QMessageBox::NoIcon) icon = DefaultIcon(kind, buttons);
  LastMessageBoxes().push_back({kind, text, icon});
  // A queued answer wins over stderr mode and over a real box.
  if (!Answers().empty()) {
    auto answer = Answers().front();
    Answers().pop_front();
    return answer;
  }
  if (StderrPrefix()) {
    std::fprintf(stderr, "%s\n", (*StderrPrefix() + text).toUtf8().constData());
    return DecliningButton(buttons);
  }
  QMessageBox box(icon, BoxCaption(kind), text, buttons, parent);
  // The buttons speak Russian whatever translations the system has.
  const struct {
    QMessageBox::StandardButton button;
    const char* text;
  } kTexts[] = {{QMessageBox::Ok, "ОК"}, {QMessageBox::Yes, "Да"}, {QMessageBox::No, "Нет"},
                {QMessageBox::Cancel, "Отмена"}};
  // box.button gives null for a standard button not in `buttons`, so only the buttons present are
  // renamed.
  for (const auto& t : kTexts)
    if (QAbstractButton* b = box.button(t.button)) b->setText(QString::fromUtf8(t.text));
  // exec returns the pressed standard button's value, cast back to the enum.
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

void SendMessageBoxesToStderr(const QString& prefix) { StderrPrefix() = prefix; }

void AnswerNextMessageBox(QMessageBox::StandardButton answer) { Answers().push_back(answer); }

void ForgetMessageBoxAnswers() { Answers().clear(); }

std::vector<ShownMessageBox>& LastMessageBoxes() {
  static std::vector<ShownMessageBox> shown;
  return shown;
}

}  // namespace vestra
