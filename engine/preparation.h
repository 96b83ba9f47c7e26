// Preparation of the calculation work record of one operation: settings
// into the record, the operation's chromatograms read twice (a first pass
// over methane and gas-mixture names, a second pass that writes one
// TYPE_DATA_CHROM_DLL per chromatogram into the input stream), the gas
// mixtures the operation needs, then the input checks and corrections.
#pragma once

#include <string>
#include <string_view>

#include "common/workrecord.h"

namespace vestra {

// Fills `record` (made by CreateDataAllDll) for an operation of `kind` by
// CurrentMethod. False: the reason is in LastErrorText, error bits are OR-ed
// into CalcErrorBits / GradErrorBits, and in a window run the message has
// been shown once. Nothing is left open.
bool PrepareDataAllDll(TYPE_DATA_ALL_DLL* record, TOperationKind kind);

// The journal text of a water value that the last preparation could not
// store back into its chromatogram (Windows-1251); empty when none failed.
const std::string& WaterWriteBackFailure();

// Number of chromatograms of an operation: the tab's saved selection count
// (at most 10) in a window run; in an automatic run 3 for calibration
// control, else 2, or 1 in single-analysis mode or for method 9.
int OperationChromCount(TOperationKind kind);

// Path on disk of chromatogram i of the operation: in a window run the tab's
// folder and the file name of the tab's list item at saved selection i; in an
// automatic run RunChromNames[i]. Empty when there is no such chromatogram.
std::string OperationChromPath(TOperationKind kind, int i);

// The file name, without folder, of chromatogram i of the operation as
// messages show it (Windows-1251).
std::string ChromMessageName(TOperationKind kind, int i);

// The synonym table of the work record: SynonymList entry k cut to 24
// characters, entry k for reference entry k.
char (*SynonymTable())[kSynonymSize];

}  // namespace vestra
