// Exports of libVestraCalc268.so: М-МВИ-268-13, built-in method code 3.
#include "calclib/libs/libexport.h"
#include "calclib/core/accuracy.h"
#include "calclib/core/grad.h"
#include "calclib/core/librarycalc.h"

// Binds mt_268_13 as the library's method code and defines four C exports, each passing the
// caller's work record and that code to the matching core routine.
VESTRA_LIBRARY_CODE(mt_268_13)
VESTRA_EXPORT(CalcControlGrad268DLL, vestra::CalcControlGrad)
VESTRA_EXPORT(CalcControlAccuracy268DLL, vestra::CalcControlAccuracy)
VESTRA_EXPORT(CalcControlFirstGrad268DLL, vestra::CalcControlFirstGrad)
VESTRA_EXPORT(CalcControlCalc268DLL, vestra::CalcControlCalc268)
