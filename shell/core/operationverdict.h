// The verdict of a control that the window ran: the sentence that the
// engine wrote into the control's result ("Результат контроля ...
// удовлетворяет требованиям нормативов" or its negative form), as its report
// prints it, and whether it is negative.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vestra {

struct OperationVerdict {
  std::string text;  // Windows-1251, as the result holds it
  bool negative = false;
};

// The verdict in the report stream of the control of chromatogram tab `tab`
// (calibration control, quality control, acceptability or first calibration
// control by `method`, stability) after its driver succeeded; none for the
// calculation tab, for a tab without a control, or when the stream holds no
// readable result or no sentence.
std::optional<OperationVerdict> ControlVerdictOfTab(int tab, int method);

// The verdict of a calculation of two analyses or more, as both runs journal
// it: ". Результат проверки приемлемости - отрицательный." for state 1 (the
// driver's negative verdict), "... - положительный." otherwise.
std::string AcceptabilityVerdictText(int32_t state);

// The journal lines of an operation of the main window, written once its
// outcome is known (Windows-1251). `files` are the selected captions joined
// by "," (each caption starts with a blank).
// Done: "Выполнен расчет по ..., файлы: A, B" with the calculation's
// acceptability verdict when it took `analyses` of two or more, or with the
// control's own sentence ("... Результат контроля ... нормативов.").
std::string OperationDoneLine(int tab, int method, const std::string& files, int32_t state, int analyses);
// Failed: "Расчет по ... не выполнен, файлы: A, B. " and the reason (the
// text of the operation's box).
std::string OperationFailedLine(int tab, int method, const std::string& files, const std::string& reason);

}  // namespace vestra
