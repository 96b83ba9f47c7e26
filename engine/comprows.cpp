/*
 * Sets the method-dependent row bytes of a component table. RestoreStoredRows first copies six row
 * fields of each of the kLibCount entries from kComponentTable, and then the method's patch is
 * laid over them, so switching methods leaves nothing of an earlier patch.
 */
#include "engine/comprows.h"

#include <iterator>

#include "calclib/core/comptable.h"
#include "engine/shellglobals.h"

namespace vestra {

namespace {

void RestoreStoredRows(TYPE_COMP_PROPERTY* table) {
  for (int i = 0; i < kLibCount; ++i) {
    const TYPE_COMP_PROPERTY& s = kComponentTable[i];
    table[i].Row30 = s.Row30;
    table[i].Row36 = s.Row36;
    table[i].Row59 = s.Row59;
    table[i].Row268_16 = s.Row268_16;
    table[i].Row268 = s.Row268;
    table[i].Row269 = s.Row269;
  }
}

}  // namespace

void PatchComponentRows(TYPE_COMP_PROPERTY* table, int method) {
  RestoreStoredRows(table);
  if (method == static_cast<int>(TMethodType::mt_268_16)) {
    for (const RowPatch& p : kRow268_16Patch) table[p.entry].Row268_16 = static_cast<uint8_t>(p.row);
  }
  const int column = method - kRow36FirstMethod;
  // A method before kRow36FirstMethod or past the last patch column changes no Row36 byte, and
  // kRow36Keep in a column keeps that entry's stored byte.
  if (column < 0 || column >= static_cast<int>(std::size(kRow36Patch[0].row))) return;
  for (const Row36Patch& p : kRow36Patch) {
    const int row = p.row[column];
    if (row != kRow36Keep) table[p.entry].Row36 = static_cast<uint8_t>(row);
  }
}

void PatchComponentRows() { PatchComponentRows(ComponentTable, CurrentMethod); }

void LoadComponentTable() {
  LoadLibraryData30DLL(reinterpret_cast<unsigned char*>(ComponentTable));
}

}  // namespace vestra
