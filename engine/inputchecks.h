// Checks and corrections of a work record's input, run by PrepareDataAllDll
// after the input stream and the gas mixtures are filled, in this order:
// CheckComponents, CheckMixConcentrations, CheckSumOfFractions,
// CorrectNitrogenForAir, AppendExtraComponents, CheckMainComponent.
// The checks return false with their reason in LastErrorText and OR their
// error bits into CalcErrorBits / GradErrorBits. The method is CurrentMethod.
#pragma once

#include <string_view>

#include "common/workrecord.h"

namespace vestra {

bool CheckComponents(TYPE_DATA_ALL_DLL* record, TOperationKind kind);
bool CheckMixConcentrations(TYPE_DATA_ALL_DLL* record, TOperationKind kind);
bool CheckSumOfFractions(TYPE_DATA_ALL_DLL* record, TOperationKind kind);
void CorrectNitrogenForAir(TYPE_DATA_ALL_DLL* record);
void AppendExtraComponents(TYPE_DATA_ALL_DLL* record);
bool CheckMainComponent(TYPE_DATA_ALL_DLL* record, TOperationKind kind);

// Name matching against the reference table: `name` matches entry j when it
// equals the entry's name or synonym j without regard to case (Windows-1251).
bool NameMatchesEntry(const TYPE_DATA_ALL_DLL* record, std::string_view name, int j);
// The first entry that `name` matches, or -1.
int FirstMatchingEntry(const TYPE_DATA_ALL_DLL* record, std::string_view name);
// The entry whose own name is `name` (without regard to case), or -1.
int ReferenceEntryNamed(const TYPE_DATA_ALL_DLL* record, std::string_view name);

// Number of whole input records in the work record's input stream, and
// record i of it (rewritten in place).
int InputRecordCount(const TYPE_DATA_ALL_DLL* record);
TYPE_DATA_CHROM_DLL* InputRecord(TYPE_DATA_ALL_DLL* record, int i);

}  // namespace vestra
