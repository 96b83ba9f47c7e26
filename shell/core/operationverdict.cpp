/*
 * Builds the journal lines for an operation's end. A control's verdict is read back from its tab's
 * report stream, so ControlVerdictOfTab must run after the control has written its result. A
 * calculation instead gets the acceptability sentence picked by the driver's state.
 */
#include "shell/core/operationverdict.h"

#include "common/controlreport.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "engine/shellport.h"
#include "shell/core/windowtexts.h"

namespace vestra {
namespace {

// The sentence and the report's red flag of a result header.
template <typename Header>
std::optional<OperationVerdict> VerdictOf(const Header& h) {
  OperationVerdict v;
  v.text = FieldText(h.szResult, sizeof h.szResult);
  while (!v.text.empty() && v.text.back() == ' ') v.text.pop_back();
  while (!v.text.empty() && v.text.front() == ' ') v.text.erase(0, 1);
  // A header holding only blanks yields no verdict, so the done line then carries just the files.
  if (v.text.empty()) return std::nullopt;
  // Negative when the header's correction flag is set or the sentence contains "не удовлетворяет".
  // The phrase is converted first so that it can match the Windows-1251 text.
  v.negative = h.bFlag_Correct != 0 || v.text.find(Utf8ToCp1251("не удовлетворяет")) != std::string::npos;
  return v;
}

template <typename Result, typename Reader>
std::optional<OperationVerdict> Read(MemoryStream& stream, Reader read) {
  Result r;
  if (!read(stream, r)) return std::nullopt;
  return VerdictOf(r.header);
}

}  // namespace

std::optional<OperationVerdict> ControlVerdictOfTab(int tab, int method) {
  switch (tab) {
    case kTabGrad: return Read<GradResult>(GradReportStream, ReadGradResult);
    case kTabAccuracy: return Read<AccuracyResult>(AccuracyReportStream, ReadAccuracyResult);
    case kTabControl:
      if (method == 7) return std::nullopt;
      // Methods 3 to 5 are read from the first-calibration stream; method 7 yields no verdict.
      if (method >= 3 && method <= 5) return Read<FirstGradResult>(FirstGradReportStream, ReadFirstGradResult);
      return Read<ControlCorrectResult>(ControlReportStream, ReadControlResult);
    case kTabStabGrad: return Read<StabGradResult>(StabGradReportStream, ReadStabGradResult);
    default: return std::nullopt;
  }
}

std::string AcceptabilityVerdictText(int32_t state) {
  return state == 1 ? W(". Результат проверки приемлемости - отрицательный.")
                    : W(". Результат проверки приемлемости - положительный.");
}

std::string OperationDoneLine(int tab, int method, const std::string& files, int32_t state, int analyses) {
  std::string line = W(OperationJournalText(tab, method)) + files;
  if (tab == kTabCalc) {
    // Only states 1 and 2 are journalled, and state 2 takes the positive sentence.
    if (analyses >= 2 && (state == 1 || state == 2)) line += AcceptabilityVerdictText(state);
  } else if (const auto verdict = ControlVerdictOfTab(tab, method)) {
    line += ". " + verdict->text;
    // A sentence that already ends in a period does not get a second one.
    if (line.back() != '.') line += '.';
  }
  return line;
}

std::string OperationFailedLine(int tab, int method, const std::string& files, const std::string& reason) {
  std::string line = W(OperationFailedJournalText(tab, method)) + files + ".";
  // One blank separates the reason from the period unless the reason already starts with one.
  if (!reason.empty()) line += (reason.front() == ' ' ? "" : " ") + reason;
  return line;
}

}  // namespace vestra
