// The save dialog of the report commands: title "Записать отчет как", the
// seven export formats, a starting folder, a proposed name and the chosen
// format; no overwrite question. A name the save refuses (too long, or not
// expressible in Windows-1251) is said when the save button is pressed, and
// the dialog stays with the name as typed.
//
// Tests hand the next answer in advance (AnswerNextReportSave): the next
// dialog returns it without being shown. The folder of every request is
// recorded (LastReportSaveFolders).
#pragma once

#include <QString>
#include <optional>
#include <vector>

class QFileDialog;
class QWidget;

namespace vestra {

struct ReportSaveChoice {
  QString file;     // the chosen name as the dialog gives it
  int format = 0;   // the export format (filter index - 1)
};

// Shows the dialog; nothing when it was cancelled.
std::optional<ReportSaveChoice> AskReportSaveName(QWidget* parent, const QString& folder, const QString& name,
                                                  int format);

// The filter list of the dialog, one entry per format, in format order.
QStringList ReportSaveFilters();

// Sets up the dialog as the save command shows it: title aside, save mode,
// no overwrite question, the seven filters with `format`'s selected (format
// 0 when out of range). The format selected.
int SetUpReportSaveDialog(QFileDialog& dialog, int format);

// The format of a filter as the dialog gives it back; -1 for none of them.
int ReportSaveFormatOfFilter(const QString& selected);

void AnswerNextReportSave(std::optional<ReportSaveChoice> answer);
std::vector<QString>& LastReportSaveFolders();

}  // namespace vestra
