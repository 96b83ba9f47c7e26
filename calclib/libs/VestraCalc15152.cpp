// Exports of libVestraCalc15152.so: МИ ФР.1.31.2013.15152, built-in method code 9.
#include "calclib/libs/libexport.h"
#include "calclib/core/accuracy.h"
#include "calclib/core/correct.h"
#include "calclib/core/grad.h"
#include "calclib/core/librarycalc.h"

// Binds mt_15152 as the library's method code and defines five C exports, each passing the work
// record and that code to a core routine; the accuracy export also passes a lab quality value
// along with it.
VESTRA_LIBRARY_CODE(mt_15152)
VESTRA_EXPORT(CalcControlGrad15152DLL, vestra::CalcControlGrad)
VESTRA_EXPORT_ARGS(CalcControlAccuracy15152DLL, (TYPE_DATA_ALL_DLL* work, double labQuality), vestra::CalcControlAccuracy(work, kLibraryCode, labQuality))
VESTRA_EXPORT(CalcControlCorrect15152DLL, vestra::CalcControlCorrect)
VESTRA_EXPORT(CalcControlStabGrad15152DLL, vestra::CalcControlStabGrad)
VESTRA_EXPORT(CalcControlCalc15152DLL, vestra::CalcControlCalc15152)
