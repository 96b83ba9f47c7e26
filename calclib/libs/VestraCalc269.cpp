// Exports of libVestraCalc269.so: М-МВИ-269-13, built-in method code 4.
#include "calclib/libs/libexport.h"
#include "calclib/core/accuracy.h"
#include "calclib/core/grad.h"
#include "calclib/core/librarycalc.h"

// Binds mt_269_13 as the library's method code and defines four C exports passing the work record
// and that code to core routines; the calculation export calls vestra::CalcControlCalc268 with
// mt_269_13.
VESTRA_LIBRARY_CODE(mt_269_13)
VESTRA_EXPORT(CalcControlGrad269DLL, vestra::CalcControlGrad)
VESTRA_EXPORT(CalcControlAccuracy269DLL, vestra::CalcControlAccuracy)
VESTRA_EXPORT(CalcControlFirstGrad269DLL, vestra::CalcControlFirstGrad)
VESTRA_EXPORT(CalcControlCalc269DLL, vestra::CalcControlCalc268)
