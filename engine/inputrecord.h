// The second pass of the preparation: one input record per chromatogram of
// the operation, written into the work record's input stream (components,
// calibration factors, extra values), and the later records ordered like the
// first.
#pragma once

#include <cstdint>
#include <string>

#include "common/workrecord.h"

namespace vestra {

// What the second pass keeps of the last chromatogram read (Windows-1251).
struct HeaderTexts {
  std::string sample, place, condition3, condition4;
  int32_t numPasport = 0;
  int32_t numPasportChrom = 0;
};

// Reads chromatogram i of the operation and appends its input record;
// `waterEntry` is the reference entry of water (-1 when none). False: the
// reason is in LastErrorText and the error bits are set.
bool BuildInputRecord(TYPE_DATA_ALL_DLL* record, TOperationKind kind, int i, int waterEntry, HeaderTexts& texts);

// Orders the components of input record i like those of record 0.
void OrderLikeFirstRecord(TYPE_DATA_ALL_DLL* record, int i);

// The journal text of a water value that the last preparation could not
// store back into its chromatogram (Windows-1251); empty when none failed.
const std::string& WaterWriteBackFailure();
void ClearWaterWriteBackFailure();

}  // namespace vestra
