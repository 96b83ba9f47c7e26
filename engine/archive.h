// The archive row of an automatic calculation.
#pragma once

#include "common/archiverecord.h"
#include "common/workrecord.h"

namespace vestra {

// Fills `archive` from the calculation result in the work record's output
// stream: instrument model, place, organisation, the component columns of
// `columns` (which gains the appended components) with their mole fractions,
// and ten properties of the real gas. The record is overwritten completely;
// its time is the present moment, which the shell replaces with the analysis
// time. Columns beyond 40 components are left out, so the properties always
// fit. Returns false (record zeroed) when the output stream holds no result.
bool FillArchiveRecord(const TYPE_DATA_ALL_DLL& work, ARCHIVE_COMP_LIST& columns, INFORM_ARCHIVE& archive);

}  // namespace vestra
