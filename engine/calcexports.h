// The calculation exports of the ten libraries that the main program calls.
// The main program links every library: a missing one stops it at load.
#pragma once

#include "common/workrecord.h"

extern "C" {
void CalcControlCalc30DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlCalc36DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlCalc59DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlCalc63DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlCalc29306DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlCalc76DLL(TYPE_DATA_ALL_DLL* work);
void CalcControlCalc15152DLL(TYPE_DATA_ALL_DLL* work);
}
