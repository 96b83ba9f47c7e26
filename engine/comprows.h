// The per-method norm-table rows of the program's copy of the component
// reference table. The stored table carries the rows of МИ 01.11.36 in Row36;
// the calculations of methods 6 to 9 take their rows from Row36 and the
// program's own calculation of МИ 268-16 from Row268_16, so these bytes are
// set for the configured method after every load and method change.
#pragma once

#include "common/compprop.h"

namespace vestra {

// Sets the row bytes of `table` (62 entries) to the stored rows plus the
// patch of `method`: method 5 sets Row268_16 of "Кислород"; methods 6 to 9
// set the Row36 bytes of their table; methods 0 to 4 keep the stored rows.
// Starting from the stored rows, a repeated patch for another method leaves
// nothing of the previous one.
void PatchComponentRows(TYPE_COMP_PROPERTY* table, int method);

// ComponentTable for CurrentMethod.
void PatchComponentRows();

// Copies the stored table into ComponentTable (before the settings are read).
void LoadComponentTable();

}  // namespace vestra
