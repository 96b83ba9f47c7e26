// The operator's help (an HTML file beside the program) in a window of the
// program itself, so that it opens on any installation, with or without a
// browser: its contents and the links within the file, back and contents
// buttons, and a search field (Ctrl+F, F3 / Shift+F3 for the next and the
// previous match).
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QTextBrowser;
class QToolButton;

namespace vestra {

class HelpWindow final : public QWidget {
 public:
  explicit HelpWindow(QWidget* owner);
  // Shows `path` from its beginning; false (nothing shown) when the file
  // cannot be read.
  bool Load(const QString& path);
  QTextBrowser* Browser() const { return browser_; }
  QLineEdit* FindField() const { return find_; }
  // Finds the search field's text after (or, `backward`, before) the
  // cursor, from the other end of the text when nothing is left that way;
  // false, and the field says so, when the text holds no match.
  bool FindNext(bool backward = false);

 private:
  // Scrolls the match (the browser's selection) into the middle of the view
  // unless it stands whole in it, a line clear of its edges.
  void RevealMatch();

  QTextBrowser* browser_ = nullptr;
  QLineEdit* find_ = nullptr;
  QLabel* notFound_ = nullptr;
  QToolButton* back_ = nullptr;
};

// The help window of `owner`: the one already open is shown again (at the
// file's beginning), else a new one. False when the file cannot be read.
bool ShowHelpWindow(QWidget* owner, const QString& path);

}  // namespace vestra
