// The verdict of a control that the window ran: the sentence that the
// engine wrote into the control's result ("Результат контроля ...
// удовлетворяет требованиям нормативов" or its negative form), as its report
// prints it, and whether it is negative.
#pragma once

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

}  // namespace vestra
