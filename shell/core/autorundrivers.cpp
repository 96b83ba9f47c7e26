#include "engine/calcdriver.h"
#include "engine/controldriver.h"
#include "shell/core/autorun.h"

namespace vestra {

// The calculation and calibration control drivers of the engine.
AutoRunDrivers DefaultAutoRunDrivers() {
  AutoRunDrivers drivers;
  drivers.calc = &RunCalc;
  drivers.grad = &RunControlGrad;
  return drivers;
}

}  // namespace vestra
