#include "shell/window/reportsavedialog.h"

#include <QFileDialog>
#include <deque>

#include "common/printrequest.h"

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

std::optional<ReportSaveChoice> AskReportSaveName(QWidget* parent, const QString& folder, const QString& name,
                                                  int format) {
  if (!Answers().empty()) {
    auto answer = Answers().front();
    Answers().pop_front();
    return answer;
  }
  // A fresh dialog each time: its placement starts from the default.
  QFileDialog dialog(parent, QStringLiteral("Записать отчет как"), folder);
  const int index = SetUpReportSaveDialog(dialog, format);
  if (!name.isEmpty()) dialog.selectFile(name);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  ReportSaveChoice choice;
  choice.file = dialog.selectedFiles().front();
  choice.format = ReportSaveFormatOfFilter(dialog.selectedNameFilter());
  if (choice.format < 0) choice.format = index;
  return choice;
}

void AnswerNextReportSave(std::optional<ReportSaveChoice> answer) { Answers().push_back(std::move(answer)); }

}  // namespace vestra
