// The settings dialog over a real main window: the fixture that the
// dialog's widget tests share (a settings file with chromatogram folders,
// the window, the dialog, its controls by name, boxes and journal lines).
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "desktop/messagebox.h"
#include "engine/shellglobals.h"
#include "shell/core/journal.h"
#include "shell/core/settings.h"
#include "shell/core/shellstate.h"
#include "shell/core/windowtexts.h"
#include "shell/window/mainwindow.h"
#include "shell/window/propertydialog.h"
#include "support/tempfolder.h"
#include "window/windowfixture.h"

namespace vestra::proptest {

using namespace vestra;

// Returns its argument as a plain value, so a settings field can be summed or compared in a check
// without binding a reference to the record's field.
template <typename T>
T Val(T v) {
  return v;
}

class PropertyDialogTest : public windowtest::WindowTest {
 protected:
  // The dialog is released before the window's own teardown, because Open builds it over the
  // window.
  void TearDown() override {
    dialog.reset();
    WindowTest::TearDown();
  }

  // Settings for the given method are written before the window starts; a fatal failure while
  // writing them stops here, so no window is started.
  void Start(int method, const Edit& edit = {}) {
    WriteSettings(method, edit);
    if (HasFatalFailure()) return;
    WindowTest::Start();
  }
  // Each call replaces any earlier dialog with a fresh one built over the current window.
  void Open() { dialog = std::make_unique<FormProperty>(form.get()); }

  template <typename T>
  T* Find(const char* name) {
    // A missing control is reported as a failure naming it, but null is still returned.
    T* w = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void PickMethod(int method) {
    auto* combo = Find<QComboBox>("ComboBox_TypeCalc");
    combo->setCurrentIndex(method);
    // setCurrentIndex alone does not emit activated, so the signal is sent by hand, as an
    // operator's pick would.
    emit combo->activated(method);
  }
  std::vector<QString> Nodes() {
    std::vector<QString> out;
    auto* tree = Find<QTreeWidget>("TreeView_Property");
    // Only the top-level captions are taken, in tree order.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) out.push_back(tree->topLevelItem(i)->text(0));
    return out;
  }
  void SelectNode(const QString& caption) {
    auto* tree = Find<QTreeWidget>("TreeView_Property");
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      if (tree->topLevelItem(i)->text(0) == caption) tree->setCurrentItem(tree->topLevelItem(i));
  }
  void Ok() { Find<QPushButton>("Button_OK")->click(); }
  std::vector<QString> Boxes() {
    std::vector<QString> out;
    for (const ShownMessageBox& b : LastMessageBoxes()) out.push_back(b.text);
    // The shown boxes are cleared after reading, so the next call sees only boxes opened since.
    LastMessageBoxes().clear();
    return out;
  }
  // Keys typed into a field as an operator would.
  static void Type(QWidget* w, const QString& keys) {
    w->setFocus();
    for (QChar ch : keys) {
      // Character 8 stands for Backspace; any other character is sent with its upper-case code as
      // the key, for example 'a' as 0x41.
      const int key = ch == QChar(8) ? int(Qt::Key_Backspace) : int(ch.toUpper().unicode());
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(w, &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(w, &release);
    }
  }
  std::vector<std::string> JournalTexts() const {
    std::vector<std::string> out;
    for (const windowtest::JournalLine& l : Journal()) out.push_back(l.text);
    return out;
  }
  std::vector<unsigned char> SettingsFile() {
    std::ifstream in(home.File(kSettingsFileName), std::ios::binary);
    // A missing file gives an empty vector, as the failed stream yields no bytes.
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Null until Open is called.
  std::unique_ptr<FormProperty> dialog;
};

}  // namespace vestra::proptest
