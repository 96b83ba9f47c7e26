// Exports of libVestraCalc268.so: М-МВИ-268-13, built-in method code 3.
#include "calclib/libs/libexport.h"

VESTRA_LIBRARY_CODE(mt_268_13)
