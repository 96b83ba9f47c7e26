// Exports of libVestraCalc29306.so: МИ ФР.1.31.2013.14306, built-in method code 7. A stand-in:
// this installation does not carry the method, every operation says so.
#include "calclib/libs/libexport.h"
#include "calclib/core/standin.h"

VESTRA_LIBRARY_CODE(mt_14306)
VESTRA_EXPORT(CalcControlGrad29306DLL, vestra::StandInGrad)
VESTRA_EXPORT(CalcControlAccuracy29306DLL, vestra::StandInAccuracy)
VESTRA_EXPORT(CalcControlCalc29306DLL, vestra::StandInCalc)
