/*
 * Holds the out-of-norm flag array, the report and protocol streams and the installed shell port.
 * The port starts as a static null port, so Shell() always has a target. The flag helpers clamp or
 * ignore indices outside the array. Error messages reach the port only outside an automatic run.
 */
#include "engine/shellport.h"

#include <algorithm>
#include <cstring>

#include "common/cp1251.h"
#include "engine/programtexts.h"
#include "engine/shellglobals.h"

namespace vestra {

uint8_t ResultFlags[kResultFlagRows][kResultFlagLines] = {};

MemoryStream CalcReportStream;
MemoryStream GradReportStream;
MemoryStream AccuracyReportStream;
MemoryStream ControlReportStream;
MemoryStream FirstGradReportStream;
MemoryStream StabGradReportStream;
MemoryStream ProtocolStream;

namespace {
NullShellPort null_port;
ShellPort* installed_port = &null_port;
}  // namespace

void ClearResultFlags(int firstRow, int lastRow) {
  // Rows are clamped to the array; an inverted range after clamping clears nothing.
  firstRow = std::max(firstRow, 0);
  lastRow = std::min(lastRow, kResultFlagRows - 1);
  for (int r = firstRow; r <= lastRow; ++r) std::memset(ResultFlags[r], 0, kResultFlagLines);
}

void SetResultFlag(int row, int line, uint8_t value) {
  // Any index outside the array drops the write without an error.
  if (row < 0 || row >= kResultFlagRows || line < 0 || line >= kResultFlagLines) return;
  ResultFlags[row][line] = value;
}

ShellPort& Shell() { return *installed_port; }

// A null argument restores the null port, so Shell() never dereferences null.
void SetShellPort(ShellPort* port) { installed_port = port != nullptr ? port : &null_port; }

void ShowErrorMessage(std::string_view text) {
  if (AutomaticRun != 0) return;
  Shell().ShowMessage(std::string(text), W(kCaptionError), MessageIcon::Error);
}

}  // namespace vestra
