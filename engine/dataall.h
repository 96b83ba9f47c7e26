// Creation and release of the calculation work record of one operation.
#pragma once

#include "common/workrecord.h"

namespace vestra {

// Allocates the work record zero-filled, its two gas-mixture records (zero
// until a mixture is loaded) and its two empty memory streams; stores the
// record's address in DataAllDll and returns it. A work record still present
// from an earlier operation is released first.
TYPE_DATA_ALL_DLL* CreateDataAllDll();

// Releases the mixture records, the streams and the record that DataAllDll
// names, and clears DataAllDll. Safe to call when there is none.
void FreeDataAllDll();

}  // namespace vestra
