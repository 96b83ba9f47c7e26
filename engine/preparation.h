// Preparation of the calculation work record of one operation: settings
// into the record, the operation's chromatograms read twice (a first pass
// over methane and gas-mixture names, a second pass that writes one
// TYPE_DATA_CHROM_DLL per chromatogram into the input stream), the gas
// mixtures the operation needs, then the input checks and corrections.
#pragma once

#include <string>
#include <string_view>

#include "common/workrecord.h"
#include "engine/inputrecord.h"
#include "engine/operationchroms.h"

namespace vestra {

// Fills `record` (made by CreateDataAllDll) for an operation of `kind` by
// CurrentMethod. False: the reason is in LastErrorText, error bits are OR-ed
// into CalcErrorBits / GradErrorBits, and in a window run the message has
// been shown once. Nothing is left open.
bool PrepareDataAllDll(TYPE_DATA_ALL_DLL* record, TOperationKind kind);

// The synonym table of the work record: SynonymList entry k cut to 24
// characters, entry k for reference entry k.
char (*SynonymTable())[kSynonymSize];

}  // namespace vestra
