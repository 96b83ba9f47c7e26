// The control-procedure exports of the ten libraries that the main program
// calls. The main program links every library: a missing one stops it at
// load. A declaration here costs nothing until a driver's table names it.
#pragma once

#include "common/workrecord.h"

extern "C" {
// Calibration control.
void CalcControlGrad30DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlGrad36DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlGrad59DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlGrad268DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlGrad269DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlGrad268_16DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlGrad63DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlGrad29306DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlGrad76DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlGrad15152DLL(TYPE_DATA_ALL_DLL* work);
// Measurement quality control.
void CalcControlAccuracy30DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlAccuracy36DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlAccuracy59DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlAccuracy268DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlAccuracy269DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlAccuracy268_16DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlAccuracy63DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlAccuracy29306DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlAccuracy76DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlAccuracy15152DLL(TYPE_DATA_ALL_DLL* work, double labQuality);
// Acceptability control.
void CalcControlCorrect30DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlCorrect36DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlCorrect59DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlCorrect63DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlCorrect76DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlCorrect15152DLL(TYPE_DATA_ALL_DLL* work);
// First calibration control.
void CalcControlFirstGrad268DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlFirstGrad269DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlFirstGrad268_16DLL(TYPE_DATA_ALL_DLL* work);
// Calibration stability control.
void CalcControlStabGrad15152DLL(TYPE_DATA_ALL_DLL* work);
}
