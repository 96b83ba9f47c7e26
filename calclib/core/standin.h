// Operations of the method libraries that this installation does not carry
// (МИ 01.11.36 quality and acceptability control, МИ 268-16, МИ 01.11.63 and
// МИ ФР.1.31.2013.14306). Each writes a correctly framed result of its
// operation: the header with the library's method code and the line count,
// one line per component with its name and " -" in every value cell, and for
// a calculation the property blocks (three pairs for МИ ФР.1.31.2013.14306).
// The first message of the header says that the operation by that method is
// not available here, and every verdict is negative: a stand-in never reports
// a positive result for work it did not do.
#pragma once

#include <string>

#include "calclib/core/libframe.h"
#include "common/workrecord.h"

namespace vestra {

// "<operation> по <method> недоступен в данной установке" (Windows-1251).
std::string NotAvailableSentence(LibOperation op, TMethodType code);

void StandInCalc(TYPE_DATA_ALL_DLL* work, TMethodType code);
void StandInGrad(TYPE_DATA_ALL_DLL* work, TMethodType code);
void StandInAccuracy(TYPE_DATA_ALL_DLL* work, TMethodType code);
void StandInCorrect(TYPE_DATA_ALL_DLL* work, TMethodType code);
void StandInFirstGrad(TYPE_DATA_ALL_DLL* work, TMethodType code);

}  // namespace vestra
