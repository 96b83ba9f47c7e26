// The printing program CorvanixPrintVestra: started by the main program with
// its handle as the only argument for every report and archive entry. The
// program itself has no Qt: a request that needs Qt (and the window shown
// without an argument) is served by its Qt part, opened only then.
#include "common/programinfo.h"
#include "printer/app/printstart.h"
#include "printer/app/qtloader.h"

int main(int argc, char** argv) {
  if (vestra::AnswerHelpOrVersion(vestra::ProgramName::Print, argc, argv)) return 0;
  return vestra::RunPrintProgram(argc, argv, vestra::RunQtPartLibrary);
}
