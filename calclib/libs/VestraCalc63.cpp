// Exports of libVestraCalc63.so: МИ 01.11.63 (stand-in: this installation does not carry the method), built-in method code 6.
#include "calclib/libs/libexport.h"
#include "calclib/core/standin.h"

VESTRA_LIBRARY_CODE(mt_63)
VESTRA_EXPORT(CalcControlGrad63DLL, vestra::StandInGrad)
VESTRA_EXPORT(CalcControlAccuracy63DLL, vestra::StandInAccuracy)
VESTRA_EXPORT(CalcControlCorrect63DLL, vestra::StandInCorrect)
