// The exports of the ten calculation libraries: the one declaration of each
// signature. The libraries' sources include it before they define their
// exports, so a definition whose parameters drift from this list does not
// compile (two C-linkage functions of one name cannot differ); the main
// program includes it to call them. The main program links every library: a
// missing one stops it at load.
#pragma once

#include "common/workrecord.h"

#define VESTRA_API extern "C" __attribute__((visibility("default")))

// The reference table of МИ 01.11.30 into a caller's buffer of kLibCount
// entries.
VESTRA_API void LoadLibraryData30DLL(unsigned char* buffer);

// Calculation.
VESTRA_API void CalcControlCalc30DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlCalc36DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlCalc59DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlCalc268DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlCalc269DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlCalc63DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlCalc29306DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlCalc76DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlCalc15152DLL(TYPE_DATA_ALL_DLL* work);

// Calibration control.
VESTRA_API void CalcControlGrad30DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlGrad36DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlGrad59DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlGrad268DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlGrad269DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlGrad268_16DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlGrad63DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlGrad29306DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlGrad76DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlGrad15152DLL(TYPE_DATA_ALL_DLL* work);

// Measurement quality control.
VESTRA_API void CalcControlAccuracy30DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlAccuracy36DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlAccuracy59DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlAccuracy268DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlAccuracy269DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlAccuracy268_16DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlAccuracy63DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlAccuracy29306DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlAccuracy76DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlAccuracy15152DLL(TYPE_DATA_ALL_DLL* work, double labQuality);

// Acceptability control.
VESTRA_API void CalcControlCorrect30DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlCorrect36DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlCorrect59DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlCorrect63DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlCorrect76DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlCorrect15152DLL(TYPE_DATA_ALL_DLL* work);

// First calibration control.
VESTRA_API void CalcControlFirstGrad268DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlFirstGrad269DLL(TYPE_DATA_ALL_DLL* work);
VESTRA_API void CalcControlFirstGrad268_16DLL(TYPE_DATA_ALL_DLL* work);

// Calibration stability control.
VESTRA_API void CalcControlStabGrad15152DLL(TYPE_DATA_ALL_DLL* work);
