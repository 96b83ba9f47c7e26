#include "shell/window/reportsavedialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <deque>
#include <string>

#include "common/printrequest.h"
#include "desktop/filedialogsize.h"
#include "desktop/messagebox.h"
#include "shell/core/reportcommands.h"

namespace vestra {
namespace {

std::deque<std::optional<ReportSaveChoice>>& Answers() {
  static std::deque<std::optional<ReportSaveChoice>> answers;
  return answers;
}

}  // namespace

QStringList ReportSaveFilters() {
  QStringList filters;
  for (int f = 0; f < kExportFormatCount; ++f)
    filters << QString::fromStdString(ExportFormatFilter(static_cast<uint8_t>(f)));
  return filters;
}

int ReportSaveFormatOfFilter(const QString& selected) {
  // The file dialog keeps its filters with runs of blanks made single
  // ("Excel  табличный" becomes "Excel табличный"): compare them that way.
  const QStringList filters = ReportSaveFilters();
  for (int f = 0; f < filters.size(); ++f)
    if (filters[f].simplified() == selected.simplified()) return f;
  return -1;
}

int SetUpReportSaveDialog(QFileDialog& dialog, int format) {
  dialog.setObjectName(QStringLiteral("SaveDialog_Report"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // The dialog keeps and finds its filters with single blanks.
  QStringList filters = ReportSaveFilters();
  for (QString& f : filters) f = f.simplified();
  dialog.setNameFilters(filters);
  const int index = format >= 0 && format < filters.size() ? format : 0;
  dialog.selectNameFilter(filters[index]);
  const std::string_view suffix = ExportFormatExtension(static_cast<uint8_t>(index));
  dialog.setDefaultSuffix(QString::fromLatin1(suffix.data(), static_cast<int>(suffix.size())));
  return index;
}

namespace {

// The longest file name (without its folder) the file system takes.
constexpr int kMaxFileNameLength = 255;

// The file dialog greys out its save button for a name longer than the file
// system takes and says nothing; this one keeps the button and says why the
// name is refused.
class ReportSaveFileDialog final : public QFileDialog {
 public:
  ReportSaveFileDialog(QWidget* parent, const QString& caption, const QString& folder)
      : QFileDialog(parent, caption, folder) {}

  // After the set-up: the name's edit is there (the dialog is not native).
  void WatchName() {
    name_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name_ == nullptr) return;
    // Connected after the dialog's own handler, so it runs after it.
    connect(name_, &QLineEdit::textChanged, this, [this] {
      if (!TooLong()) return;
      for (auto* box : findChildren<QDialogButtonBox*>())
        if (QPushButton* save = box->button(QDialogButtonBox::Save)) save->setEnabled(true);
    });
  }

  // A name the save refuses is said here, and the dialog stays with the
  // name as typed for the operator to correct it.
  void accept() override {
    const QString refused = Refusal();
    if (!refused.isEmpty()) {
      ShowMessageBox(this, BoxKind::RetryInput, refused, QMessageBox::Ok, QMessageBox::Critical);
      return;
    }
    QFileDialog::accept();
  }

 private:
  // Why the name would be refused by the save ("" when it is not): the name
  // as saved, with the chosen format's extension in place of its own.
  QString Refusal() const {
    if (TooLong()) return QStringLiteral("Слишком длинное имя файла");
    const QStringList files = selectedFiles();
    if (name_ == nullptr || name_->text().isEmpty() || files.isEmpty() || QFileInfo(files.front()).isDir())
      return QString();
    const int format = std::max(0, ReportSaveFormatOfFilter(selectedNameFilter()));
    std::string cp1251;
    switch (CheckExportName(ExportNameWithFormat(files.front().toStdString(), static_cast<uint8_t>(format)), cp1251)) {
      case ExportNameCheck::TooLong: return QStringLiteral("Слишком длинное имя файла");
      case ExportNameCheck::NotEncodable: return QStringLiteral("Неправильное имя файла");
      case ExportNameCheck::Ok: break;
    }
    return QString();
  }

  // The name as the dialog would give it (with the format's extension).
  bool TooLong() const {
    if (name_ == nullptr || name_->text().isEmpty()) return false;
    const QStringList files = selectedFiles();
    return !files.isEmpty() && QFileInfo(files.front()).fileName().size() > kMaxFileNameLength;
  }

  QLineEdit* name_ = nullptr;
};

}  // namespace

std::optional<ReportSaveChoice> AskReportSaveName(QWidget* parent, const QString& folder, const QString& name,
                                                  int format) {
  LastReportSaveFolders().push_back(folder);
  if (!Answers().empty()) {
    auto answer = Answers().front();
    Answers().pop_front();
    return answer;
  }
  // A fresh dialog each time: its placement starts from the default.
  ReportSaveFileDialog dialog(parent, QStringLiteral("Записать отчет как"), folder);
  const int index = SetUpReportSaveDialog(dialog, format);
  dialog.WatchName();
  FitFileDialog(dialog);
  if (!name.isEmpty()) dialog.selectFile(name);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  ReportSaveChoice choice;
  choice.file = dialog.selectedFiles().front();
  choice.format = ReportSaveFormatOfFilter(dialog.selectedNameFilter());
  if (choice.format < 0) choice.format = index;
  return choice;
}

void AnswerNextReportSave(std::optional<ReportSaveChoice> answer) { Answers().push_back(std::move(answer)); }

std::vector<QString>& LastReportSaveFolders() {
  static std::vector<QString> folders;
  return folders;
}

}  // namespace vestra
