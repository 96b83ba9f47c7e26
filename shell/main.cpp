// The main program. With "/F=" on the command line it performs the headless
// automatic run after an analysis and ends; the kind of run is decided before
// anything of a window exists, so that run needs no display. Otherwise the
// window run's library is opened and runs the main window.
#include <exception>
#include <iostream>

#include "common/programinfo.h"
#include "engine/shellglobals.h"
#include "shell/core/autorun.h"
#include "shell/core/commandline.h"
#include "shell/windowloader.h"

int main(int argc, char** argv) {
  if (vestra::AnswerHelpOrVersion(vestra::ProgramName::Main, argc, argv)) return 0;
  try {
    vestra::ParseCommandLine(vestra::JoinArguments(argc, argv));
    if (vestra::AutomaticRun != 0) return vestra::RunAfterAnalysis(vestra::DefaultAutoRunDrivers());
    return vestra::RunWindowLibrary(argc, argv);
  } catch (const std::exception& e) {
    // An automatic run shows no message box; the failure goes to the log of
    // whoever started the program.
    std::cerr << "CorvanixVestra: " << e.what() << '\n';
    return vestra::kExitException;
  } catch (...) {
    std::cerr << "CorvanixVestra: непредвиденная ошибка\n";
    return vestra::kExitException;
  }
}
