// Exports of libVestraCalc269.so: М-МВИ-269-13, built-in method code 4.
#include "calclib/libs/libexport.h"

VESTRA_LIBRARY_CODE(mt_269_13)
