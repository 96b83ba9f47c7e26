#include "desktop/filedialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <climits>

#include "desktop/filedialogsize.h"
#include "desktop/messagebox.h"

namespace vestra {
namespace {

// The longest file name (without its folder) the file system takes, in
// bytes.
#ifdef NAME_MAX
constexpr qsizetype kNameMax = NAME_MAX;
#else
constexpr qsizetype kNameMax = 255;
#endif

// Where the extension of a file name starts (its last dot), or -1 when its
// name part has none.
qsizetype ExtensionDot(const QString& file) {
  const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
  return dot > slash + 1 ? dot : -1;
}

// The filter the dialog shows selected (the dialog keeps its
// filters with runs of blanks made single); -1 for none.
int FilterIndex(const FileDialogSpec& spec, const QString& selected) {
  for (int f = 0; f < spec.filters.size(); ++f)
    if (spec.filters[f].simplified() == selected.simplified()) return f;
  return -1;
}

class OneFileDialog final : public QFileDialog {
 public:
  OneFileDialog(QWidget* parent, const FileDialogSpec& spec)
      : QFileDialog(parent, spec.caption, ExistingStartFolder(spec.folder)), spec_(spec) {}

  // After the set-up: the name's edit is there (the dialog is not native).
  void WatchName() {
    name_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name_ == nullptr || spec_.mode == FileDialogMode::Folder) return;
    // Qt greys out the OK button for a name of more characters than the
    // file system takes and says nothing: the button stays, and OK says
    // why. (Connected after the dialog's own handler, so it runs after it.)
    connect(name_, &QLineEdit::textChanged, this, [this] {
      if (!TooLong()) return;
      for (auto* box : findChildren<QDialogButtonBox*>())
        for (QAbstractButton* button : box->buttons())
          if (box->buttonRole(button) == QDialogButtonBox::AcceptRole) button->setEnabled(true);
    });
    // The default extension follows the type chosen.
    if (spec_.mode == FileDialogMode::Save)
      connect(this, &QFileDialog::filterSelected, this, [this](const QString& filter) {
        setDefaultSuffix(FilterExtensions(filter).value(0));
      });
  }

  int ChosenFilter() const {
    const int index = FilterIndex(spec_, selectedNameFilter());
    return index >= 0 ? index : std::max(0, spec_.filter);
  }

  // The file as it will be written.
  QString FinalName(const QString& file) const {
    if (spec_.mode != FileDialogMode::Save || file.isEmpty()) return file;
    if (spec_.finalName) return spec_.finalName(file, ChosenFilter());
    if (spec_.filters.isEmpty()) return file;
    return NameWithFilterType(file, spec_.filters.value(ChosenFilter()));
  }

  // A name the write would refuse is said here, and the dialog stays with
  // the name as typed for the operator to correct it. A typed folder name
  // opens that folder; only a file name is checked.
  void accept() override {
    const QStringList files = selectedFiles();
    if (spec_.mode != FileDialogMode::Folder && name_ != nullptr && !name_->text().isEmpty() && files.size() == 1 &&
        !QFileInfo(files.front()).isDir()) {
      const QString final = FinalName(files.front());
      if (FileNameTooLongForFileSystem(final)) {
        ShowMessageBox(this, BoxKind::RetryInput, QStringLiteral("Слишком длинное имя файла"));
        return;
      }
      if (spec_.nameCheck && !spec_.nameCheck(this, final)) return;
      // The name gets the chosen type's extension before the dialog takes
      // it, so that its question about an existing file asks about the
      // file really written.
      if (final != files.front()) name_->setText(final);
    }
    QFileDialog::accept();
  }

 private:
  bool TooLong() const {
    if (name_ == nullptr || name_->text().isEmpty()) return false;
    const QStringList files = selectedFiles();
    return !files.isEmpty() && FileNameTooLongForFileSystem(FinalName(files.front()));
  }

  const FileDialogSpec& spec_;
  QLineEdit* name_ = nullptr;
};

}  // namespace

QString ExistingStartFolder(const QString& wanted) {
  if (wanted.isEmpty()) return QString();
  QString folder = QDir::cleanPath(QFileInfo(wanted).absoluteFilePath());
  while (!QFileInfo(folder).isDir()) {
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent == folder) return QDir::homePath();
    folder = parent;
  }
  return folder;
}

