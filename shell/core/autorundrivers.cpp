#include "engine/calcdriver.h"
#include "shell/core/autorun.h"

namespace vestra {

// The calculation and calibration control drivers of the engine that this
// build links; an operation whose driver is not part of the build (the
// calibration control, for now) fails the run with a message that says so.
AutoRunDrivers DefaultAutoRunDrivers() {
  AutoRunDrivers drivers;
  drivers.calc = &RunCalc;
  return drivers;
}

}  // namespace vestra
