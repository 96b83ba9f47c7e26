// Exports of libVestraCalc30.so: МИ 01.11.30, built-in method code 0.
#include "calclib/libs/libexport.h"

VESTRA_LIBRARY_CODE(mt_30)
