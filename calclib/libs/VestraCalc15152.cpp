// Exports of libVestraCalc15152.so: МИ ФР.1.31.2013.15152, built-in method code 9.
#include "calclib/libs/libexport.h"

VESTRA_LIBRARY_CODE(mt_15152)
