// Exports of libVestraCalc36.so: МИ 01.11.36, built-in method code 1. Its quality and
// acceptability controls are stand-ins: this installation does not carry them.
#include "calclib/libs/libexport.h"
#include "calclib/core/grad.h"
#include "calclib/core/librarycalc.h"
#include "calclib/core/standin.h"

VESTRA_LIBRARY_CODE(mt_36)
VESTRA_EXPORT(CalcControlAccuracy36DLL, vestra::StandInAccuracy)
VESTRA_EXPORT(CalcControlCorrect36DLL, vestra::StandInCorrect)
VESTRA_EXPORT(CalcControlGrad36DLL, vestra::CalcControlGrad)
VESTRA_EXPORT(CalcControlCalc36DLL, vestra::CalcControlCalc30)
