// Exports of libVestraCalc76.so: МИ 01.11.76, built-in method code 8.
#include "calclib/libs/libexport.h"
#include "calclib/core/accuracy.h"
#include "calclib/core/correct.h"
#include "calclib/core/grad.h"
#include "calclib/core/librarycalc.h"

// Binds mt_76 as the library's method code and defines four C exports, each passing the caller's
// work record and that code to the matching core routine.
VESTRA_LIBRARY_CODE(mt_76)
VESTRA_EXPORT(CalcControlGrad76DLL, vestra::CalcControlGrad)
VESTRA_EXPORT(CalcControlAccuracy76DLL, vestra::CalcControlAccuracy)
VESTRA_EXPORT(CalcControlCorrect76DLL, vestra::CalcControlCorrect)
VESTRA_EXPORT(CalcControlCalc76DLL, vestra::CalcControlCalc76)
