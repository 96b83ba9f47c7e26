// The one file dialog of both programs: every save, export, open and folder
// chooser goes through AskFile, so that each shows the same view (detail
// view, columns whole, side bar of places, sized to the screen), opens in a
// folder that exists with nothing typed in but the name its caller
// proposes, writes a name in the type chosen in its type list, and refuses
// inside the dialog a name the file system cannot take, keeping it typed.
//
// Which folder a dialog starts in is its caller's decision (the folder of
// the last written report, the instrument's folder...): the caller hands it
// in `folder`; the dialog opens at it, or at its nearest existing parent
// when it is gone.
//
// No file outside this one constructs a QFileDialog or calls its static
// functions.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QFileDialog;
class QWidget;

namespace vestra {

enum class FileDialogMode {
  Save,      // a new or existing file to write (the type rule applies)
  Open,      // an existing file to read
  OpenName,  // a file name to read, typed or picked (the caller checks it)
  Folder,    // a folder
};

struct FileDialogSpec {
  QString id;       // the dialog's object name: how tests and the guide know it
  QString caption;
  FileDialogMode mode = FileDialogMode::Open;
  QString folder;   // where the caller wants it to open
  QString name;     // the name proposed to the operator ("" types nothing in)
  QStringList filters;  // "Файлы PDF (*.pdf)"...; the first pattern's extension is the type's
  int filter = 0;       // the type selected at first
  bool confirmOverwrite = true;
  bool readOnly = false;  // no button for new folders
  QString acceptText, rejectText, lookInText, fileNameText, fileTypeText;  // "" keeps Qt's
  // The file as it will be written from the dialog's file and the chosen
  // type (index into `filters`); unset: the type rule, NameWithFilterType.
  std::function<QString(const QString& file, int filter)> finalName;
  // Asked on OK with the final name after the length check: false keeps the
  // dialog open with the name typed (the check has said why, over `over`).
  std::function<bool(QWidget* over, const QString& finalFile)> nameCheck;
  QWidget* sidePanel = nullptr;  // the caller's, shown at the right of the lists while the dialog is up
  std::function<void(const QString&)> selectionChanged;
};

struct FileDialogAnswer {
  QString file;    // the final name (Save), the chosen file or folder otherwise
  int filter = 0;  // the type chosen, index into the dialog's filters
};

// Shows the dialog modally; nothing when it was cancelled.
std::optional<FileDialogAnswer> AskFile(QWidget* parent, const FileDialogSpec& spec);

// Sets up a dialog as AskFile does (for a dialog made by this
// code only).
void SetUpFileDialog(QFileDialog& dialog, const FileDialogSpec& spec);

// The folder a dialog opens at for `wanted`: itself when it is a folder,
// else its nearest existing parent ("" for "").
QString ExistingStartFolder(const QString& wanted);

// The extensions of a filter ("Файлы HTML (*.html *.htm)": html, htm).
QStringList FilterExtensions(const QString& filter);

// The type rule: the name as written in the type of `filter`. An extension
// of the type (any of its patterns, in any case) stays as typed; another
// extension is replaced by the type's first; a name without one gets it.
// ".pdf" alone is a hidden name, not an extension.
QString NameWithFilterType(const QString& file, const QString& filter);

// True when the file name (without its folder) is longer than the file
// system takes: NAME_MAX (255) bytes as the name is written (QFile's
// encoding of it).
bool FileNameTooLongForFileSystem(const QString& file);

}  // namespace vestra
