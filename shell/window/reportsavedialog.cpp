#include "shell/window/reportsavedialog.h"

#include <QFileDialog>
#include <deque>
#include <string>

#include "common/printrequest.h"
#include "desktop/filedialog.h"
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

namespace {

// The dialog as the save command shows it: save mode, no overwrite
// question, the seven filters with `format`'s selected (format 0 when out
// of range); the name as written has the chosen format's extension in
// place of its own, and one Windows-1251 cannot hold, or longer than the
// save takes, is refused inside the dialog.
FileDialogSpec ReportSaveSpec(const QString& folder, const QString& name, int format) {
  FileDialogSpec spec;
  spec.id = QStringLiteral("SaveDialog_Report");
  spec.caption = QStringLiteral("Записать отчет как");
  spec.mode = FileDialogMode::Save;
  spec.folder = folder;
  spec.name = name;
  spec.filters = ReportSaveFilters();
  spec.filter = format >= 0 && format < spec.filters.size() ? format : 0;
  spec.confirmOverwrite = false;
  spec.finalName = [](const QString& file, int filter) {
    return QString::fromStdString(ExportNameWithFormat(file.toStdString(), static_cast<uint8_t>(filter)));
  };
  spec.nameCheck = [](QWidget* over, const QString& file) {
    std::string cp1251;
    switch (CheckExportName(file.toStdString(), cp1251)) {
      case ExportNameCheck::TooLong:
        ShowMessageBox(over, BoxKind::RetryInput, QStringLiteral("Слишком длинное имя файла"));
        return false;
      case ExportNameCheck::NotEncodable:
        ShowMessageBox(over, BoxKind::RetryInput, QStringLiteral("Неправильное имя файла"));
        return false;
      case ExportNameCheck::Ok: break;
    }
    return true;
  };
  return spec;
}

}  // namespace

int SetUpReportSaveDialog(QFileDialog& dialog, int format) {
  const FileDialogSpec spec = ReportSaveSpec(QString(), QString(), format);
  SetUpFileDialog(dialog, spec);
  return spec.filter;
}

std::optional<ReportSaveChoice> AskReportSaveName(QWidget* parent, const QString& folder, const QString& name,
                                                  int format) {
  LastReportSaveFolders().push_back(folder);
  if (!Answers().empty()) {
    auto answer = Answers().front();
    Answers().pop_front();
    return answer;
  }
  const std::optional<FileDialogAnswer> chosen = AskFile(parent, ReportSaveSpec(folder, name, format));
  if (!chosen) return std::nullopt;
  return ReportSaveChoice{chosen->file, chosen->filter};
}

void AnswerNextReportSave(std::optional<ReportSaveChoice> answer) { Answers().push_back(std::move(answer)); }

std::vector<QString>& LastReportSaveFolders() {
  static std::vector<QString> folders;
  return folders;
}

}  // namespace vestra
