// What the main window's widget tests share: a program folder (VESTRA_HOME)
// with a chromatogram folder, the settings file written for a method, the
// window made as the program makes it, and the journal lines of the run.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "shell/window/propertydialog.h"
#include "desktop/folderdialog.h"
#include "desktop/messagebox.h"
#include "shell/core/journal.h"
#include "shell/core/settings.h"
#include "shell/core/shellstate.h"
#include "shell/window/mainwindow.h"
#include "support/chromfixture.h"
#include "support/journalfiles.h"
#include "support/tempfolder.h"

namespace vestra::windowtest {

// A methane chromatogram of format 14; `extra` adds header fields.
inline void MakeChrom(const std::string& path, const std::string& extra = {}) {
  testsupport::WriteChromFixture(path,
                                 "bVersion=14\nszSignature=Corvanix V 1.0\ndtAnalysis=13.12.2026 09:30:00\n"
                                 "szSample=Газ\nszPlace=ГРС\n" + extra +
                                     "\n[components]\nМетан; 94,5; 1000; 100; 0\n");
}

// Runs `act` on the modal widget of the next event loop (a dialog's exec)
// and tells whether it ran. The check lives with the object: when no event
// loop came while it lived (the command refused, the dialog never opened),
// it is dropped with it, never run later on another test's dialog with this
// test's variables gone.
class OnNextModal {
 public:
  explicit OnNextModal(std::function<void(QWidget*)> act) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this, act = std::move(act)] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        ran_ = true;
        act(modal);
      }
    });
    timer_.start(0);
  }
  OnNextModal(const OnNextModal&) = delete;
  OnNextModal& operator=(const OnNextModal&) = delete;
  bool ran() const { return ran_; }

 private:
  QTimer timer_;
  bool ran_ = false;
};

// Rejects the dialog that the next event loop shows; shown() tells whether
// one was.
class RejectNextDialog {
 public:
  RejectNextDialog()
      : watch_([this](QWidget* modal) {
          if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            shown_ = true;
            dialog->reject();
          }
        }) {}
  bool shown() const { return shown_; }

 private:
  bool shown_ = false;
  OnNextModal watch_;
};

struct JournalLine {
  int kind;
  std::string text;  // UTF-8
};

class WindowTest : public ::testing::Test {
 protected:
  using Edit = std::function<void(SYSSTATE_ALL&)>;

  void SetUp() override {
    setenv("VESTRA_HOME", home.Folder().c_str(), 1);
    // Programs are looked up in the program folder too, so that a test
    // chooses which printing program (if any) a command reaches.
    ProgramFilesFolder = home.Folder();
    chroms = home.Folder() + "chroms";
    std::filesystem::create_directories(chroms);
    LastMessageBoxes().clear();
    // An answer that an earlier test left untaken would answer this test's box.
    ForgetMessageBoxAnswers();
    LastFolderPrompts().clear();
    LastFileDialogRequests().clear();
  }
  void TearDown() override {
    form.reset();
    unsetenv("VESTRA_HOME");
    ProgramFilesFolder.clear();
  }

  // The settings file: method and, for every instrument, the folder of each
  // tab (empty: the chromatogram folder); `edit` changes more.
  void WriteSettings(int method, const std::vector<std::string>& folders = {}, const Edit& edit = {}) {
    auto rec = std::make_unique<SYSSTATE_ALL>();
    const std::string path = home.File(kSettingsFileName);
    LoadSettingsFile(*rec, path);
    rec->General.TypeCalc = static_cast<uint8_t>(method);
    for (SYSSTATE_CHROM& c : rec->Chrom) {
      char* fields[5] = {c.FolderCalc, c.FolderGrad, c.FolderAccuracy, c.FolderControl, c.FolderStabGrad};
      for (std::size_t t = 0; t < 5; ++t) SetFieldText(fields[t], 260, W(t < folders.size() ? folders[t] : chroms));
    }
    if (edit) edit(*rec);
    ASSERT_TRUE(SaveSettingsFile(*rec, path));
  }
  void WriteSettings(int method, const Edit& edit) { WriteSettings(method, {}, edit); }

  void Start() {
    form = std::make_unique<FormMain>();
    form->FormCreate();
  }

  // Every journal line of the run, whichever instrument it went to (the data
  // system's block, when one exists on this machine, picks the instrument).
  std::vector<JournalLine> Journal() const {
    std::vector<JournalLine> out;
    for (const TChromEvent& ev : testsupport::ReadJournalFolder(home.Folder() + "Journals_Vestra"))
      out.push_back({ev.Kind, ev.Text});
    return out;
  }
  // The journal lines of one kind.
  std::vector<JournalLine> Journal(int kind) const {
    std::vector<JournalLine> out;
    for (JournalLine& l : Journal())
      if (l.kind == kind) out.push_back(std::move(l));
    return out;
  }

  TempFolder home;
  std::string chroms;
  std::unique_ptr<FormMain> form;
};

}  // namespace vestra::windowtest
