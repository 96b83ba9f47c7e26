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

namespace vestra::proptest {

using namespace vestra;

template <typename T>
T Val(T v) {
  return v;
}

class PropertyDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VESTRA_HOME", home.Folder().c_str(), 1);
    chroms = home.Folder() + "chroms";
    std::filesystem::create_directories(chroms);
    LastMessageBoxes().clear();
    LastFileDialogRequests().clear();
  }
  void TearDown() override {
    dialog.reset();
    form.reset();
    unsetenv("VESTRA_HOME");
  }

  void Start(int method, const std::function<void(SYSSTATE_ALL&)>& edit = {}) {
    auto rec = std::make_unique<SYSSTATE_ALL>();
    const std::string path = home.File(kSettingsFileName);
    LoadSettingsFile(*rec, path);
    rec->General.TypeCalc = static_cast<uint8_t>(method);
    for (SYSSTATE_CHROM& c : rec->Chrom) {
      for (char* f : {c.FolderCalc, c.FolderGrad, c.FolderAccuracy, c.FolderControl, c.FolderStabGrad}) {
        std::memset(f, 0, 260);
        std::memcpy(f, chroms.data(), chroms.size());
      }
    }
    if (edit) edit(*rec);
    ASSERT_TRUE(SaveSettingsFile(*rec, path));
    form = std::make_unique<FormMain>();
    form->FormCreate();
  }
  void Open() { dialog = std::make_unique<FormProperty>(form.get()); }

  template <typename T>
  T* Find(const char* name) {
    T* w = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void PickMethod(int method) {
    auto* combo = Find<QComboBox>("ComboBox_TypeCalc");
    combo->setCurrentIndex(method);
    emit combo->activated(method);
  }
  std::vector<QString> Nodes() {
    std::vector<QString> out;
    auto* tree = Find<QTreeWidget>("TreeView_Property");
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
    LastMessageBoxes().clear();
    return out;
  }
  // Keys typed into a field as an operator would.
  static void Type(QWidget* w, const QString& keys) {
    w->setFocus();
    for (QChar ch : keys) {
      const int key = ch == QChar(8) ? int(Qt::Key_Backspace) : int(ch.toUpper().unicode());
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(w, &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(w, &release);
    }
  }
  std::vector<std::string> JournalTexts() {
    std::vector<std::string> out;
    const std::string root = home.Folder() + "Journals_Vestra";
    if (!std::filesystem::exists(root)) return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::string line;
      while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        TChromEvent ev;
        GetDecodedEvent(line, ev);
        out.push_back(Cp1251ToUtf8(ev.Text));
      }
    }
    return out;
  }
  std::vector<unsigned char> SettingsFile() {
    std::ifstream in(home.File(kSettingsFileName), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  TempFolder home;
  std::string chroms;
  std::unique_ptr<FormMain> form;
  std::unique_ptr<FormProperty> dialog;
};

}  // namespace vestra::proptest