QStringList FilterExtensions(const QString& filter) {
  QStringList out;
  const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
  const QString patterns = filter.mid(open + 1).section(QLatin1Char(')'), 0, 0);
  for (const QString& pattern : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts))
    if (pattern.startsWith(QLatin1String("*.")) && pattern.size() > 2)
      out << pattern.mid(2).toLower();
  return out;
}

QString NameWithFilterType(const QString& file, const QString& filter) {
  const QStringList extensions = FilterExtensions(filter);
  if (file.isEmpty() || extensions.isEmpty()) return file;
  const qsizetype dot = ExtensionDot(file);
  if (dot >= 0 && extensions.contains(file.mid(dot + 1).toLower())) return file;
  QString named = dot >= 0 ? file.left(dot) : file;
  if (named.endsWith(QLatin1Char('.'))) named.chop(1);  // "exp9." as "exp9"
  return named + QLatin1Char('.') + extensions.front();
}

bool FileNameTooLongForFileSystem(const QString& file) {
  return QFile::encodeName(QFileInfo(file).fileName()).size() > kNameMax;
}

void SetUpFileDialog(QFileDialog& dialog, const FileDialogSpec& spec) {
  dialog.setObjectName(spec.id);
  // Qt's own dialog: the same look on every desktop, a side panel beside
  // its lists, Russian texts.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  switch (spec.mode) {
    case FileDialogMode::Save:
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      break;
    case FileDialogMode::Open:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::ExistingFile);
      break;
    case FileDialogMode::OpenName:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::AnyFile);
      break;
    case FileDialogMode::Folder:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly, true);
      break;
  }
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !spec.confirmOverwrite);
  dialog.setOption(QFileDialog::ReadOnly, spec.readOnly);
  if (!spec.filters.isEmpty()) {
    // The dialog keeps and finds its filters with single blanks.
    QStringList filters;
    for (const QString& f : spec.filters) filters << f.simplified();
    dialog.setNameFilters(filters);
    const int index = spec.filter >= 0 && spec.filter < filters.size() ? spec.filter : 0;
    dialog.selectNameFilter(filters[index]);
    if (spec.mode == FileDialogMode::Save) dialog.setDefaultSuffix(FilterExtensions(filters[index]).value(0));
  }
  const auto label = [&dialog](QFileDialog::DialogLabel which, const QString& text) {
    if (!text.isEmpty()) dialog.setLabelText(which, text);
  };
  label(QFileDialog::Accept, spec.acceptText);
  label(QFileDialog::Reject, spec.rejectText);
  label(QFileDialog::LookIn, spec.lookInText);
  label(QFileDialog::FileName, spec.fileNameText);
  label(QFileDialog::FileType, spec.fileTypeText);
}

std::optional<FileDialogAnswer> AskFile(QWidget* parent, const FileDialogSpec& spec) {
  // A fresh dialog each time: its placement starts from the default.
  OneFileDialog dialog(parent, spec);
  SetUpFileDialog(dialog, spec);
  dialog.WatchName();
  if (spec.sidePanel != nullptr) {
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
      grid->addWidget(spec.sidePanel, 0, grid->columnCount(), grid->rowCount(), 1);
    spec.sidePanel->show();  // hidden when it left an earlier dialog
  }
  FitFileDialog(dialog, spec.sidePanel);
  if (spec.selectionChanged) QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, spec.selectionChanged);
  // Nothing is typed in but the caller's proposed name.
  if (!spec.name.isEmpty()) dialog.selectFile(spec.name);
  // The file the dialog opens on is shown in the side panel as soon as the
  // dialog is up, as a file clicked there is.
  if (spec.selectionChanged && !spec.name.isEmpty()) {
    const QString preselected = QDir(ExistingStartFolder(spec.folder)).filePath(spec.name);
    if (QFileInfo(preselected).isFile())
      QTimer::singleShot(0, &dialog, [&spec, preselected] { spec.selectionChanged(preselected); });
  }
  const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  if (spec.sidePanel != nullptr) {  // the panel is the caller's: it leaves with the dialog
    spec.sidePanel->hide();
    spec.sidePanel->setParent(nullptr);
  }
  if (!chosen) return std::nullopt;
  return FileDialogAnswer{dialog.FinalName(dialog.selectedFiles().front()), dialog.ChosenFilter()};
}

}  // namespace vestra
