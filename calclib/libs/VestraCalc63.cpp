// Exports of libVestraCalc63.so: МИ 01.11.63, built-in method code 6. A stand-in:
// this installation does not carry the method, every operation says so.
#include "calclib/libs/libexport.h"
#include "calclib/core/standin.h"

VESTRA_LIBRARY_CODE(mt_63)
VESTRA_EXPORT(CalcControlGrad63DLL, vestra::StandInGrad)
VESTRA_EXPORT(CalcControlAccuracy63DLL, vestra::StandInAccuracy)
VESTRA_EXPORT(CalcControlCorrect63DLL, vestra::StandInCorrect)
VESTRA_EXPORT(CalcControlCalc63DLL, vestra::StandInCalc)
