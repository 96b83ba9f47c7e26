// Exports of libVestraCalc268_16.so: МИ 268-16, built-in method code 5. A stand-in:
// this installation does not carry the method, every operation says so.
#include "calclib/libs/libexport.h"
#include "calclib/core/standin.h"

VESTRA_LIBRARY_CODE(mt_268_16)
VESTRA_EXPORT(CalcControlGrad268_16DLL, vestra::StandInGrad)
VESTRA_EXPORT(CalcControlAccuracy268_16DLL, vestra::StandInAccuracy)
VESTRA_EXPORT(CalcControlFirstGrad268_16DLL, vestra::StandInFirstGrad)
