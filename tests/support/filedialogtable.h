// One table for every file dialog of both programs: each dialog is opened
// as its program opens it, wanting a folder that was removed, with the
// shared Qt settings as a list-view dialog leaves them, and is checked by
// the same cells: its view (detail view, columns, side bar of places), the
// folder it opens at (the nearest existing one), nothing typed in; a save
// dialog also by the type rule ("p1.pdf" in another type is written with
// the type's extension, "p2" gets it) and by the length of a name as the
// file system counts it (a 164-letter Russian name is refused inside the
// dialog, which keeps it); a dialog its program's window opens again, by
// the folder it opens at after a write and after a failed write.
#pragma once

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "desktop/messagebox.h"
#include "support/filedialogcheck.h"
#include "support/tempfolder.h"

namespace testsupport {

// The files that open file dialogs (through the one dialog code) and the
// dialogs each opens, by object name: the table's rows of the two
// programs' tests cover every one.
inline const std::map<std::string, std::vector<QString>>& FileDialogOpeners() {
  static const std::map<std::string, std::vector<QString>> openers = {
      {"desktop/folderdialog.cpp", {QStringLiteral("FolderDialog")}},
      {"shell/window/reportsavedialog.cpp", {QStringLiteral("SaveDialog_Report")}},
      {"shell/window/propertydialog.cpp", {QStringLiteral("OpenDialog")}},
      {"printer/report/preview.cpp",
       {QStringLiteral("previewSaveDialog"), QStringLiteral("previewExportDialog"), QStringLiteral("previewOpenDialog")}},
      {"printer/app/reportservers.cpp", {QStringLiteral("testPrintSaveDialog")}},
  };
  return openers;
}

struct FileDialogRow {
  const char* name;
  QString id;         // the dialog's object name
  bool save;          // the type and length rules apply
  QString extension;  // the extension of the type the save dialog opens with
  // Opens the dialog wanting it to start at `folder`; the file the program
  // goes on with ("" when none).
  std::function<QString(const QString& folder)> open;
  // The dialog is opened again by the same window of its program, which
  // decides where it opens: where it last wrote a report. `failing`: a
  // name with "fail" in it is a write that fails there.
  bool remembers = false;
  bool failing = false;
};

// What one opening saw.
struct FileDialogSeen {
  QString id;
  QString viewFaults = QStringLiteral("no dialog");
  QString folder, typedIn;
  std::vector<QString> boxes;  // said when the long name was offered
  bool stayed = false;
  QString kept;  // the name field after the refusal
  QString result;
};

inline QPushButton* FileDialogAcceptButton(QFileDialog& dialog) {
  for (auto* box : dialog.findChildren<QDialogButtonBox*>())
    for (QAbstractButton* b : box->buttons())
      if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) return qobject_cast<QPushButton*>(b);
  return nullptr;
}

// Opens the row's dialog once: when it is up, looks at it, offers
// `longName` (when not empty), then types `typed` and accepts (or cancels
// when `typed` is empty).
inline FileDialogSeen OpenFileDialogRow(const FileDialogRow& row, const QString& folder, const QString& longName,
                                        const QString& typed) {
  FileDialogSeen seen;
  vestra::LastMessageBoxes().clear();
  vestra::AnswerNextMessageBox(QMessageBox::Ok);  // a box would not hang the test
  const auto act = [&seen, longName, typed] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return false;
    seen.id = dialog->objectName();
    seen.viewFaults = FileDialogViewFaults(*dialog);
    seen.folder = dialog->directory().absolutePath();
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QPushButton* accept = FileDialogAcceptButton(*dialog);
    if (edit == nullptr || accept == nullptr) {
      seen.viewFaults += QStringLiteral("no name field or button; ");
      dialog->reject();
      return true;
    }
    seen.typedIn = edit->text();
    if (!longName.isEmpty()) {
      edit->setText(longName);
      if (accept->isEnabled()) accept->click();
      for (const auto& b : vestra::LastMessageBoxes()) seen.boxes.push_back(b.text);
      seen.stayed = dialog->isVisible();
      seen.kept = edit->text();
      if (!seen.stayed) return true;
    }
    if (typed.isEmpty()) {
      dialog->reject();
      return true;
    }
    edit->setText(typed);
    accept->click();
    if (dialog->isVisible()) dialog->reject();
    return true;
  };
  // The dialog is up once the event loop of its exec() runs; a program
  // that shows a window of its own first (the test print's preview) is
  // closed by the row itself.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (act()) poll.stop();
  });
  poll.start(0);
  seen.result = row.open(folder);
  poll.stop();
  vestra::ForgetMessageBoxAnswers();
  return seen;
}

