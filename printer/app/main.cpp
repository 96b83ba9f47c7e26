// The printing program CorvanixPrintVestra: started by the main program with
// its handle as the only argument for every report and archive entry.
#include "printer/app/printapp.h"

int main(int argc, char** argv) { return vestra::RunPrintProgram(argc, argv); }
