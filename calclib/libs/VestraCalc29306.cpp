// Exports of libVestraCalc29306.so: МИ ФР.1.31.2013.14306 (stand-in: this installation does not carry the method), built-in method code 7.
#include "calclib/libs/libexport.h"
#include "calclib/core/standin.h"

VESTRA_LIBRARY_CODE(mt_14306)
VESTRA_EXPORT(CalcControlGrad29306DLL, vestra::StandInGrad)
VESTRA_EXPORT(CalcControlAccuracy29306DLL, vestra::StandInAccuracy)
