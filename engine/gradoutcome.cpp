/*
 * Works out what calibration control decides after the library has produced its results. For the
 * natural-gas methods it turns the header's message slots into GradErrorBits. It then derives a
 * pass or fail verdict, and writes the RTF protocol into each chromatogram of the run.
 * WriteGradProtocols builds the document once and hands it to WriteRunProtocols. WriteRunProtocols
 * calls a callback per chromatogram; the callback sets the result flags and parallel names and
 * chooses whether that chromatogram is written.
 */
#include "engine/gradoutcome.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>

#include "common/cp1251.h"
#include "common/errorbits.h"
#include "common/fixedtext.h"
#include "common/reportlimits.h"
#include "engine/controldriver.h"
#include "engine/globals.h"
#include "engine/pathnames.h"
#include "engine/protocol.h"
#include "engine/rtfdoc.h"
#include "engine/shellglobals.h"

namespace vestra {

namespace {

constexpr int kMethod2 = 2, kMethod3 = 3, kMethod5 = 5, kMethod7 = 7, kMethod8 = 8, kMethod9 = 9;

bool NaturalGasMethod(int m) { return m >= kMethod3 && m <= kMethod5; }

// The stored names of the other two chromatograms of the set.
void SetParallelNames(INFORM_CHROM& chrom, int i) {
  // Row i holds the two indices other than i, e.g. i = 1 gives 0 and 2; i must lie in 0..2 because
  // the table has three rows.
  static constexpr int kOthers[kRunFiles][2] = {{1, 2}, {0, 2}, {0, 1}};
  SetFieldText(chrom.szParallel1, Utf8ToCp1251(RunResultNames[static_cast<std::size_t>(kOthers[i][0])]));
  SetFieldText(chrom.szParallel2, Utf8ToCp1251(RunResultNames[static_cast<std::size_t>(kOthers[i][1])]));
}

// A parallel name as compared: without folder, from ".chr3" on it reads ".chr".
std::string ComparedName(const std::string& parallel) { return FileNameOfPath(ChrNameOfParallel(parallel)); }

// True when one of the chromatogram's parallel names is the first
// chromatogram of the run, i.e. it belongs to this calibration set.
bool NamesFirstChrom(const INFORM_CHROM& chrom) {
  const std::string first = Utf8ToCp1251(FileNameOfPath(RunResultNames[0]));
  // An empty first name matches nothing, so no chromatogram is taken as belonging to the set on an
  // empty name.
  if (first.empty()) return false;
  return ComparedName(FieldText(chrom.szParallel1)) == first || ComparedName(FieldText(chrom.szParallel2)) == first;
}

}  // namespace

void SetGradErrorBits(const INFORM_REPORT_GRAD& h) {
  if (!NaturalGasMethod(CurrentMethod)) return;
  // Each non-empty message slot ORs in one bit, and slots 2 and 3 share the calibration bit.
  // Nothing here clears a bit, so bits from earlier calls remain.
  if (h.szMessage[0][0] != 0) GradErrorBits |= kGradBitNoData;
  if (h.szMessage[1][0] != 0) GradErrorBits |= kGradBitRange;
  if (h.szMessage[2][0] != 0 || h.szMessage[3][0] != 0) GradErrorBits |= kGradBitCalibration;
  if (h.szMessage[4][0] != 0) GradErrorBits |= kGradBitNotDone;
  if (h.szMessage[5][0] != 0) GradErrorBits |= kGradBitReference;
}

int32_t GradVerdictOf(const INFORM_REPORT_GRAD& h) {
  // Message slot 1 is the same slot that sets the range bit, so an out-of-range message alone
  // makes the verdict negative.
  const bool negative = FieldText(h.szResult).find(W("не удовлетворяет")) != std::string::npos ||
                        h.szMessage[1][0] != 0;
  return negative ? kControlDone : kControlPositive;
}

bool WritesGradProtocol(int method) {
  return method == kMethod2 || NaturalGasMethod(method) || method == kMethod7 || method == kMethod8 ||
         method == kMethod9;
}

bool WriteGradProtocols(const GradResult& r, int32_t verdict, bool noParallel) {
  RtfDocument doc;
  // Lines past kReportMaxLines are left out of the protocol, and first(shown) never exceeds the
  // vector's size.
  const std::size_t shown = std::min(r.lines.size(), static_cast<std::size_t>(kReportMaxLines));
  FillRTFGrad(doc, r.header, std::span<const INFORM_REPORT_GRAD_ONECOMP>(r.lines).first(shown));
  return WriteRunProtocols(
      doc, kRunFiles,
      [&](int i, INFORM_CHROM& chrom) {
        chrom.bCalculated = 1;
        // The negative flag follows the verdict: only kControlDone marks the chromatogram
        // negative.
        chrom.bResultNegative = verdict == kControlDone ? 1 : 0;
        // Parallel names are rewritten in the automatic run, or when the first chromatogram had
        // none yet.
        if (AutomaticRunCalc || noParallel) SetParallelNames(chrom, i);
        // Another calibration set's chromatogram is left alone.
        return AutomaticRunCalc || i == 0 || NamesFirstChrom(chrom);
      },
      GradErrorBits, kGradBitWriteFailed);
}

}  // namespace vestra
