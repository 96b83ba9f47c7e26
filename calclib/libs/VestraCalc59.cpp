// Exports of libVestraCalc59.so: Р Газпром 5.9-2010, built-in method code 2.
#include "calclib/libs/libexport.h"
#include "calclib/core/accuracy.h"
#include "calclib/core/calc59.h"
#include "calclib/core/correct.h"
#include "calclib/core/grad.h"

// Binds mt_59 as the library's method code and defines four C exports, each passing the caller's
// work record and that code to the matching core routine.
VESTRA_LIBRARY_CODE(mt_59)
VESTRA_EXPORT(CalcControlCalc59DLL, vestra::CalcControlCalc59)
VESTRA_EXPORT(CalcControlGrad59DLL, vestra::CalcControlGrad)
VESTRA_EXPORT(CalcControlAccuracy59DLL, vestra::CalcControlAccuracy)
VESTRA_EXPORT(CalcControlCorrect59DLL, vestra::CalcControlCorrect)