// The dialogs the files under `prefixes` open that none of `rows` covers.
inline std::vector<QString> FileDialogsWithoutRow(const std::vector<FileDialogRow>& rows,
                                                  const std::vector<std::string>& prefixes) {
  std::vector<QString> missing;
  for (const auto& [file, ids] : FileDialogOpeners()) {
    bool ours = false;
    for (const std::string& prefix : prefixes) ours = ours || file.rfind(prefix, 0) == 0;
    if (!ours) continue;
    for (const QString& id : ids) {
      bool covered = false;
      for (const FileDialogRow& row : rows) covered = covered || row.id == id;
      if (!covered) missing.push_back(id);
    }
  }
  return missing;
}

// Checks the row by every cell of the table; `scratch` is a fresh folder
// of the test's own. What fails is said with the row's name.
inline void CheckFileDialogRow(const FileDialogRow& row, const QString& scratch) {
  const QString wanted = scratch + QStringLiteral("/gone/deeper");  // removed, with its parent
  // A 164-letter Russian name: 328 bytes as the file system counts it, 164
  // characters as Qt does.
  QString longName;
  for (int i = 0; i < 164; ++i) longName += QChar(0x0430 + i % 32);
  const QString other = row.extension == QLatin1String("pdf") ? QStringLiteral("rtf") : QStringLiteral("pdf");
  const QString p1 = QStringLiteral("p1.") + other;
  const FileDialogSeen first = OpenFileDialogRow(row, wanted, row.save ? longName : QString(), row.save ? p1 : QString());
  EXPECT_EQ(first.id.toStdString(), row.id.toStdString()) << row.name;
  EXPECT_EQ(first.viewFaults.toStdString(), "") << row.name;
  EXPECT_EQ(first.folder.toStdString(), scratch.toStdString()) << row.name << ": the nearest existing folder";
  EXPECT_EQ(first.typedIn.toStdString(), "") << row.name << ": nothing typed in";
  if (!row.save) return;
  EXPECT_EQ(first.boxes, (std::vector<QString>{QStringLiteral("Слишком длинное имя файла")})) << row.name;
  EXPECT_TRUE(first.stayed) << row.name << ": the dialog stays";
  EXPECT_EQ(first.kept.toStdString(), longName.toStdString()) << row.name << ": with the name typed";
  EXPECT_EQ(first.result.toStdString(), (scratch + QStringLiteral("/p1.") + row.extension).toStdString())
      << row.name << ": the type's extension replaces " << other.toStdString();
  const FileDialogSeen second = OpenFileDialogRow(row, scratch, QString(), QStringLiteral("p2"));
  EXPECT_EQ(second.result.toStdString(), (scratch + QStringLiteral("/p2.") + row.extension).toStdString())
      << row.name << ": a name without an extension gets the type's";
  if (!row.remembers) return;
  const QString written = scratch + QStringLiteral("/w"), refused = scratch + QStringLiteral("/w2");
  ASSERT_TRUE(QDir().mkpath(written) && QDir().mkpath(refused));
  const FileDialogSeen third = OpenFileDialogRow(row, scratch, QString(), written + QStringLiteral("/p3"));
  EXPECT_EQ(third.result.toStdString(), (written + QStringLiteral("/p3.") + row.extension).toStdString()) << row.name;
  const FileDialogSeen fourth =
      OpenFileDialogRow(row, scratch, QString(), row.failing ? refused + QStringLiteral("/fail") : QString());
  EXPECT_EQ(fourth.folder.toStdString(), written.toStdString()) << row.name << ": after a write, where it was written";
  EXPECT_EQ(fourth.typedIn.toStdString(), "") << row.name << ": nothing typed in after a write";
  if (!row.failing) return;
  const FileDialogSeen fifth = OpenFileDialogRow(row, scratch, QString(), QString());
  EXPECT_EQ(fifth.folder.toStdString(), written.toStdString())
      << row.name << ": after a failed write, where a report was last written";
}

// The whole table of one program: every dialog its files under `prefixes`
// open has a row, and each row is checked in a fresh folder of its own,
// after a list-view dialog left the account's shared Qt settings.
inline void CheckFileDialogTable(const std::vector<FileDialogRow>& rows, const std::vector<std::string>& prefixes) {
  EXPECT_EQ(FileDialogsWithoutRow(rows, prefixes), std::vector<QString>{});
  for (const FileDialogRow& row : rows) {
    SCOPED_TRACE(row.name);
    vestra::TempFolder folder;
    ListViewLeftInSharedSettings(QString::fromStdString(folder.File("settings")));
    const QString scratch = QString::fromStdString(folder.File("reports"));
    ASSERT_TRUE(QDir().mkpath(scratch));
    CheckFileDialogRow(row, scratch);
  }
}

}  // namespace testsupport
