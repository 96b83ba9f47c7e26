// The component reference table as constant data of the calculation core.
// Its values are generated at build time from calclib/data/*.csv.
#pragma once

#include "common/compprop.h"

namespace vestra {

// The 62 entries with their stored row bytes.
extern const TYPE_COMP_PROPERTY kComponentTable[kLibCount];

// Copies the whole table (kCompTableBytes = 10106 bytes) into `buffer`, which
// the caller provides with at least that many bytes. Every call restores the
// stored row bytes, so a caller that patches rows repeats its patch after
// each call. It checks nothing and keeps no state.
void LoadLibraryData30DLL(unsigned char* buffer);

}  // namespace vestra
