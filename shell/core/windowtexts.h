// Texts of the main window that depend on the measurement method or the tab:
// the calculation tab's and the window's captions, the tab captions, the
// journal texts of an operation start and the folder choice's target text.
// All texts are UTF-8 here; callers convert them where a record or the
// journal needs Windows-1251.
#pragma once

#include <string>

namespace vestra {

// Chromatogram tabs of the main window, in their order; the reference tab
// follows them.
enum ChromTab : int { kTabCalc = 0, kTabGrad = 1, kTabAccuracy = 2, kTabControl = 3, kTabStabGrad = 4 };
constexpr int kChromTabCount = 5;
constexpr int kTabLibData = 5;

// "Расчет по МИ 01.11.30" ... by method 0..9; empty outside.
std::string MethodCalcTitle(int method);
// "Попутный газ V" ... by method 0..9; empty outside.
std::string MethodGasTitle(int method);

// The window caption: gas title, the first three characters of the program
// version, ", прибор № " and the instrument (1-based), " - " and the caption
// of the shown tab.
std::string MainWindowCaption(int method, int instrument, const std::string& tabCaption);

// Which tabs and result pages the method shows.
struct TabVisibility {
  bool accuracy = true;   // hidden for method 2
  bool control = true;    // hidden for method 7
  bool paramGas = true;   // hidden for method 9
};
TabVisibility TabsShown(int method);

// Captions of the chromatogram tabs (kTabCalc..kTabStabGrad, then the
// reference tab) and of their result pages by method.
std::string TabCaption(int tab, int method);
// Result page of a tab: "Данные расчета" for the calculation tab's first
// page, "Параметры газа" for its second (page 1), "Данные контроля" ...
std::string ResultPageCaption(int tab, int page, int method);

// The operation of a chromatogram tab as the journal names it ("расчет по
// МИ 01.11.30", "контроль градуировки" ...), its first letter a capital
// when `capital`.
std::string OperationName(int tab, int method, bool capital);
// Journal text of an operation that was done ("Выполнен расчет по ...,
// файлы:"), and of one that failed ("Расчет по ... не выполнен, файлы:").
std::string OperationJournalText(int tab, int method);
std::string OperationFailedJournalText(int tab, int method);

// The folder choice's target text ("расчета по МИ 01.11.30", "всех расчетов" ...).
std::string FolderTargetText(int tab, int method, bool generalBook);

// What the window says of a chromatogram that it only looked at (the
// selection's look at the file, which tries its lock once and never waits)
// and could not read because the file is held: "Хроматограмма <name> не
// прочитана: файл занят другой программой", or, held by an undo record,
// with the record's text `problem` (UTF-8, beginning with ": ").
std::string HeldChromText(const std::string& name, const std::string& problem);
// The status bar while an operation waits for a chromatogram that another
// program holds, at most `seconds`: "Ожидание хроматограммы <name>: файл
// занят другой программой (не более <seconds> с)".
std::string ChromWaitText(const std::string& name, int seconds);

}  // namespace vestra
