// Exports of libVestraCalc30.so: МИ 01.11.30, built-in method code 0.
#include "calclib/libs/libexport.h"
#include "calclib/core/accuracy.h"
#include "calclib/core/grad.h"
#include "calclib/core/librarycalc.h"
#include "calclib/core/comptable.h"
#include "calclib/core/correct.h"

// Binds mt_30 and defines five C exports: four pass the work record with that code to core
// routines, while LoadLibraryData30DLL hands only the caller's buffer to the core function of that
// name.
VESTRA_LIBRARY_CODE(mt_30)
VESTRA_EXPORT_ARGS(LoadLibraryData30DLL, (unsigned char* buffer), vestra::LoadLibraryData30DLL(buffer))
VESTRA_EXPORT(CalcControlGrad30DLL, vestra::CalcControlGrad)
VESTRA_EXPORT(CalcControlAccuracy30DLL, vestra::CalcControlAccuracy)
VESTRA_EXPORT(CalcControlCorrect30DLL, vestra::CalcControlCorrect)
VESTRA_EXPORT(CalcControlCalc30DLL, vestra::CalcControlCalc30)
